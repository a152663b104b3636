// Signal handlers and the state they reach. Handlers note a signal in a flag, or write bytes
// prepared beforehand and put the terminal's modes back; nothing in them allocates or locks.
#include "platform/posix/signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/console_host.h"
#include "platform/hex_digits.h"
#include "platform/posix/write_all.h"

namespace tarnbek {

namespace {

struct Bytes {
  char data[256];
  size_t size = 0;

  void set(std::string_view bytes) {
    // A sequence cut short would do more harm than none.
    size = bytes.size() <= sizeof data ? bytes.size() : 0;
    std::memcpy(data, bytes.data(), size);
  }
};

struct Kept {
  int number;
  struct sigaction found;
  bool installed;
};

// Bytes that give the screen back, and those that show the cursor.
struct ScreenGiveBack {
  Bytes release;
  Bytes showCursor;
};

// Everything the handlers reach, in one place.
struct HandlerState {
  // Written by the handlers, read by the run.
  volatile sig_atomic_t endSignal = 0;
  volatile sig_atomic_t stopRequested = 0;
  volatile sig_atomic_t continued = 0;
  volatile sig_atomic_t resized = 0;
  // Set after any of the four above: the run's cheap test between lines.
  volatile sig_atomic_t arrived = 0;

  // Read by the handlers. `kept`: what a real fault goes on to (crashed).
  Kept kept[12] = {
      {SIGINT, {}, false},  {SIGTERM, {}, false}, {SIGHUP, {}, false}, {SIGQUIT, {}, false},
      {SIGTSTP, {}, false}, {SIGCONT, {}, false}, {SIGSEGV, {}, false}, {SIGBUS, {}, false},
      {SIGILL, {}, false},  {SIGABRT, {}, false}, {SIGFPE, {}, false}, {SIGWINCH, {}, false},
  };
  // The screen's give-back (crashed, divideTrap): two copies, so that a handler always finds
  // a whole one while the other is rewritten.
  ScreenGiveBack screen[2];
  volatile sig_atomic_t screenIndex = 0;
  // The screen's gathered bytes (crashed, divideTrap), written before its give-back.
  const char* volatile gathered = nullptr;
  const volatile sig_atomic_t* volatile gatheredSize = nullptr;
  // The terminal's modes as found (crashed, divideTrap), put back while `modesTaken`.
  int terminalFd = -1;
  termios foundModes{};
  volatile sig_atomic_t modesTaken = 0;
  // The trap's report, its prompt and its status (divideTrap).
  Bytes report;
  Bytes prompt;
  Bytes lineEnd;
  int trapStatus = 0;

  // Read by the run only, never by a handler: the host a stop gives back and a resize reaches.
  ConsoleHost* console = nullptr;
};
HandlerState gState;

// A handler's bytes: written on past an interruption, given up when the descriptor is full.
void writeBytes(int fd, const char* data, size_t size) { writeAll(fd, data, size, WritePolicy{}); }
void writeBytes(int fd, const Bytes& bytes) { writeBytes(fd, bytes.data, bytes.size); }

// The screen is drawn on standard output, also by a run in the background, which takes no
// modes and so sets no terminal descriptor.
int screenFd() { return gState.terminalFd >= 0 ? gState.terminalFd : STDOUT_FILENO; }

// What the screen gathered and had not handed on yet: lines once written stay written.
void writeGathered() {
  const char* data = gState.gathered;
  const volatile sig_atomic_t* size = gState.gatheredSize;
  if (data && size && *size > 0) writeBytes(screenFd(), data, static_cast<size_t>(*size));
}

void putModesBack() {
  if (gState.modesTaken && gState.terminalFd >= 0) tcsetattr(gState.terminalFd, TCSANOW, &gState.foundModes);
}

// The signal's default action, as if the run had never caught it. For a stop, the process
// stops here and goes on after it with the action and the mask it had.
void raiseByDefault(int number) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  struct sigaction found {};
  sigaction(number, &byDefault, &found);
  sigset_t only, before;
  sigemptyset(&only);
  sigaddset(&only, number);
  sigprocmask(SIG_UNBLOCK, &only, &before);
  raise(number);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(number, &found, nullptr);
}

void noteEnd(int number) {
  if (gState.endSignal == 0) gState.endSignal = number;
  gState.arrived = 1;
}
void noteStop(int) {
  gState.stopRequested = 1;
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

void crashed(int number, siginfo_t* info, void*) {
  const ScreenGiveBack& screen = gState.screen[gState.screenIndex];
  writeGathered();
  writeBytes(screenFd(), screen.release);
  writeBytes(screenFd(), screen.showCursor);
  putModesBack();
  // A real fault goes on to the handler found at start-up (the default action, or a
  // sanitizer's, which reports it) when the faulting instruction runs again on return.
  // A signal sent by a process, and an abort, end the run by the default action.
  bool fault = info && info->si_code > 0 && number != SIGABRT;
  if (!fault) return raiseByDefault(number);
  struct sigaction next {};
  next.sa_handler = SIG_DFL;
  for (const Kept& kept : gState.kept)
    if (kept.number == number && kept.installed) next = kept.found;
  sigaction(number, &next, nullptr);
}

void divideTrap(int, siginfo_t* info, void*) {
  const ScreenGiveBack& screen = gState.screen[gState.screenIndex];
  writeGathered();
  writeBytes(screenFd(), screen.release);

  char report[sizeof gState.report.data];
  size_t size = gState.report.size;
  std::memcpy(report, gState.report.data, size);
  if (size >= 11) {
    // The place of the trap: the address of the instruction, as segment and offset words.
    auto address = reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr);
    char* at = report + size - 11;
    writeHex4(at, static_cast<uint16_t>(address >> 16));
    writeHex4(at + 5, static_cast<uint16_t>(address));
  }
  writeBytes(STDOUT_FILENO, report, size);
  if (gState.prompt.size > 0 && keyCanBeRead(STDIN_FILENO, STDOUT_FILENO)) {
    writeBytes(STDOUT_FILENO, gState.prompt);
    waitForOneKey(STDIN_FILENO, 500, nullptr);
    writeBytes(STDOUT_FILENO, gState.lineEnd);
  }
  writeBytes(screenFd(), screen.showCursor);
  putModesBack();
  _exit(gState.trapStatus);
}

void blockHandled(sigset_t& set) {
  sigemptyset(&set);
  for (const Kept& kept : gState.kept) sigaddset(&set, kept.number);
  // A handler that puts the modes back must not be stopped for it in the background.
  sigaddset(&set, SIGTTOU);
}

// Reads one byte if it comes within `milliseconds`; -1 otherwise.
int byteWithin(int fd, int milliseconds) {
  pollfd ready{fd, POLLIN, 0};
  int got = poll(&ready, 1, milliseconds);
  if (got <= 0) return -1;
  unsigned char byte;
  return read(fd, &byte, 1) == 1 ? byte : -1;
}

// The rest of a key that sends more than one byte: an escape sequence, or a UTF-8 character.
void dropRestOfKey(int fd, int first) {
  constexpr int kWithin = 50;
  if (first == 0x1B) {
    int next = byteWithin(fd, kWithin);
    if (next == '[') {
      for (int i = 0; i < 32; ++i) {
        int byte = byteWithin(fd, kWithin);
        if (byte < 0 || (byte >= 0x40 && byte <= 0x7E)) break;
      }
    } else if (next == 'O') {
      byteWithin(fd, kWithin);
    }
  } else if (first >= 0xC0) {
    int more = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : 1;
    for (int i = 0; i < more; ++i) byteWithin(fd, kWithin);
  }
}

}  // namespace

void PosixSignals::takeOver(const TrapReport& trap, ConsoleHost* console) {
  gState.report.set(trap.report);
  gState.trapStatus = trap.exitStatus;
  gState.console = console;
  for (Kept& kept : gState.kept) {
    sigaction(kept.number, nullptr, &kept.found);
    bool ignored = !(kept.found.sa_flags & SA_SIGINFO) && kept.found.sa_handler == SIG_IGN;
    kept.installed = false;
    if (ignored) continue;  // a signal the run was told to ignore stays ignored

    struct sigaction ours {};
    blockHandled(ours.sa_mask);
    // No SA_RESTART: a wait interrupted by a signal comes back, so the run notices it.
    switch (kept.number) {
      case SIGTSTP:
        ours.sa_handler = noteStop;
        break;
      case SIGCONT:
        ours.sa_handler = noteContinue;
        break;
      case SIGSEGV:
      case SIGBUS:
      case SIGILL:
      case SIGABRT:
        ours.sa_sigaction = crashed;
        ours.sa_flags = SA_SIGINFO;
        break;
      case SIGFPE:
        ours.sa_sigaction = divideTrap;
        ours.sa_flags = SA_SIGINFO;
        break;
      case SIGWINCH:
        // A resize has nothing to end: writes and reads it cuts short simply go on.
        ours.sa_handler = noteResize;
        ours.sa_flags = SA_RESTART;
        break;
      default:
        ours.sa_handler = noteEnd;
        break;
    }
    if (sigaction(kept.number, &ours, nullptr) == 0) kept.installed = true;
  }
}

void PosixSignals::giveBack() {
  gState.console = nullptr;
  for (Kept& kept : gState.kept) {
    if (kept.installed) sigaction(kept.number, &kept.found, nullptr);
    kept.installed = false;
  }
}

void PosixSignals::setTrapPrompt(std::string_view prompt, std::string_view lineEnd) {
  gState.prompt.set(prompt);
  gState.lineEnd.set(lineEnd);
}

PosixSignals::PosixSignals() { arrivals_ = &gState.arrived; }

Interruption PosixSignals::service() {
  int number = serviceSignals();
  return number ? Interruption::bySignal(number) : Interruption{};
}

Interruption PosixSignals::pending() const {
  int number = pendingEndSignal();
  return number ? Interruption::bySignal(number) : Interruption{};
}

void PosixSignals::endProcess(Interruption end, int fallbackStatus) {
  giveBack();
  if (end.source == Interruption::Source::signal) raiseByDefault(end.number);
  _exit(fallbackStatus);  // a signal whose default action does not end the process
}

int serviceSignals() {
  // Cleared before the flags are read: a signal from here on sets it again.
  gState.arrived = 0;
  if (gState.stopRequested) {
    gState.stopRequested = 0;
    if (gState.console) gState.console->suspend();
    raiseByDefault(SIGTSTP);  // stopped here until SIGCONT
    gState.continued = 1;
  }
  if (gState.continued) {
    gState.continued = 0;
    if (gState.console) gState.console->resume();
  }
  if (gState.resized) {
    gState.resized = 0;
    if (gState.console) gState.console->resized();
  }
  if (gState.endSignal) gState.arrived = 1;  // an end stays for every later test
  return gState.endSignal;
}

int pendingEndSignal() { return gState.endSignal; }

void setTerminalModes(int fd, const termios& found, bool taken) {
  gState.modesTaken = 0;
  gState.terminalFd = fd;
  gState.foundModes = found;
  gState.modesTaken = taken ? 1 : 0;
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

void waitForOneKey(int fd, int pauseMilliseconds, bool (*interrupted)()) {
  termios found;
  if (tcgetattr(fd, &found) != 0) return;
  // Reading in the background would stop the process: there is no key to wait for there.
  if (tcgetpgrp(fd) != getpgrp()) return;
  termios raw = found;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~IXON);  // Ctrl-S and Ctrl-Q are keys too
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &raw);

  bool waiting = true;
  // The pause, counted on the clock rather than in an empty loop.
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (spent >= pauseMilliseconds) break;
    if (poll(nullptr, 0, static_cast<int>(pauseMilliseconds - spent)) < 0 && errno == EINTR && interrupted) {
      if (!interrupted()) {
        waiting = false;
        break;
      }
      tcsetattr(fd, TCSANOW, &raw);
    }
  }
  // Keys typed before the prompt and during the pause do not answer it.
  tcflush(fd, TCIFLUSH);
  while (waiting) {
    unsigned char key;
    ssize_t got = read(fd, &key, 1);
    if (got == 1) {
      dropRestOfKey(fd, key);
      break;
    }
    if (got == 0 || errno != EINTR) break;
    if (interrupted && !interrupted()) break;
    tcsetattr(fd, TCSANOW, &raw);  // a stop in between gave the modes back
  }
  tcsetattr(fd, TCSANOW, &found);
}

bool keyCanBeRead(int in, int out) {
  termios modes;
  struct stat input, output;
  if (tcgetattr(in, &modes) != 0 || tcgetattr(out, &modes) != 0) return false;  // not terminals
  if (fstat(in, &input) != 0 || fstat(out, &output) != 0) return false;
  // A terminal that is not the controlling one has no foreground group to give; in the
  // background a read would stop the process.
  pid_t group = tcgetpgrp(in);
  if (group == -1 || group != getpgrp()) return false;
  if (input.st_rdev == output.st_rdev) return true;
  // /dev/tty is the controlling terminal, which `in` is: `out` leads there too when it is
  // the controlling terminal as well.
  struct stat tty;
  bool eitherIsTty = stat("/dev/tty", &tty) == 0 && (input.st_rdev == tty.st_rdev || output.st_rdev == tty.st_rdev);
  return eitherIsTty && tcgetpgrp(out) == group;
}

}  // namespace tarnbek
