// The exit status of every way the program ends.
#include "runtime/exit_status.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/case_name.h"

namespace tarnbek {
namespace {

// Compares the status that exitStatusOf returns with a table in which each row pairs a ready-made
// ProgramEnd with the number expected. One parameterised body serves all rows, so a new kind of
// end needs only a row here. The rows cover plain ends, fatal error codes, the divide trap and
// interruptions.
struct StatusCase {
  std::string name;
  ProgramEnd end;
  int status;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the object's raw bytes.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class ExitStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ExitStatusTest, IsTheTablesRow) { EXPECT_EQ(exitStatusOf(GetParam().end), GetParam().status); }

// Signals give 128 plus their number, so 2 becomes 130 and 15 becomes 143; a lost reader gives
// 141, the same as signal 13. Codes up to 255 pass through, while 9000h is held to 255. C000013Ah
// does not fit a positive int, hence the cast to the negative value with the same bits.
INSTANTIATE_TEST_SUITE_P(
    Ends, ExitStatusTest,
    ::testing::Values(StatusCase{"Listed", ProgramEnd::of(EndKind::listed), 0},
                      StatusCase{"NotASignatureFile", ProgramEnd::of(EndKind::notASignatureFile), 1},
                      StatusCase{"Usage", ProgramEnd::of(EndKind::usage), 2},
                      StatusCase{"LowestRunTimeError", ProgramEnd::fatalError(3), 3},
                      StatusCase{"PathNotFound", ProgramEnd::fatalError(76), 76},
                      StatusCase{"UnprintableError255", ProgramEnd::fatalError(255), 255},
                      StatusCase{"StringSpaceCorrupt", ProgramEnd::fatalError(0x9000), 255},
                      StatusCase{"DivideTrap", ProgramEnd::of(EndKind::divideTrap), 11},
                      StatusCase{"Sigint", ProgramEnd::interruptedBy(Interruption::bySignal(2)), 130},
                      StatusCase{"Sigpipe", ProgramEnd::interruptedBy(Interruption::bySignal(13)), 141},
                      StatusCase{"Sigterm", ProgramEnd::interruptedBy(Interruption::bySignal(15)), 143},
                      StatusCase{"ConsoleCtrlC",
                                 ProgramEnd::interruptedBy({Interruption::Source::consoleControl, 0}),
                                 static_cast<int>(0xC000013Au)},
                      StatusCase{"ConsoleClose", ProgramEnd::interruptedBy(Interruption::byConsoleEvent(2)),
                                 static_cast<int>(0xC000013Au)},
                      StatusCase{"WindowsReaderGone", ProgramEnd::interruptedBy(Interruption::byReaderGone()), 141}),
    CaseName());

}  // namespace
}  // namespace tarnbek
