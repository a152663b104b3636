// The signals a run answers, through the signal seam, and what the rest of the POSIX host
// needs of the handlers' state.
//
// SIGINT, SIGTERM, SIGHUP, SIGQUIT: the handler only notes the signal; the run notices it
// between lines and in waits, gives everything back and ends by the same signal.
// SIGTSTP and SIGCONT: noted likewise; the stop itself happens where the run notices it.
// SIGWINCH: noted likewise; the console host hears of the new size where the run notices it.
// SIGSEGV, SIGBUS, SIGILL, SIGABRT: what the screen gathered is handed on and the terminal
// given back from the handler, then the signal ends the process as it would have. SIGFPE is
// the divide-error trap: its handler hands on what the screen gathered, writes the report of
// run-time error 11 and ends the run.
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
  void takeOver(const TrapReport& trap, ConsoleHost* console) override;
  void setTrapPrompt(std::string_view prompt, std::string_view lineEnd) override;
  Interruption service() override;
  Interruption pending() const override;
  void giveBack() override;
  [[noreturn]] void endProcess(Interruption end, int fallbackStatus) override;
};

// --- For the rest of the POSIX host, not part of the seam.

// The end signal that came in, or 0. Async-signal-safe.
int pendingEndSignal();
// What PosixSignals::service() does, for the host's own waits: carries out a pending stop,
// passes on a resize, and gives the end signal that came in, or 0.
int serviceSignals();

// What handlers need of the terminal. The modes are put back from a handler while `taken`.
void setTerminalModes(int fd, const termios& found, bool taken);
// Bytes that give the screen back (scroll region, attributes, cursor place), and those that
// show the cursor again. Kept up to date by the screen, safe to change between any two lines.
void setScreenGiveBack(std::string_view release, std::string_view showCursor);
// The screen's bytes gathered and not yet handed on (`size` of them at `data`), which a crash
// handler writes before the give-back; null: none. Both stay valid until set again.
void setScreenGathered(const char* data, const volatile sig_atomic_t* size);

// One key from a terminal, for the prompt after a fatal error: a pause, the keys typed so far
// dropped, then one key read without echo and without signals from the keyboard, the rest of
// a key that sends several bytes dropped, and the modes put back. Async-signal-safe. When a
// signal interrupts it, `interrupted` (when given) says whether to go on waiting.
void waitForOneKey(int fd, int pauseMilliseconds, bool (*interrupted)());
// Whether a key read from `in` now would be typed by the user who sees `out`: both lead to
// the same terminal (/dev/tty standing for the controlling one), it is this process's
// controlling terminal, and this process group is in its foreground. Async-signal-safe.
bool keyCanBeRead(int in, int out);

}  // namespace tarnbek
