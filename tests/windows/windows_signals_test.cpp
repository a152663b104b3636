// The Windows signal host in process: the divide-error trap's report, prompt rule and status
// (in a child process, as the trap ends the process), crashes left to the system, and the
// console events noted as the seam's result.
#include "platform/windows/windows_signals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/windows/win32_dos.h"
#include "platform/windows/windows_key_prompt.h"

namespace tarnbek {
namespace {

constexpr std::string_view kTrapReport = "\r\nDivision by zero in module TEST at 0000:0000\r\n";
constexpr UINT kReachedTheSystem = 77;
constexpr std::string_view kPrompt = "\r\nHit any key to return to system";

// The divide the trap is shown, kept out of line so that its instruction lies within it.
__attribute__((noinline)) int divideBy(volatile int* divisor) { return 1000 / *divisor; }
__attribute__((noinline)) int divideOverflowing(volatile int* divisor) { return INT32_MIN / *divisor; }

std::wstring tempPath(const wchar_t* name) {
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  return std::wstring(temp) + name;
}

std::string contents(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes(4096, '\0');
  DWORD got = 0;
  ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(h);
  bytes.resize(got);
  return bytes;
}

// The last of the system's handling, where a crash the trap does not take must arrive; it ends
// the child with a status of its own, and starts no debugger for it. WINAPI: 32-bit Windows
// calls it stdcall, which a lambda cannot be.
LONG WINAPI endAtTheSystem(EXCEPTION_POINTERS*) {
  TerminateProcess(GetCurrentProcess(), kReachedTheSystem);
  return EXCEPTION_EXECUTE_HANDLER;
}

// In the child of a death test: standard output into `path`, the trap taken over with its
// prompt, then `crash`.
void crashWithOutputIn(const std::wstring& path, int (*crash)(volatile int*), int divisor) {
  HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) ExitProcess(99);
  SetStdHandle(STD_OUTPUT_HANDLE, out);
  SetUnhandledExceptionFilter(endAtTheSystem);
  WindowsSignals signals;
  signals.takeOver(TrapReport{kTrapReport, 11}, nullptr);
  signals.setTrapPrompt(kPrompt, "\r\n");
  volatile int by = divisor;
  std::printf("%d", crash(&by));
  ExitProcess(98);  // not reached: the trap ends the process
}

class DivideTrapTest : public ::testing::Test {
 protected:
  void SetUp() override { DeleteFileW(out_.c_str()); }
  void TearDown() override { DeleteFileW(out_.c_str()); }

  // The report the trap wrote, with the address it put in, which must lie in `function`.
  void expectReportAt(int (*function)(volatile int*)) {
    std::string written = contents(out_);
    ASSERT_EQ(written.size(), kTrapReport.size()) << "the report alone: no prompt without the console";
    EXPECT_EQ(written.substr(0, written.size() - 11), kTrapReport.substr(0, kTrapReport.size() - 11));
    ASSERT_EQ(written[written.size() - 7], ':');
    uint32_t segment = std::stoul(written.substr(written.size() - 11, 4), nullptr, 16);
    uint32_t offset = std::stoul(written.substr(written.size() - 6, 4), nullptr, 16);
    uint32_t reported = segment << 16 | offset;
    auto start = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(function));
    EXPECT_LT(reported - start, 64u) << "the address of the dividing instruction, not " << std::hex << reported
                                     << " against " << start;
  }

  std::wstring out_ = tempPath(L"tarnbek-divide-trap.txt");
};

TEST_F(DivideTrapTest, DivisionByZeroReportsError11AtTheInstructionAndExits11) {
  EXPECT_EXIT(crashWithOutputIn(out_, divideBy, 0), ::testing::ExitedWithCode(11), "");
  expectReportAt(divideBy);
}

// The quotient that does not fit traps as the same divide error.
TEST_F(DivideTrapTest, QuotientOverflowIsTheSameTrap) {
  EXPECT_EXIT(crashWithOutputIn(out_, divideOverflowing, -1), ::testing::ExitedWithCode(11), "");
  expectReportAt(divideOverflowing);
}

int readNowhere(volatile int* at) { return *reinterpret_cast<volatile int*>(static_cast<uintptr_t>(*at)); }

// Any other crash is not the trap: no report, and on to the system's own handling.
TEST_F(DivideTrapTest, OtherCrashesGoOnToTheSystem) {
  EXPECT_EXIT(crashWithOutputIn(out_, readNowhere, 16), ::testing::ExitedWithCode(kReachedTheSystem), "");
  EXPECT_EQ(contents(out_), "");
}

TEST(TrapPromptRule, ShownOnlyWithAPromptAndTheConsoleOnBothEnds) {
  std::wstring path = tempPath(L"tarnbek-prompt-rule.txt");
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
  EXPECT_FALSE(trapPromptShown(kPrompt, file, file)) << "a file is no console";
  EXPECT_FALSE(trapPromptShown(kPrompt, read, write)) << "nor is a pipe";
  EXPECT_FALSE(trapPromptShown("", file, file));
  HANDLE conin = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  HANDLE conout = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  if (GetConsoleMode(conin, &mode) && GetConsoleMode(conout, &mode)) {
    EXPECT_TRUE(trapPromptShown(kPrompt, conin, conout));
    EXPECT_FALSE(trapPromptShown("", conin, conout)) << "redirected at start-up: no prompt text";
    EXPECT_FALSE(trapPromptShown(kPrompt, file, conout)) << "a key from a file is no key";
    EXPECT_FALSE(trapPromptShown(kPrompt, conin, file)) << "a prompt nobody sees";
  }
  for (HANDLE h : {conin, conout})
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  CloseHandle(read);
  CloseHandle(write);
  CloseHandle(file);
}

// Ctrl-Break through a console of the test's own, where the system gives one.
TEST(ConsoleEvents, CtrlBreakNotedAndPendingWhereAConsoleCanBeMade) {
  WindowsSignals signals;
  signals.takeOver(TrapReport{kTrapReport, 11}, nullptr);
  EXPECT_FALSE(signals.pending());
  bool ownConsole = AllocConsole() != 0;
  if (!ownConsole && !GetConsoleWindow()) {
    signals.giveBack();
    GTEST_SKIP() << "no console to send the event through";
  }
  // The handler runs on a thread of the system's; it notes the event at once.
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0));
  for (int i = 0; i < 200 && !signals.pending(); ++i) Sleep(10);
  EXPECT_EQ(signals.pending(), Interruption::byConsoleEvent(CTRL_BREAK_EVENT));
  EXPECT_EQ(signals.service(), Interruption::byConsoleEvent(CTRL_BREAK_EVENT));
  EXPECT_EQ(pendingConsoleEvent(), Interruption::byConsoleEvent(CTRL_BREAK_EVENT)) << "what the host's waits see";
  signals.giveBack();
  if (ownConsole) FreeConsole();
}

}  // namespace
}  // namespace tarnbek
