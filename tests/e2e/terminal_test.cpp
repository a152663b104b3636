// The PC screen on a real terminal: tarnbek run by an interactive bash in tmux panes of several
// sizes, the screen's rows and cursor read back, and the terminal checked after every kind of end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fixtures/case_name.h"
#include "fixtures/emulator.h"
#include "fixtures/process_state.h"
#include "fixtures/screen_listing.h"
#include "fixtures/report_format.h"
#include "fixtures/signature_file.h"
#include "fixtures/temp_dir.h"
#include "tarnbek_process.h"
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

const std::string kTarnbek = std::string("'") + binaryUnderTest() + "'";

// tarnbek run so that it faults for real (`kind`: "divide" or "abort") once the file FAULT
// appears in its folder, or at the moment `when` names (see tests/shims/fault_shim.cpp).
std::string faultingTarnbek(const std::string& kind, const std::string& when = "$PWD/FAULT") {
  return "env " + test::preloading(TARNBEK_FAULT_SHIM) + " ASAN_OPTIONS=verify_asan_link_order=0 TARNBEK_FAULT=" +
         kind + " TARNBEK_FAULT_WHEN=" + when + " " + kTarnbek;
}
// What every command line ends with: the status where the test can read it, then the modes.
const std::string kStatusAndModes = "; echo $? > STATUS; stty -g > AFTER";

// A long listing, for ends in the middle of it.
std::string longListing() {
  SignatureFile file;
  for (int i = 0; i < 300000; ++i) file.record(Record(static_cast<int16_t>(i % 30000), "SIGNATURE", 1, 0));
  return file.bytes();
}

bool anyRowStartsWith(TmuxPane& pane, const std::string& text) {
  for (const std::string& row : pane.rows())
    if (row.starts_with(text)) return true;
  return false;
}

bool anyRowHas(TmuxPane& pane, const std::string& text) {
  for (const std::string& row : pane.rows())
    if (row.find(text) != std::string::npos) return true;
  return false;
}

// The rows, one a line, for a failure message.
std::string screenText(TmuxPane& pane) {
  std::string text;
  for (const std::string& row : pane.rows()) text += row + "\n";
  return text;
}

bool processGone(pid_t pid) { return kill(pid, 0) == -1 && errno == ESRCH; }

// Waits until the run whose number the test's shell wrote (`pid`, with its line end) has
// stopped itself. The shell reports a job stopped as soon as the subshell around the run
// stops, which is before the run has given the terminal back and stopped: keys typed on that
// report alone could reach the shell while the terminal still has the run's modes (no CR to
// LF), and the command line would never end.
bool stoppedItself(const std::string& pid) {
  pid_t number = std::stoi(pid);
  return TmuxPane::waitUntil([&] { return test::processState(number) == 'T'; }, std::chrono::seconds(10));
}

// Nothing reaches the pane any more: the same rows twice, a moment apart.
bool screenStandsStill(TmuxPane& pane) {
  std::vector<std::string> before = pane.rows();
  std::this_thread::sleep_for(300ms);
  return pane.rows() == before;
}

bool writeAll(int fd, const std::string& bytes) {
  return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

class TerminalTest : public PaneTest {
 protected:
  const char* folderPrefix() const override { return "tarnbek-terminal"; }

  // PIPE.SIG, a FIFO the test keeps open for writing, holding a header and 40 records (or
  // `head`): the listing shows those lines, then waits for more. Returns the writing end, or -1.
  int waitingPipe(const std::string& head = manyLines(40).bytes) {
    if (mkfifo((dir_ / "PIPE.SIG").c_str(), 0600) != 0) return -1;
    int writer = ::open((dir_ / "PIPE.SIG").c_str(), O_RDWR | O_CLOEXEC);
    if (writer == -1) return -1;
    if (::write(writer, head.data(), head.size()) != static_cast<ssize_t>(head.size())) {
      close(writer);
      return -1;
    }
    return writer;
  }

  // The modes before the run and after it are the same, and the cursor shows.
  void expectTerminalGivenBack() {
    EXPECT_EQ(pane_->waitForFile(dir_ / "AFTER"), read("BEFORE")) << "stty -g differs after the run";
    EXPECT_TRUE(pane_->cursor().visible) << "cursor left hidden";
  }
  // seq after the run scrolls the whole pane: no scroll region is left behind.
  void expectWholeScrollRegion() {
    TmuxPane& pane = *pane_;
    const auto height = static_cast<size_t>(pane.height());
    pane.enter("clear; seq 1 200");
    bool scrolled = TmuxPane::waitUntil([&] {
      auto rows = pane.rows();
      return rows[height - 1] == "$" && rows[height - 2] == "200";
    });
    auto rows = pane.rows();
    EXPECT_TRUE(scrolled) << "last rows: '" << rows[height - 2] << "' '" << rows[height - 1] << "'";
    EXPECT_EQ(rows[0], std::to_string(200 - (height - 2)));
  }
};

// --- The screen: rows, wrapping, the text window, the last row, the cursor.

class ScreenGeometry : public TerminalTest, public ::testing::WithParamInterface<PaneSize> {};

TEST_P(ScreenGeometry, TheListingScrollsTheWindowAndTheLastRowKeepsWhatItShowed) {
  const auto [width, height] = GetParam();
  const int screenWidth = width >= 80 ? 80 : 40;
  Listing listing = manyLines(3 * height);
  put("LIST.SIG", listing.bytes);
  TmuxPane& pane = open(width, height);

  pane.enter("clear; printf '\\033[" + std::to_string(height) + ";1HBOTTOM\\033[H'; stty -g > BEFORE; " + kTarnbek +
             " LIST.SIG" + kStatusAndModes + "; read -r line");
  ASSERT_EQ(status(), "0\n");

  std::vector<std::string> expected = screenRows(listing.lines, screenWidth);
  expected.erase(expected.begin(), expected.end() - (height - 2));
  expected.push_back("");        // the cursor's row, at column 1, after the last line end
  expected.push_back("BOTTOM");  // the last row, never written nor scrolled
  EXPECT_EQ(pane.rows(), expected);
  EXPECT_EQ(pane.cursor(), (PaneCursor{0, height - 2, true}));
  expectTerminalGivenBack();
  pane.press("Enter");
  expectWholeScrollRegion();
}

INSTANTIATE_TEST_SUITE_P(Panes, ScreenGeometry,
                         ::testing::Values(PaneSize{80, 25}, PaneSize{80, 24}, PaneSize{40, 25}, PaneSize{120, 40}),
                         CaseName());

// A terminal taller than a screen can be: the 255-row screen stands on its first 255 rows when
// the cursor is among them, else on its last 255.
struct TallCase {
  std::string name;
  std::string before;                // the shell's commands before the run
  std::vector<std::string> rowsBefore;  // the 300 rows they leave
  int startRow;                      // and the cursor's row, at column 1
  int screenTop;                     // the terminal row of the screen's first row
};

TallCase cursorAtTheTop() {
  std::vector<std::string> rows(300);
  rows[254] = "LAST";   // the screen's last row, never written
  rows[255] = "BELOW";  // below the screen
  return {"CursorAmongTheFirstRows", "clear; printf '\\033[255;1HLAST\\033[256;1HBELOW\\033[H'", rows, 0, 0};
}

TallCase cursorBelowTheFirstRows() {
  std::vector<std::string> rows(300);
  for (int i = 0; i < 280; ++i) rows[static_cast<size_t>(i)] = std::to_string(i + 1);
  return {"CursorBelowTheFirstRows", "clear; seq 280", rows, 280, 45};
}

class TallTerminal : public TerminalTest, public ::testing::WithParamInterface<TallCase> {};

TEST_P(TallTerminal, TheScreenHoldsTheCursorAndTheRowsAroundItKeepWhatTheyShowed) {
  const TallCase& c = GetParam();
  Listing listing = manyLines(300);
  put("LIST.SIG", listing.bytes);
  TmuxPane& pane = open(80, 300);
  pane.enter(c.before + "; " + kTarnbek + " LIST.SIG; echo $? > STATUS; read -r line");
  ASSERT_EQ(status(), "0\n");

  // Each row listed, then a line end: down one row, or at the window's bottom a scroll of the
  // window alone.
  std::vector<std::string> expected = c.rowsBefore;
  const auto top = static_cast<size_t>(c.screenTop);
  const size_t bottom = top + 253;
  auto row = static_cast<size_t>(c.startRow);
  for (const std::string& text : screenRows(listing.lines, 80)) {
    expected[row] = text;
    if (row < bottom) {
      ++row;
    } else {
      expected.erase(expected.begin() + static_cast<long>(top));
      expected.insert(expected.begin() + static_cast<long>(bottom), "");
    }
  }
  EXPECT_EQ(pane.rows(), expected);
  EXPECT_EQ(pane.cursor(), (PaneCursor{0, static_cast<int>(row), true}));
  EXPECT_EQ(pane.format("#{scroll_region_upper}-#{scroll_region_lower}"), "0-299");
}

INSTANTIATE_TEST_SUITE_P(Cursors, TallTerminal, ::testing::Values(cursorAtTheTop(), cursorBelowTheFirstRows()),
                         CaseName());

TEST_F(TerminalTest, AStartOnTheLastRowScrollsTheWindowOnceAndWritesAboveIt) {
  Listing listing = linesOfLengths({22, 23, 24});
  put("THREE.SIG", listing.bytes);
  TmuxPane& pane = open(80, 25);
  pane.enter("clear; printf 'TOP\\033[24;1HABOVE\\033[25;1H'; " + kTarnbek + " THREE.SIG; echo $? > STATUS; read -r l");
  ASSERT_EQ(status(), "0\n");

  std::vector<std::string> expected(25);
  expected[19] = "ABOVE";  // one scroll before the first line, one after each of three
  expected[20] = listing.lines[0];
  expected[21] = listing.lines[1];
  expected[22] = listing.lines[2];
  EXPECT_EQ(pane.rows(), expected);
  EXPECT_EQ(pane.cursor(), (PaneCursor{0, 23, true}));
}

struct ColumnCase {
  std::string name;
  int paneWidth;
  std::string before;  // printed before the run, leaving the cursor past column 1
  bool firstLineFits;
};

void PrintTo(const ColumnCase& c, std::ostream* os) { *os << c.name; }

class StartPastColumnOne : public TerminalTest, public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(StartPastColumnOne, TheFirstLineGetsALineEndOnlyWhenItDoesNotFit) {
  const ColumnCase& c = GetParam();
  Listing listing = linesOfLengths({22, 22});
  put("TWO.SIG", listing.bytes);
  TmuxPane& pane = open(c.paneWidth, 25);
  pane.enter("clear; printf '%s' '" + c.before + "'; " + kTarnbek + " TWO.SIG; echo $? > STATUS; read -r l");
  ASSERT_EQ(status(), "0\n");

  std::vector<std::string> expected(25);
  if (c.firstLineFits) {
    expected[0] = c.before + listing.lines[0];
    expected[1] = listing.lines[1];
  } else {
    expected[0] = c.before;
    expected[1] = listing.lines[0];
    expected[2] = listing.lines[1];
  }
  EXPECT_EQ(pane.rows(), expected);
  EXPECT_EQ(pane.cursor(), (PaneCursor{0, c.firstLineFits ? 2 : 3, true}));
}

INSTANTIATE_TEST_SUITE_P(
    Columns, StartPastColumnOne,
    ::testing::Values(ColumnCase{"Column7Fits", 80, "PREFIX", true},
                      // 22 bytes from column 60 pass 80.
                      ColumnCase{"Column60DoesNotFit", 80, std::string(59, 'p'), false},
                      // Column 19: exactly 22 left.
                      ColumnCase{"Column19Of40FitsExactly", 40, std::string(18, 'p'), true},
                      // Column 101 of 120 lies past the screen's 80: the line starts a new row.
                      ColumnCase{"Column101Of120IsPastTheScreen", 120, std::string(100, 'p'), false}),
    CaseName());

// Another writer reaches the terminal while the listing waits for its input: the first line
// starts where that writer left the cursor, and nothing of either is lost.
struct WriterCase {
  std::string name;
  std::string written;  // by the writer, to standard error, before the listing's bytes
  bool lineEnded;       // the writer ended its line
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

class AnotherWriterFirst : public TerminalTest, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(AnotherWriterFirst, TheListingStartsWhereItLeftTheCursor) {
  const WriterCase& c = GetParam();
  Listing listing = linesOfLengths({22, 23, 24});
  put("THREE.SIG", listing.bytes);
  TmuxPane& pane = open(80, 25);
  pane.enter("clear; (sleep 0.5; printf '" + c.written + "' >&2; cat THREE.SIG) | " + kTarnbek +
             " /dev/stdin; echo $? > STATUS; read -r l");
  ASSERT_EQ(status(), "0\n");

  const std::string shown = c.written.substr(0, c.written.find('\\'));  // without the line end
  std::vector<std::string> expected = listing.lines;
  if (c.lineEnded) expected.insert(expected.begin(), shown);
  else expected[0] = shown + expected[0];
  const int cursorRow = static_cast<int>(expected.size());
  expected.resize(25);
  EXPECT_EQ(pane.rows(), expected);
  EXPECT_EQ(pane.cursor(), (PaneCursor{0, cursorRow, true}));
}

INSTANTIATE_TEST_SUITE_P(Writers, AnotherWriterFirst,
                         ::testing::Values(WriterCase{"WholeLine", "producer: a warning\\n", true},
                                           WriterCase{"PartOfALine", "producer: ", false}),
                         CaseName());

// Another writer reaches the terminal while the run waits in the middle of its input, and
// again after the last line: the listing goes on below it, and the cursor is given back below
// the last thing on the terminal, so the shell's prompt covers neither.
TEST_F(TerminalTest, AnotherWriterDuringAWaitMidRunIsNeitherOverwrittenNorCoveredByThePrompt) {
  ASSERT_EQ(mkfifo((dir_ / "PARTS.SIG").c_str(), 0600), 0);
  int writer = ::open((dir_ / "PARTS.SIG").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_NE(writer, -1);
  SignatureFile first;
  for (int i = 1; i <= 3; ++i) first.record(Record(static_cast<int16_t>(i), "FIRST" + std::to_string(i), 1, 0));
  ASSERT_TRUE(writeAll(writer, first.bytes()));
  TmuxPane& pane = open(80, 25);
  pane.enter("clear; " + kTarnbek + " PARTS.SIG; echo $? > STATUS; read -r l");
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return anyRowStartsWith(pane, "3, FIRST3"); }));

  // The run waits for more input: another program writes to the same terminal meanwhile.
  const int terminal = ::open(pane.format("#{pane_tty}").c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  ASSERT_NE(terminal, -1);
  ASSERT_TRUE(writeAll(terminal, "producer: ERROR\n"));
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return anyRowStartsWith(pane, "producer: ERROR"); }));
  std::string second;
  for (int i = 4; i <= 6; ++i) second += Record(static_cast<int16_t>(i), "SECOND" + std::to_string(i), 1, 0).bytes();
  ASSERT_TRUE(writeAll(writer, second));
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return anyRowStartsWith(pane, "6, SECOND6"); }));
  ASSERT_TRUE(writeAll(terminal, "producer: DONE\n"));
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return anyRowStartsWith(pane, "producer: DONE"); }));
  close(terminal);
  close(writer);
  ASSERT_EQ(status(), "0\n");

  std::vector<std::string> expected = {"1, FIRST1, 1.0, length = 0",  "2, FIRST2, 1.0, length = 0",
                                       "3, FIRST3, 1.0, length = 0",  "producer: ERROR",
                                       "4, SECOND4, 1.0, length = 0", "5, SECOND5, 1.0, length = 0",
                                       "6, SECOND6, 1.0, length = 0", "producer: DONE"};
  expected.resize(25);
  EXPECT_EQ(pane.rows(), expected);
  EXPECT_EQ(pane.cursor(), (PaneCursor{0, 8, true}));
}

// --- Characters: every byte of a name shows as its PC character and never acts on the terminal.

std::string glyphFile() {
  return SignatureFile()
      .record(Record(1, "A\x1b[31mB\x01" "C", 1, 0))
      .record(Record(2, "X\rY", 1, 0))
      .record(Record(3, "\x07Z\x7f\xdb", 1, 0))
      .bytes();
}

struct GlyphCase {
  std::string name;
  std::string prefix;  // put before tarnbek on the command line
  std::vector<std::string> rows;
};

void PrintTo(const GlyphCase& c, std::ostream* os) { *os << c.name; }

class Glyphs : public TerminalTest, public ::testing::WithParamInterface<GlyphCase> {};

TEST_P(Glyphs, NamesShowTheirCharacters) {
  put("GLYPHS.SIG", glyphFile());
  TmuxPane& pane = open(80, 25);
  pane.enter("clear; " + GetParam().prefix + kTarnbek + " GLYPHS.SIG; echo $? > STATUS; read -r l");
  ASSERT_EQ(status(), "0\n");
  std::vector<std::string> rows = pane.rows();
  rows.resize(GetParam().rows.size());
  EXPECT_EQ(rows, GetParam().rows);
  // The ESC in the name did not colour what followed it.
  EXPECT_EQ(pane.rowsWithAttributes().find("\x1b[31m"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, Glyphs,
    ::testing::Values(
        // 07h beeps and shows nothing on the screen; CR starts a new row.
        GlyphCase{"Utf8", "", {"1, A←[31mB☺C, 1.0, length = 0", "2, X", "Y, 1.0, length = 0", "3, Z⌂█, 1.0, length = 0"}},
        GlyphCase{"SevenBitLocale", "LC_ALL=C ", {"1, A<[31mBoC, 1.0, length = 0", "2, X", "Y, 1.0, length = 0", "3, Z^#, 1.0, length = 0"}},
        // A terminal that cannot host the screen gets stream lines, every byte outside
        // printable ASCII as its character: 07h too.
        GlyphCase{"DumbTerminal", "TERM=dumb ", {"1, A←[31mB☺C, 1.0, length = 0", "2, X", "Y, 1.0, length = 0", "3, •Z⌂█, 1.0, length = 0"}},
        GlyphCase{"UnknownTerminal", "TERM=no-such-terminal ", {"1, A←[31mB☺C, 1.0, length = 0", "2, X", "Y, 1.0, length = 0", "3, •Z⌂█, 1.0, length = 0"}},
        GlyphCase{"NoTerm", "env -u TERM ", {"1, A←[31mB☺C, 1.0, length = 0", "2, X", "Y, 1.0, length = 0", "3, •Z⌂█, 1.0, length = 0"}},
        GlyphCase{"Screen", "TERM=screen ", {"1, A←[31mB☺C, 1.0, length = 0", "2, X", "Y, 1.0, length = 0", "3, Z⌂█, 1.0, length = 0"}}),
    CaseName());

// --- The terminal given back after every kind of run.

struct RunCase {
  std::string name;
  std::string commandLine;  // BEFORE is written first; the status and AFTER after it
  std::string status;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class EveryKindOfRun : public TerminalTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(EveryKindOfRun, LeavesTheModesAndTheCursorAsTheyWere) {
  put("LIST.SIG", manyLines(60).bytes);
  put("NOTSIG.SIG", "not a signature file");
  put("FATAL.SIG", fatalAfterTenLines());
  TmuxPane& pane = open(80, 24);
  pane.enter("clear; stty -g > BEFORE; " + GetParam().commandLine + kStatusAndModes);
  EXPECT_EQ(status(), GetParam().status);
  expectTerminalGivenBack();
  expectWholeScrollRegion();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, EveryKindOfRun,
    ::testing::Values(RunCase{"Listing", kTarnbek + " LIST.SIG", "0\n"},
                      RunCase{"Usage", kTarnbek, "2\n"},
                      RunCase{"NotASignatureFile", kTarnbek + " NOTSIG.SIG", "1\n"},
                      RunCase{"FatalWithInputRedirected", kTarnbek + " FATAL.SIG < /dev/null", "14\n"},
                      RunCase{"OutputRedirected", kTarnbek + " LIST.SIG > OUT.TXT", "0\n"},
                      RunCase{"GlyphStream", "TERM=dumb " + kTarnbek + " LIST.SIG", "0\n"},
                      RunCase{"InTheBackground", kTarnbek + " LIST.SIG & wait $!", "0\n"}),
    CaseName());

TEST_F(TerminalTest, RedirectedOutputIsStreamBytesAndNothingReachesTheTerminal) {
  Listing listing = manyLines(30);
  put("LIST.SIG", listing.bytes);
  TmuxPane& pane = open(80, 25);
  pane.enter("clear; " + kTarnbek + " LIST.SIG > OUT.TXT; echo $? > STATUS");
  ASSERT_EQ(status(), "0\n");
  std::string stream;
  for (const std::string& line : listing.lines) stream += line + "\r\n";
  EXPECT_EQ(read("OUT.TXT"), stream);
  std::vector<std::string> rows = pane.rows();
  EXPECT_EQ(rows[0], "$");  // after clear, the next prompt: nothing between
  EXPECT_EQ(rows[1], "");
}

// --- Ends in the middle of a listing.

struct SignalCase {
  std::string name;
  int signal;        // sent with kill(2); 0: Ctrl-C typed
  bool blockedRead;  // the listing waits on a pipe with no more bytes yet, else it is writing
  bool outputStopped = false;  // Ctrl-S typed first: the listing waits in a write that never ends
  bool crash = false;          // not sent: the program aborts itself (the crash path)
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class EndedBySignal : public TerminalTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(EndedBySignal, GivesTheTerminalBackAndEndsByTheSignal) {
  const SignalCase& c = GetParam();
  TARNBEK_SKIP_WHERE_SIGNAL_IS_EMULATED_WRONGLY(c.signal, true);  // the shell reads the status
  if (c.outputStopped) {
    // The give-back stops the output again by typing the STOP key back (TIOCSTI).
    TARNBEK_SKIP_WHERE_TIOCSTI_IS_EMULATED_WRONGLY();
  }
  int writer = -1;
  std::string input = "LONG.SIG";
  if (c.blockedRead) {
    // A pipe the test keeps open: the listing shows the first lines, then waits for more.
    writer = waitingPipe();
    ASSERT_NE(writer, -1);
    input = "PIPE.SIG";
  } else {
    put("LONG.SIG", longListing());
  }
  TmuxPane& pane = open(80, 25);
  // The status is asked for afterwards: bash drops the rest of a command line whose job
  // ended by SIGINT, as it should.
  const std::string tarnbek = c.crash ? faultingTarnbek("abort") : kTarnbek;
  pane.enter("clear; stty -g > BEFORE; sh -c 'echo $$ > PID; exec " + tarnbek + " " + input + "'");
  std::string pid = pane.waitForFile(dir_ / "PID");
  ASSERT_FALSE(pid.empty());
  // The first lines are on the screen: all of the pipe's, or a good part of the long listing.
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return c.blockedRead ? anyRowStartsWith(pane, "40, ") : listingPast(pane, 1000); }))
      << "the listing did not start";
  if (c.blockedRead) std::this_thread::sleep_for(200ms);  // it waits for the rest
  EXPECT_FALSE(pane.cursor().visible) << "the cursor is hidden while the listing runs";
  if (c.outputStopped) {
    pane.press("C-s");
    ASSERT_TRUE(TmuxPane::waitUntil([&] { return screenStandsStill(pane); })) << "Ctrl-S did not stop the output";
  }
  if (c.crash) put("FAULT", "");
  else if (c.signal == 0) pane.press("C-c");
  else kill(std::stoi(pid), c.signal);

  ASSERT_TRUE(TmuxPane::waitUntil([&] { return processGone(std::stoi(pid)); })) << "the signal did not end the run";
  if (c.outputStopped) pane.press("C-q");
  pane.enter("echo $? > STATUS; stty -g > AFTER");
  EXPECT_EQ(status(), std::to_string(128 + (c.signal ? c.signal : SIGINT)) + "\n");
  expectTerminalGivenBack();
  expectWholeScrollRegion();
  if (writer != -1) close(writer);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedBySignal,
                         ::testing::Values(SignalCase{"CtrlCWhileWriting", 0, false},
                                           SignalCase{"SigtermWhileWriting", SIGTERM, false},
                                           SignalCase{"SighupWhileWriting", SIGHUP, false},
                                           SignalCase{"SigtermWhileOutputIsStopped", SIGTERM, false, true},
                                           SignalCase{"SighupWhileOutputIsStopped", SIGHUP, false, true},
                                           SignalCase{"CtrlCWhileWaitingForInput", 0, true},
                                           SignalCase{"SigtermWhileWaitingForInput", SIGTERM, true},
                                           SignalCase{"SigsegvWhileWaitingForInput", SIGSEGV, true},
                                           // Every other signal that ends a process, sent by another.
                                           SignalCase{"Sigusr1WhileWriting", SIGUSR1, false},
                                           SignalCase{"Sigusr1WhileWaitingForInput", SIGUSR1, true},
                                           SignalCase{"Sigusr2WhileWaitingForInput", SIGUSR2, true},
                                           SignalCase{"SigalrmWhileWaitingForInput", SIGALRM, true},
                                           SignalCase{"SigprofWhileWaitingForInput", SIGPROF, true},
                                           SignalCase{"SigvtalrmWhileWaitingForInput", SIGVTALRM, true},
                                           SignalCase{"SigxcpuWhileWaitingForInput", SIGXCPU, true},
                                           SignalCase{"SigxfszWhileWaitingForInput", SIGXFSZ, true},
                                           SignalCase{"SigsysWhileWaitingForInput", SIGSYS, true},
                                           SignalCase{"SigtrapWhileWaitingForInput", SIGTRAP, true},
                                           SignalCase{"SigpwrWhileWaitingForInput", SIGPWR, true},
                                           SignalCase{"SigstkfltWhileWaitingForInput", SIGSTKFLT, true},
                                           SignalCase{"SigioWhileWaitingForInput", SIGIO, true},
                                           SignalCase{"SigrtminWhileWaitingForInput", SIGRTMIN, true},
                                           SignalCase{"SigrtmaxWhileWaitingForInput", SIGRTMAX, true},
                                           SignalCase{"SigpipeWhileWaitingForInput", SIGPIPE, true},
                                           SignalCase{"SigfpeSentWhileWaitingForInput", SIGFPE, true},
                                           SignalCase{"SigabrtSentWhileWaitingForInput", SIGABRT, true},
                                           // A crash while output is stopped does not wait for Ctrl-Q.
                                           SignalCase{"AbortWhileOutputIsStopped", SIGABRT, false, true, true},
                                           SignalCase{"AbortWhileWaitingForInput", SIGABRT, true, false, true}),
                         CaseName());

// After an end that may cut a line short (Ctrl-C drops what the terminal had queued; an end
// while Ctrl-S holds the output cuts the write), what a script writes next starts on a row
// with nothing of the cut line: the give-back clears the row it leaves the cursor on.
struct CutCase {
  std::string name;
  int signal;  // sent with kill(2); 0: Ctrl-C typed
  bool outputStopped;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutLine : public TerminalTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutLine, WhatComesNextStartsOnACleanRow) {
  const CutCase& c = GetParam();
  put("LONG.SIG", longListing());
  // No interactive shell after the run: the script's next byte goes where the cursor was left.
  put("RUN.SH", std::string("trap : INT\n") + "sh -c 'echo $$ > PID; exec \"$0\" LONG.SIG' " + kTarnbek +
                    "\nprintf '#'\necho done > DONE\nsleep 60\n");
  TmuxPane& pane = open(80, 25);
  pane.enter("clear; sh RUN.SH");
  std::string pid = pane.waitForFile(dir_ / "PID");
  ASSERT_FALSE(pid.empty());
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return listingPast(pane, 1000); })) << "the listing did not start";
  if (c.outputStopped) {
    pane.press("C-s");
    ASSERT_TRUE(TmuxPane::waitUntil([&] { return screenStandsStill(pane); })) << "Ctrl-S did not stop the output";
  }
  if (c.signal == 0) pane.press("C-c");
  else kill(std::stoi(pid), c.signal);
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return processGone(std::stoi(pid)); })) << "the signal did not end the run";
  if (c.outputStopped) pane.press("C-q");
  ASSERT_EQ(pane.waitForFile(dir_ / "DONE"), "done\n") << "the script did not go on";
  PaneCursor cursor = pane.cursor();
  ASSERT_GE(cursor.y, 0);
  EXPECT_EQ(pane.rows()[static_cast<size_t>(cursor.y)], "#") << screenText(pane);
}

INSTANTIATE_TEST_SUITE_P(Ends, CutLine,
                         ::testing::Values(CutCase{"CtrlCWhileWriting", 0, false},
                                           CutCase{"SigtermWhileOutputIsStopped", SIGTERM, true},
                                           CutCase{"CtrlCWhileOutputIsStopped", 0, true}),
                         CaseName());

TEST_F(TerminalTest, ASignalInheritedAsIgnoredStaysIgnored) {
  int writer = waitingPipe();
  ASSERT_NE(writer, -1);
  TmuxPane& pane = open(80, 25);
  pane.enter("clear; stty -g > BEFORE; sh -c \"trap '' INT; exec " + kTarnbek + " PIPE.SIG\"" + kStatusAndModes);
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return anyRowStartsWith(pane, "40, "); }));
  pane.press("C-c");
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(exists("STATUS")) << "Ctrl-C ended a run that was told to ignore it";
  close(writer);  // the end of the input: the listing ends as usual
  EXPECT_EQ(status(), "0\n");
  expectTerminalGivenBack();
}

// A terminal named as the input is read in raw mode, but its signal keys stay: Ctrl-C ends
// the run as anywhere else.
TEST_F(TerminalTest, CtrlCEndsARunThatReadsTheTerminal) {
  TmuxPane& pane = open(80, 25);
  pane.enter("clear; tty > TTY; stty -g > BEFORE; sh -c 'echo $$ > PID; exec " + kTarnbek + " /dev/tty'");
  std::string pid = pane.waitForFile(dir_ / "PID");
  ASSERT_FALSE(pid.empty());
  std::string tty = read("TTY");
  tty.erase(tty.find_last_not_of('\n') + 1);
  // The device is in raw mode once its output processing is off: only then is the key data.
  int watch = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  ASSERT_NE(watch, -1) << tty;
  bool raw = TmuxPane::waitUntil([&] {
    termios modes;
    return tcgetattr(watch, &modes) == 0 && !(modes.c_oflag & OPOST);
  });
  ::close(watch);
  ASSERT_TRUE(raw) << "the terminal was not put in raw mode";
  pane.type(testing::kSignatureMagic);
  pane.press("C-c");

  ASSERT_TRUE(TmuxPane::waitUntil([&] { return processGone(std::stoi(pid)); })) << "Ctrl-C did not end the run";
  pane.enter("echo $? > STATUS; stty -g > AFTER");
  EXPECT_EQ(status(), "130\n");
  expectTerminalGivenBack();
}

// --- Both terminals given back on every way out: the screen's, and a terminal named as the input.

class UnderDash : public TerminalTest {
 protected:
  // The pane's shell becomes dash, which leaves the terminal's modes alone: what a run leaves
  // behind is what the next command finds (bash would put back the modes of a job a signal
  // ended, hiding it).
  TmuxPane& openUnderDash() {
    // dash runs the first commands itself, from $ENV, so that nothing is typed while bash may
    // still hold the terminal (on a loaded machine a line typed then never reached dash).
    put("DASHRC", "clear; tty > TTY\n");
    TmuxPane& pane = open(80, 25);
    pane.enter("exec env PS1='$ ' ENV=\"$PWD/DASHRC\" dash -i");
    EXPECT_FALSE(pane.waitForFile(dir_ / "TTY").empty());
    return pane;
  }
  // Waits until the terminal is in raw mode, seen from outside: its output processing is off.
  bool terminalGoesRaw() {
    std::string tty = read("TTY");
    tty.erase(tty.find_last_not_of('\n') + 1);
    int watch = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (watch == -1) return false;
    bool raw = TmuxPane::waitUntil([&] {
      termios modes;
      return tcgetattr(watch, &modes) == 0 && !(modes.c_oflag & OPOST);
    });
    ::close(watch);
    return raw;
  }
};

TEST_F(UnderDash, ACrashGivesATerminalNamedAsTheInputItsModesBack) {
  TmuxPane& pane = openUnderDash();
  pane.enter("stty -g > BEFORE; " + faultingTarnbek("abort") + " /dev/tty > OUT.TXT" + kStatusAndModes);
  ASSERT_TRUE(terminalGoesRaw()) << "the terminal was not put in raw mode";
  put("FAULT", "");
  EXPECT_EQ(status(), "134\n");
  expectTerminalGivenBack();
}

TEST_F(UnderDash, CtrlZGivesATerminalNamedAsTheInputItsModesBackAndFgTakesThemAgain) {
  TmuxPane& pane = openUnderDash();
  // In parentheses, so that dash does not run the rest of the line while the job is stopped.
  pane.enter("stty -g > BEFORE; (sh -c 'echo $$ > PID; exec " + kTarnbek + " /dev/tty > OUT.TXT'" + kStatusAndModes + ")");
  std::string pid = pane.waitForFile(dir_ / "PID");
  ASSERT_FALSE(pid.empty());
  ASSERT_TRUE(terminalGoesRaw()) << "the terminal was not put in raw mode";
  pane.press("C-z");
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return anyRowStartsWith(pane, "[1]"); })) << "the job did not stop";
  ASSERT_TRUE(stoppedItself(pid)) << "the run did not stop";
  pane.enter("stty -g > STOPPED");
  EXPECT_EQ(pane.waitForFile(dir_ / "STOPPED"), read("BEFORE")) << "the modes while stopped are not the user's";
  pane.enter("fg");
  EXPECT_TRUE(terminalGoesRaw()) << "after fg the terminal is no longer raw";
  // Not Ctrl-C, which would end the subshell too, before it notes the status.
  kill(std::stoi(pid), SIGTERM);
  EXPECT_EQ(status(), "143\n");
  expectTerminalGivenBack();
}

// The cursor question changes the modes for a moment: a crash while it waits for the answer
// puts back the ones it found.
TEST_F(UnderDash, ACrashDuringTheCursorQuestionGivesTheModesBack) {
  put("LIST.SIG", manyLines(5).bytes);
  TmuxPane& pane = openUnderDash();
  pane.enter("stty -g > BEFORE; " + faultingTarnbek("abort", "terminal-question") + " LIST.SIG" + kStatusAndModes);
  EXPECT_EQ(status(), "134\n");
  expectTerminalGivenBack();
}

// A terminal that hangs up while SIGHUP is ignored refuses every write: the run ends with
// "Device I/O error", whose report has nowhere to go, instead of listing on to nobody.
TEST(HungUpTerminal, AFailedTerminalWriteEndsTheRunWithStatus57) {
  testing::TempDir temp("tarnbek-hangup");
  SignatureFile file;
  for (int i = 0; i < 100000; ++i) file.record(Record(static_cast<int16_t>(i % 30000), "SIGNATURE", 1, 0));
  testing::writeFileBytes(temp.path() / "LONG.SIG", file.bytes());
  int master = -1;
  winsize size{25, 80, 0, 0};
  pid_t child = forkpty(&master, nullptr, nullptr, &size);
  ASSERT_NE(child, -1);
  if (child == 0) {
    signal(SIGHUP, SIG_IGN);
    if (chdir(temp.path().c_str()) != 0) _exit(126);
    setenv("TERM", "xterm", 1);
    execl(binaryUnderTest(), binaryUnderTest(), "LONG.SIG", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Some of the screen arrives (the cursor question goes unanswered), then the terminal hangs up.
  std::string seen;
  while (seen.size() < 20000) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 20000) <= 0) break;
    char buffer[4096];
    ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    seen.append(buffer, static_cast<size_t>(got));
  }
  ASSERT_GE(seen.size(), 20000u) << "the listing did not start";
  ::close(master);
  int status = 0;
  bool ended = TmuxPane::waitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 30s);
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(ended) << "the run did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 57)
      << (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status)) : "a signal");
}

// Reads the terminal's side until `text` has come or `wait` has passed; what came.
std::string readUntil(int master, std::string_view text, std::chrono::milliseconds wait) {
  std::string seen;
  auto deadline = std::chrono::steady_clock::now() + wait;
  while (seen.find(text) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{master, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    seen.append(buffer, static_cast<size_t>(got));
  }
  return seen;
}

// A terminal on a slow link: its answers to the cursor question come while the prompt waits,
// 1.5 s late. They are no key: the run waits on until one is typed.
TEST(SlowTerminal, ALateAnswerAtThePromptIsNoKey) {
  int master = -1;
  winsize size{25, 80, 0, 0};
  pid_t child = forkpty(&master, nullptr, nullptr, &size);
  ASSERT_NE(child, -1);
  if (child == 0) {
    setenv("TERM", "xterm", 1);
    execl(binaryUnderTest(), binaryUnderTest(), "/nowhere/x.sig", static_cast<char*>(nullptr));
    _exit(127);
  }
  auto started = std::chrono::steady_clock::now();
  std::string seen = readUntil(master, "Hit any key to return to system", 10s);
  EXPECT_NE(seen.find("\x1b[6n\x1b[c"), std::string::npos) << "not asked";
  EXPECT_NE(seen.find("Hit any key to return to system"), std::string::npos) << "no prompt";
  std::this_thread::sleep_until(started + 1500ms);
  EXPECT_TRUE(writeAll(master, "\x1b[24;1R\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"));
  std::this_thread::sleep_for(1s);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the late answer ended the prompt";
  EXPECT_TRUE(writeAll(master, "k"));
  bool ended = TmuxPane::waitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 10s);
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ::close(master);
  ASSERT_TRUE(ended) << "the key did not end the prompt";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 76);
}

// The program never divides by zero: a preloaded library does, while the listing waits for input.
TEST_F(TerminalTest, TheDivideErrorTrapReportsErrorElevenBelowTheLinesAndPrompts) {
  int writer = waitingPipe();
  ASSERT_NE(writer, -1);
  TmuxPane& pane = open(80, 25);
  pane.enter("clear; stty -g > BEFORE; " + faultingTarnbek("divide") + " PIPE.SIG" + kStatusAndModes);
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return anyRowStartsWith(pane, "40, "); }));
  std::this_thread::sleep_for(200ms);
  put("FAULT", "");

  ASSERT_TRUE(TmuxPane::waitUntil([&] { return pane.rows()[24] == "Hit any key to return to system"; }));
  std::vector<std::string> rows = pane.rows();
  // The last line listed, 81 bytes on two rows.
  EXPECT_TRUE(rows[19].starts_with("40, ")) << rows[19];
  EXPECT_EQ(rows[20], "0");
  EXPECT_EQ(rows[21], "");
  EXPECT_TRUE(testing::isReportLine(rows[22], "Division by zero")) << rows[22];
  EXPECT_EQ(rows[23], "");
  std::this_thread::sleep_for(1000ms);
  EXPECT_FALSE(exists("STATUS")) << "the prompt did not wait for a key";
  pane.type("k");
  EXPECT_EQ(status(), "11\n");
  expectTerminalGivenBack();
  expectWholeScrollRegion();
  close(writer);
}

TEST_F(TerminalTest, CtrlZGivesTheTerminalBackAndFgGoesOnWithTheListing) {
  TARNBEK_SKIP_WHERE_A_STOP_IS_EMULATED_LATE();
  put("LONG.SIG", longListing());
  TmuxPane& pane = open(80, 25);
  // In parentheses, so that bash does not run the rest of the line while the job is stopped.
  pane.enter("clear; stty -g > BEFORE; (sh -c 'echo $$ > PID; exec " + kTarnbek + " LONG.SIG'" + kStatusAndModes + ")");
  std::string pid = pane.waitForFile(dir_ / "PID");
  ASSERT_FALSE(pid.empty());
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return listingPast(pane, 1000); }));
  pane.press("C-z");
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return anyRowStartsWith(pane, "[1]+  Stopped"); }));
  ASSERT_TRUE(stoppedItself(pid)) << "the run did not stop";
  EXPECT_TRUE(pane.cursor().visible) << "the cursor is shown while the job is stopped";
  pane.enter("stty -g > STOPPED");
  EXPECT_EQ(pane.waitForFile(dir_ / "STOPPED"), read("BEFORE"));
  EXPECT_FALSE(exists("STATUS"));

  pane.enter("fg");
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return !pane.cursor().visible; }, 5s)) << "the listing went on";
  EXPECT_EQ(pane.waitForFile(dir_ / "STATUS", 120s), "0\n");
  expectTerminalGivenBack();
  expectWholeScrollRegion();
}

// Ctrl-S, then a stop from outside (Ctrl-Z itself would start the output again): the run
// waits in a write the terminal does not take, and stops there at once, as cat does, with the
// terminal's modes given back; fg goes on with the write. The write may have been cut between
// the two bytes of a line break (ESC E): bash's report after Ctrl-Q then completes that escape
// sequence, which takes its "[1]" off the screen. So the screen is only waited on, and bash's
// own view of the job is read from `jobs`.
TEST_F(TerminalTest, AStopWhileOutputIsStoppedStopsTheRunAtOnce) {
  put("LONG.SIG", longListing());
  TmuxPane& pane = open(80, 25);
  // In parentheses, so that bash does not run the rest of the line while the job is stopped.
  pane.enter("clear; stty -g > BEFORE; (sh -c 'echo $$ > PID; exec " + kTarnbek + " LONG.SIG'" + kStatusAndModes + ")");
  std::string pid = pane.waitForFile(dir_ / "PID");
  ASSERT_FALSE(pid.empty());
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return listingPast(pane, 1000); }));
  pane.press("C-s");
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return screenStandsStill(pane); })) << "Ctrl-S did not stop the output";
  kill(-getpgid(std::stoi(pid)), SIGTSTP);  // the whole job, as the terminal's Ctrl-Z would
  EXPECT_TRUE(stoppedItself(pid)) << "the run did not stop";
  pane.press("C-q");
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return anyRowHas(pane, "+  Stopped"); })) << screenText(pane);
  pane.enter("jobs > JOBS; stty -g > STOPPED");
  EXPECT_EQ(pane.waitForFile(dir_ / "STOPPED"), read("BEFORE"));
  EXPECT_TRUE(read("JOBS").starts_with("[1]+  Stopped ")) << read("JOBS");
  pane.enter("fg");
  EXPECT_EQ(pane.waitForFile(dir_ / "STATUS", 120s), "0\n");
  expectTerminalGivenBack();
  expectWholeScrollRegion();
}

// --- A terminal resized during the run: the screen keeps its size, the give-back fits the new one.

enum class EndAfterResize { listingEnds, fatalReport, ctrlZ, crash };

struct ResizeCase {
  std::string name;
  EndAfterResize end;
  std::string status;
};

class ResizedDuringTheRun : public TerminalTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizedDuringTheRun, TheWholeTerminalAtItsNewSizeIsGivenBack) {
  const ResizeCase& c = GetParam();
  if (c.end == EndAfterResize::crash) {
    TARNBEK_SKIP_WHERE_SIGNAL_IS_EMULATED_WRONGLY(SIGSEGV, true);
  }
  int writer = waitingPipe();
  ASSERT_NE(writer, -1);
  TmuxPane& pane = open(80, 24);
  // In parentheses, so that bash does not run the rest of the line while the job is stopped.
  pane.enter("clear; stty -g > BEFORE; (sh -c 'echo $$ > PID; exec " + kTarnbek + " PIPE.SIG'" + kStatusAndModes + ")");
  std::string pid = pane.waitForFile(dir_ / "PID");
  ASSERT_FALSE(pid.empty());
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return anyRowStartsWith(pane, "40, "); }));

  pane.resize(80, 40);
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return pane.terminalRows() == 40; }));
  // One more line: by the time it shows, the run has had the news of the resize.
  ASSERT_TRUE(writeAll(writer, Record(41, "RESIZED", 1, 0).bytes()));
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return anyRowStartsWith(pane, "41, RESIZED"); }));

  switch (c.end) {
    case EndAfterResize::listingEnds:
      close(writer);
      writer = -1;
      ASSERT_EQ(status(), c.status);
      break;
    case EndAfterResize::fatalReport:
      ASSERT_TRUE(writeAll(writer, Record(99, std::string(40000, 'A'), 1, 0).bytes()));
      ASSERT_TRUE(TmuxPane::waitUntil([&] { return anyRowStartsWith(pane, "Hit any key to return to system"); }));
      break;
    case EndAfterResize::ctrlZ:
      pane.press("C-z");
      ASSERT_TRUE(TmuxPane::waitUntil([&] { return anyRowStartsWith(pane, "[1]+  Stopped"); }));
      ASSERT_TRUE(stoppedItself(pid)) << "the run did not stop";
      break;
    case EndAfterResize::crash:
      kill(std::stoi(pid), SIGSEGV);
      ASSERT_EQ(status(), c.status);
      break;
  }
  EXPECT_EQ(pane.format("#{scroll_region_upper}-#{scroll_region_lower}"), "0-39");

  if (c.end == EndAfterResize::fatalReport) {
    std::this_thread::sleep_for(700ms);  // past the prompt's pause, which drops keys
    pane.type("k");
    EXPECT_EQ(status(), c.status);
  } else if (c.end == EndAfterResize::ctrlZ) {
    pane.enter("fg");
    ASSERT_TRUE(TmuxPane::waitUntil([&] { return !pane.cursor().visible; }, 5s)) << "the listing went on";
    close(writer);
    writer = -1;
    EXPECT_EQ(status(), c.status);
    EXPECT_EQ(pane.format("#{scroll_region_upper}-#{scroll_region_lower}"), "0-39");
  }
  expectTerminalGivenBack();
  if (writer != -1) close(writer);
}

INSTANTIATE_TEST_SUITE_P(Ends, ResizedDuringTheRun,
                         ::testing::Values(ResizeCase{"ListingEnds", EndAfterResize::listingEnds, "0\n"},
                                           ResizeCase{"FatalReport", EndAfterResize::fatalReport, "14\n"},
                                           ResizeCase{"CtrlZ", EndAfterResize::ctrlZ, "0\n"},
                                           ResizeCase{"Crash", EndAfterResize::crash, "139\n"}),
                         CaseName());

// A terminal made smaller than the screen during the run: the screen becomes the one start-up
// would offer on it (40 columns below 80, fewer rows), or below 40x3 the rest comes as stream
// lines; either way every later line is shown, once.
class ShrunkDuringTheRun : public TerminalTest, public ::testing::WithParamInterface<PaneSize> {};

TEST_P(ShrunkDuringTheRun, EveryLaterLineIsShownExactlyOnce) {
  const auto [width, height] = GetParam();
  // Five lines: the cursor stands in the middle of the window when the terminal shrinks.
  SignatureFile first;
  for (int i = 1; i <= 5; ++i) first.record(Record(static_cast<int16_t>(i), "FIRST", 1, 0));
  int writer = waitingPipe(first.bytes());
  ASSERT_NE(writer, -1);
  TmuxPane& pane = open(80, 24);
  pane.enter("clear; stty -g > BEFORE; " + kTarnbek + " PIPE.SIG" + kStatusAndModes);
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return anyRowStartsWith(pane, "5, FIRST"); }));

  pane.resize(width, height);
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return pane.terminalRows() == height; }));
  std::vector<std::string> later;
  std::string records;
  for (int i = 41; i < 41 + height - 2; ++i) {
    records += Record(static_cast<int16_t>(i), "LATER" + std::to_string(i), 1, 0).bytes();
    later.push_back(std::to_string(i) + ", LATER" + std::to_string(i) + ", 1.0, length = 0");
  }
  ASSERT_TRUE(writeAll(writer, records));
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return anyRowStartsWith(pane, later.back()); }));
  close(writer);
  ASSERT_EQ(status(), "0\n");

  std::vector<std::string> rows = pane.rows();
  for (const std::string& line : later)
    EXPECT_EQ(std::count(rows.begin(), rows.end(), line), 1) << "'" << line << "' in " << ::testing::PrintToString(rows);
  expectTerminalGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShrunkDuringTheRun,
                         ::testing::Values(PaneSize{60, 12},   // a 40-column screen of 12 rows
                                           PaneSize{80, 10},   // the same width, fewer rows
                                           PaneSize{30, 10}),  // no screen fits: stream lines
                         [](const ::testing::TestParamInfo<PaneSize>& size) {
                           return std::to_string(size.param.width) + "x" + std::to_string(size.param.height);
                         });

// A name of 20,000 0Ch bytes clears the text window 20,000 times: on a screen of 255 rows that
// costs little to send and nothing to hold, so a run under a 300 MB address-space limit ends well.
TEST_F(TerminalTest, ANameOfClearsOnATallScreenRunsUnderAMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
  put("CLEARS.SIG", SignatureFile().record(Record(1, std::string(20000, '\x0c'), 1, 0)).record(Record(2, "AFTER", 1, 0)).bytes());
  TmuxPane& pane = open(80, 255);
  pane.enter("clear; stty -g > BEFORE; (ulimit -v 300000; exec " + kTarnbek + " CLEARS.SIG)" + kStatusAndModes);
  ASSERT_EQ(status(), "0\n");
  EXPECT_TRUE(anyRowStartsWith(pane, "2, AFTER, 1.0, length = 0"));
  expectTerminalGivenBack();
}

// --- A fatal error at the console: the report under the lines, and the key prompt.

class FatalAtTheConsole : public TerminalTest {
 protected:
  // Runs the file to its prompt in an 80x25 pane; `typedAhead` is typed right after Enter,
  // `redirection` follows the command.
  void runToPrompt(const std::string& typedAhead = "", const std::string& redirection = "") {
    put("FATAL.SIG", fatalAfterTenLines());
    TmuxPane& pane = open(80, 25);
    pane.enter("clear; stty -g > BEFORE; " + kTarnbek + " FATAL.SIG" + redirection + kStatusAndModes);
    if (!typedAhead.empty()) {
      // Typed once the listing runs (keys typed earlier would be echoed by the shell's modes).
      ASSERT_TRUE(TmuxPane::waitUntil([&] { return anyRowStartsWith(pane, "10, LINE10"); }));
      pane.type(typedAhead);
    }
    ASSERT_TRUE(TmuxPane::waitUntil([&] { return pane.rows()[13] == "Hit any key to return to system"; }));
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
  expectTerminalGivenBack();
  EXPECT_EQ(pane.rows()[14], "$") << "CR LF after the key; the key itself went nowhere";
}

TEST_F(FatalAtTheConsole, KeysTypedBeforeThePromptDoNotAnswerIt) {
  runToPrompt("abc");
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(exists("STATUS")) << "keys typed before the prompt dismissed it";
  pane_->press("Up");  // several bytes, one key
  EXPECT_EQ(status(), "14\n");
  expectTerminalGivenBack();
  std::this_thread::sleep_for(300ms);
  // Neither the keys before nor the rest of the arrow key reached the shell.
  EXPECT_EQ(pane_->rows()[14], "$");
}

TEST_F(FatalAtTheConsole, CtrlCAtThePromptIsJustTheKey) {
  runToPrompt();
  std::this_thread::sleep_for(700ms);  // past the pause
  pane_->press("C-c");
  EXPECT_EQ(status(), "14\n");
  expectTerminalGivenBack();
}

// The report is written to the screen the program offers: on a terminal of 50 columns the
// screen has 40, and the report's line wraps at column 40 as the PC's would.
TEST_F(FatalAtTheConsole, TheReportWrapsWhereTheOfferedScreenEnds) {
  put("FATAL.SIG", fatalAfterTenLines());
  TmuxPane& pane = open(50, 20);
  pane.enter("clear; stty -g > BEFORE; " + kTarnbek + " FATAL.SIG" + kStatusAndModes);
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return pane.rows()[14] == "Hit any key to return to system"; }))
      << screenText(pane);
  std::vector<std::string> rows = pane.rows();
  EXPECT_EQ(rows[10], "");
  EXPECT_EQ(rows[11].size(), 40u) << rows[11];
  EXPECT_TRUE(testing::isReportLine(rows[11] + rows[12], "Out of string space")) << rows[11] << "|" << rows[12];
  EXPECT_EQ(rows[13], "");
  EXPECT_EQ(pane.cursor().y, 14);
  std::this_thread::sleep_for(700ms);  // past the pause, whose keys are dropped
  pane.type("x");
  EXPECT_EQ(status(), "14\n");
  expectTerminalGivenBack();
}

// On a terminal of 300 rows the screen is 255 of them: the report, the prompt and the cursor
// after the key stay on it, and the rows around it keep what they showed.
struct TallReportCase {
  std::string name;
  std::string before;  // the shell's commands before the run
  int screenTop;       // the terminal row of the screen's first row
};

void PrintTo(const TallReportCase& c, std::ostream* os) { *os << c.name; }

class TallReport : public TerminalTest, public ::testing::WithParamInterface<TallReportCase> {};

TEST_P(TallReport, StaysOnTheOfferedScreen) {
  const TallReportCase& c = GetParam();
  SignatureFile file;
  for (int i = 1; i <= 300; ++i) file.record(Record(static_cast<int16_t>(i), "LINE" + std::to_string(i), 1, 0));
  file.record(Record(999, std::string(40000, 'A'), 1, 0));
  put("FATAL.SIG", file.bytes());
  TmuxPane& pane = open(80, 300);
  pane.enter(c.before + "; stty -g > BEFORE; " + kTarnbek + " FATAL.SIG" + kStatusAndModes);
  const auto last = static_cast<size_t>(c.screenTop + 254);
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return anyRowStartsWith(pane, "Hit any key to return to system"); }))
      << screenText(pane);
  std::vector<std::string> rows = pane.rows();
  // The screen's last row takes the prompt (the teletype scrolls all of the screen's rows).
  EXPECT_EQ(rows[last], "Hit any key to return to system");
  EXPECT_TRUE(testing::isReportLine(rows[last - 2], "Out of string space")) << rows[last - 2];
  EXPECT_EQ(rows[last - 4], "300, LINE300, 1.0, length = 0");
  EXPECT_EQ(pane.cursor().y, static_cast<int>(last));
  std::this_thread::sleep_for(700ms);  // past the pause, whose keys are dropped
  pane.type("x");
  EXPECT_EQ(status(), "14\n");
  rows = pane.rows();
  for (int row = 0; row < c.screenTop; ++row)
    EXPECT_EQ(rows[static_cast<size_t>(row)], std::to_string(row + 1)) << "row " << row << " above the screen";
  if (c.screenTop == 0) {
    EXPECT_EQ(rows[255], "BELOW") << "the row below the screen";
  }
  expectTerminalGivenBack();
}

INSTANTIATE_TEST_SUITE_P(
    Screens, TallReport,
    ::testing::Values(TallReportCase{"TheFirstRows", "clear; printf '\\033[256;1HBELOW\\033[H'", 0},
                      TallReportCase{"TheLastRows", "clear; seq 280", 45}),
    CaseName());

// /dev/tty is the controlling terminal: the same terminal as the input.
TEST_F(FatalAtTheConsole, OutputToDevTtyStillPrompts) {
  runToPrompt("", " > /dev/tty");
  std::this_thread::sleep_for(700ms);
  EXPECT_FALSE(exists("STATUS")) << "the prompt did not wait for a key";
  pane_->type("x");
  EXPECT_EQ(status(), "14\n");
  expectTerminalGivenBack();
}

bool anyRowMatches(TmuxPane& pane, const std::regex& pattern) {
  for (const std::string& row : pane.rows())
    if (std::regex_match(row, pattern)) return true;
  return false;
}

bool anyRowIsReport(TmuxPane& pane, std::string_view message) {
  for (const std::string& row : pane.rows())
    if (testing::isReportLine(row, message)) return true;
  return false;
}

const std::regex kPromptRow("Hit any key to return to system");

// Standard output on another terminal than the input: the report goes there, and the
// user's terminal is not left waiting for a key with no prompt on it.
TEST_F(FatalAtTheConsole, OutputOnAnotherTerminalGetsTheReportAndNoWait) {
  put("FATAL.SIG", fatalAfterTenLines());
  TmuxPane other(80, 25, dir_);
  other.enter("clear; tty > OTHER");
  std::string tty = other.waitForFile(dir_ / "OTHER");
  tty.erase(tty.find_last_not_of('\n') + 1);
  ASSERT_FALSE(tty.empty());
  TmuxPane& pane = open(80, 25);
  pane.enter("clear; stty -g > BEFORE; " + kTarnbek + " FATAL.SIG > " + tty + kStatusAndModes + "; echo END > " + tty);
  EXPECT_EQ(status(), "14\n") << "the run waited for a key";
  expectTerminalGivenBack();
  // END follows everything the run wrote there.
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return anyRowStartsWith(other, "END"); }));
  EXPECT_TRUE(anyRowIsReport(other, "Out of string space"));
  EXPECT_FALSE(anyRowMatches(other, kPromptRow));
  EXPECT_FALSE(anyRowMatches(pane, kPromptRow));
}

// No key can be read: in the background (the terminal's foreground is another process
// group) or without a controlling terminal. The report comes alone, as with redirected input.
struct NoKeyCase {
  std::string name;
  std::string commandLine;  // the status and AFTER follow it
  bool trap;                // the divide-error trap's report, once FAULT is made, else error 14
};

class NoKeyToWaitFor : public TerminalTest, public ::testing::WithParamInterface<NoKeyCase> {};

TEST_P(NoKeyToWaitFor, TheReportComesWithoutThePrompt) {
  const NoKeyCase& c = GetParam();
  put("FATAL.SIG", fatalAfterTenLines());
  int writer = c.trap ? waitingPipe() : -1;
  if (c.trap) {
    ASSERT_NE(writer, -1);
  }
  TmuxPane& pane = open(80, 25);
  pane.enter("clear; stty -g > BEFORE; " + c.commandLine + kStatusAndModes + "; echo END");
  if (c.trap) {
    ASSERT_TRUE(TmuxPane::waitUntil([&] { return anyRowStartsWith(pane, "40, "); }));
    put("FAULT", "");
  }
  EXPECT_EQ(status(), c.trap ? "11\n" : "14\n");
  // END follows everything the run wrote.
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return anyRowStartsWith(pane, "END"); }));
  std::string message = c.trap ? "Division by zero" : "Out of string space";
  EXPECT_TRUE(anyRowIsReport(pane, message));
  EXPECT_FALSE(anyRowMatches(pane, kPromptRow));
  expectTerminalGivenBack();
  if (writer != -1) close(writer);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, NoKeyToWaitFor,
    ::testing::Values(NoKeyCase{"InTheBackground", kTarnbek + " FATAL.SIG & wait $!", false},
                      NoKeyCase{"WithoutAControllingTerminal", "setsid -w " + kTarnbek + " FATAL.SIG", false},
                      NoKeyCase{"TrapInTheBackground", faultingTarnbek("divide") + " PIPE.SIG & wait $!", true}),
    CaseName());

// --- Keys typed ahead for the shell while the run starts are left for it.

TEST_F(TerminalTest, KeysTypedAheadReachTheShellAfterTheRun) {
  put("LIST.SIG", manyLines(5).bytes);
  TmuxPane& pane = open(80, 25);
  pane.enter("clear; sleep 1; " + kTarnbek + " LIST.SIG; echo $? > STATUS");
  pane.enter("echo typed-$((6*7))");
  ASSERT_EQ(status(), "0\n");
  EXPECT_TRUE(TmuxPane::waitUntil([&] { return anyRowStartsWith(pane, "typed-42"); }))
      << "the command typed ahead was lost";
}

}  // namespace
}  // namespace tarnbek::e2e
