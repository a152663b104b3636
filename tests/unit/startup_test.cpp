// Start-up and the end of a run: the DOS version check, the normal end's flush and closes,
// and the order in which the console is taken, released and given back.
#include "runtime/startup.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "fakes/fake_console_host.h"
#include "fixtures/case_name.h"
#include "runtime/binary_file.h"
#include "unit_support.h"

namespace tarnbek {
namespace {

TEST(Startup, NormalEndFlushesClosesAndGivesZero) {
  FakeRun f;
  f.dos.addFile("/WORK/A", "x");
  int status = startProgram(f.run, [](tarnbek::Run& run) {
    openBinary(run, Text(run.texts, "a"), 1, kDefaultRecordLength, FileMode::binary);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(f.run.lastError, 0);
  EXPECT_GE(f.dos.flushes, 1);
  EXPECT_TRUE(f.dos.openHandles().empty());
  EXPECT_EQ(f.dos.console, "");
}

TEST(Startup, AFlushThatFailsAtTheEndIsReported) {
  FakeRun f;
  f.dos.stage(FakeDos::Call::flushStandardOutput, 1, FakeDos::Fault::error(doscode::diskFull));
  EXPECT_EQ(startProgram(f.run, [](tarnbek::Run&) {}), rte::diskFull);
  EXPECT_EQ(f.dos.console.substr(0, 11), "\r\nDisk full");
}

TEST(Startup, DosVersionBelow210IsTheStartupFormAndRunsNothing) {
  FakeRun f;
  f.dos.dosVersion = {2, 9};
  EXPECT_EQ(startProgram(f.run, [](tarnbek::Run&) { raiseRunTimeError(5); }), 255) << "the program must not run";
  EXPECT_EQ(f.dos.console, "\r\nRequires DOS 2.10 or later\r\n");
  EXPECT_EQ(f.dos.output, "");
}

TEST(Startup, Dos1EndsWithoutAWord) {
  FakeRun f;
  f.dos.dosVersion = {1, 10};
  EXPECT_EQ(startProgram(f.run, [](tarnbek::Run&) { FAIL() << "the program must not run"; }), 0);
  EXPECT_EQ(f.dos.console, "");
  EXPECT_EQ(f.dos.output, "");
}

TEST(Startup, Dos210Runs) {
  FakeRun f;
  f.dos.dosVersion = {2, 10};
  EXPECT_EQ(startProgram(f.run, [](tarnbek::Run&) {}), 0);
  EXPECT_EQ(f.dos.console, "");
}

// What start-up does with a terminal that is standard output, on each way a run ends: the
// modes taken before the program runs, the screen released just before a report and
// everything given back once, after it.
struct ConsoleOrderCase {
  std::string name;
  void (*setUp)(FakeRun&);
  Program program;
  std::vector<std::string> calls;
  bool reports;
};

void PrintTo(const ConsoleOrderCase& c, std::ostream* os) { *os << c.name; }

class ConsoleOrderTest : public ::testing::TestWithParam<ConsoleOrderCase> {};

TEST_P(ConsoleOrderTest, TakenReleasedForTheReportAndGivenBackOnce) {
  const ConsoleOrderCase& c = GetParam();
  FakeRun f;
  FakeConsoleHost console(f.dos.console);
  f.run.consoleHost = &console;
  c.setUp(f);
  startProgram(f.run, c.program);
  ASSERT_EQ(console.calls, c.calls);
  EXPECT_EQ(!f.dos.console.empty(), c.reports);
  for (size_t i = 0; i < c.calls.size(); ++i) {
    // The report is written between the release and the giving back.
    size_t expected = c.calls[i] == "giveBack" ? f.dos.console.size() : 0;
    EXPECT_EQ(console.consoleAt[i], expected) << c.calls[i] << " came at the wrong place in the report";
  }
}

const std::vector<std::string> kTakenAndGivenBack = {"takeModes", "giveBack"};
const std::vector<std::string> kReleasedForAReport = {"takeModes", "releaseScreen", "giveBack"};

void asFound(FakeRun&) {}

INSTANTIATE_TEST_SUITE_P(
    Ends, ConsoleOrderTest,
    ::testing::Values(
        ConsoleOrderCase{"NormalEnd", asFound, [](Run&) {}, kTakenAndGivenBack, false},
        ConsoleOrderCase{"RunTimeError", asFound, [](Run&) { raiseRunTimeError(53); }, kReleasedForAReport, true},
        ConsoleOrderCase{"MemoryTheHostRefuses", asFound, [](Run&) { throw std::bad_alloc(); }, kReleasedForAReport,
                         true},
        // The normal end's own flush fails: its report, and the console is still given back once.
        ConsoleOrderCase{"FlushFailsAtTheEnd",
                         [](FakeRun& f) {
                           f.dos.stage(FakeDos::Call::flushStandardOutput, 1, FakeDos::Fault::error(doscode::diskFull));
                         },
                         [](Run&) {}, kReleasedForAReport, true},
        ConsoleOrderCase{"EndedFromOutside",
                         [](FakeRun& f) {
                           f.dos.stage(FakeDos::Call::flushStandardOutput, 1,
                                       FakeDos::Fault::interruption(Interruption::bySignal(15)));
                         },
                         [](Run&) {}, kTakenAndGivenBack, false},
        // The version check reports before the modes are taken; what there is is given back all the same.
        ConsoleOrderCase{"DosVersionBelow210", [](FakeRun& f) { f.dos.dosVersion = {2, 9}; }, [](Run&) {},
                         {"releaseScreen", "giveBack"}, true},
        ConsoleOrderCase{"Dos1", [](FakeRun& f) { f.dos.dosVersion = {1, 10}; }, [](Run&) {}, {}, false}),
    CaseName());

}  // namespace
}  // namespace tarnbek
