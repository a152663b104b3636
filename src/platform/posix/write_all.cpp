// The write loop of every writer on this host: write(2) through the system-call table until
// every byte is out, with the writer's rule for EAGAIN and for a pending end or stop signal,
// or the bounded wait of the end, which never waits long on a terminal that takes nothing.
// Only async-signal-safe calls, except a stop carried out, which no handler's writer does.
#include "platform/posix/write_all.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <string_view>

#include "platform/posix/posix_signals.h"
#include "platform/posix/signal_mask.h"
#include "platform/posix/system_calls.h"

namespace tarnbek {

namespace {

// Whether the descriptor takes more within the wait.
bool takesOutput(int fd, int waitMilliseconds) {
  pollfd ready{fd, POLLOUT, 0};
  return systemCalls.poll(&ready, 1, waitMilliseconds) > 0 && (ready.revents & POLLOUT);
}

void unstick(int fd, EndingWrite& state) {
  state.unstuck = true;
  // In the background the terminal's output is another job's: nothing of it is ours to drop.
  pid_t group = systemCalls.tcgetpgrp(fd);
  if (group == -1 || group != getpgrp()) return;
  // What the terminal has not taken yet is dropped, so that the give-back finds room behind it.
  systemCalls.tcflush(fd, TCOFLUSH);
  // Output stopped by the STOP key takes nothing at all, however empty its queue; taking IXON
  // away for a moment starts it again.
  termios current;
  if (takesOutput(fd, 0) || systemCalls.tcgetattr(fd, &current) != 0 || !(current.c_iflag & IXON)) return;
  termios flowing = current;
  flowing.c_iflag &= static_cast<tcflag_t>(~IXON);
  setModesHeld(fd, flowing);
  setModesHeld(fd, current);
  state.stopLifted = takesOutput(fd, 0);
}

// Who writes: what a full descriptor, a pending end and a pending stop do follows from it.
enum class Writer : uint8_t { stream, terminal, ending, trap };

// The loop the four writers share. `ending` and `endingWaitMilliseconds`: the end's write only.
WriteResult writeLoop(int fd, const void* data, size_t size, Writer writer, EndingWrite* ending = nullptr,
                      int endingWaitMilliseconds = 0) {
  // The stream and the terminal wait for a full descriptor, and give up on an end; the end's
  // and the trap's few bytes are written on whatever is pending.
  const bool waitWhenFull = writer == Writer::stream || writer == Writer::terminal;
  const bool endGivesUp = waitWhenFull;
  const auto* bytes = static_cast<const char*>(data);
  WriteResult result;
  auto gaveUp = [&](WriteResult::Outcome why) {
    result.outcome = why;
    return result;
  };
  // After a write or a wait that a signal cut short: whether to give up, stop, or go on.
  auto cutShort = [&]() -> bool {
    if (endGivesUp && endPending()) {
      result.outcome = WriteResult::Outcome::endPending;
      return true;
    }
    // The terminal's caller carries the stop out, so that the bytes it writes are not
    // interleaved with the give-back; the stream stops there and then. The end's and the
    // trap's writes leave it for later (and a handler never carries one out).
    if (writer == Writer::terminal && stopPending()) {
      result.outcome = WriteResult::Outcome::stopPending;
      return true;
    }
    if (writer == Writer::stream && stopPending()) carryOutStop();
    return false;
  };
  while (result.written < size) {
    if (writer == Writer::terminal && endPending()) return gaveUp(WriteResult::Outcome::endPending);
    if (ending) {
      // A terminal whose output is stopped takes nothing, and a blocking write to it would
      // never return: it is asked first, and given a bounded time.
      if (ending->lost) {
        result.error = EAGAIN;
        return gaveUp(WriteResult::Outcome::failed);
      }
      if (!takesOutput(fd, endingWaitMilliseconds)) {
        if (ending->unstuck) ending->lost = true;  // nobody will see these bytes
        else unstick(fd, *ending);
        continue;
      }
    }
    ssize_t put = systemCalls.write(fd, bytes + result.written, size - result.written);
    if (put > 0) {
      result.written += static_cast<size_t>(put);
      // A blocking write comes back short only when a signal cut it off.
      if (result.written < size && cutShort()) return result;
      continue;
    }
    int error = put == 0 ? ENOSPC : errno;
    if (error == EINTR) {
      if (cutShort()) return result;
      continue;
    }
    if (error == EAGAIN || error == EWOULDBLOCK) {
      // The end's write waits, bounded, before its next write.
      if (ending) continue;
      if (waitWhenFull) {
        // A descriptor in non-blocking mode: wait until it takes more.
        pollfd ready{fd, POLLOUT, 0};
        if (systemCalls.poll(&ready, 1, -1) < 0 && errno == EINTR && cutShort()) return result;
        continue;
      }
    }
    result.outcome = WriteResult::Outcome::failed;
    result.error = error;
    return result;
  }
  return result;
}

}  // namespace

WriteResult streamWrite(int fd, const void* data, size_t size) { return writeLoop(fd, data, size, Writer::stream); }
WriteResult terminalWrite(int fd, const void* data, size_t size) { return writeLoop(fd, data, size, Writer::terminal); }
WriteResult trapWrite(int fd, const void* data, size_t size) { return writeLoop(fd, data, size, Writer::trap); }

void finishCutLine(int fd, const uint8_t* data, size_t size, size_t written, int milliseconds) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (written == 0 || bytes.substr(0, written).ends_with("\r\n")) return;
  // From the byte before the cut, so that a cut between CR and LF finds its own line end.
  size_t lineEnd = bytes.find("\r\n", written - 1);
  size_t end = lineEnd == std::string_view::npos ? size : lineEnd + 2;
  auto now = [] {
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    return static_cast<int64_t>(at.tv_sec) * 1000 + at.tv_nsec / 1000000;
  };
  const int64_t deadline = now() + milliseconds;
  while (written < end) {
    int64_t left = deadline - now();
    if (left <= 0) return;  // a reader that takes nothing keeps the cut line
    pollfd ready{fd, POLLOUT, 0};
    int got = systemCalls.poll(&ready, 1, static_cast<int>(left));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    // With room for it, a pipe takes a piece of at most PIPE_BUF bytes whole, without waiting.
    ssize_t put = systemCalls.write(fd, data + written, std::min<size_t>(end - written, PIPE_BUF));
    if (put > 0) written += static_cast<size_t>(put);
    else if (put == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) return;
  }
}

void writeWhileEnding(int fd, const char* data, size_t size, EndingWrite& state, int waitMilliseconds) {
  // The few bytes of an end reach the terminal also from the background under `stty tostop`:
  // the SIGTTOU that would refuse them each time is held off.
  TtouHeld held;
  // The terminal has room again after each wait; the few bytes of a give-back fit in it.
  writeLoop(fd, data, size, Writer::ending, &state, waitMilliseconds);
}

void putStopBack(int fd, const termios& found) {
  // The next START key then shows what came after the give-back. Where TIOCSTI is refused,
  // output simply goes on.
  char stop = static_cast<char>(found.c_cc[VSTOP]);
  if ((found.c_iflag & IXON) && found.c_cc[VSTOP] != _POSIX_VDISABLE) systemCalls.ioctl(fd, TIOCSTI, &stop);
}

}  // namespace tarnbek
