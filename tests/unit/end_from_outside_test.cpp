// An end of the run from outside it, through the signal seam: noticed between lines or
// reported by a DOS call it cut short, it flushes what was written, closes every file, gives
// everything back and ends by the signal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_signal_host.h"
#include "fixtures/case_name.h"
#include "fixtures/signature_file.h"
#include "listing_support.h"
#include "runtime/binary_file.h"
#include "runtime/fatal_report.h"
#include "runtime/line_output.h"

namespace tarnbek {
namespace {

using testing::Record;
using testing::SignatureFile;

// Runs the program on a fake DOS and injects an end in one of two ways: a fake signal host
// announces it, or a staged DOS call gives it back as its result. Both must lead to the same
// finish, a status of 128 plus the signal number and no report. The tests read this from what the
// fakes recorded. A signal host has to be put in run.signals before the run starts.
constexpr int kSigint = 2;
constexpr int kSigterm = 15;

// The second record's condition, which lists nothing, is passed over by a move.
std::string threeRecords() {
  // MoveInTheWalk relies on this layout: its interruption sits on the first seek, and it expects
  // the lines of A and B to be out by then, so the skip belongs to the second record.
  return SignatureFile()
      .record(Record(1, "A", 1, 0))
      .record(Record(2, "B", 1, 0).skip(9))
      .record(Record(3, "C", 1, 0))
      .bytes();
}

TEST(EndFromOutside, SigtermBeforeTheThirdLineFlushesTheTwoBeforeItClosesAndEndsBySigterm) {
  ListingRun listing;
  FakeSignalHost signals;
  // The third service falls before the third line is written, so two lines are already out and
  // record C gets none.
  signals.endAtService(3, Interruption::bySignal(kSigterm));
  listing.f.run.signals = &signals;
  listing.file(threeRecords()).run();

  EXPECT_EQ(listing.output(), "1, A, 1.0, length = 0\r\n2, B, 1.0, length = 0\r\n");
  EXPECT_EQ(listing.f.dos.flushes, 1) << "what was written is handed on";
  EXPECT_TRUE(listing.f.dos.openHandles().empty());
  EXPECT_EQ(listing.f.dos.console, "") << "an end by a signal has no report";
  EXPECT_EQ(listing.f.run.end.kind, EndKind::interrupted);
  EXPECT_EQ(listing.f.run.end.by, Interruption::bySignal(kSigterm));
  // 128 + 15, the way a shell shows a process ended by SIGTERM.
  EXPECT_EQ(listing.status, 143);
  EXPECT_TRUE(signals.givenBack);
}

TEST(EndFromOutside, ClosesEveryFileEvenWhenOneRefuses) {
  FakeRun f;
  FakeSignalHost signals;
  signals.endAtService(1, Interruption::bySignal(kSigterm));
  f.run.signals = &signals;
  for (const char* path : {"/WORK/A", "/WORK/B", "/WORK/C"}) f.dos.addFile(path, "x");
  // Only the first close is refused; it is still recorded as close 5, and those of 6 and 7 must
  // follow. Handles start at 5 because DOS keeps 0 to 4 for its standard devices.
  f.dos.stage(FakeDos::Call::close, 1, FakeDos::Fault::error(doscode::invalidHandle));
  int status = startProgram(f.run, [](tarnbek::Run& run) {
    openBinary(run, Text(run.texts, "a"), 1, kDefaultRecordLength, FileMode::binary);
    openBinary(run, Text(run.texts, "b"), 2, kDefaultRecordLength, FileMode::binary);
    openBinary(run, Text(run.texts, "c"), 3, kDefaultRecordLength, FileMode::binary);
    writeLine(run, Text(run.texts, "never"));
  });
  EXPECT_EQ(status, 143);
  EXPECT_EQ(f.dos.callsOf("close"), (std::vector<std::string>{"close 5", "close 6", "close 7"}));
  EXPECT_EQ(f.run.files.firstOpen(), 0);
  EXPECT_EQ(f.dos.console, "") << "a refused close makes no report while the run ends";
}

TEST(EndFromOutside, OneThatCameAfterTheLastLineStillEndsTheRunByIt) {
  FakeRun f;
  FakeSignalHost signals;
  f.run.signals = &signals;
  static FakeSignalHost* host = &signals;
  int status = startProgram(f.run, [](tarnbek::Run& run) {
    writeLine(run, Text(run.texts, "last"));
    // No line follows that could notice the end, so it has to be picked up once the body is done.
    // Status 129 is 128 + 1.
    host->endNow(Interruption::bySignal(1));
  });
  EXPECT_EQ(f.dos.output, "last\r\n");
  EXPECT_EQ(status, 129);
  EXPECT_EQ(f.run.end.by, Interruption::bySignal(1));
}

// A call that waited (for a reader, for a writer) and was cut short by the end: the run time
// raises the end from the result, with or without a signal host to ask.
struct CutShortCase {
  std::string name;
  FakeDos::Call call;
  // Counts calls of this one kind from 1.
  int nth;
  std::string output;
};

void PrintTo(const CutShortCase& c, std::ostream* os) { *os << c.name; }

class CutShortTest : public ::testing::TestWithParam<CutShortCase> {};

TEST_P(CutShortTest, EndsTheRunByTheSignalWithoutAReport) {
  ListingRun listing;
  listing.f.dos.stage(GetParam().call, GetParam().nth, FakeDos::Fault::interruption(Interruption::bySignal(kSigint)));
  listing.file(threeRecords()).run();
  EXPECT_EQ(listing.status, 130);
  EXPECT_EQ(listing.f.run.end.by, Interruption::bySignal(kSigint));
  EXPECT_EQ(listing.output(), GetParam().output);
  EXPECT_EQ(listing.f.dos.console, "");
  EXPECT_TRUE(listing.f.dos.openHandles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CutShortTest,
    ::testing::Values(CutShortCase{"ReadOfTheMagic", FakeDos::Call::read, 1, ""},
                      CutShortCase{"MoveInTheWalk", FakeDos::Call::seek, 1, "1, A, 1.0, length = 0\r\n2, B, 1.0, length = 0\r\n"},
                      CutShortCase{"WriteOfTheSecondLine", FakeDos::Call::writeStandardOutput, 2, "1, A, 1.0, length = 0\r\n"},
                      CutShortCase{"FlushAtTheEnd", FakeDos::Call::flushStandardOutput, 1,
                                   "1, A, 1.0, length = 0\r\n2, B, 1.0, length = 0\r\n3, C, 1.0, length = 0\r\n"}),
    CaseName());

TEST(SignalHostSeam, StartupHandsTheTrapItsReportAndTheConsoleItsPromptThenGivesBack) {
  FakeRun f;
  f.dos.standardOutputInfo = f.dos.standardInputInfo = FakeDos::kConsole;
  FakeSignalHost signals;
  f.run.signals = &signals;
  EXPECT_EQ(startProgram(f.run, [](tarnbek::Run&) {}), 0);
  EXPECT_TRUE(signals.takenOver);
  // The trap's report is made at startup, before a fault has a place, so it carries a default
  // address. Its text and status are those of error 11, division by zero.
  EXPECT_EQ(signals.trapReport, reportText(11, CodeAddress{}));
  EXPECT_EQ(signals.trapStatus, 11);
  EXPECT_EQ(signals.trapPrompt, "\r\nHit any key to return to system");
  EXPECT_TRUE(signals.givenBack);
}

TEST(SignalHostSeam, NoPromptForTheTrapWhenInputIsRedirected) {
  FakeRun f;
  f.dos.standardOutputInfo = FakeDos::kConsole;
  FakeSignalHost signals;
  f.run.signals = &signals;
  startProgram(f.run, [](tarnbek::Run&) {});
  EXPECT_EQ(signals.trapPrompt, "");
}

}  // namespace
}  // namespace tarnbek
