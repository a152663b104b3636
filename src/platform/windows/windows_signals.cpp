// Console control events and crash exceptions, and the state their handlers reach. The
// control handler runs on a thread of its own; the exception handlers run on the thread that
// faulted, whose state may be broken: they use only bytes prepared beforehand.
#include "platform/windows/windows_signals.h"

#include <cstdint>
#include <cstring>

#include "platform/shared/trap_report.h"
#include "platform/windows/windows_key_prompt.h"
#include "platform/windows/write_all.h"

namespace tarnbek {

namespace {

// How long the control handler waits for the run to give everything back. A close gives the
// handler about 5 s before the system ends the process.
constexpr DWORD kCloseWaitMilliseconds = 3000;
constexpr DWORD kBreakWaitMilliseconds = 2000;
constexpr DWORD kCancelEveryMilliseconds = 20;
constexpr LONG kNoEvent = -1;
constexpr LONG kHandlerSlots = 4;
constexpr DWORD kHandlerExitMilliseconds = 1000;

using Bytes = HandlerBytes;

// What start-up found on the console, put back by a crash and by an end the run did not reach.
struct FoundConsole {
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  DWORD inputMode = 0;
  DWORD outputMode = 0;
  bool inputFound = false;
  bool outputFound = false;
  CONSOLE_CURSOR_INFO cursor{};
  bool cursorFound = false;
};

struct HandlerState {
  // Written by the control handler, read by the run.
  volatile LONG event = kNoEvent;
  // Written and read by the run only.
  bool readerGone = false;
  // Read by the control handler: the run's thread, whose waits it cuts short, and the event
  // set once the run has given everything back.
  HANDLE runThread = nullptr;
  HANDLE givenBack = nullptr;
  // The threads the system ran the control handler on, which the process waits for before it
  // exits: one ended by the exit while it is itself ending may hold a lock the exit needs.
  HANDLE handlerThreads[kHandlerSlots] = {};
  volatile LONG handlerCount = 0;
  bool controlHandlerInstalled = false;
  PVOID exceptionHandler = nullptr;
  FoundConsole console;
  // The trap's report, its prompt and its status.
  Bytes report;
  Bytes prompt;
  Bytes lineEnd;
  UINT trapStatus = 0;
};
HandlerState gState;

void putConsoleBack() {
  const FoundConsole& found = gState.console;
  if (found.inputFound) SetConsoleMode(found.input, found.inputMode);
  if (found.outputFound) SetConsoleMode(found.output, found.outputMode);
  if (found.cursorFound) SetConsoleCursorInfo(found.output, &found.cursor);
}

// The trap's bytes as they are, whatever the handle: a write that fails, or takes nothing, is
// given up on.
void writeBytes(HANDLE handle, const char* data, size_t size) { trapWrite(handle, data, size); }
void writeBytes(HANDLE handle, const Bytes& bytes) { writeBytes(handle, bytes.data, bytes.size); }

bool isClose(DWORD event) {
  return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

BOOL WINAPI onControlEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && !isClose(event)) return FALSE;
  // Kept before the event is noted, so that the run, which sees the event, finds the thread.
  LONG slot = InterlockedIncrement(&gState.handlerCount) - 1;
  if (slot < kHandlerSlots)
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &gState.handlerThreads[slot],
                    SYNCHRONIZE, FALSE, 0);
  InterlockedCompareExchange(&gState.event, static_cast<LONG>(event), kNoEvent);
  DWORD limit = isClose(event) ? kCloseWaitMilliseconds : kBreakWaitMilliseconds;
  DWORD start = GetTickCount();
  // The run may be about to begin a wait when the first cancel comes: cancelled again until
  // it has given back.
  while (WaitForSingleObject(gState.givenBack, kCancelEveryMilliseconds) == WAIT_TIMEOUT) {
    CancelSynchronousIo(gState.runThread);
    if (GetTickCount() - start < limit) continue;
    if (isClose(event)) break;  // the system ends the process when this returns
    // Held in a write that does not end (a console paused by a selection): Ctrl-C still ends the run.
    putConsoleBack();
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(CONTROL_C_EXIT));
  }
  return TRUE;
}

bool isDivideError(DWORD code) { return code == EXCEPTION_INT_DIVIDE_BY_ZERO || code == EXCEPTION_INT_OVERFLOW; }

bool isCrash(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_NONCONTINUABLE_EXCEPTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_STACK_OVERFLOW:
    case STATUS_STACK_BUFFER_OVERRUN:
    case STATUS_HEAP_CORRUPTION:
      return true;
    default:
      return false;  // C++ exceptions, debugger notices and the like go their way untouched
  }
}

[[noreturn]] void divideTrap(const void* where) {
  putConsoleBack();
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char report[sizeof gState.report.data];
  const size_t size = gState.report.size;
  std::memcpy(report, gState.report.data, size);
  stampTrapAddress(report, size, reinterpret_cast<uintptr_t>(where));
  writeBytes(output, report, size);
  std::string_view prompt(gState.prompt.data, gState.prompt.size);
  if (trapPromptShown(prompt, input, output)) {
    writeBytes(output, gState.prompt);
    waitForConsoleKey(input, kKeyPromptPauseMilliseconds);
    writeBytes(output, gState.lineEnd);
  }
  TerminateProcess(GetCurrentProcess(), gState.trapStatus);
  ExitProcess(gState.trapStatus);  // not reached
}

LONG CALLBACK onException(EXCEPTION_POINTERS* info) {
  DWORD code = info->ExceptionRecord->ExceptionCode;
  if (isDivideError(code)) divideTrap(info->ExceptionRecord->ExceptionAddress);
  if (isCrash(code)) putConsoleBack();
  return EXCEPTION_CONTINUE_SEARCH;
}

void findConsole() {
  FoundConsole& found = gState.console;
  found.input = GetStdHandle(STD_INPUT_HANDLE);
  found.output = GetStdHandle(STD_OUTPUT_HANDLE);
  found.inputFound = GetConsoleMode(found.input, &found.inputMode) != 0;
  found.outputFound = GetConsoleMode(found.output, &found.outputMode) != 0;
  found.cursorFound = found.outputFound && GetConsoleCursorInfo(found.output, &found.cursor) != 0;
}

}  // namespace

void WindowsSignals::takeOver(const TrapReport& trap, ConsoleHost*) {
  gState.report.set(trap.report);
  gState.trapStatus = static_cast<UINT>(trap.exitStatus);
  findConsole();
  gState.event = kNoEvent;
  gState.readerGone = false;
  if (!gState.givenBack) gState.givenBack = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ResetEvent(gState.givenBack);
  if (!gState.runThread)
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &gState.runThread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
  // First in line, so that the trap runs before any handler a library put there.
  if (!gState.exceptionHandler) gState.exceptionHandler = AddVectoredExceptionHandler(1, onException);
  // A process started with Ctrl-C ignored (start /b, CREATE_NEW_PROCESS_GROUP) gets no
  // CTRL_C_EVENT: a handler changes nothing there.
  if (!gState.controlHandlerInstalled) gState.controlHandlerInstalled = SetConsoleCtrlHandler(onControlEvent, TRUE) != 0;
}

void WindowsSignals::setTrapPrompt(std::string_view prompt, std::string_view lineEnd) {
  gState.prompt.set(prompt);
  gState.lineEnd.set(lineEnd);
}

Interruption WindowsSignals::service() { return pending(); }

Interruption WindowsSignals::pending() const {
  if (Interruption event = pendingConsoleEvent()) return event;
  return gState.readerGone ? Interruption::byReaderGone() : Interruption{};
}

void WindowsSignals::giveBack() {
  // The handler that waits for this first: the system holds its list of handlers while one
  // runs, so taking ours off the list waits for it to return.
  if (gState.givenBack) SetEvent(gState.givenBack);
  if (gState.controlHandlerInstalled) SetConsoleCtrlHandler(onControlEvent, FALSE);
  gState.controlHandlerInstalled = false;
  if (gState.exceptionHandler) RemoveVectoredExceptionHandler(gState.exceptionHandler);
  gState.exceptionHandler = nullptr;
}

void WindowsSignals::endProcess(Interruption, int fallbackStatus) {
  giveBack();
  // The handler has returned; its thread is let finish before the process ends.
  for (HANDLE thread : gState.handlerThreads)
    if (thread) WaitForSingleObject(thread, kHandlerExitMilliseconds);
  // Windows has no death by a signal: the status says it (STATUS_CONTROL_C_EXIT for Ctrl-C).
  ExitProcess(static_cast<UINT>(fallbackStatus));
}

void noteReaderGone() { gState.readerGone = true; }

Interruption pendingConsoleEvent() {
  LONG event = gState.event;
  return event == kNoEvent ? Interruption{} : Interruption::byConsoleEvent(static_cast<unsigned long>(event));
}

}  // namespace tarnbek
