// Writing every byte to a descriptor: the one loop that the stream output, the terminal and
// the signal handlers share, each with its own policy for a full descriptor and for an end
// signal that is pending. Async-signal-safe with any policy.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnbek {

struct WritePolicy {
  // A descriptor that takes nothing now (EAGAIN): wait until it takes more, else give up.
  bool waitWhenFull = false;
  enum class OnEnd : uint8_t {
    ignore,              // write on: a handler's few bytes
    giveUpWhenCutShort,  // a write or a wait that a signal cut short, with an end pending, gives up
    giveUpBeforeEach,    // an end pending gives up before any write: a write may never return
  };
  OnEnd onEnd = OnEnd::ignore;
};

struct WriteResult {
  enum class Outcome : uint8_t { complete, endPending, failed };
  Outcome outcome = Outcome::complete;
  int error = 0;       // failed: the errno; a write that took nothing counts as ENOSPC
  size_t written = 0;  // the bytes that went out, also when it gave up
};

WriteResult writeAll(int fd, const void* data, size_t size, WritePolicy policy);

}  // namespace tarnbek
