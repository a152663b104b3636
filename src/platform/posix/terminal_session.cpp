// The terminal's modes and its cursor position report. Modes are changed only in the
// foreground, with SIGTTOU held off, and put back exactly as found; the report is asked only
// when no typed key is waiting, and whatever else is read on the way goes back to the input.
#include "platform/posix/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/posix_key_prompt.h"
#include "platform/posix/posix_signals.h"
#include "platform/posix/signal_mask.h"
#include "platform/posix/system_calls.h"
#include "platform/posix/terminal_reply.h"
#include "platform/posix/write_all.h"

namespace tarnbek {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long a terminal has to answer. What arrives later is dropped while the run goes on,
// and at the end only as far as it has come: the end never waits for it.
constexpr milliseconds kAnswerTimeout{500};
// After the cursor report, the attributes answer follows at once from any terminal that has one.
constexpr milliseconds kAttributesAfterCursor{100};
// While the run ends, how long a terminal has to take more bytes before it counts as stuck.
constexpr milliseconds kEndingWait{100};

constexpr std::string_view kAskCursorAndAttributes = "\x1b[6n\x1b[c";

termios quietModes(const termios& from) {
  termios quiet = from;
  // No echo, and bytes readable as they come; signals from the keyboard stay on.
  quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON));
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  return quiet;
}

int pendingInput(int fd) {
  int count = 0;
  return systemCalls.ioctl(fd, FIONREAD, &count) == 0 ? count : 0;
}

}  // namespace

TerminalSession::TerminalSession(int outputFd) : out_(outputFd) {
  haveFound_ = systemCalls.tcgetattr(out_, &found_) == 0;
  int flags = systemCalls.fcntl(out_, F_GETFL, 0);
  if (flags != -1 && (flags & O_ACCMODE) == O_RDWR) {
    in_ = out_;
  } else if (const char* name = systemCalls.ttyname(out_)) {
    // Standard output is write-only: the same terminal opened again, never standard input.
    int fd = systemCalls.open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0);
    struct stat mine, opened;
    if (fd != -1 && systemCalls.fstat(out_, &mine) == 0 && systemCalls.fstat(fd, &opened) == 0 &&
        mine.st_rdev == opened.st_rdev) {
      in_ = fd;
      ownIn_ = true;
    } else if (fd != -1) {
      systemCalls.close(fd);
    }
  }
}

TerminalSession::~TerminalSession() {
  if (ownIn_) systemCalls.close(in_);
}

bool TerminalSession::inForeground() const {
  pid_t group = systemCalls.tcgetpgrp(out_);
  return group != -1 && group == getpgrp();
}

bool TerminalSession::write(std::string_view bytes) {
  // The end is checked before every write, so that a write interrupted by the signal does not
  // wait again.
  const bool endBefore = endPending();
  while (!failed_ && !ending_.lost) {
    WriteResult put = terminalWrite(out_, bytes.data(), bytes.size());
    bytes.remove_prefix(put.written);
    switch (put.outcome) {
      case WriteResult::Outcome::complete:
        return true;
      case WriteResult::Outcome::endPending:
        // Cut short by an end that came during it: the terminal may have dropped what it had
        // queued (Ctrl-C does), so the rest would go on from a place nobody knows, and is
        // dropped. Bytes written once the end is known (the give-back) go out; a terminal that
        // does not take them (output stopped by Ctrl-S, a stalled link) is unstuck once, and
        // what it still does not take is dropped.
        if (!endBefore) return false;
        writeWhileEnding(out_, bytes.data(), bytes.size(), ending_, static_cast<int>(kEndingWait.count()));
        return true;
      case WriteResult::Outcome::stopPending:
        stopInWrite();
        break;
      case WriteResult::Outcome::failed:
        // A terminal that hung up, or refuses bytes: nobody sees the screen any more.
        failed_ = true;
        return true;
    }
  }
  return true;
}

void TerminalSession::stopInWrite() {
  // The screen's bytes are cut off in the middle: nothing can be put between them. A terminal
  // that still takes output gets the rest, and the stop is carried out between lines with the
  // whole screen given back. One that takes nothing (output stopped by Ctrl-S) would hold the
  // stop for ever: the modes alone are given back, the run stops, and after SIGCONT the
  // screen is drawn again. A write in the background that the terminal refuses (SIGTTOU,
  // under `stty tostop`) would only be refused again: the run stops there and then.
  int stop = pendingStopSignal();
  if (stop == SIGTTOU || stop == SIGTTIN) return carryOutStopInScreenWrite(*this);
  pollfd ready{out_, POLLOUT, 0};
  if (systemCalls.poll(&ready, 1, static_cast<int>(kEndingWait.count())) > 0 && (ready.revents & POLLOUT)) return;
  carryOutStopInScreenWrite(*this);
}

void TerminalSession::applyModes(const termios& modes) {
  // Even a change made in the background must not stop the run.
  setModesHeld(out_, modes);
}

void TerminalSession::takeModes() {
  if (!haveFound_ || !inForeground()) return;
  applyModes(quietModes(found_));
  taken_ = true;
  setTerminalModes(out_, found_, true);
}

void TerminalSession::giveBack() {
  if (!taken_) return;
  dropLateReply(milliseconds(0));
  setTerminalModes(out_, found_, false);
  applyModes(found_);
  taken_ = false;
  if (ending_.stopLifted) {
    // Stopped again as the user had it, by the STOP key itself.
    ending_.stopLifted = false;
    putStopBack(in_ >= 0 ? in_ : out_, found_);
  }
}

std::optional<CursorReport> TerminalSession::askCursorPosition() {
  if (in_ < 0 || !haveFound_ || !inForeground()) return std::nullopt;
  termios current;
  if (systemCalls.tcgetattr(out_, &current) != 0) return std::nullopt;
  // An answer still on its way could be taken for the answer to a new question.
  dropLateReply(milliseconds(0));
  if (replyOutstanding_) return std::nullopt;
  const bool wasTaken = taken_;
  // A crash during the question puts back the modes it found.
  auto takeQuiet = [&] {
    setTerminalModes(out_, current, true);
    applyModes(quietModes(current));
  };
  auto putBack = [&] {
    applyModes(current);
    setTerminalModes(out_, found_, false);
  };
  if (!wasTaken) takeQuiet();
  // Keys typed ahead come before any answer; reading past them would take them from the shell.
  if (pendingInput(in_) > 0) {
    if (!wasTaken) putBack();
    return std::nullopt;
  }
  write(kAskCursorAndAttributes);
  Replies replies;
  readReplies(replies, Clock::now() + kAnswerTimeout);
  if (replies.attributesSeen || replies.cursor) {
    // Either the terminal answered both, or it answered the cursor and has no attributes
    // answer to give. Nothing more is on its way.
    replies.other += replies.pending;
    replies.pending.clear();
  } else {
    replyOutstanding_ = true;
    noteAnswerOwed(true);
  }
  giveBackInput(replies.other);
  replies.other.clear();
  if (replyOutstanding_) late_ = replies;
  if (!wasTaken) putBack();
  return replies.cursor;
}

void TerminalSession::dropLateReply(milliseconds wait) {
  if (!replyOutstanding_ || in_ < 0 || !taken_ || !inForeground()) return;
  if (wait.count() == 0 && pendingInput(in_) == 0) return;
  readReplies(late_, Clock::now() + wait);
  if (late_.attributesSeen) {
    replyOutstanding_ = false;
    noteAnswerOwed(false);
    late_.other += late_.pending;
    late_.pending.clear();
  }
  giveBackInput(late_.other);
  late_.other.clear();
}

void TerminalSession::readReplies(Replies& replies, Clock::time_point deadline) {
  std::optional<Clock::time_point> cursorAt;
  while (!replies.attributesSeen) {
    if (replies.cursor && !cursorAt) {
      cursorAt = Clock::now();
      deadline = std::min(deadline, *cursorAt + kAttributesAfterCursor);
    }
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    pollfd ready{in_, POLLIN, 0};
    int got = systemCalls.poll(&ready, 1, static_cast<int>(std::max<long long>(left, 0)));
    // An end that cut the wait short ends it: the answer is not waited for any more.
    if (got < 0 && errno == EINTR && !endPending()) continue;
    if (got <= 0) return;
    unsigned char bytes[64];
    // Never more than is there: a byte typed after the answers stays in the queue.
    size_t want = std::clamp<size_t>(static_cast<size_t>(pendingInput(in_)), 1, sizeof bytes);
    ssize_t count = systemCalls.read(in_, bytes, want);
    if (count < 0 && ((errno == EINTR && !endPending()) || errno == EAGAIN)) continue;
    if (count <= 0) return;
    replies.pending.append(reinterpret_cast<char*>(bytes), static_cast<size_t>(count));
    sortReplies(replies);
  }
  // Past the last answer: the rest goes back with the other bytes, in order.
  replies.other += replies.pending;
  replies.pending.clear();
}

void TerminalSession::sortReplies(Replies& replies) {
  size_t at = 0;
  while (!replies.attributesSeen && at < replies.pending.size()) {
    TerminalReply reply = parseTerminalReply(std::string_view(replies.pending).substr(at));
    if (reply.kind == TerminalReply::Kind::notFinished) break;
    if (reply.kind == TerminalReply::Kind::attributes) {
      replies.attributesSeen = true;
    } else if (reply.kind == TerminalReply::Kind::cursorReport && !replies.cursor) {
      replies.cursor = CursorReport{reply.row, reply.column};
    } else {
      // Keys, or a second cursor report, which only a key (Shift-F3 on some terminals) sends.
      replies.other.append(replies.pending, at, reply.length);
    }
    at += reply.length;
  }
  replies.pending.erase(0, at);
}

void TerminalSession::giveBackInput(const std::string& bytes) {
  // Where the kernel refuses TIOCSTI (Linux 6.2 and later can), the keys read with the answers
  // are lost; once refused, nothing more is taken from the queue to be put back.
  if (bytes.empty() || in_ < 0 || pushBackRefused_) return;
  // TIOCSTI puts bytes at the end of the queue: whatever is still waiting is read first, so
  // that everything goes back in the order it was typed.
  std::string all = bytes;
  while (int waiting = pendingInput(in_)) {
    std::string more(static_cast<size_t>(waiting), '\0');
    ssize_t got = systemCalls.read(in_, more.data(), more.size());
    if (got <= 0) break;
    all.append(more.data(), static_cast<size_t>(got));
  }
  for (char c : all) {
    if (systemCalls.ioctl(in_, TIOCSTI, &c) != 0) {
      pushBackRefused_ = true;
      break;
    }
  }
}

}  // namespace tarnbek
