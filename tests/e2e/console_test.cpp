// The PC screen on the Windows console's cells: tarnbek.exe under wine in tmux panes, whose
// console draws its screen buffer into the pane, read back row by row with the cursor.
// Wine's console starts every session with a blank buffer and its cursor at 0,0, whatever the
// pane shows; each case clears the pane first so that both agree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/case_name.h"
#include "fixtures/screen_listing.h"
#include "fixtures/report_format.h"
#include "fixtures/signature_file.h"
#include "platform/pc/glyphs.h"
#include "pane_fixture.h"
#include "tmux_pane.h"

namespace tarnbek::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Listing;
using testing::Record;
using testing::linesOfLengths;
using testing::manyLines;
using testing::screenRows;
using testing::SignatureFile;

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The wrapper that runs a Windows program in the build's prefix, and tarnbek.exe.
const std::string kWineRun = environment("TARNBEK_WINE_RUN");
const std::string kExe = environment("TARNBEK_EXE");

// The program as the command interpreter names it: wine's Z: drive is the host's root.
std::string windowsExe() {
  std::string path = "Z:" + kExe;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// tarnbek.exe on its own, as a console's only program.
std::string tarnbek(const std::string& arguments) { return "'" + kWineRun + "' '" + kExe + "' " + arguments; }
// A cmd.exe session in the console: `commands` run first, then tarnbek.exe, in one buffer.
std::string inCmd(const std::string& commands, const std::string& arguments) {
  return "'" + kWineRun + "' cmd.exe /c '" + commands + " & " + windowsExe() + " " + arguments + "'";
}

std::vector<std::string> workedExampleLines() {
  std::vector<std::string> lines;
  std::string_view text = testing::kWorkedExampleListing;
  for (size_t end; (end = text.find("\r\n")) != std::string_view::npos; text.remove_prefix(end + 2))
    lines.emplace_back(text.substr(0, end));
  return lines;
}

class ConsoleTest : public PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    if (IsSkipped()) return;
    if (kWineRun.empty() || kExe.empty()) GTEST_SKIP() << "TARNBEK_WINE_RUN and TARNBEK_EXE name no wine build";
  }
  const char* folderPrefix() const override { return "tarnbek-console"; }

  // The command runs in a cleared pane; its status is written where the test reads it, and
  // the pane then waits, so that the shell's prompt does not move what the run left.
  void run(const std::string& commandLine) { pane_->enter("clear; " + commandLine + "; echo $? > STATUS; read -r l"); }
  // Wine's start makes the first runs slow, and a loaded machine slows wine's console down
  // many times over: the wait is long, and a run that ends early ends it early.
  std::string status() { return PaneTest::status(180s); }
};

// --- The screen: rows, wrapping, the text window, the last row, the cursor.

class WorkedExample : public ConsoleTest, public ::testing::WithParamInterface<PaneSize> {};

TEST_P(WorkedExample, ShowsItsLinesFromTheTopAndLeavesTheCursorBelowThem) {
  const auto [width, height] = GetParam();
  put("WORKED.SIG", testing::workedExample());
  TmuxPane& pane = open(width, height);
  run(tarnbek("WORKED.SIG"));
  ASSERT_EQ(status(), "0\n");
  std::vector<std::string> expected = screenRows(workedExampleLines(), width >= 80 ? 80 : 40);
  const int cursorRow = static_cast<int>(expected.size());
  expected.resize(static_cast<size_t>(height));
  EXPECT_EQ(pane.rows(), expected);
  EXPECT_EQ(pane.cursor(), (PaneCursor{0, cursorRow, true}));
}

INSTANTIATE_TEST_SUITE_P(Windows, WorkedExample, ::testing::Values(PaneSize{80, 25}, PaneSize{40, 25}), CaseName());

class ScreenGeometry : public ConsoleTest, public ::testing::WithParamInterface<PaneSize> {};

// cmd.exe fills the buffer and leaves KEPT on the last row with the cursor after it: the run
// starts on row R, scrolls the text window once and never touches row R.
TEST_P(ScreenGeometry, TheListingScrollsTheWindowAndTheLastRowKeepsWhatItShowed) {
  const auto [width, height] = GetParam();
  const int screenWidth = width >= 80 ? 80 : 40;
  Listing listing = manyLines(3 * height);
  put("LIST.SIG", listing.bytes);
  TmuxPane& pane = open(width, height);
  run(inCmd("for /l %i in (1,1," + std::to_string(2 * height) + ") do @echo row %i & <nul set /p =KEPT", "LIST.SIG"));
  ASSERT_EQ(status(), "0\n");

  std::vector<std::string> expected = screenRows(listing.lines, screenWidth);
  expected.erase(expected.begin(), expected.end() - (height - 2));
  expected.push_back("");      // the cursor's row, at column 1, after the last line end
  expected.push_back("KEPT");  // the last row, never written nor scrolled
  EXPECT_EQ(pane.rows(), expected);
  EXPECT_EQ(pane.cursor(), (PaneCursor{0, height - 2, true}));
}

INSTANTIATE_TEST_SUITE_P(Windows, ScreenGeometry,
                         ::testing::Values(PaneSize{80, 25}, PaneSize{40, 25}, PaneSize{100, 30}), CaseName());

// Another program wrote first in the same console: the listing starts at its cursor, on a
// new row only where the first line does not fit after it.
TEST_F(ConsoleTest, TheListingStartsWhereTheConsolesCursorStands) {
  put("WORKED.SIG", testing::workedExample());
  TmuxPane& pane = open(80, 25);
  run(inCmd("echo first& <nul set /p =AFTER", "WORKED.SIG"));
  ASSERT_EQ(status(), "0\n");
  std::vector<std::string> rows = pane.rows();
  std::vector<std::string> lines = workedExampleLines();
  EXPECT_EQ(rows[0], "first");
  // cmd.exe keeps the blank before the "&".
  EXPECT_EQ(rows[1], "AFTER " + lines[0]) << "a line that fits goes on after the cursor";
  EXPECT_EQ(rows[2], lines[1]);
  EXPECT_EQ(pane.cursor(), (PaneCursor{0, 5, true}));
}

// Every byte shows as its PC character; the ten control bytes act instead, and 00h ends a
// name in the file, so no name holds it.
TEST_F(ConsoleTest, EveryByteOfANameShowsItsPcCharacter) {
  SignatureFile file;
  std::vector<std::string> expected;
  std::string low;
  std::string lowGlyphs;
  for (int byte = 1; byte < 32; ++byte) {
    if (byte == 0x07 || (byte >= 0x09 && byte <= 0x0D) || byte >= 0x1C) continue;
    low += static_cast<char>(byte);
    lowGlyphs += glyphOf(static_cast<uint8_t>(byte), GlyphSet::utf8);
  }
  file.record(Record(1, low, 1, 0));
  expected.push_back("1, " + lowGlyphs + ", 1.0, length = 0");
  for (int first = 32; first < 256; first += 32) {
    std::string name;
    std::string glyphs;
    for (int byte = first; byte < first + 32; ++byte) {
      name += static_cast<char>(byte);
      glyphs += glyphOf(static_cast<uint8_t>(byte), GlyphSet::utf8);
    }
    const int id = first / 32 + 1;
    file.record(Record(static_cast<int16_t>(id), name, 1, 0));
    expected.push_back(std::to_string(id) + ", " + glyphs + ", 1.0, length = 0");
  }
  put("GLYPHS.SIG", file.bytes());
  TmuxPane& pane = open(80, 25);
  run(tarnbek("GLYPHS.SIG"));
  ASSERT_EQ(status(), "0\n");
  std::vector<std::string> rows = pane.rows();
  rows.resize(expected.size());
  // The last glyph, a no-break space, is a blank the pane's rows do not trim.
  EXPECT_EQ(rows, expected);
}

// A window too small for a PC screen gets the lines as a stream of characters, which the
// console wraps at its own width.
TEST_F(ConsoleTest, AWindowUnderFortyColumnsGetsTheLinesAsCharacters) {
  put("GLYPHS.SIG", SignatureFile()
                        .record(Record(1,
                                       "A\x01\xdb"
                                       "B",
                                       1, 0))
                        .bytes());
  TmuxPane& pane = open(30, 10);
  run(tarnbek("GLYPHS.SIG"));
  ASSERT_EQ(status(), "0\n");
  std::vector<std::string> rows = pane.rows();
  EXPECT_EQ(rows[0], "1, A☺█B, 1.0, length = 0");
  EXPECT_EQ(pane.cursor(), (PaneCursor{0, 1, true}));
}

// --- A fatal error: the report under the lines, and the key prompt.

class FatalAtTheConsole : public ConsoleTest {
 protected:
  void runToPrompt() {
    put("FATAL.SIG", fatalAfterTenLines());
    TmuxPane& pane = open(80, 25);
    run(tarnbek("FATAL.SIG"));
    ASSERT_TRUE(TmuxPane::waitUntil([&] { return pane.rows()[13] == "Hit any key to return to system"; }, 60s));
  }
};

TEST_F(FatalAtTheConsole, TheReportComesBelowTheLinesAndTheRunWaitsForAKey) {
  runToPrompt();
  TmuxPane& pane = *pane_;
  expectTenLinesThenTheReport(pane);
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(exists("STATUS")) << "the prompt did not wait for a key";
  pane.type("x");
  EXPECT_EQ(status(), "14\n");
  EXPECT_TRUE(pane.cursor().visible);
}

// The report is written to the screen the program offers: in a window of 50 columns the
// screen has 40, and the report's line wraps at column 40 as the PC's would.
TEST_F(ConsoleTest, TheReportWrapsWhereTheOfferedScreenEnds) {
  put("FATAL.SIG", fatalAfterTenLines());
  TmuxPane& pane = open(50, 20);
  run(tarnbek("FATAL.SIG"));
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return pane.rows()[14] == "Hit any key to return to system"; }, 60s));
  std::vector<std::string> rows = pane.rows();
  EXPECT_EQ(rows[10], "");
  EXPECT_EQ(rows[11].size(), 40u) << rows[11];
  EXPECT_TRUE(testing::isReportLine(rows[11] + rows[12], "Out of string space")) << rows[11] << "|" << rows[12];
  EXPECT_EQ(rows[13], "");
  std::this_thread::sleep_for(700ms);  // past the pause
  pane.type("x");
  EXPECT_EQ(status(), "14\n");
  EXPECT_EQ(pane.cursor().y, 15);
}

// In a window of 300 rows the screen is 255 of them: the report and the prompt stay on it,
// and the rows above it keep what they showed.
TEST_F(ConsoleTest, TheReportOnATallWindowStaysOnTheOfferedScreen) {
  SignatureFile file;
  for (int i = 1; i <= 300; ++i) file.record(Record(static_cast<int16_t>(i), "LINE" + std::to_string(i), 1, 0));
  file.record(Record(999, std::string(40000, 'A'), 1, 0));
  put("FATAL.SIG", file.bytes());
  TmuxPane& pane = open(80, 300);
  // The cursor below the first 255 rows: the screen is the window's last 255.
  run(inCmd("for /l %i in (1,1,280) do @echo %i", "FATAL.SIG"));
  ASSERT_TRUE(TmuxPane::waitUntil(
      [&] {
        for (const std::string& row : pane.rows())
          if (row == "Hit any key to return to system") return true;
        return false;
      },
      120s));
  std::vector<std::string> rows = pane.rows();
  EXPECT_EQ(rows[299], "Hit any key to return to system");
  EXPECT_TRUE(testing::isReportLine(rows[297], "Out of string space")) << rows[297];
  for (int row = 0; row < 45; ++row)
    EXPECT_EQ(rows[static_cast<size_t>(row)], std::to_string(row + 1)) << "row " << row << " above the screen";
  std::this_thread::sleep_for(700ms);  // past the pause
  pane.type("x");
  EXPECT_EQ(status(), "14\n");
}

// The key goes down with Shift held: a real key, though Shift itself is none. (A terminal
// passes on no press of Shift alone, so that half cannot be shown here.)
TEST_F(FatalAtTheConsole, AKeyPressedWithShiftAnswersThePrompt) {
  runToPrompt();
  std::this_thread::sleep_for(700ms);  // past the pause
  pane_->press("S-Left");
  EXPECT_EQ(status(), "14\n");
}

// Under wine the pane's Ctrl-C reaches the process as an interrupt whatever its console
// input mode, and ends it before the key is read.
TEST_F(FatalAtTheConsole, CtrlCAtThePromptIsJustTheKey_NotShownUnderWineWhoseTtyInterruptsAnyway) {
  GTEST_SKIP() << "wine ends the run on the pane's Ctrl-C even with processed input off";
  runToPrompt();
  std::this_thread::sleep_for(700ms);
  pane_->press("C-c");
  EXPECT_EQ(status(), "14\n");
  EXPECT_TRUE(pane_->cursor().visible);
}

TEST_F(FatalAtTheConsole, KeysTypedBeforeThePrompt_NotShownUnderWineWhoseFlushKeepsThem) {
  GTEST_SKIP() << "wine's FlushConsoleInputBuffer does not drop the keys typed before it";
}

// Input that is not the console: the report, and no wait.
TEST_F(ConsoleTest, InputFromAFileGetsTheReportWithoutThePrompt) {
  put("FATAL.SIG", fatalAfterTenLines());
  TmuxPane& pane = open(80, 25);
  run(tarnbek("FATAL.SIG < /dev/null"));
  ASSERT_EQ(status(), "14\n");
  std::vector<std::string> rows = pane.rows();
  EXPECT_TRUE(testing::isReportLine(rows[11], "Out of string space")) << rows[11];
  EXPECT_EQ(rows[13], "");
}

// --- The window resized during the run.

TEST_F(ConsoleTest, AWindowMadeSmallerGetsTheCursorBackInsideIt) {
  SignatureFile file;
  for (int i = 0; i < 5000; ++i) file.record(Record(static_cast<int16_t>(i), "SIGNATURE", 1, 0));
  put("LONG.SIG", file.bytes());
  TmuxPane& pane = open(80, 25);
  run(tarnbek("LONG.SIG"));
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return listingPast(pane, 100); }, 60s));
  pane.resize(60, 12);
  ASSERT_EQ(status(), "0\n");
  const PaneCursor cursor = pane.cursor();
  EXPECT_TRUE(cursor.visible);
  EXPECT_LT(cursor.y, 12);
  EXPECT_EQ(cursor.x, 0);
}

}  // namespace
}  // namespace tarnbek::e2e
