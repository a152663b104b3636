// Direct console output on the offered screen: where the teletype wraps, scrolls and leaves
// its cursor, as the PC's BIOS has it.
#include "platform/shared/teletype.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/case_name.h"

namespace tarnbek {
namespace {

// The screen as rows of text, scrolled as the teletype asks.
struct TextScreen : TeletypeScreen {
  std::vector<std::string> rows;
  int bells = 0;
  TextScreen(int width, int height) : rows(static_cast<size_t>(height), std::string(static_cast<size_t>(width), '.')) {}
  void put(int row, int column, std::string_view bytes) override {
    rows[static_cast<size_t>(row)].replace(static_cast<size_t>(column), bytes.size(), bytes);
  }
  void scrollUp() override {
    rows.erase(rows.begin());
    rows.push_back(std::string(rows[0].size(), ' '));
  }
  void bell() override { ++bells; }
};

struct TeletypeCase {
  std::string name;
  std::string bytes;
  TeletypeCursor from;
  std::vector<std::string> rows;  // a screen of 10 columns and 3 rows, '.' where nothing was put
  TeletypeCursor to;
};

void PrintTo(const TeletypeCase& c, std::ostream* os) { *os << c.name; }

class Teletype : public ::testing::TestWithParam<TeletypeCase> {};

TEST_P(Teletype, WrapsAndScrollsOnTheScreen) {
  const TeletypeCase& c = GetParam();
  TextScreen screen(10, 3);
  TeletypeCursor at = c.from;
  teletype(c.bytes, 10, 3, at, screen);
  EXPECT_EQ(screen.rows, c.rows);
  EXPECT_EQ(at.row, c.to.row);
  EXPECT_EQ(at.column, c.to.column);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Teletype,
    ::testing::Values(
        TeletypeCase{"AShortLine", "\r\nabc\r\n", {0, 4}, {"..........", "abc.......", ".........."}, {2, 0}},
        // Past the screen's last column the rest goes on at the start of the next row.
        TeletypeCase{"ALongLineWraps", "abcdefghijkl", {0, 0}, {"abcdefghij", "kl........", ".........."}, {1, 2}},
        // A line of exactly the width leaves the cursor on the next row: CR LF makes a blank one.
        TeletypeCase{"AFullRowThenALineEnd", "abcdefghij\r\nx", {0, 0}, {"abcdefghij", "..........", "x........."}, {2, 1}},
        // A line feed on the last row scrolls all the screen's rows; the column stays.
        TeletypeCase{"ALineFeedOnTheLastRowScrolls", "ab\nc", {2, 0}, {"..........", "ab........", "  c       "}, {2, 3}},
        TeletypeCase{"WrapOnTheLastRowScrolls", "abcdefghijk", {2, 0}, {"..........", "abcdefghij", "k         "}, {2, 1}},
        TeletypeCase{"BackspaceStepsBackAndStopsAtColumnOne", "\bab\b\b\bc", {0, 0}, {"cb........", "..........", ".........."}, {0, 1}},
        // A cursor left past the last column (a listing's full row) starts a new row first.
        TeletypeCase{"FromPastTheLastColumn", "z", {0, 10}, {"..........", "z.........", ".........."}, {1, 1}}),
    CaseName());

TEST(Teletype, TheBellRingsAndShowsNothing) {
  TextScreen screen(10, 3);
  TeletypeCursor at;
  teletype("a\ab", 10, 3, at, screen);
  EXPECT_EQ(screen.bells, 1);
  EXPECT_EQ(screen.rows[0], "ab........");
}

}  // namespace
}  // namespace tarnbek
