// The write loop of every writer on this host: write(2) until every byte is out, with the
// caller's policy for EAGAIN and for a pending end or stop signal; and the bounded write of
// the end, which never waits on a terminal that takes nothing. Only async-signal-safe calls,
// except a stop carried out, which no handler asks for.
#include "platform/posix/write_all.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_signals.h"
#include "platform/posix/system_calls.h"

namespace tarnbek {

WriteResult writeAll(int fd, const void* data, size_t size, WritePolicy policy) {
  using OnEnd = WritePolicy::OnEnd;
  using OnStop = WritePolicy::OnStop;
  const auto* bytes = static_cast<const char*>(data);
  WriteResult result;
  auto gaveUp = [&](WriteResult::Outcome why) {
    result.outcome = why;
    return result;
  };
  // After a write or a wait that a signal cut short: whether to give up, stop, or go on.
  auto cutShort = [&]() -> bool {
    if (policy.onEnd != OnEnd::ignore && pendingEndSignal()) {
      result.outcome = WriteResult::Outcome::endPending;
      return true;
    }
    if (policy.onStop == OnStop::giveUp && stopPending()) {
      result.outcome = WriteResult::Outcome::stopPending;
      return true;
    }
    if (policy.onStop == OnStop::carryOut && stopPending()) carryOutStop();
    return false;
  };
  while (result.written < size) {
    if (policy.onEnd == OnEnd::giveUpBeforeEach && pendingEndSignal()) return gaveUp(WriteResult::Outcome::endPending);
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
    if ((error == EAGAIN || error == EWOULDBLOCK) && policy.waitWhenFull) {
      // A descriptor in non-blocking mode: wait until it takes more.
      pollfd ready{fd, POLLOUT, 0};
      if (systemCalls.poll(&ready, 1, -1) < 0 && errno == EINTR && cutShort()) return result;
      continue;
    }
    result.outcome = WriteResult::Outcome::failed;
    result.error = error;
    return result;
  }
  return result;
}

namespace {

bool takesOutput(int fd, int waitMilliseconds) {
  pollfd ready{fd, POLLOUT, 0};
  return poll(&ready, 1, waitMilliseconds) > 0 && (ready.revents & POLLOUT);
}

// Mode changes of the end must not stop the process when it runs in the background.
void setModesHeld(int fd, const termios& modes) {
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
  while (tcsetattr(fd, TCSANOW, &modes) != 0 && errno == EINTR) {
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void unstick(int fd, EndingWrite& state) {
  state.unstuck = true;
  // In the background the terminal's output is another job's: nothing of it is ours to drop.
  pid_t group = tcgetpgrp(fd);
  if (group == -1 || group != getpgrp()) return;
  // What the terminal has not taken yet is dropped, so that the give-back finds room behind it.
  tcflush(fd, TCOFLUSH);
  // Output stopped by the STOP key takes nothing at all, however empty its queue; taking IXON
  // away for a moment starts it again.
  termios current;
  if (takesOutput(fd, 0) || tcgetattr(fd, &current) != 0 || !(current.c_iflag & IXON)) return;
  termios flowing = current;
  flowing.c_iflag &= static_cast<tcflag_t>(~IXON);
  setModesHeld(fd, flowing);
  setModesHeld(fd, current);
  state.stopLifted = takesOutput(fd, 0);
}

}  // namespace

void writeWhileEnding(int fd, const char* data, size_t size, EndingWrite& state, int waitMilliseconds) {
  // The few bytes of an end reach the terminal also from the background under `stty tostop`:
  // the SIGTTOU that would refuse them each time is held off.
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
  while (size > 0 && !state.lost) {
    if (!takesOutput(fd, waitMilliseconds)) {
      if (state.unstuck) state.lost = true;  // nobody will see these bytes
      else unstick(fd, state);
      continue;
    }
    // The terminal has room again; the few bytes of a give-back fit in it.
    ssize_t put = write(fd, data, size);
    if (put > 0) {
      data += put;
      size -= static_cast<size_t>(put);
    } else if (put == 0 || (errno != EINTR && errno != EAGAIN)) {
      break;
    }
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void putStopBack(int fd, const termios& found) {
  // The next START key then shows what came after the give-back. Where TIOCSTI is refused,
  // output simply goes on.
  char stop = static_cast<char>(found.c_cc[VSTOP]);
  if ((found.c_iflag & IXON) && found.c_cc[VSTOP] != _POSIX_VDISABLE) ioctl(fd, TIOCSTI, &stop);
}

}  // namespace tarnbek
