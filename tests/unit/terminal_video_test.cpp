// The bytes the terminal screen writes, over a terminfo entry made here of readable
// capabilities ("[cup 3,0]"), into a pipe: a terminal that never answers the cursor question,
// so the screen stands where an unanswered question puts it (the cursor on the last row).
#include "platform/posix/terminal_video.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/case_name.h"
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
  EXPECT_EQ(written(), "[sgr0]" + csr(0, 4) + cup(3, 1) + "[cnorm]");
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
