// Signal handlers, the state they reach, and the one place that carries out what they note.
// The protocol, as less's signal.c has it: a handler only notes its signal (an end, a stop,
// SIGCONT, SIGWINCH) in gState and sets `arrived`, which the run tests between lines; the
// calls that may block come back on EINTR and ask here, deciding nothing themselves.
// - An end stays noted. Blocking points ask endPending() ("give up now") and hand up
//   pendingEnd(); the run time unwinds by it (runtime/end_from_outside.h), gives back, and
//   endProcess raises it again.
// - A stop is carried out from start to end by carryOutStopWith, between lines or in a write:
//   terminals given back, stopped, taken again, the screen drawn again.
// - SIGCONT and SIGWINCH are passed on to the console by serviceSignals.
// Only a crash and the divide-error trap act in their handlers, with bytes prepared
// beforehand; nothing in a handler allocates or locks.
#include "platform/posix/posix_signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/console_host.h"
#include "platform/posix/posix_key_prompt.h"
#include "platform/posix/signal_mask.h"
#include "platform/posix/system_calls.h"
#include "platform/posix/write_all.h"
#include "platform/shared/trap_report.h"

namespace tarnbek {

namespace {

using Bytes = HandlerBytes;

// What was there before the run took a signal over: what a real fault goes on to, and what
// giveBack puts back.
struct Kept {
  struct sigaction found;
  bool installed = false;
};

// Bytes that give the screen back, and those that show the cursor.
struct ScreenGiveBack {
  Bytes release;
  Bytes showCursor;
};

// A terminal's modes as found, put back from a handler while `taken`.
struct Modes {
  int fd = -1;
  termios found{};
  termios taken{};
  volatile sig_atomic_t inUse = 0;
};

// Everything the handlers reach, in one place.
struct HandlerState {
  // Written by the handlers only; read, and cleared once carried out, only by the run's
  // functions below (pendingEnd, carryOutStopWith, serviceSignals).
  volatile sig_atomic_t endSignal = 0;
  volatile sig_atomic_t stopSignal = 0;  // the stop that came in, 0: none
  volatile sig_atomic_t continued = 0;
  volatile sig_atomic_t resized = 0;
  // Set after any of the four above: the run's cheap test between lines.
  volatile sig_atomic_t arrived = 0;

  // Read by the handlers, by signal number.
  Kept kept[NSIG];
  // The screen's give-back (crashed, divideTrap): two copies, so that a handler always finds
  // a whole one while the other is rewritten.
  ScreenGiveBack screen[2];
  volatile sig_atomic_t screenIndex = 0;
  // The screen's gathered bytes (crashed, divideTrap), written before its give-back.
  const char* volatile gathered = nullptr;
  const volatile sig_atomic_t* volatile gatheredSize = nullptr;
  // The modes of the terminal standard output is, and of a terminal named as the input.
  Modes screenModes;
  Modes inputModes;
  // The trap's report, its prompt and its status (divideTrap).
  Bytes report;
  Bytes prompt;
  Bytes lineEnd;
  int trapStatus = 0;

  // Read and written by the run only, never by a handler: the host a stop gives back, a
  // resize and an input wait reach; and a resume it owes after a stop inside the screen's own
  // write, set by carryOutStopWith and carried out by serviceSignals at the console's turn.
  ConsoleHost* console = nullptr;
  bool resumeOwed = false;
};
HandlerState gState;

// How long a terminal has to take more of a handler's bytes before it counts as stuck.
constexpr int kEndingWaitMilliseconds = 100;

bool isTerminal(int fd) {
  termios modes;
  return systemCalls.tcgetattr(fd, &modes) == 0;
}

// A handler's bytes: written on past an interruption; a terminal that takes nothing does not
// hold the handler (see writeWhileEnding), other descriptors are given up on when full.
void writeBytes(int fd, const char* data, size_t size, EndingWrite& ending) {
  if (isTerminal(fd)) writeWhileEnding(fd, data, size, ending, kEndingWaitMilliseconds);
  else trapWrite(fd, data, size);
}
void writeBytes(int fd, const Bytes& bytes, EndingWrite& ending) { writeBytes(fd, bytes.data, bytes.size, ending); }

// The screen is drawn on standard output, also by a run in the background, which takes no
// modes and so sets no terminal descriptor.
int screenFd() { return gState.screenModes.fd >= 0 ? gState.screenModes.fd : STDOUT_FILENO; }

// What the screen gathered and had not handed on yet: lines once written stay written.
void writeGathered(EndingWrite& ending) {
  const char* data = gState.gathered;
  const volatile sig_atomic_t* size = gState.gatheredSize;
  if (data && size && *size > 0) writeBytes(screenFd(), data, static_cast<size_t>(*size), ending);
}

void putBack(const Modes& modes) {
  if (modes.inUse && modes.fd >= 0) systemCalls.tcsetattr(modes.fd, TCSANOW, &modes.found);
}

// Both terminals as found: the input's first, since it may be the same terminal, whose modes
// it found already taken by the screen.
void putModesBack() {
  putBack(gState.inputModes);
  putBack(gState.screenModes);
}

// The give-back of the crash and trap handlers: what the screen gathered, the screen released,
// then `onReleased` (the trap's report and prompt, on the screen's terminal given back), the
// cursor shown, both terminals' modes, and a stop by the STOP key that the writes lifted.
template <class OnReleased>
void giveTerminalsBack(OnReleased onReleased) {
  const ScreenGiveBack& screen = gState.screen[gState.screenIndex];
  EndingWrite ending;
  writeGathered(ending);
  writeBytes(screenFd(), screen.release, ending);
  onReleased(ending);
  writeBytes(screenFd(), screen.showCursor, ending);
  putModesBack();
  if (ending.stopLifted && gState.screenModes.inUse) putStopBack(gState.screenModes.fd, gState.screenModes.found);
}

// The signal's default action, as if the run had never caught it. For a stop, the process
// stops here and goes on after it with the action and the mask it had.
void raiseByDefault(int number) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  struct sigaction found {};
  sigaction(number, &byDefault, &found);
  sigset_t before;
  maskOneSignal(SIG_UNBLOCK, number, &before);
  raise(number);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(number, &found, nullptr);
}

void noteEnd(int number) {
  if (gState.endSignal == 0) gState.endSignal = number;
  gState.arrived = 1;
}
void noteStop(int number) {
  gState.stopSignal = number;
  gState.arrived = 1;
}
void noteContinue(int) {
  gState.continued = 1;
  gState.arrived = 1;
}
void noteResize(int) {
  gState.resized = 1;
  gState.arrived = 1;
}

// A crash signal is the program's own when the kernel raised it (a fault: si_code above 0) or
// the program sent it to itself (its own abort); one sent by another process is an end.
bool raisedByTheProgram(const siginfo_t* info) { return !info || info->si_code > 0 || info->si_pid == getpid(); }

void crashed(int number, siginfo_t* info, void*) {
  if (!raisedByTheProgram(info)) return noteEnd(number);
  giveTerminalsBack([](EndingWrite&) {});
  // A real fault goes on to the handler found at start-up (the default action, or a
  // sanitizer's, which reports it) when the faulting instruction runs again on return. An
  // abort, a breakpoint, a refused system call and a signal the program sent itself do not
  // come again: they end the run by the default action.
  bool refaults = info && info->si_code > 0 && (number == SIGSEGV || number == SIGBUS || number == SIGILL);
  if (!refaults) return raiseByDefault(number);
  const Kept& kept = gState.kept[number];
  struct sigaction next {};
  next.sa_handler = SIG_DFL;
  if (kept.installed) next = kept.found;
  sigaction(number, &next, nullptr);
}

void divideTrap(int number, siginfo_t* info, void*) {
  // Only a real trap is a division; SIGFPE sent by a process ends the run like any end.
  if (!info || info->si_code <= 0) return noteEnd(number);
  const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
  giveTerminalsBack([address](EndingWrite& ending) {
    char report[sizeof gState.report.data];
    size_t size = gState.report.size;
    std::memcpy(report, gState.report.data, size);
    stampTrapAddress(report, size, address);
    EndingWrite reportWrite;
    EndingWrite& out = screenFd() == STDOUT_FILENO ? ending : reportWrite;
    writeBytes(STDOUT_FILENO, report, size, out);
    if (gState.prompt.size > 0 && !out.lost && keyCanBeRead(STDIN_FILENO, STDOUT_FILENO)) {
      writeBytes(STDOUT_FILENO, gState.prompt, out);
      waitForOneKey(STDIN_FILENO, kKeyPromptPauseMilliseconds, nullptr);
      writeBytes(STDOUT_FILENO, gState.lineEnd, out);
    }
  });
  _exit(gState.trapStatus);
}

// What a handled signal is to the run: the handler that notes it or carries it out, and the
// flags it is installed with. No SA_RESTART but for a resize: a wait that a signal cuts short
// comes back, so the run notices it.
struct Handling {
  void (*handler)(int, siginfo_t*, void*);
  int flags;
};
constexpr Handling kEnd{[](int number, siginfo_t*, void*) { noteEnd(number); }, SA_SIGINFO};
constexpr Handling kStop{[](int number, siginfo_t*, void*) { noteStop(number); }, SA_SIGINFO};
constexpr Handling kResume{[](int number, siginfo_t*, void*) { noteContinue(number); }, SA_SIGINFO};
// A resize has nothing to end: writes and reads it cuts short simply go on.
constexpr Handling kResize{[](int number, siginfo_t*, void*) { noteResize(number); }, SA_SIGINFO | SA_RESTART};
constexpr Handling kCrash{crashed, SA_SIGINFO};
constexpr Handling kTrap{divideTrap, SA_SIGINFO};

struct Handled {
  int number;
  Handling handling;
};

// Every signal whose default action ends or stops the process, and the two the run follows.
// SIGKILL and SIGSTOP cannot be caught; the real-time signals, ends, are added at takeOver.
constexpr Handled kHandled[] = {
    {SIGINT, kEnd},     {SIGTERM, kEnd},   {SIGHUP, kEnd},     {SIGQUIT, kEnd},  {SIGPIPE, kEnd},
    {SIGUSR1, kEnd},    {SIGUSR2, kEnd},   {SIGALRM, kEnd},    {SIGPROF, kEnd},  {SIGVTALRM, kEnd},
    {SIGXCPU, kEnd},    {SIGXFSZ, kEnd},   {SIGIO, kEnd},
#ifdef SIGPWR
    {SIGPWR, kEnd},
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT, kEnd},
#endif
    {SIGTSTP, kStop},   {SIGTTIN, kStop},  {SIGTTOU, kStop},   {SIGCONT, kResume},
    {SIGWINCH, kResize}, {SIGSEGV, kCrash}, {SIGBUS, kCrash},  {SIGILL, kCrash},
    {SIGABRT, kCrash},  {SIGTRAP, kCrash}, {SIGSYS, kCrash},   {SIGFPE, kTrap},
};

void blockHandled(sigset_t& set) {
  sigemptyset(&set);
  for (const Handled& handled : kHandled) sigaddset(&set, handled.number);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) sigaddset(&set, number);
  // A handler that puts the modes back must not be stopped for it in the background.
  sigaddset(&set, SIGTTOU);
}

}  // namespace

namespace {

// Takes one signal over, unless it came in ignored: a signal the run was told to ignore stays
// ignored.
void takeOverOne(int number, const Handling& handling) {
  Kept& kept = gState.kept[number];
  kept.installed = false;
  if (sigaction(number, nullptr, &kept.found) != 0) return;
  bool ignored = !(kept.found.sa_flags & SA_SIGINFO) && kept.found.sa_handler == SIG_IGN;
  if (ignored) return;

  struct sigaction ours {};
  blockHandled(ours.sa_mask);
  ours.sa_sigaction = handling.handler;
  ours.sa_flags = handling.flags;
  if (sigaction(number, &ours, nullptr) == 0) kept.installed = true;
}

}  // namespace

void PosixSignals::takeOver(const TrapReport& trap, ConsoleHost* console) {
  gState.report.set(trap.report);
  gState.trapStatus = trap.exitStatus;
  gState.console = console;
  for (const Handled& handled : kHandled) takeOverOne(handled.number, handled.handling);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) takeOverOne(number, kEnd);
}

void PosixSignals::giveBack() {
  gState.console = nullptr;
  for (int number = 1; number < NSIG; ++number) {
    Kept& kept = gState.kept[number];
    if (kept.installed) sigaction(number, &kept.found, nullptr);
    kept.installed = false;
  }
}

void PosixSignals::setTrapPrompt(std::string_view prompt, std::string_view lineEnd) {
  gState.prompt.set(prompt);
  gState.lineEnd.set(lineEnd);
}

PosixSignals::PosixSignals() { arrivals_ = &gState.arrived; }

void PosixSignals::letClosedPipeEnd() {
  signal(SIGPIPE, SIG_DFL);
  maskOneSignal(SIG_UNBLOCK, SIGPIPE);
}

Interruption PosixSignals::service() { return serviceSignals(); }

Interruption PosixSignals::pending() const { return pendingEnd(); }

void PosixSignals::endProcess(Interruption end, int fallbackStatus) {
  giveBack();
  if (end.source == Interruption::Source::signal) raiseByDefault(end.number);
  _exit(fallbackStatus);  // a signal whose default action does not end the process
}

namespace {

void takeInputModesAgain() {
  const Modes& input = gState.inputModes;
  // Only in the foreground: in the background the next read stops the run again.
  if (!input.inUse || input.fd < 0 || systemCalls.tcgetpgrp(input.fd) != getpgrp()) return;
  TtouHeld held;
  systemCalls.tcsetattr(input.fd, TCSANOW, &input.taken);
}

void putInputModesBack() {
  TtouHeld held;
  putBack(gState.inputModes);
}

}  // namespace

int pendingStopSignal() { return gState.stopSignal; }

namespace {

// The stop, wherever it is carried out: `givenBack` is what gives the screen's terminal back
// and takes it again; `drawnLater`, the screen is yet to be drawn again by the console.
void carryOutStopWith(ConsoleHost* givenBack, bool drawnLater) {
  int number = gState.stopSignal;
  if (number == 0) return;
  gState.stopSignal = 0;
  // The input's modes first: it may be the screen's terminal, whose own modes go back last.
  putInputModesBack();
  if (givenBack) givenBack->suspend();
  raiseByDefault(number);  // stopped here until SIGCONT
  if (givenBack) givenBack->resume();
  takeInputModesAgain();
  // The SIGCONT that ended the stop is this stop's, done with here. When only the modes were
  // taken again, the console owes the screen drawn again after what the shell wrote: at its
  // next turn between lines.
  gState.continued = 0;
  gState.resumeOwed = drawnLater;
  if (drawnLater) gState.arrived = 1;
}

}  // namespace

void carryOutStop() { carryOutStopWith(gState.console, false); }

void carryOutStopInScreenWrite(ConsoleHost& terminal) { carryOutStopWith(&terminal, true); }

Interruption serviceSignals() {
  // Cleared before the flags are read: a signal from here on sets it again.
  gState.arrived = 0;
  if (gState.stopSignal) carryOutStop();
  // Continued after a stop from outside the run (SIGSTOP), or owed after one inside the
  // screen's write: the console takes the terminal again and draws the screen again.
  if (gState.continued || gState.resumeOwed) {
    gState.continued = 0;
    gState.resumeOwed = false;
    if (gState.console) gState.console->resume();
  }
  if (gState.resized) {
    gState.resized = 0;
    if (gState.console) gState.console->resized();
  }
  if (gState.endSignal) gState.arrived = 1;  // an end stays for every later test
  return pendingEnd();
}

bool endPending() { return gState.endSignal != 0; }

Interruption pendingEnd() {
  int number = gState.endSignal;
  return number ? Interruption::bySignal(number) : Interruption{};
}

void tellConsoleOfInputWait() {
  if (gState.console) gState.console->inputWaits();
}

void setTerminalModes(int fd, const termios& found, bool taken) {
  Modes& modes = gState.screenModes;
  modes.inUse = 0;
  modes.fd = fd;
  modes.found = found;
  modes.inUse = taken ? 1 : 0;
}

void setInputTerminalModes(int fd, const termios& found, const termios& taken) {
  Modes& modes = gState.inputModes;
  modes.inUse = 0;
  modes.fd = fd;
  modes.found = found;
  modes.taken = taken;
  modes.inUse = fd >= 0 ? 1 : 0;
}

void setScreenGiveBack(std::string_view release, std::string_view showCursor) {
  int next = 1 - gState.screenIndex;
  gState.screen[next].release.set(release);
  gState.screen[next].showCursor.set(showCursor);
  gState.screenIndex = next;
}

void setScreenGathered(const char* data, const volatile sig_atomic_t* size) {
  gState.gatheredSize = nullptr;  // never a size without its bytes
  gState.gathered = data;
  gState.gatheredSize = size;
}

}  // namespace tarnbek
