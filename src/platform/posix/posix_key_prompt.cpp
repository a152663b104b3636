// The key prompt's key on a terminal. Called from the divide-error trap's handler too: only
// async-signal-safe calls, nothing allocated (see posix_key_prompt.h).
#include "platform/posix/posix_key_prompt.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/system_calls.h"
#include "platform/posix/terminal_reply.h"

namespace tarnbek {

namespace {

// Reads one byte if it comes within `milliseconds`; -1 otherwise.
int byteWithin(int fd, int milliseconds) {
  pollfd ready{fd, POLLIN, 0};
  int got = systemCalls.poll(&ready, 1, milliseconds);
  if (got <= 0) return -1;
  unsigned char byte;
  return systemCalls.read(fd, &byte, 1) == 1 ? byte : -1;
}

// Set by the run and read by the divide-error trap's handler too.
volatile sig_atomic_t answerOwed = 0;

// Reads the rest of a key that sends more than one byte (an escape sequence, or a UTF-8
// character) and drops it. True: the bytes were no key but the answer the terminal owed.
bool restOfKeyWasTheAnswer(int fd, int first) {
  constexpr int kWithin = 50;
  if (first == 0x1B) {
    char sequence[kLongestReply];
    size_t size = 0;
    sequence[size++] = '\x1b';
    for (;;) {
      TerminalReply reply = parseTerminalReply(std::string_view(sequence, size));
      if (reply.kind != TerminalReply::Kind::notFinished) {
        if (size == 2 && sequence[1] == 'O') byteWithin(fd, kWithin);  // ESC O and one more: a keypad key
        const bool answer = answerOwed && reply.length == size &&
                            (reply.kind == TerminalReply::Kind::cursorReport ||
                             reply.kind == TerminalReply::Kind::attributes);
        // The attributes answer comes last: nothing more is owed.
        if (answer && reply.kind == TerminalReply::Kind::attributes) answerOwed = 0;
        return answer;
      }
      int byte = size < sizeof sequence ? byteWithin(fd, kWithin) : -1;
      if (byte < 0) return false;
      sequence[size++] = static_cast<char>(byte);
    }
  }
  if (first >= 0xC0) {
    int more = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : 1;
    for (int i = 0; i < more; ++i) byteWithin(fd, kWithin);
  }
  return false;
}

}  // namespace

void waitForOneKey(int fd, int pauseMilliseconds, bool (*interrupted)()) {
  termios found;
  if (systemCalls.tcgetattr(fd, &found) != 0) return;
  // Reading in the background would stop the process: there is no key to wait for there.
  if (systemCalls.tcgetpgrp(fd) != getpgrp()) return;
  termios raw = found;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~IXON);  // Ctrl-S and Ctrl-Q are keys too
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  systemCalls.tcsetattr(fd, TCSANOW, &raw);

  bool waiting = true;
  // The pause, counted on the clock rather than in an empty loop.
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (spent >= pauseMilliseconds) break;
    if (systemCalls.poll(nullptr, 0, static_cast<int>(pauseMilliseconds - spent)) < 0 && errno == EINTR && interrupted) {
      if (!interrupted()) {
        waiting = false;
        break;
      }
      systemCalls.tcsetattr(fd, TCSANOW, &raw);
    }
  }
  // Keys typed before the prompt and during the pause do not answer it.
  systemCalls.tcflush(fd, TCIFLUSH);
  // The key is waited for with poll, so that a descriptor left non-blocking by an earlier
  // program waits too; its flags stay as they were.
  while (waiting) {
    pollfd ready{fd, POLLIN, 0};
    ssize_t got = systemCalls.poll(&ready, 1, -1);
    unsigned char key;
    if (got > 0) got = systemCalls.read(fd, &key, 1);
    if (got == 1) {
      if (restOfKeyWasTheAnswer(fd, key)) continue;  // a late answer, not a key
      break;
    }
    if (got == 0) break;  // the terminal hung up
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got < 0 && errno != EINTR) break;
    if (interrupted && !interrupted()) break;
    systemCalls.tcsetattr(fd, TCSANOW, &raw);  // a stop in between gave the modes back
  }
  systemCalls.tcsetattr(fd, TCSANOW, &found);
}

void noteAnswerOwed(bool owed) { answerOwed = owed ? 1 : 0; }

bool keyCanBeRead(int in, int out) {
  termios modes;
  struct stat input, output;
  if (systemCalls.tcgetattr(in, &modes) != 0 || systemCalls.tcgetattr(out, &modes) != 0) return false;  // not terminals
  if (systemCalls.fstat(in, &input) != 0 || systemCalls.fstat(out, &output) != 0) return false;
  // A terminal that is not the controlling one has no foreground group to give; in the
  // background a read would stop the process.
  pid_t group = systemCalls.tcgetpgrp(in);
  if (group == -1 || group != getpgrp()) return false;
  if (input.st_rdev == output.st_rdev) return true;
  // /dev/tty is the controlling terminal, which `in` is: `out` leads there too when it is
  // the controlling terminal as well.
  struct stat tty;
  bool eitherIsTty = systemCalls.stat("/dev/tty", &tty) == 0 && (input.st_rdev == tty.st_rdev || output.st_rdev == tty.st_rdev);
  return eitherIsTty && systemCalls.tcgetpgrp(out) == group;
}

}  // namespace tarnbek
