// The signals a run answers, through the signal seam, and what the rest of the POSIX host
// needs of the handlers' state.
//
// Ends: every signal whose default action ends the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGPIPE, SIGUSR1, SIGALRM, SIGXFSZ, the real-time signals, ...), and a crash signal sent by
// another process. The handler only notes the signal; the run notices it between lines and in
// every wait, gives everything back and ends by the same signal.
// Stops: SIGTSTP, SIGTTIN and SIGTTOU are noted likewise and carried out between lines, or at
// once inside a write or a wait that they cut short. SIGCONT and SIGWINCH are noted likewise;
// the console host hears of a new size where the run notices it.
// Crashes: SIGSEGV, SIGBUS, SIGILL, SIGABRT, SIGTRAP and SIGSYS raised by the program itself (a
// fault, or its own abort): what the screen gathered is handed on and both terminals are given
// back from the handler, then the signal ends the process as it would have. SIGFPE from a real
// trap is the divide-error trap: its handler hands on what the screen gathered, writes the
// report of run-time error 11 and ends the run.
// Only prebuilt bytes and async-signal-safe calls are used inside handlers.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string_view>

#include "platform/signal_host.h"

namespace tarnbek {

// Signal handlers are the process's: every PosixSignals works on the one state they reach,
// so a process has one.
class PosixSignals : public SignalHost {
 public:
  PosixSignals();
  // A closed pipe ends the run as it ends any Unix tool, also when SIGPIPE came in ignored
  // or blocked: its default action, unblocked. Called first thing in the process.
  static void letClosedPipeEnd();
  void takeOver(const TrapReport& trap, ConsoleHost* console) override;
  void setTrapPrompt(std::string_view prompt, std::string_view lineEnd) override;
  Interruption service() override;
  Interruption pending() const override;
  void giveBack() override;
  [[noreturn]] void endProcess(Interruption end, int fallbackStatus) override;
};

// --- For the rest of the POSIX host, not part of the seam.

// The end, from its arrival to the run's unwinding, has one owner here (the protocol is at the
// top of posix_signals.cpp). The calls that may block only ask it:
// Is an end pending? Async-signal-safe.
bool endPending();
// The end that came in, as the run learns of it (none: no end). Async-signal-safe.
Interruption pendingEnd();
// The stop (SIGTSTP, SIGTTIN, SIGTTOU) that came in and is not carried out yet, or 0.
int pendingStopSignal();
inline bool stopPending() { return pendingStopSignal() != 0; }
// A pending stop carried out from start to end, the one place that does it (the protocol is at
// the top of posix_signals.cpp): the input terminal's modes given back, then the screen's
// terminal, the process stopped until SIGCONT, both taken again.
// Between lines or inside the stream's write: the console gives the screen back and takes it
// again, drawn as it was.
void carryOutStop();
// Inside the screen's own write, whose bytes are cut off: `terminal` gives back its modes only,
// and the console draws the screen again at its next turn between lines.
void carryOutStopInScreenWrite(ConsoleHost& terminal);
// What PosixSignals::service() does, for the host's own waits: carries out a pending stop,
// passes on a SIGCONT and a resize to the console, and gives the end that came in, if any.
Interruption serviceSignals();
// A read of the input is about to wait: the console hears of it here, as of every other
// event from outside its drawing (ConsoleHost::inputWaits).
void tellConsoleOfInputWait();

// What handlers need of the terminals. The screen terminal's modes are put back from a handler
// while `taken`.
void setTerminalModes(int fd, const termios& found, bool taken);
// A terminal named as the input, put in `taken` modes: `found` is put back by a crash and
// before a stop, `taken` set again after it. fd -1: none any more.
void setInputTerminalModes(int fd, const termios& found, const termios& taken);
// Bytes that give the screen back (scroll region, attributes, cursor place), and those that
// show the cursor again. Kept up to date by the screen, safe to change between any two lines.
void setScreenGiveBack(std::string_view release, std::string_view showCursor);
// The screen's bytes gathered and not yet handed on (`size` of them at `data`), which a crash
// handler writes before the give-back; null: none. Both stay valid until set again.
void setScreenGathered(const char* data, const volatile sig_atomic_t* size);

}  // namespace tarnbek
