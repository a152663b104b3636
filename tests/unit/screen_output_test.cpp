// Screen mode on the in-memory display: wrapping, the text window and its scrolling, the
// control bytes, the start-up reading of the display, the first output and the cursor.
#include "runtime/screen_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_dos.h"
#include "fakes/fake_video.h"
#include "fixtures/case_name.h"

namespace tarnbek {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One display, one console over it, started.
struct Screen {
  // The default setup puts the cursor at the top left of an 80x25 screen, and the tests that pass
  // no setup count their rows from there.
  explicit Screen(FakeVideoSetup setup = {}) : video(setup), out(video, dos) {}
  // The body runs while the members are still alive, so these checks close each test that builds a
  // Screen. A fault the fake display recorded midway therefore fails the test even if its own body
  // never looks at the faults.
  ~Screen() {
    EXPECT_THAT(video.faults, IsEmpty());
    // Of DOS the screen uses only the bell, through direct console output.
    EXPECT_THAT(dos.calls, IsEmpty());
    // The bell is not checked here because it arrives in dos.console, which the tests that care
    // about it compare themselves.
    EXPECT_THAT(dos.output, IsEmpty());
  }

  // Starting is kept apart from construction so that a test can preset rows first and have them on
  // the display when consoleStart reads it. Returning the object lets writes be chained.
  Screen& start() {
    out.consoleStart();
    return *this;
  }
  // Each call writes the text and then a line end, so the expected cursor is one row below the
  // last row the text reached. After a one-row text on row 1, state().row is 2.
  Screen& write(std::string_view text) {
    EXPECT_TRUE(out.writeScreenLine(text));
    return *this;
  }
  const ScreenState& state() const { return out.state(); }
  // The rows of the screen from the top, without trailing blanks.
  std::vector<std::string> rows(int count, int page = 0) const {
    // The result holds exactly count entries, with an empty string for a blank row, so ElementsAre
    // also proves that the rows after the text stayed blank.
    std::vector<std::string> result;
    for (int row = 0; row < count; ++row) result.push_back(video.rowTrimmed(row, page));
    return result;
  }

  // Members are built in this order and out is constructed from video and dos, so both must be
  // declared before it. They also outlive it on destruction.
  FakeVideo video;
  FakeDos dos;
  ScreenOutput out;
};

// Positions here count from 0, as the display reports them, while ScreenState counts from 1.
// cursorAt(4, 30) is therefore read as row 5, column 31.
FakeVideoSetup cursorAt(int row, int column) {
  FakeVideoSetup setup;
  setup.cursorRow = static_cast<uint8_t>(row);
  setup.cursorColumn = static_cast<uint8_t>(column);
  return setup;
}

// --- Geometry: the same rules on every text screen the console accepts.

struct Geometry {
  const char* name;
  Adapter adapter;
  uint8_t mode;
  int columns;
  // Counts the whole screen, including the last row, which lies outside the text window. With 25
  // rows the window is rows 1 to 24.
  int rows;
};

// GoogleTest finds this overload through the namespace of the argument, so it must stay beside the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const Geometry& c, std::ostream* os) { *os << c.name; }

class ScreenGeometry : public ::testing::TestWithParam<Geometry> {
 protected:
  // Only the adapter, mode and size come from the case. The cursor keeps its default, and the
  // tests below rely on that being the top left.
  FakeVideoSetup setup() const {
    const Geometry& g = GetParam();
    FakeVideoSetup s;
    s.adapter = g.adapter;
    s.mode = g.mode;
    s.columns = static_cast<uint8_t>(g.columns);
    s.rows = static_cast<uint8_t>(g.rows);
    return s;
  }
};

TEST_P(ScreenGeometry, StartsWithoutModeResetAndTakesItsSize) {
  const Geometry& g = GetParam();
  Screen screen(setup());
  screen.start();
  EXPECT_FALSE(screen.state().modeReset);
  EXPECT_EQ(screen.state().width, g.columns);
  EXPECT_EQ(screen.state().rows, g.rows);
  EXPECT_THAT(screen.video.calls, IsEmpty()) << "consoleStart must write nothing";
}

TEST_P(ScreenGeometry, LongLineWrapsAtTheLastColumn) {
  const auto w = static_cast<size_t>(GetParam().columns);
  std::string text;
  // The surplus is 20 bytes, so the text needs exactly two rows at either width: 80 and 20, or 40
  // and 20. The running alphabet exposes a byte that is lost or doubled at the wrap.
  for (size_t i = 0; i < w + 20; ++i) text += static_cast<char>('A' + i % 26);
  Screen screen(setup());
  screen.start().write(text);
  EXPECT_THAT(screen.rows(3), ElementsAre(text.substr(0, w), text.substr(w), ""));
  // The text takes rows 1 and 2 and the line end moves to row 3. On the four-row screen that is
  // the bottom of the window, so even there nothing has scrolled.
  EXPECT_EQ(screen.state().row, 3);
  EXPECT_EQ(screen.state().column, 1);
}

TEST_P(ScreenGeometry, FullRowIsFollowedByNoBlankRow) {
  const auto w = static_cast<size_t>(GetParam().columns);
  Screen screen(setup());
  screen.start().write(std::string(w, 'x'));
  // After the last column the cursor waits at column W + 1, and only a further byte would wrap it.
  // If the wrap came at once, the line end would add a second move and leave a blank row.
  EXPECT_EQ(screen.state().row, 2);
  EXPECT_EQ(screen.state().column, 1);
  screen.write("next");
  EXPECT_THAT(screen.rows(3), ElementsAre(std::string(w, 'x'), "next", ""));
}

TEST_P(ScreenGeometry, ScrollsOnlyTheTextWindowAndKeepsTheLastRow) {
  const int r = GetParam().rows;
  Screen screen(setup());
  // The old attribute differs from 0x07 on purpose: a row that was blanked but kept its colour
  // would still be caught below.
  for (int row = 0; row < r; ++row) screen.video.presetRow(row, "old", 0, 0x4F);
  screen.video.presetRow(r - 1, "STATUS LINE", 0, 0x1E);
  screen.start();
  // Enough lines that every row now shown was scrolled in blank, not left from before.
  const int lines = 2 * r;
  for (int i = 1; i <= lines; ++i) screen.write("line " + std::to_string(i));

  // The window shows the last R - 1 lines, the cursor on its bottom row, row R as it was.
  for (int row = 0; row < r - 1; ++row) {
    EXPECT_EQ(screen.video.rowTrimmed(row), row == r - 2 ? "" : "line " + std::to_string(lines - (r - 3) + row))
        << "row " << row;
    EXPECT_EQ(screen.video.rowAttribute(row), 0x07) << "row " << row;
  }
  EXPECT_EQ(screen.video.rowTrimmed(r - 1), "STATUS LINE");
  EXPECT_EQ(screen.video.rowAttribute(r - 1), 0x1E);
  // This and the next check name the same row, counted from 1 in the state and from 0 on the
  // display.
  EXPECT_EQ(screen.state().row, r - 1);
  EXPECT_EQ(screen.video.cursorRow(), r - 2);
}

TEST_P(ScreenGeometry, TabStopsEveryEightColumnsToTheRowsEnd) {
  const auto w = static_cast<size_t>(GetParam().columns);
  // From the last column a tab writes one blank; the next byte then wraps.
  Screen screen(setup());
  // Tab stops are columns 1, 9, 17 and so on. At 80 columns the text leaves the cursor in column
  // 80 and the next stop would be 81, so one blank reaches it and the x begins row 2.
  screen.start().write(std::string(w - 1, '-') + "\tx");
  EXPECT_THAT(screen.rows(2), ElementsAre(std::string(w - 1, '-'), "x"));
  EXPECT_EQ(screen.state().row, 3);
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenGeometry,
                         ::testing::Values(Geometry{"Vga80x25", Adapter::vga, 3, 80, 25},
                                           Geometry{"Cga40x25", Adapter::cga, 1, 40, 25},
                                           Geometry{"Ega80x43", Adapter::ega, 3, 80, 43},
                                           Geometry{"Vga80x50", Adapter::vga, 3, 80, 50},
                                           Geometry{"Mono80x25", Adapter::monochrome, 7, 80, 25},
                                           // What a terminal of 24 rows and 40 columns answers.
                                           Geometry{"Terminal40x24", Adapter::vga, 1, 40, 24},
                                           Geometry{"Terminal80x4", Adapter::vga, 3, 80, 4}),
                         CaseName());

TEST(ScreenOutput, HundredByteLineTakesEightyThenTwentyColumns) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += static_cast<char>('0' + i % 10);
  Screen screen;
  screen.start().write(text);
  EXPECT_EQ(screen.video.rowText(0), text.substr(0, 80));
  // rowText keeps trailing blanks, so the full width is compared: 20 digits and 60 spaces.
  EXPECT_EQ(screen.video.rowText(1), text.substr(80) + std::string(60, ' '));
  EXPECT_EQ(screen.video.cursorRow(), 2);
  EXPECT_EQ(screen.video.cursorColumn(), 0);
}

TEST(ScreenOutput, EmptyTextIsOnlyALineEnd) {
  Screen screen(cursorAt(4, 30));
  screen.start().write("");
  // No cell may be written for an empty text. The line end alone takes the cursor from row 5,
  // column 31 to row 6, column 1.
  EXPECT_EQ(screen.video.storeCalls, 0);
  EXPECT_EQ(screen.state().row, 6);
  EXPECT_EQ(screen.state().column, 1);
}

TEST(ScreenOutput, EveryDisplayableByteIsStoredAsItsOwnCharacter) {
  std::string text;
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<uint8_t>(byte);
    // The ten bytes left out are those that act instead of showing: the bell, the tab, 0x0A to
    // 0x0D and 0x1C to 0x1F. Others below 0x20, such as 0x00, 0x08 and 0x1A, must be stored as
    // characters. That leaves 256 - 10 = 246.
    if (b == 0x07 || b == 0x09 || (b >= 0x0A && b <= 0x0D) || (b >= 0x1C && b <= 0x1F)) continue;
    text += static_cast<char>(b);
  }
  ASSERT_EQ(text.size(), 246u);
  Screen screen;
  screen.start().write(text);
  std::string shown;
  // 246 bytes fill three rows of 80 and six columns of a fourth, hence four rows read here and the
  // cursor on row 5 after the line end.
  for (int row = 0; row < 4; ++row) shown += screen.video.rowText(row);
  EXPECT_EQ(shown.substr(0, text.size()), text);
  EXPECT_EQ(screen.state().row, 5);
  EXPECT_THAT(screen.dos.console, IsEmpty());
}

// --- Control bytes, each from the top left of an 80x25 screen whose window shows dots.

struct ControlCase {
  const char* name;
  std::vector<std::string> before;  // lines written first
  std::string text;
  std::vector<std::string> rows;  // the top rows afterwards, trailing blanks dropped
  // Counts from 1, like ScreenState, and includes the move made by the line end.
  int row, column;                // the console's cursor after the line end
  std::string beeps;
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

class ControlBytes : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ControlBytes, ActAsTheConsoleDoes) {
  const ControlCase& c = GetParam();
  Screen screen;
  // The dots tell a skipped cell from a blanked one: a cell the cursor only passes over keeps its
  // dot, while a tab or a form feed replaces it with a blank.
  for (int row = 0; row < 25; ++row) screen.video.presetRow(row, "..........");
  screen.start();
  for (const std::string& line : c.before) screen.write(line);
  screen.write(c.text);
  EXPECT_EQ(screen.rows(static_cast<int>(c.rows.size())), c.rows);
  EXPECT_EQ(screen.state().row, c.row);
  EXPECT_EQ(screen.state().column, c.column);
  EXPECT_EQ(screen.dos.console, c.beeps);
  // Row 25 is outside the window, so no control byte may change it, not even the form feed.
  EXPECT_EQ(screen.video.rowTrimmed(24), "..........");
}

// Leaves the cursor in column 80, the last one. One more character puts it in column 81, still on
// the same row, which is the other edge the cursor-right cases need.
const std::string kWide79(79, '-');

// Literals are split after a hex escape because the escape would swallow a following hex digit
// such as b or c, and the text with a zero byte needs an explicit length. Two cases traced: in
// CursorUp, "ab" on row 2 leaves the cursor in column 3, up keeps that column, and X turns "first"
// into "fiXst". In CursorLeftFromColumnOneGoesToTheRowAbove, the cursor goes from row 2, column 1
// to row 1, column 80, so Z lands there and the line end returns to row 2.
INSTANTIATE_TEST_SUITE_P(
    Table, ControlBytes,
    ::testing::Values(
        ControlCase{"BellBeepsAndShowsNothing", {}, "ab\x07" "cd", {"abcd......", ".........."}, 2, 1, "\x07"},
        ControlCase{"BackspaceAndEofShowCharacters", {}, "a\x08" "b\x1a", {"a\x08" "b\x1a......"}, 2, 1, ""},
        ControlCase{"NulShowsCodeZero", {}, std::string("a\0b", 3), {std::string("a\0b", 3) + "......."}, 2, 1, ""},
        ControlCase{"TabAtColumnOne", {}, "\tx", {"        x."}, 2, 1, ""},
        ControlCase{"TabAtColumnEightWritesOneBlank", {}, "1234567\tx", {"1234567 x."}, 2, 1, ""},
        ControlCase{"TabAtColumnNine", {}, "12345678\tx", {"12345678" + std::string(8, ' ') + "x"}, 2, 1, ""},
        ControlCase{"CarriageReturnStartsTheNextRow", {}, "ab\rcd", {"ab........", "cd........", ".........."}, 3, 1,
                    ""},
        ControlCase{"LineFeedStartsTheNextRow", {}, "ab\ncd", {"ab........", "cd........", ".........."}, 3, 1, ""},
        ControlCase{"HomeOverwritesTheTopLeft",
                    {"first", "second"},
                    "ab\x0bXY",
                    {"XYrst.....", "second....", "ab........", ".........."},
                    2,
                    1,
                    ""},
        ControlCase{"FormFeedClearsTheWindow", {"first", "second"}, "ab\x0cXY", {"XY", "", "", ""}, 2, 1, ""},
        ControlCase{"CursorRightSkipsACell", {}, "a\x1c" "b", {"a.b......."}, 2, 1, ""},
        ControlCase{"CursorRightFromTheLastColumnGoesToTheNextRow",
                    {},
                    kWide79 + "\x1c",
                    {kWide79, ".........."},
                    3,
                    1,
                    ""},
        ControlCase{"CursorRightFromColumnWPlusOneGoesToTheNextRow",
                    {},
                    kWide79 + "x\x1c" "y",
                    {kWide79 + "x", "y........."},
                    3,
                    1,
                    ""},
        ControlCase{"CursorLeftStepsBack", {}, "ab\x1dX", {"aX........"}, 2, 1, ""},
        ControlCase{"CursorLeftFromColumnOneGoesToTheRowAbove",
                    {"first"},
                    "\x1dZ",
                    {"first....." + std::string(69, ' ') + "Z", ".........."},
                    2,
                    1,
                    ""},
        ControlCase{"CursorLeftStopsAtTheTopLeft", {}, "\x1d\x1dZ", {"Z........."}, 2, 1, ""},
        ControlCase{"CursorUp", {"first"}, "ab\x1eX", {"fiXst.....", "ab........"}, 2, 1, ""},
        ControlCase{"CursorUpStopsOnTheTopRow", {}, "a\x1e" "b", {"ab........", ".........."}, 2, 1, ""},
        ControlCase{"CursorDown", {}, "a\x1f" "b", {"a.........", ".b........", ".........."}, 3, 1, ""}),
    CaseName());

TEST(ScreenOutput, FormFeedClearsToNormalBlanksAndSparesTheLastRow) {
  Screen screen;
  // A preset attribute other than 0x07 shows that clearing resets the colour and not just the
  // characters.
  for (int row = 0; row < 25; ++row) screen.video.presetRow(row, "old", 0, 0x4F);
  screen.start().write("\x0c");
  for (int row = 0; row < 24; ++row) {
    EXPECT_EQ(screen.video.rowTrimmed(row), "") << row;
    EXPECT_EQ(screen.video.rowAttribute(row), 0x07) << row;
  }
  EXPECT_EQ(screen.video.rowTrimmed(24), "old");
  EXPECT_EQ(screen.video.rowAttribute(24), 0x4F);
}

TEST(ScreenOutput, CursorMovesOnTheBottomRowNeverScroll) {
  // Cursor on row R - 1: down stays, right past the end stays, nothing scrolls.
  Screen screen(cursorAt(23, 0));
  screen.video.presetRow(22, "above");
  screen.start();
  // The text is 82 bytes long, more than a row holds, yet it stays put because it starts in column
  // 1. From a later column the fit check would move it down first and add a scroll.
  EXPECT_TRUE(screen.out.writeScreenLine(kWide79 + "x\x1c\x1f"));
  // Only the line end scrolls: the text stays on one row, now moved up to row 23.
  EXPECT_EQ(screen.video.rowTrimmed(21), "above");
  EXPECT_EQ(screen.video.rowTrimmed(22), kWide79 + "x");
  int scrolls = 0;
  // rfind with position 0 is a starts-with test, and its result adds 0 or 1 to the count.
  for (const std::string& call : screen.video.calls) scrolls += call.rfind("scroll", 0) == 0;
  EXPECT_EQ(scrolls, 1);
}

// --- The fit check: only a line that does not fit the rest of the row starts a new one.

struct FitCase {
  const char* name;
  int startColumn;  // 0-based, as the BIOS reports it
  // Counted in bytes, which here equals the columns used because the text is plain # characters.
  size_t length;
  int textRow;  // 0-based row where the text begins
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class FitCheck : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitCheck, MovesDownOnlyWhenTheTextDoesNotFit) {
  const FitCase& c = GetParam();
  Screen screen(cursorAt(5, c.startColumn));
  screen.start();
  screen.write(std::string(c.length, '#'));
  // A text that was moved down starts at the left edge, otherwise it starts where the cursor was.
  const int column = c.textRow == 5 ? c.startColumn : 0;
  EXPECT_EQ(screen.video.cell(c.textRow, column).character, '#');
  EXPECT_EQ(screen.video.cell(c.textRow, column + static_cast<int>(c.length) - 1).character, '#');
  // One is added for counting from 1 and one for the line end. FitsExactly ends in column 80 of
  // row 6 and must give 7, so a row filled to its end adds no extra move.
  EXPECT_EQ(screen.state().row, c.textRow + 2);
}

// From 0-based column 69 there are 80 - 69 = 11 columns left, so 11 bytes stay and 12 move down.
// From column 79 a single byte still fits.
INSTANTIATE_TEST_SUITE_P(Cases, FitCheck,
                         ::testing::Values(FitCase{"FitsExactly", 69, 11, 5}, FitCase{"OneTooMany", 69, 12, 6},
                                           FitCase{"ColumnOneNeverMoves", 0, 80, 5},
                                           FitCase{"LastColumnTakesOne", 79, 1, 5},
                                           FitCase{"LastColumnTwoMove", 79, 2, 6}),
                         CaseName());

TEST(ScreenOutput, FitCheckCountsControlBytesAndEmptyTextDoesNotMove) {
  Screen screen(cursorAt(5, 77));
  // Only one character is visible, but the check compares the byte count: 4 exceeds the 80 - 77 =
  // 3 columns left, so the text moves to the next row.
  screen.start().write("a\x07\x07\x07");  // 4 bytes, 3 columns left
  EXPECT_EQ(screen.video.rowTrimmed(6), "a");
  Screen empty(cursorAt(5, 77));
  empty.start().write("");
  // Row index 5 is row 6, and the line end makes it 7. A fit move for the empty text would have
  // given 8.
  EXPECT_EQ(empty.state().row, 7);
}

TEST(ScreenOutput, CursorPastTheLastColumnCountsAsColumnWPlusOne) {
  // A host may report a column beyond W; the next byte then wraps as after a full row.
  Screen screen(cursorAt(5, 90));
  screen.start();
  // The reading is capped: column 90 would be 91 when counted from 1, and becomes 81, one past the
  // width.
  EXPECT_EQ(screen.state().column, 81);
  screen.write("ab");
  EXPECT_THAT(screen.rows(7), ElementsAre("", "", "", "", "", "", "ab"));
}

// --- Start-up: which displays are taken as they are and which get the standard mode.

struct StartCase {
  const char* name;
  FakeVideoSetup setup;
  bool modeReset;
  int width, rows;
  // Need not equal the mode read, even without a reset: in the table mode 0 gives 1 and mode 2
  // gives 3.
  uint8_t chosenMode;
  bool monochrome;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class ConsoleStart : public ::testing::TestWithParam<StartCase> {};

FakeVideoSetup display(Adapter adapter, uint8_t mode, uint8_t columns, uint8_t rows) {
  FakeVideoSetup s;
  s.adapter = adapter;
  s.mode = mode;
  s.columns = columns;
  s.rows = rows;
  // A position away from the top left, so that a cursor really read (row 11, column 5) differs
  // from the row 1, column 1 that a mode reset yields.
  s.cursorRow = 10;
  s.cursorColumn = 4;
  return s;
}

TEST_P(ConsoleStart, ReadsTheDisplayAndWritesNothing) {
  const StartCase& c = GetParam();
  Screen screen(c.setup);
  screen.start();
  const ScreenState& s = screen.state();
  EXPECT_EQ(s.modeReset, c.modeReset);
  EXPECT_EQ(s.width, c.width);
  EXPECT_EQ(s.rows, c.rows);
  EXPECT_EQ(s.chosenMode, c.chosenMode);
  EXPECT_EQ(s.monochrome, c.monochrome);
  EXPECT_FALSE(s.screenUsed);
  EXPECT_FALSE(s.pendingScroll);
  // The cursor read counts from 1, unless the mode is to be set again.
  EXPECT_EQ(s.row, c.modeReset ? 1 : 11);
  EXPECT_EQ(s.column, c.modeReset ? 1 : 5);
  // Even when modeReset is true, start-up only records the decision. The mode is set at the first
  // output.
  EXPECT_THAT(screen.video.calls, IsEmpty());
}

// A reset is expected for graphics modes, for a width other than 40 or 80, and for fewer than
// three rows. The size then becomes 25 rows of 80 columns, or of 40 when the display had 40. The
// chosen mode is 1 for 40 columns, 3 for 80, and 7 on monochrome displays.
INSTANTIATE_TEST_SUITE_P(
    Displays, ConsoleStart,
    ::testing::Values(
        StartCase{"Vga80x25", display(Adapter::vga, 3, 80, 25), false, 80, 25, 3, false},
        StartCase{"Cga40x25", display(Adapter::cga, 1, 40, 25), false, 40, 25, 1, false},
        StartCase{"CgaMode0", display(Adapter::cga, 0, 40, 25), false, 40, 25, 1, false},
        StartCase{"Vga80x43", display(Adapter::vga, 3, 80, 43), false, 80, 43, 3, false},
        StartCase{"Ega80x43", display(Adapter::ega, 2, 80, 43), false, 80, 43, 3, false},
        StartCase{"Vga80x50", display(Adapter::vga, 3, 80, 50), false, 80, 50, 3, false},
        StartCase{"MonochromeAdapter", display(Adapter::monochrome, 7, 80, 25), false, 80, 25, 7, true},
        StartCase{"Hercules", display(Adapter::hercules, 7, 80, 25), false, 80, 25, 7, true},
        StartCase{"EgaMode7With43Rows", display(Adapter::ega, 7, 80, 43), false, 80, 43, 7, true},
        // A terminal answers its own rows; they are taken as they are.
        StartCase{"TerminalOf24Rows", display(Adapter::vga, 3, 80, 24), false, 80, 24, 3, false},
        StartCase{"TerminalOf60Rows", display(Adapter::vga, 3, 80, 60), false, 80, 60, 3, false},
        StartCase{"CgaGraphics40", display(Adapter::cga, 4, 40, 25), true, 40, 25, 1, false},
        StartCase{"CgaGraphics80", display(Adapter::cga, 6, 80, 25), true, 80, 25, 3, false},
        StartCase{"VgaGraphics30Rows", display(Adapter::vga, 0x12, 80, 30), true, 80, 25, 3, false},
        StartCase{"HerculesGraphics", display(Adapter::hercules, 6, 80, 25), true, 80, 25, 7, true},
        StartCase{"TextOf132Columns", display(Adapter::vga, 3, 132, 25), true, 80, 25, 3, false},
        StartCase{"TooFewRows", display(Adapter::vga, 3, 80, 2), true, 80, 25, 3, false}),
    CaseName());

TEST(ScreenOutput, ThreeRowsAreTheFewestTakenAsTheyAre) {
  Screen three(display(Adapter::vga, 3, 80, 3));
  three.start();
  EXPECT_FALSE(three.state().modeReset);
  EXPECT_EQ(three.state().rows, 3);
  // The helper puts the cursor at row index 10, which a three-row screen does not have. It is
  // brought to the bottom of the two-row window and a scroll is noted.
  EXPECT_EQ(three.state().row, 2);  // the cursor read lay below the screen
  EXPECT_TRUE(three.state().pendingScroll);
  three.write("a").write("b");
  // Each line is written on row 2 and scrolled to row 1 by its own line end, so b has pushed a
  // out.
  EXPECT_THAT(three.rows(3), ElementsAre("b", "", ""));
}

TEST(ScreenOutput, CursorOnTheLastRowScrollsOnceAtTheFirstOutput) {
  Screen screen(cursorAt(24, 0));
  for (int row = 0; row < 25; ++row) screen.video.presetRow(row, "row " + std::to_string(row + 1));
  screen.start();
  EXPECT_TRUE(screen.state().pendingScroll);
  // The cursor was read on row 25, which output must not touch, so the position is already set to
  // row 24 while the scroll that makes room there is still owed.
  EXPECT_EQ(screen.state().row, 24);
  EXPECT_EQ(screen.video.rowTrimmed(0), "row 1") << "consoleStart must change nothing";

  screen.write("first");
  // The scroll, then the line on row 24, then the line end's scroll.
  EXPECT_EQ(screen.video.rowTrimmed(0), "row 3");
  EXPECT_EQ(screen.video.rowTrimmed(21), "row 24");
  EXPECT_EQ(screen.video.rowTrimmed(22), "first");
  EXPECT_EQ(screen.video.rowTrimmed(23), "");
  EXPECT_EQ(screen.video.rowTrimmed(24), "row 25");
  EXPECT_EQ(screen.video.cursorRow(), 23);
}

TEST(ScreenOutput, ModeResetSetsTheModeClearsAndStartsAtTheTopLeft) {
  FakeVideoSetup setup = display(Adapter::vga, 0x12, 80, 30);
  // A page other than 0 is active beforehand, to show that the mode reset brings output back to
  // page 0.
  setup.page = 1;
  Screen screen(setup);
  screen.start().write("hello");
  EXPECT_EQ(screen.video.currentMode(), 3);
  EXPECT_EQ(screen.video.setModeCalls, 1);
  EXPECT_EQ(screen.state().page, 0);
  EXPECT_THAT(screen.rows(2), ElementsAre("hello", ""));
  EXPECT_EQ(screen.video.cursorRow(), 1);
  screen.write("again");
  // The reset belongs to the first output alone. Repeating it on a later line would clear what is
  // already on the screen.
  EXPECT_EQ(screen.video.setModeCalls, 1);
  EXPECT_EQ(screen.video.currentMode(), 3);
}

TEST(ScreenOutput, FirstOutputComesBeforeAnythingElseOnce) {
  Screen vga(cursorAt(24, 0));
  vga.start().write("a").write("b");
  // The owed scroll, the palette and the cursor shape appear only with the first line. The second
  // line is just the store, the line end's scroll, the cursor and the present.
  EXPECT_THAT(vga.video.calls, ElementsAre("scroll 1 0,0-23,79", "palette", "store 23,0", "scroll 1 0,0-23,79",
                                           "shape 2707", "cursor 0 23 0", "present",  //
                                           "store 23,0", "scroll 1 0,0-23,79", "cursor 0 23 0", "present"));

  Screen reset(display(Adapter::ega, 0x10, 80, 25));
  reset.start().write("a");
  // Setting the mode takes the place of the owed scroll, and the store goes to 0,0 although the
  // display had reported its cursor at 10,4.
  EXPECT_THAT(reset.video.calls,
              ElementsAre("setMode 03", "palette", "store 0,0", "shape 2707", "cursor 0 1 0", "present"));

  // No palette on a CGA, and no scroll without a cursor on the last row.
  Screen cga(display(Adapter::cga, 1, 40, 25));
  cga.start().write("a");
  EXPECT_THAT(cga.video.calls, ElementsAre("store 10,4", "shape 2707", "cursor 0 11 0", "present"));
}

TEST(ScreenOutput, OutputGoesToThePageActiveAtStart) {
  FakeVideoSetup setup = cursorAt(3, 0);
  setup.page = 2;
  Screen screen(setup);
  screen.start().write("on page two");
  EXPECT_EQ(screen.video.rowTrimmed(3, 2), "on page two");
  EXPECT_EQ(screen.video.rowTrimmed(3, 0), "");
  // The cursor is tracked per page, so it must have moved on page 2 along with the text.
  EXPECT_EQ(screen.video.cursorRow(2), 4);
}

// --- Another program writes between start-up and the first line: the screen rules start from
// the cursor as it is at the first output.

struct MovedCase {
  const char* name;
  // What start-up reads. The cases make it differ from the position below, which is the one that
  // must count.
  int startRow, startColumn;  // at consoleStart, 0-based
  int nowRow, nowColumn;      // at the first line
  int textRow, textColumn;    // where the first line's bytes are after its line end
};

void PrintTo(const MovedCase& c, std::ostream* os) { *os << c.name; }

class CursorMovedBeforeTheFirstLine : public ::testing::TestWithParam<MovedCase> {};

TEST_P(CursorMovedBeforeTheFirstLine, TheLineStartsWhereTheCursorIsThen) {
  const MovedCase& c = GetParam();
  Screen screen(cursorAt(c.startRow, c.startColumn));
  screen.start();
  // Stands for the other program's output: the display's cursor moves without the console being
  // told, so the console has to read it again before its first line.
  screen.video.presetCursor(c.nowRow, c.nowColumn);
  screen.write("0123456789");
  EXPECT_EQ(screen.video.cell(c.textRow, c.textColumn).character, '0');
  EXPECT_EQ(screen.video.cell(c.textRow, c.textColumn + 9).character, '9');
  // The line end puts the cursor one row below the text, but no lower than index 23, the bottom of
  // the window.
  EXPECT_EQ(screen.video.cursorRow(), std::min(c.textRow + 1, 23));
  EXPECT_EQ(screen.video.cursorColumn(), 0);
}

// The text has ten bytes: from column 70 exactly ten columns are left, from 71 only nine, so it
// moves to row 2. In OffTheLastRowScrollsNothing the scroll noted at start-up must be dropped,
// because the cursor has since left the last row.
INSTANTIATE_TEST_SUITE_P(
    Cases, CursorMovedBeforeTheFirstLine,
    ::testing::Values(MovedCase{"DownOneRow", 0, 0, 1, 0, 1, 0},
                      MovedCase{"PastColumnOneAndFits", 0, 0, 1, 70, 1, 70},
                      MovedCase{"PastColumnOneAndDoesNotFit", 0, 0, 1, 71, 2, 0},
                      // The scroll before the first line, then the line end's: two.
                      MovedCase{"OntoTheLastRow", 10, 0, 24, 0, 22, 0},
                      MovedCase{"OffTheLastRowScrollsNothing", 24, 0, 5, 0, 5, 0}),
    CaseName());

// --- The cursor: hidden while the listing runs, given back where it ended.

TEST(ScreenOutput, CursorIsHiddenDuringTheRunAndRestoredAfter) {
  FakeVideoSetup setup = cursorAt(2, 0);
  // A shape unlike the default 0x0607, so that restoring a fixed value instead of the saved one
  // would fail.
  setup.cursorShape = 0x0D0E;
  Screen screen(setup);
  screen.start();
  EXPECT_EQ(screen.state().savedCursorShape, 0x0D0E);
  screen.write("one");
  EXPECT_EQ(screen.video.cursorShape(), 0x2707);
  screen.write(std::string(85, 'x'));
  EXPECT_EQ(screen.video.cursorShape(), 0x2707);
  // "one" is on index 2, the 85 bytes take 3 and 4, and the line end leads to 5.
  EXPECT_EQ(screen.video.cursorRow(), 5);
  EXPECT_EQ(screen.video.cursorColumn(), 0);

  // Empties the log so that the comparison below sees only the calls of consoleRestore.
  screen.video.calls.clear();
  screen.out.consoleRestore();
  EXPECT_THAT(screen.video.calls, ElementsAre("palette", "cursor 0 5 0", "shape 0D0E", "present"));
  EXPECT_EQ(screen.video.cursorShape(), 0x0D0E);
  // The screen keeps the output; nothing is cleared.
  EXPECT_EQ(screen.video.rowTrimmed(2), "one");
}

TEST(ScreenOutput, RestoreWithoutScreenOutputTouchesNothing) {
  // The cursor on the last row makes start-up note a scroll. Since no line is written, the restore
  // must neither carry out that scroll nor set the cursor or its shape.
  Screen screen(cursorAt(24, 5));
  screen.start();
  screen.out.consoleRestore();
  EXPECT_THAT(screen.video.calls, IsEmpty());
  EXPECT_EQ(screen.video.cursorShape(), 0x0607);
}

TEST(ScreenOutput, RestoreOnCgaLoadsNoPalette) {
  Screen screen(display(Adapter::cga, 3, 80, 25));
  screen.start().write("x");
  screen.video.calls.clear();
  screen.out.consoleRestore();
  // The cursor started at row index 10 and the one line moved it to 11. The shape given back is
  // the one read at start-up.
  EXPECT_THAT(screen.video.calls, ElementsAre("cursor 0 11 0", "shape 0607", "present"));
}

}  // namespace
}  // namespace tarnbek
