// The write loop of every writer on this host: write(2) until every byte is out, with the
// caller's policy for EAGAIN and for a pending end signal. Only async-signal-safe calls.
#include "platform/posix/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/signals.h"
#include "platform/posix/system_calls.h"

namespace tarnbek {

WriteResult writeAll(int fd, const void* data, size_t size, WritePolicy policy) {
  using OnEnd = WritePolicy::OnEnd;
  const auto* bytes = static_cast<const char*>(data);
  WriteResult result;
  auto gaveUp = [&] {
    result.outcome = WriteResult::Outcome::endPending;
    return result;
  };
  while (result.written < size) {
    if (policy.onEnd == OnEnd::giveUpBeforeEach && pendingEndSignal()) return gaveUp();
    ssize_t put = systemCalls.write(fd, bytes + result.written, size - result.written);
    if (put > 0) {
      result.written += static_cast<size_t>(put);
      // A blocking write comes back short only when a signal cut it off.
      if (result.written < size && policy.onEnd == OnEnd::giveUpWhenCutShort && pendingEndSignal()) return gaveUp();
      continue;
    }
    int error = put == 0 ? ENOSPC : errno;
    if (error == EINTR) {
      if (policy.onEnd == OnEnd::giveUpWhenCutShort && pendingEndSignal()) return gaveUp();
      continue;
    }
    if ((error == EAGAIN || error == EWOULDBLOCK) && policy.waitWhenFull) {
      // A descriptor in non-blocking mode: wait until it takes more.
      pollfd ready{fd, POLLOUT, 0};
      if (systemCalls.poll(&ready, 1, -1) < 0 && errno == EINTR && policy.onEnd == OnEnd::giveUpWhenCutShort &&
          pendingEndSignal())
        return gaveUp();
      continue;
    }
    result.outcome = WriteResult::Outcome::failed;
    result.error = error;
    return result;
  }
  return result;
}

}  // namespace tarnbek
