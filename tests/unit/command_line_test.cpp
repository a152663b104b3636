// The command text: the tail from its first non-blank byte up to its first CR or NUL, a to z
// upper-cased, and a tail too long for the text store.
#include "listing/command_line.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/case_name.h"
#include "listing_support.h"

namespace tarnbek {
namespace {

using namespace std::string_literals;

// Checks how the raw command tail becomes the command text, and how a whole run ends for a given
// tail and file. TailCase rows go through commandText on a FakeRun, which holds the tail. The
// other tests build a ListingRun, give it file contents or a staged fault where needed, and only
// then call run(). Afterwards they read the status, the output or report, and the call log of the
// fake DOS. Each case builds its own run, so nothing carries over between loop passes.
struct TailCase {
  std::string name;
  std::string tail;
  std::string text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TailCase. Failures then show the row's name.
void PrintTo(const TailCase& c, std::ostream* os) { *os << c.name; }

class CommandTextTest : public ::testing::TestWithParam<TailCase> {};

TEST_P(CommandTextTest, FromTheTail) {
  FakeRun f;
  f.dos.tail = GetParam().tail;
  EXPECT_EQ(commandText(f.run).view(), GetParam().text);
  // A second call on the same run shows that building the text does not use up or change the tail.
  EXPECT_EQ(commandText(f.run).view(), GetParam().text) << "the same text each time";
}

// Leading blanks go, trailing ones stay, and the first carriage return or NUL ends the text. In "
// \t " the first blank is dropped, the tab stops the skipping, and the last blank is kept. Rows
// with a NUL inside need the s suffix, because a plain literal would be cut at the NUL and the row
// would test nothing.
INSTANTIATE_TEST_SUITE_P(
    Tails, CommandTextTest,
    ::testing::Values(TailCase{"Empty", "", ""}, TailCase{"OnlyBlanks", "   ", ""},
                      TailCase{"LeadingBlanksGo", "  data.sig  ", "DATA.SIG  "},
                      TailCase{"TabIsNoBlank", "\tx.sig", "\tX.SIG"}, TailCase{"BlanksBeforeATab", " \t ", "\t "},
                      TailCase{"InnerBlanksStay", "a  b c ", "A  B C "},
                      TailCase{"EndsAtACarriageReturn", "name\rrest", "NAME"},
                      TailCase{"EndsAtANul", "name\0rest"s, "NAME"}, TailCase{"OnlyACarriageReturn", "\r", ""},
                      TailCase{"BlanksThenANul", "  \0x"s, ""}, TailCase{"LineFeedIsText", "a\nb", "A\nB"},
                      // Only a to z change; the bytes around them and from 80h up do not.
                      TailCase{"OnlyAToZChange", "`az{@AZ[", "`AZ{@AZ["},
                      TailCase{"HighBytesStay", "\xE4\xE1\x80\xFFq", "\xE4\xE1\x80\xFFQ"}),
    CaseName());

TEST(CommandText, ATailTooLongForTheTextStoreIs14BeforeAnythingIsOpened) {
  // 32767 must already fail. 70000 is more than 16 bits hold: cut to 16 bits it would be 4464 and
  // could pass for a short tail.
  for (size_t length : {32767u, 32768u, 40000u, 70000u}) {
    ListingRun listing(std::string(length, 'a'));
    listing.run();
    EXPECT_EQ(listing.status, rte::outOfStringSpace) << length;
    EXPECT_EQ(listing.report(), runTimeReport("Out of string space")) << length;
    EXPECT_FALSE(listing.touchedFiles()) << length;
    EXPECT_EQ(listing.output(), "");
  }
}

}  // namespace
}  // namespace tarnbek
