// Writing every byte to a descriptor, one writer for each purpose, as SQLite's robust_*
// wrappers are: the stream's write, the terminal's write, the end's write and the trap's write.
// They share one loop, through the system-call table; they differ in what a full descriptor, a
// pending end and a pending stop do. The end's and the trap's writes are async-signal-safe.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>

namespace tarnbek {

struct EndingWrite;

struct WriteResult {
  enum class Outcome : uint8_t { complete, endPending, stopPending, failed };
  Outcome outcome = Outcome::complete;
  // failed: the errno; a write that took nothing counts as ENOSPC, and a terminal that the
  // end's write gave up on (EndingWrite::lost) as EAGAIN, a descriptor full for good
  int error = 0;
  size_t written = 0;  // the bytes that went out, also when it gave up
};

// The stream's write: standard output's blocks. A descriptor in non-blocking mode that is full
// is waited on; an end that cuts a write or a wait short gives up (endPending), while the
// last flush of an ending run still writes what the descriptor takes; a stop (Ctrl-Z) is
// carried out inside the write, which goes on after SIGCONT where it was.
WriteResult streamWrite(int fd, const void* data, size_t size);

// The terminal's write: the screen's gathered bytes. A full terminal is waited on; an end
// pending gives up before each write, since a write to a terminal that takes nothing may never
// return; a stop that cuts it short gives up (stopPending), so that the caller carries the stop
// out between its own bytes.
WriteResult terminalWrite(int fd, const void* data, size_t size);

// The trap's write: the crash and trap handlers' bytes to a descriptor that is no terminal.
// Written on past an interruption, whatever is pending; given up on when full (EAGAIN).
// Async-signal-safe.
WriteResult trapWrite(int fd, const void* data, size_t size);

// After a write of `data` that an end cut short at `written`: the rest of the line the cut
// is in (up to its CR LF), written as the descriptor takes it within `milliseconds`, a pipe's
// atomic piece at a time once it has room, so that no write waits past the time.
void finishCutLine(int fd, const uint8_t* data, size_t size, size_t written, int milliseconds);

// The end's write: a terminal written to while the run ends or crashes, which must not hold
// the end. The terminal has `waitMilliseconds` before each write to take more; one that takes
// nothing for a while (output stopped by the STOP key, a stalled link) is unstuck once, and
// what it still does not take is dropped. Written on past an interruption, SIGTTOU held off.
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
