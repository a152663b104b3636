// Start-up and the end of a run: the DOS version check, and the normal end's flush and closes.
#include "runtime/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace tarnbek
