// The case-blind match of names: two names match only where ASCII letters alone differ; the
// bytes beside the letters and those from 80h up are no case of anything. (Upper-casing is
// pinned by the tests of the command text and of the name rules.)
#include "platform/pc/ascii.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/case_name.h"

namespace tarnbek {
namespace {

using namespace std::string_literals;

struct MatchCase {
  std::string name;
  std::string a;
  std::string b;
  bool same;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class SameIgnoringAsciiCase : public ::testing::TestWithParam<MatchCase> {};

TEST_P(SameIgnoringAsciiCase, BothWays) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(sameIgnoringAsciiCase(c.a, c.b), c.same);
  EXPECT_EQ(sameIgnoringAsciiCase(c.b, c.a), c.same);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SameIgnoringAsciiCase,
    ::testing::Values(MatchCase{"Equal", "Sig.Dat", "Sig.Dat", true},
                      MatchCase{"LettersInTheOtherCase", "Sig.Dat", "sIG.dAT", true},
                      // The bytes 20h apart from a letter's are no case of it.
                      MatchCase{"AtSignAndBacktick", "@", "`", false},
                      MatchCase{"BracketAndBrace", "x[", "x{", false},
                      MatchCase{"HighBytesDoNotFold", "\xC4.sig", "\xE4.sig", false},
                      MatchCase{"OneLonger", "ab", "abc", false},
                      MatchCase{"ANulIsAByte", "ab\0"s, "ab", false}),
    CaseName());

}  // namespace
}  // namespace tarnbek
