// The fatal error report in each of its forms, the key prompt, the exit status of each end,
// and the location found from the call.
#include "runtime/fatal_report.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "fixtures/case_name.h"
#include "runtime/binary_file.h"
#include "runtime/exit_status.h"
#include "runtime/startup.h"
#include "unit_support.h"

namespace tarnbek {
namespace {

// Checks a fatal end from its parts up to whole runs. Tables pin the report text and the exit
// status as functions of a 16-bit code, and the address tests pin how a call site becomes a
// segment and an offset. The later tests raise an error inside a body given to startProgram, which
// must turn it into a report on the console, an optional key prompt, closed files and a status.
// They compare only the start of a report where its address depends on the raising line.
constexpr CodeAddress kAt{0x0A0B, 0x00FE};
// Starts with a blank of its own, and the forms below end the module name with another, so a
// report reads "TARNBEK  at" with two blanks.
constexpr std::string_view kWhere = " at address 0A0B:00FE\r\n";

struct ReportCase {
  std::string name;
  // The high byte is the class and the low byte the number: 1040h is class 10h, number 40h (64),
  // while plain 53 is 0035h with class 0.
  uint16_t code;
  std::string expected;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class ReportTextTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportTextTest, BytesAreExact) { EXPECT_EQ(reportText(GetParam().code, kAt), GetParam().expected); }

std::string runTimeForm(std::string_view message) {
  return "\r\n" + std::string(message) + " in module TARNBEK " + std::string(kWhere);
}
// The message has to bring its own " in ". "No line number in " does; "Unprintable error" does
// not, so its report runs on as "Unprintable errormodule TARNBEK".
std::string withoutIn(std::string_view message) {
  return "\r\n" + std::string(message) + "module TARNBEK " + std::string(kWhere);
}
std::string startupForm(std::string_view message) { return "\r\n" + std::string(message) + "\r\n"; }

// The codes sit on both sides of each change of form: 93FFh is the last with " in ", 9400h the
// first without it, 97FFh the last with a location and 9800h the first in the start-up form.
INSTANTIATE_TEST_SUITE_P(
    Forms, ReportTextTest,
    ::testing::Values(
        // Run-time errors: class byte 0 is read as class 10h.
        ReportCase{"FileNotFound", 53, runTimeForm("File not found")},
        ReportCase{"OutOfStringSpace", 14, runTimeForm("Out of string space")},
        ReportCase{"ClassByte10hGiven", 0x1040, runTimeForm("Bad file name")},
        // Numbers without an entry of their own, and 255 itself.
        ReportCase{"Error1IsUnprintable", 1, runTimeForm("Unprintable error")},
        ReportCase{"Error100IsUnprintable", 100, runTimeForm("Unprintable error")},
        ReportCase{"Error255IsUnprintable", 255, runTimeForm("Unprintable error")},
        // The run time's own conditions, reported like run-time errors.
        ReportCase{"StringSpaceCorrupt", 0x9000, runTimeForm("String space corrupt")},
        ReportCase{"OutOfStackSpace", 0x9007, runTimeForm("Out of stack space")},
        ReportCase{"Condition93FFhIsUnprintable", 0x93FF, runTimeForm("Unprintable error")},
        // 9400h to 97FFh leave " in " out.
        ReportCase{"Condition9400hWithoutIn", 0x9400, withoutIn("No line number in ")},
        ReportCase{"Condition97FFhWithoutIn", 0x97FF, withoutIn("Unprintable error")},
        // 9800h and up: the start-up form, without a location.
        ReportCase{"RequiresDos210", 0x9800, startupForm("Requires DOS 2.10 or later")},
        ReportCase{"StartupOutOfMemory", 0x9802, startupForm("Out of memory")},
        ReportCase{"StartupConditionUnprintable", 0x98FF, startupForm("Unprintable error")},
        ReportCase{"StackOverflow", 0x9A00, startupForm("R6000\r\n- stack overflow\r\n")}),
    CaseName());

TEST(ReportText, LocationKeepsLeadingZerosInUpperCase) {
  EXPECT_EQ(reportText(57, {0x0000, 0xABCD}), "\r\nDevice I/O error in module TARNBEK  at address 0000:ABCD\r\n");
  EXPECT_EQ(reportText(57, {0xF00F, 0x0001}), "\r\nDevice I/O error in module TARNBEK  at address F00F:0001\r\n");
}

TEST(ExitStatus, NumberForRunTimeErrors255ForTheRunTimesOwn) {
  // Conditions from 9000h up cannot pass their low byte on as the status: 9000h would give 0,
  // which reads as success. They share 255 with run-time error 255, so the status alone does not
  // tell these apart.
  const std::pair<uint16_t, int> cases[] = {
      {0, 0},        {1, 1},        {53, 53},      {100, 100},    {255, 255},
      {0x9000, 255}, {0x9007, 255}, {0x9400, 255}, {0x9800, 255}, {0x9A00, 255},
  };
  for (auto [code, status] : cases) EXPECT_EQ(exitStatusOf(ProgramEnd::fatalError(code)), status) << std::hex << code;
}

TEST(CodeAddress, DiffersBetweenCallSitesAndRepeatsForOne) {
  // The default argument is evaluated where the lambda is called, not where it is written, so each
  // at() below gets its own site, while the loop calls from a single one twice.
  auto at = [](CallSite where = CallSite::current()) { return codeAddressOf(where); };
  CodeAddress first = at();
  CodeAddress second = at();
  CodeAddress same[2];
  for (auto& a : same) a = at();
  EXPECT_FALSE(first.segment == second.segment && first.offset == second.offset);
  EXPECT_EQ(same[0].segment, same[1].segment);
  EXPECT_EQ(same[0].offset, same[1].offset);
  EXPECT_EQ(first.segment, second.segment) << "one source file, one segment";
}

TEST(CodeAddress, ARaiseCarriesTheCallersSite) {
  FakeRun f;
  // The check below expects the raise exactly two lines after this one. Inserting or removing a
  // line between here and setPosition breaks it, though the run time is unchanged.
  CallSite here = CallSite::current();
  try {
    setPosition(f.run, 1, 1);  // file 1 is not open: 52
    FAIL();
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.code, rte::badFileNameOrNumber);
    EXPECT_STREQ(error.where.file_name(), here.file_name());
    EXPECT_EQ(error.where.line(), here.line() + 2);
  }
}

struct PromptCase {
  std::string name;
  uint16_t outputInfo;
  uint16_t inputInfo;
  bool keyWaitable;  // the host can read a key at the moment of the prompt
  bool prompts;
};

void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

class PromptTest : public ::testing::TestWithParam<PromptCase> {};

TEST_P(PromptTest, OnlyWhenInputAndOutputAreBothTheConsoleAndAKeyCanBeRead) {
  FakeRun f;
  f.dos.standardOutputInfo = GetParam().outputInfo;
  f.dos.standardInputInfo = GetParam().inputInfo;
  f.dos.keyWaitable = GetParam().keyWaitable;
  int status = startProgram(f.run, [](tarnbek::Run&) { raiseRunTimeError(53); });
  EXPECT_EQ(status, 53);
  EXPECT_EQ(f.run.lastError, 53);
  // The address depends on where the error was raised, so the comparison stops before it: 2 for CR
  // LF, 14 for the message, 11 for " in module " and 3 of the name make 30.
  std::string report = reportText(53, {0, 0}).substr(0, 30);
  ASSERT_EQ(f.dos.console.substr(0, 30), report);
  // The search starts at 2 to step over the opening CR LF and finds the one that closes the
  // report.
  size_t reportEnd = f.dos.console.find("\r\n", 2) + 2;
  if (GetParam().prompts) {
    EXPECT_EQ(f.dos.console.substr(reportEnd), "\r\nHit any key to return to system\r\n");
    ASSERT_EQ(f.dos.keyWaits.size(), 1u);
    // A key wait is recorded as the console's length at that moment, so size - 2 puts it between
    // the prompt and the closing CR LF.
    EXPECT_EQ(f.dos.keyWaits[0], f.dos.console.size() - 2) << "the wait comes before the last CR LF";
  } else {
    EXPECT_EQ(reportEnd, f.dos.console.size()) << "nothing after the report";
    EXPECT_TRUE(f.dos.keyWaits.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Consoles, PromptTest,
                         ::testing::Values(PromptCase{"BothTheConsole", FakeDos::kConsole, FakeDos::kConsole, true, true},
                                           // Another terminal, the background, no controlling terminal.
                                           PromptCase{"NoKeyCanBeRead", FakeDos::kConsole, FakeDos::kConsole, false, false},
                                           PromptCase{"OutputToAFile", 0, FakeDos::kConsole, true, false},
                                           PromptCase{"InputFromAFile", FakeDos::kConsole, 0, true, false},
                                           PromptCase{"OutputToNul", FakeDos::kNullDevice, FakeDos::kConsole, true, false},
                                           PromptCase{"InputFromNul", FakeDos::kConsole, FakeDos::kNullDevice, true, false},
                                           PromptCase{"BothFiles", 0, 0, true, false}),
                         CaseName());

TEST(FatalReport, StartupFormNeverPrompts) {
  FakeRun f;
  // With both ends on the console, only the form of the report can be what holds the prompt back.
  f.dos.standardOutputInfo = f.dos.standardInputInfo = FakeDos::kConsole;
  EXPECT_EQ(reportFatalError(f.run, fatal::requiresDos210, CallSite::current()), 255);
  EXPECT_EQ(f.dos.console, "\r\nRequires DOS 2.10 or later\r\n");
  EXPECT_TRUE(f.dos.keyWaits.empty());
}

TEST(FatalReport, OutputHeldBackComesFirstThenFilesAreClosed) {
  FakeRun f;
  f.dos.addFile("/WORK/A", "x");
  f.dos.addFile("/WORK/B", "y");
  int status = startProgram(f.run, [](tarnbek::Run& run) {
    openBinary(run, Text(run.texts, "a"), 1, kDefaultRecordLength, FileMode::binary);
    // Number 7 leaves a gap after 1, so closing must not stop at the first number that is not in
    // use.
    openBinary(run, Text(run.texts, "b"), 7, kDefaultRecordLength, FileMode::binary);
    raiseFatalCondition(fatal::stringSpaceCorrupt);
  });
  EXPECT_EQ(status, 255);
  EXPECT_GE(f.dos.flushes, 1);
  EXPECT_TRUE(f.dos.openHandles().empty());
  EXPECT_EQ(f.dos.console.substr(0, 36), "\r\nString space corrupt in module TAR");
}

TEST(FatalReport, AFileThatWillNotCloseDoesNotHideTheReportNorKeepTheOthersOpen) {
  FakeRun f;
  for (const char* path : {"/WORK/A", "/WORK/B", "/WORK/C"}) f.dos.addFile(path, "x");
  // The refused close must not replace error 11, which is already being reported, with an error of
  // its own.
  f.dos.stage(FakeDos::Call::close, 1, FakeDos::Fault::error(doscode::invalidHandle));
  int status = startProgram(f.run, [](tarnbek::Run& run) {
    openBinary(run, Text(run.texts, "a"), 1, kDefaultRecordLength, FileMode::binary);
    openBinary(run, Text(run.texts, "b"), 2, kDefaultRecordLength, FileMode::binary);
    openBinary(run, Text(run.texts, "c"), 3, kDefaultRecordLength, FileMode::binary);
    raiseRunTimeError(11);
  });
  EXPECT_EQ(status, 11);
  EXPECT_EQ(f.dos.console.substr(0, 18), "\r\nDivision by zero");
  // 0 means that no file number is in use any more, the refused one included.
  EXPECT_EQ(f.run.files.firstOpen(), 0);
  EXPECT_EQ(f.dos.callsOf("close"), (std::vector<std::string>{"close 5", "close 6", "close 7"}));
}

TEST(FatalReport, AnAllocationTheHostRefusesIsOutOfStringSpaceNeverAnAbort) {
  FakeRun f;
  f.dos.addFile("/WORK/A", "x");
  int status = startProgram(f.run, [](tarnbek::Run& run) {
    openBinary(run, Text(run.texts, "a"), 1, kDefaultRecordLength, FileMode::binary);
    // Thrown straight from the body, as a failed allocation would be. If it escaped startProgram
    // uncaught, the C++ runtime would terminate the process with no report; it has to arrive as
    // error 14 instead, with file 1 closed.
    throw std::bad_alloc();
  });
  EXPECT_EQ(status, rte::outOfStringSpace);
  EXPECT_EQ(f.dos.console.substr(0, 21), "\r\nOut of string space");
  EXPECT_TRUE(f.dos.openHandles().empty());
}

}  // namespace
}  // namespace tarnbek
