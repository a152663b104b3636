// Writing every byte to a descriptor: the one loop that the stream output, the terminal, the
// end's writes and the signal handlers share, each with its own policy for a full descriptor,
// for an end signal and for a stop signal that is pending. Every write goes through the
// system-call table. Async-signal-safe with the policies handlers and the end's writes use.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>

namespace tarnbek {

struct EndingWrite;

struct WritePolicy {
  // A descriptor that takes nothing now (EAGAIN): wait until it takes more, else give up.
  bool waitWhenFull = false;
  enum class OnEnd : uint8_t {
    ignore,              // write on: a handler's few bytes
    giveUpWhenCutShort,  // a write or a wait that a signal cut short, with an end pending, gives up
    giveUpBeforeEach,    // an end pending gives up before any write: a write may never return
  };
  OnEnd onEnd = OnEnd::ignore;
  // A job-control stop (Ctrl-Z) that cut a write or a wait short.
  enum class OnStop : uint8_t {
    ignore,    // carried out later, between lines (and never in a handler)
    carryOut,  // the process stops there and then, and the write goes on after SIGCONT
    giveUp,    // the caller carries it out: the bytes it is writing must not be interleaved
  };
  OnStop onStop = OnStop::ignore;
  // The end's writes to a terminal (see writeWhileEnding): set, the terminal has
  // `endingWaitMilliseconds` before each write to take more, a write that takes nothing
  // (EAGAIN) is waited for the same way, and one stuck is unstuck once, then given up on.
  EndingWrite* ending = nullptr;
  int endingWaitMilliseconds = 0;
};

struct WriteResult {
  enum class Outcome : uint8_t { complete, endPending, stopPending, failed };
  Outcome outcome = Outcome::complete;
  // failed: the errno; a write that took nothing counts as ENOSPC, and a terminal that the
  // end's write gave up on (EndingWrite::lost) as EAGAIN, a descriptor full for good
  int error = 0;
  size_t written = 0;  // the bytes that went out, also when it gave up
};

WriteResult writeAll(int fd, const void* data, size_t size, WritePolicy policy);

// After a write of `data` that an end cut short at `written`: the rest of the line the cut
// is in (up to its CR LF), written as the descriptor takes it within `milliseconds`, a pipe's
// atomic piece at a time once it has room, so that no write waits past the time.
void finishCutLine(int fd, const uint8_t* data, size_t size, size_t written, int milliseconds);

// A terminal written to while the run ends or crashes, which must not hold the end: one that
// takes nothing for a while (output stopped by the STOP key, a stalled link) is unstuck once;
// what it still does not take is dropped. writeAll with the ending policy, SIGTTOU held off.
// Async-signal-safe: the crash and trap handlers write the give-back with it.
struct EndingWrite {
  bool unstuck = false;     // the terminal's queued output was discarded for the give-back
  bool stopLifted = false;  // ... and a stop by the STOP key lifted, to be put back at the end
  bool lost = false;        // it still took nothing: nothing more is written
};
void writeWhileEnding(int fd, const char* data, size_t size, EndingWrite& state, int waitMilliseconds);
// A stop by the STOP key that writeWhileEnding lifted, put back as the user had it: the STOP
// key itself in the terminal's input, where the kernel allows it. `found`: the modes as found.
void putStopBack(int fd, const termios& found);

}  // namespace tarnbek
