// The bytes the terminal screen writes, over a terminfo entry made here of readable
// capabilities ("[cup 3,0]"), into a pipe: a terminal that never answers the cursor question,
// so the screen stands where an unanswered question puts it (the cursor on the last row).
#include "platform/posix/terminal_video.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/case_name.h"
#include "platform/posix/posix_signals.h"
#include "platform/posix/terminal_session.h"

namespace tarnbek {
namespace {

using ::testing::EndsWith;

constexpr uint8_t kNormal = 0x07;

Terminfo readableTerminfo() {
  Terminfo info;
  info.cursorAddress = "[cup %p1%d,%p2%d]";
  info.changeScrollRegion = "[csr %p1%d-%p2%d]";
  info.cursorInvisible = "[civis]";
  info.cursorNormal = "[cnorm]";
  info.exitAttributes = "[sgr0]";
  info.scrollForward = "[ind]";
  info.scrollForwardBy = "[indn %p1%d]";
  info.newLine = "[nel]";
  info.eraseChars = "[ech %p1%d]";
  info.clearToLineEnd = "[el]";
  info.foreground = "[fg %p1%d]";
  info.background = "[bg %p1%d]";
  info.boldOn = "[bold]";
  info.colours = 8;
  return info;
}

Terminfo withoutScrollBy() {
  Terminfo info = readableTerminfo();
  info.scrollForwardBy.clear();
  info.newLine.clear();
  return info;
}

std::string cup(int row, int column) { return "[cup " + std::to_string(row) + "," + std::to_string(column) + "]"; }
std::string csr(int top, int bottom) { return "[csr " + std::to_string(top) + "-" + std::to_string(bottom) + "]"; }

// The write end is the screen's terminal; the test reads the other end.
class PipeTerminal {
 public:
  PipeTerminal() {
    if (pipe2(fds_, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe failed";
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    fcntl(fds_[1], F_SETPIPE_SZ, 1 << 20);  // a redraw of a tall screen fits without a reader
  }
  ~PipeTerminal() {
    close(fds_[0]);
    close(fds_[1]);
  }
  PipeTerminal(const PipeTerminal&) = delete;
  PipeTerminal& operator=(const PipeTerminal&) = delete;

  int writeEnd() const { return fds_[1]; }
  // Everything written since the last call.
  std::string take() {
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = read(fds_[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
    return got;
  }

 private:
  int fds_[2] = {-1, -1};
};

class TerminalVideoTest : public ::testing::Test {
 protected:
  // A terminal of `rows` x `columns`, asked where its cursor is as start-up asks.
  void start(int rows, int columns, Terminfo info = readableTerminfo(), GlyphSet glyphs = GlyphSet::ascii) {
    video = std::make_unique<TerminalVideo>(session, std::move(info), glyphs, rows, columns);
    started = video->cursor(0);
  }
  // What reached the terminal since the last call, the gathered bytes presented and handed on first.
  std::string shown() {
    video->present();
    video->handOn();
    return terminal.take();
  }
  // What an operation that writes at once (release, stop, going on) wrote.
  std::string written() { return terminal.take(); }

  void store(int row, int column, std::string_view text, uint8_t attribute = kNormal) {
    for (char c : text)
      video->storeCell(0, static_cast<uint8_t>(row), static_cast<uint8_t>(column++), static_cast<uint8_t>(c), attribute);
  }
  void cursorAt(int row, int column) { video->setCursorPosition(0, static_cast<uint8_t>(row), static_cast<uint8_t>(column)); }
  // Function 06h over whole rows of the text window, as the console scrolls it.
  void scrollRows(int lines, int top, int bottom, int right = 79) {
    video->scrollUp(static_cast<uint8_t>(lines), kNormal, static_cast<uint8_t>(top), 0, static_cast<uint8_t>(bottom),
                    static_cast<uint8_t>(right));
  }

  PipeTerminal terminal;
  TerminalSession session{terminal.writeEnd()};
  std::unique_ptr<TerminalVideo> video;
  CursorState started;
};

// --- The cursor: addressed where it is not known to be, never where it is.

TEST_F(TerminalVideoTest, TheFirstCellIsAddressedAndTheRowFollowsOnFromIt) {
  start(25, 80);
  // No answer: the cursor is taken to be on the terminal's last row, column 1.
  EXPECT_EQ(started.row, 24);
  EXPECT_EQ(started.column, 0);
  store(23, 0, "AB");
  cursorAt(23, 2);
  EXPECT_EQ(shown(), cup(23, 0) + "[sgr0]AB");
  // Present puts the cursor where the screen has it, once.
  cursorAt(10, 5);
  EXPECT_EQ(shown(), cup(10, 5));
  EXPECT_EQ(shown(), "");
  // The last row is not the run's: nothing is written there.
  store(24, 0, "X");
  EXPECT_EQ(shown(), "");
}

TEST_F(TerminalVideoTest, AfterTheRegionIsSetTheCursorIsAddressedAndOnTheBottomRowNelStartsTheNextLine) {
  start(25, 80);
  store(23, 0, "A");
  cursorAt(23, 1);
  EXPECT_EQ(shown(), cup(23, 0) + "[sgr0]A");
  scrollRows(1, 0, 23);
  store(23, 0, "B");
  cursorAt(23, 1);
  EXPECT_EQ(shown(), csr(0, 23) + "[indn 1]" + cup(23, 0) + "B");
  // The region in force and the cursor known on its bottom row: a line costs its text and nel.
  scrollRows(1, 0, 23);
  store(23, 0, "C");
  cursorAt(23, 1);
  EXPECT_EQ(shown(), "[nel]C");
}

TEST_F(TerminalVideoTest, AResizeSetsTheRegionAndTheCursorAgain) {
  start(25, 80);
  scrollRows(1, 0, 23);
  store(23, 0, "A");
  cursorAt(23, 1);
  EXPECT_EQ(shown(), "[sgr0]" + csr(0, 23) + "[indn 1]" + cup(23, 0) + "A");
  video->resized();
  scrollRows(1, 0, 23);
  store(23, 0, "B");
  cursorAt(23, 1);
  EXPECT_EQ(shown(), csr(0, 23) + "[indn 1]" + cup(23, 0) + "B");
}

// --- Scrolling: whole rows inside a scroll region, set only when it is not the one in force.

TEST_F(TerminalVideoTest, TheWholeWindowScrollsInsideItsRegionSetOnce) {
  start(25, 80);
  cursorAt(23, 0);
  scrollRows(1, 0, 23);
  EXPECT_EQ(shown(), "[sgr0]" + csr(0, 23) + "[indn 1]" + cup(23, 0));
  scrollRows(3, 0, 23);
  EXPECT_EQ(shown(), "[indn 3]" + cup(23, 0));
  // A rectangle reaching past the window is the window; the cursor is on its bottom row.
  scrollRows(1, 0, 200, 200);
  EXPECT_EQ(shown(), "[nel]");
}

TEST_F(TerminalVideoTest, SomeRowsScrollInTheirOwnRegionAndTheWholeTerminalIsTheRegionAfter) {
  start(25, 80);
  cursorAt(23, 0);
  scrollRows(1, 5, 10);
  EXPECT_EQ(shown(), "[sgr0]" + csr(5, 10) + "[indn 1]" + csr(0, 24) + cup(23, 0));
  scrollRows(2, 5, 10);
  EXPECT_EQ(shown(), csr(5, 10) + "[indn 2]" + csr(0, 24) + cup(23, 0));
  scrollRows(1, 0, 23);
  EXPECT_EQ(shown(), csr(0, 23) + "[indn 1]" + cup(23, 0));
}

TEST_F(TerminalVideoTest, PartOfTheColumnsIsRedrawnFromTheCellsTheRunWrote) {
  start(5, 80);
  store(1, 0, "A");
  store(2, 0, "B");
  EXPECT_EQ(shown(), cup(1, 0) + "[sgr0]A" + cup(2, 0) + "B" + cup(4, 0));
  cursorAt(3, 40);
  // Rows 0 to 3, columns 0 to 39: no region can scroll that. Row 2 takes row 3's cells, which
  // the run never wrote, so nothing is drawn there; row 3 is blanked.
  scrollRows(1, 0, 3, 39);
  EXPECT_EQ(shown(), cup(0, 0) + "A" + cup(1, 0) + "B" + cup(3, 0) + std::string(40, ' '));
}

// Without indn the window scrolls by ind on its bottom row; a carriage return gets there from
// anywhere on that row, also where the column after a character is not known.
struct LineFeedCase {
  std::string name;
  std::vector<std::pair<int, std::string>> bottomRow;  // column and text written on row 3
  std::string scroll;                                   // the bytes of the next scroll
};

void PrintTo(const LineFeedCase& c, std::ostream* os) { *os << c.name; }

class LineFeedScroll : public TerminalVideoTest, public ::testing::WithParamInterface<LineFeedCase> {};

TEST_P(LineFeedScroll, ReachesTheBottomRowTheShortestWayKnown) {
  const LineFeedCase& c = GetParam();
  start(5, 40, withoutScrollBy(), GlyphSet::utf8);
  // Setting the region moves the cursor: the bottom row is addressed although it was on it.
  store(3, 0, "A");
  cursorAt(3, 0);
  scrollRows(1, 0, 3);
  EXPECT_EQ(shown(), cup(3, 0) + "[sgr0]A" + csr(0, 3) + cup(3, 0) + "[ind]");
  // Held until present, which would address the cursor: the scroll follows the text at once.
  for (const auto& [column, text] : c.bottomRow) store(3, column, text);
  scrollRows(1, 0, 3);
  EXPECT_THAT(shown(), EndsWith(c.scroll));
}

INSTANTIATE_TEST_SUITE_P(
    Cursor, LineFeedScroll,
    ::testing::Values(LineFeedCase{"OnTheRow", {}, "\r[ind]"},
                      // The terminal's last column filled: the cursor waits there to wrap.
                      LineFeedCase{"AfterTheLastColumn", {{0, std::string(40, 'x')}}, "\r[ind]"},
                      // The terminal may take a glyph of several bytes to be two columns wide...
                      LineFeedCase{"AfterAWideGlyph", {{10, "\xC4"}}, "\r[ind]"},
                      // ... and at its edge it may then have wrapped to the next row.
                      LineFeedCase{"AfterAWideGlyphAtTheEdge", {{38, "\xC4"}}, cup(3, 0) + "[ind]"}),
    CaseName());

TEST_F(TerminalVideoTest, WithoutIndATerminalScrollsByLineFeed) {
  Terminfo info = withoutScrollBy();
  info.scrollForward.clear();
  start(5, 40, info);
  cursorAt(3, 0);
  scrollRows(2, 0, 3);
  EXPECT_EQ(shown(), "[sgr0]" + csr(0, 3) + cup(3, 0) + "\n\n");
}

// --- Clearing the text window (0Ch): a few bytes a row, nothing for a row shown blank already.

struct ClearCase {
  std::string name;
  int terminalColumns;
  bool el;
  bool ech;
  std::string eraseRow;  // what clears one row of 80 columns from its first
  bool lineFeedDown;     // the next row is a line feed away after it
};

void PrintTo(const ClearCase& c, std::ostream* os) { *os << c.name; }

class ClearWindow : public TerminalVideoTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearWindow, CostsAFewBytesARowAndNothingWhereTheRowsAreBlankAlready) {
  const ClearCase& c = GetParam();
  Terminfo info = readableTerminfo();
  if (!c.el) info.clearToLineEnd.clear();
  if (!c.ech) info.eraseChars.clear();
  start(5, c.terminalColumns, info);
  cursorAt(3, 0);
  scrollRows(1, 0, 3);  // the region is in force from here
  store(3, 0, "A");
  cursorAt(3, 1);
  shown();

  const auto clear = [&] {
    video->scrollUp(0, kNormal, 0, 0, 3, 79);
    cursorAt(0, 0);
    return shown();
  };
  std::string expected;
  for (int row = 0; row < 4; ++row)
    expected += (row > 0 && c.lineFeedDown ? std::string("\n") : cup(row, 0)) + c.eraseRow;
  EXPECT_EQ(clear(), expected + cup(0, 0));
  EXPECT_EQ(clear(), "") << "the window is blank already";
  store(2, 0, "B");
  EXPECT_EQ(clear(), cup(2, 0) + "B" + cup(2, 0) + c.eraseRow + cup(0, 0)) << "only the row drawn on";
}

INSTANTIATE_TEST_SUITE_P(
    Capabilities, ClearWindow,
    ::testing::Values(ClearCase{"ElOnTheTerminalsWholeWidth", 80, true, true, "[el]", true},
                      // el would clear the columns past the screen, which are not the run's.
                      ClearCase{"EchOnAWiderTerminal", 100, true, true, "[ech 80]", true},
                      ClearCase{"EchWithoutEl", 80, false, true, "[ech 80]", true},
                      // The blanks themselves leave the cursor at the terminal's edge.
                      ClearCase{"BlanksWithNeither", 100, false, false, std::string(80, ' '), false}),
    CaseName());

// --- Gathering: the bytes of a long line go out at the bound, never held whole.

TEST_F(TerminalVideoTest, ALineLongerThanTheBoundIsHandedOnInWritesOfTheBound) {
  start(25, 80);
  for (int pass = 0; pass < 4; ++pass)
    for (int row = 0; row < 24; ++row) store(row, 0, std::string(80, static_cast<char>('W' + pass)));
  const std::string early = terminal.take();
  EXPECT_GE(early.size(), 2 * GatheredOutput::kBound) << "handed on before present";
  const std::string held = shown();
  EXPECT_LE(held.size(), GatheredOutput::kBound + 100) << "no more than the bound held";
  const std::string all = early + held;
  for (char letter : {'W', 'X', 'Y', 'Z'}) EXPECT_EQ(std::count(all.begin(), all.end(), letter), 24 * 80) << letter;
}

// --- A write cut short by an end (Ctrl-C drops what the terminal had queued): the rest of it
// is dropped, nothing more is drawn, and the give-back starts by addressing the cursor.

// Whether the signal waits for the process, from /proc/PID/status.
bool signalPending(pid_t pid, int number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const unsigned long long bit = 1ULL << (number - 1);
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("SigPnd:") && !line.starts_with("ShdPnd:")) continue;
    if (std::stoull(line.substr(7), nullptr, 16) & bit) return true;
  }
  return false;
}

TEST(CutByAnEnd, TheRestOfTheWriteIsDroppedAndTheGiveBackAddressesTheCursorFirst) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  ASSERT_EQ(fcntl(fds[1], F_SETPIPE_SZ, 4096), 4096);
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    close(fds[0]);
    PosixSignals signals;
    signals.takeOver(TrapReport{"\r\n", 11}, nullptr);
    TerminalSession session(fds[1]);
    TerminalVideo video(session, readableTerminfo(), GlyphSet::ascii, 25, 80);
    video.cursor(0);
    // More than a bound's worth of one line: the first write fills the pipe and waits there
    // until SIGTERM cuts it short; the rest of the line is stored after the cut.
    for (int pass = 0; pass < 4; ++pass)
      for (uint8_t row = 0; row < 24; ++row)
        for (uint8_t column = 0; column < 80; ++column) video.storeCell(0, row, column, 'x', kNormal);
    video.setCursorPosition(0, 10, 0);
    video.present();
    video.giveBack();
    _exit(0);
  }
  close(fds[1]);
  int queued = 0;
  while (ioctl(fds[0], FIONREAD, &queued) == 0 && queued < 4096) usleep(1000);
  kill(child, SIGTERM);
  // A signal is delivered when the call it interrupts returns: once it is no longer pending,
  // the write was cut. Only then does the pipe get room again.
  for (int i = 0; i < 10000 && signalPending(child, SIGTERM); ++i) usleep(1000);
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_GE(got.size(), 4096u);
  // Whether the end came during a write or just between two, nothing more of the line.
  const std::string after = got.substr(4096);
  EXPECT_THAT(after, ::testing::StartsWith(cup(10, 0)));
  // The row it is given back on is cleared: the terminal may show the cut line's start there.
  EXPECT_THAT(after, EndsWith("[sgr0]" + csr(0, 24) + cup(10, 0) + "[el]"));
  EXPECT_EQ(after.find('x'), std::string::npos) << after;
}

// A crash hands on what the screen gathered before its give-back: a line once written stays.
TEST(CrashWhileGathering, TheGatheredLinesComeBeforeTheGiveBack) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);  // where a handler gives the screen back without the modes taken
    PosixSignals signals;
    signals.takeOver(TrapReport{"\r\n", 11}, nullptr);
    TerminalSession session(STDOUT_FILENO);
    TerminalVideo video(session, readableTerminfo(), GlyphSet::ascii, 25, 80);
    video.cursor(0);
    video.storeCells(0, 3, 0, "GATHERED", kNormal);
    video.setCursorPosition(0, 4, 0);
    video.present();
    // A real fault: a store to a page that may only be read (the sanitizers let it through).
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
    _exit(0);
  }
  close(fds[1]);
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // Ended by the fault (or, under a sanitizer, by its report), never past it.
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_THAT(got, ::testing::HasSubstr(cup(3, 0) + "[sgr0]GATHERED" + cup(4, 0)));
  EXPECT_THAT(got, EndsWith("[sgr0]" + csr(0, 24) + cup(4, 0) + "[cnorm]"));
}

// --- Giving the screen back: normal attributes, the whole terminal as the region, the cursor
// where the screen has it; then the cursor shown.

TEST_F(TerminalVideoTest, ReleaseGivesBackAttributesRegionAndCursorOnce) {
  start(25, 80);
  video->setCursorShape(0x2607);
  store(23, 0, "A", 0x1F);
  cursorAt(23, 1);
  EXPECT_EQ(shown(), "[civis]" + cup(23, 0) + "[sgr0][bold][fg 7][bg 4]A");
  video->releaseScreen();
  EXPECT_EQ(written(), "[sgr0]" + csr(0, 24) + cup(23, 1));
  // The cursor is the terminal's now.
  cursorAt(5, 5);
  EXPECT_EQ(shown(), "");
  video->releaseScreen();
  EXPECT_EQ(written(), "");
  video->giveBack();
  EXPECT_EQ(written(), "[cnorm]");
}

TEST_F(TerminalVideoTest, ReleaseSetsTheWholeRegionEvenWhenItIsInForceAlready) {
  start(25, 80);
  cursorAt(23, 0);
  scrollRows(1, 5, 10);
  EXPECT_EQ(shown(), "[sgr0]" + csr(5, 10) + "[indn 1]" + csr(0, 24) + cup(23, 0));
  video->giveBack();
  EXPECT_EQ(written(), "[sgr0]" + csr(0, 24) + cup(23, 0));
}

TEST_F(TerminalVideoTest, AScreenNeverDrawnOnIsGivenBackWithoutAByte) {
  start(25, 80);
  cursorAt(3, 3);
  EXPECT_EQ(shown(), "");
  video->giveBack();
  EXPECT_EQ(written(), "");
}

TEST_F(TerminalVideoTest, AStopGivesTheScreenBackAndGoingOnDrawsItAgain) {
  start(5, 40);
  video->setCursorShape(0x2607);
  scrollRows(1, 0, 3);
  store(3, 0, "A");
  cursorAt(3, 1);
  EXPECT_EQ(shown(), "[civis][sgr0]" + csr(0, 3) + "[indn 1]" + cup(3, 0) + "A");
  video->suspend();
  // A Ctrl-Z may have dropped the end of a line: the cursor's row is cleared from the cursor.
  EXPECT_EQ(written(), "[sgr0]" + csr(0, 4) + cup(3, 1) + "[el][cnorm]");
  // The shell may have written anything meanwhile: the cells the run wrote (the blanks of the
  // scroll too), the attribute and the cursor again; the region before the next scroll.
  video->resume();
  EXPECT_EQ(written(), "[civis]" + cup(3, 0) + "[sgr0]A" + std::string(39, ' ') + cup(3, 1));
  scrollRows(1, 0, 3);
  EXPECT_EQ(shown(), csr(0, 3) + "[indn 1]" + cup(3, 1));
  video->giveBack();
  EXPECT_EQ(written(), "[sgr0]" + csr(0, 4) + cup(3, 1) + "[cnorm]");
}

// --- A terminal taller than the 255 rows a screen can have: the screen stands on the rows that
// hold the cursor, here its last 255 (an unanswered question puts the cursor on the last row).

struct TallCase {
  std::string name;
  int terminalRows;
  int offset;  // the terminal row of the screen's first row
};

void PrintTo(const TallCase& c, std::ostream* os) { *os << c.name; }

class TallTerminal : public TerminalVideoTest, public ::testing::WithParamInterface<TallCase> {};

TEST_P(TallTerminal, TheScreenStandsOnRowsFromTheOffset) {
  const TallCase& c = GetParam();
  start(c.terminalRows, 80);
  EXPECT_EQ(started.row, 254);
  store(0, 0, "A");
  cursorAt(253, 0);
  EXPECT_EQ(shown(), cup(c.offset, 0) + "[sgr0]A" + cup(c.offset + 253, 0));
  scrollRows(1, 0, 253);
  EXPECT_EQ(shown(), csr(c.offset, c.offset + 253) + "[indn 1]" + cup(c.offset + 253, 0));
  video->releaseScreen();
  EXPECT_EQ(written(), "[sgr0]" + csr(0, c.terminalRows - 1) + cup(c.offset + 253, 0));
}

INSTANTIATE_TEST_SUITE_P(Rows, TallTerminal,
                         ::testing::Values(TallCase{"AsTallAsTheScreen", 255, 0}, TallCase{"OneRowMore", 256, 1},
                                           TallCase{"MoreThanTwiceAsTall", 600, 345}),
                         CaseName());

}  // namespace
}  // namespace tarnbek
