// The calling thread's signal mask changed one signal at a time, and SIGTTOU held off while a
// terminal is changed or written from the background. Only sigprocmask and the set
// functions: async-signal-safe, so the handlers and the end's writes use them too.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cerrno>

#include "platform/posix/system_calls.h"

namespace tarnbek {

// `number` blocked (SIG_BLOCK) or unblocked (SIG_UNBLOCK); `before`, when given, receives the
// mask as it was, for sigprocmask(SIG_SETMASK, ...) to put back.
inline void maskOneSignal(int how, int number, sigset_t* before = nullptr) {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  sigprocmask(how, &only, before);
}

// SIGTTOU held off for the object's life: a process in the background that changes the
// terminal's modes, or writes to it under `stty tostop`, would be stopped for it.
class TtouHeld {
 public:
  TtouHeld() { maskOneSignal(SIG_BLOCK, SIGTTOU, &before_); }
  ~TtouHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  TtouHeld(const TtouHeld&) = delete;
  TtouHeld& operator=(const TtouHeld&) = delete;

 private:
  sigset_t before_;
};

// A terminal's modes set also from the background, and set again when a signal cuts the
// change short.
inline void setModesHeld(int fd, const termios& modes) {
  TtouHeld held;
  while (systemCalls.tcsetattr(fd, TCSANOW, &modes) != 0 && errno == EINTR) {
  }
}

}  // namespace tarnbek
