// The host's one write loop on real pipes: a descriptor that takes nothing more, a reader
// that has gone, and an end signal pending under each policy.
#include "platform/posix/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/posix/posix_signals.h"

namespace tarnbek {
namespace {

using Outcome = WriteResult::Outcome;

struct Pipe {
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  void closeReader() {
    close(fds[0]);
    fds[0] = -1;
  }
  // Fills the pipe so that it takes nothing more; the writing end is left non-blocking.
  void fill() {
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    std::string block(65536, 'x');
    while (write(fds[1], block.data(), block.size()) > 0) {
    }
  }
  std::string readAll() {
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    std::string all;
    char buffer[4096];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<size_t>(got));
    return all;
  }
  int fds[2] = {-1, -1};
};

TEST(WriteAll, WritesEveryByte) {
  Pipe p;
  WriteResult put = streamWrite(p.fds[1], "CR LF\r\n", 7);
  EXPECT_EQ(put.outcome, Outcome::complete);
  EXPECT_EQ(put.written, 7u);
  EXPECT_EQ(p.readAll(), "CR LF\r\n");
}

TEST(WriteAll, TheTrapsWriteGivesUpOnAFullDescriptorWithEagain) {
  Pipe p;
  p.fill();
  WriteResult put = trapWrite(p.fds[1], "x", 1);
  EXPECT_EQ(put.outcome, Outcome::failed);
  EXPECT_EQ(put.error, EAGAIN);
  EXPECT_EQ(put.written, 0u);
}

TEST(WriteAll, AReaderThatHasGoneIsEpipe) {
  Pipe p;
  p.closeReader();
  struct sigaction ignore {}, found {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &found);
  WriteResult put = streamWrite(p.fds[1], "x", 1);
  sigaction(SIGPIPE, &found, nullptr);
  EXPECT_EQ(put.outcome, Outcome::failed);
  EXPECT_EQ(put.error, EPIPE);
}

// The end signal stays noted in the process that caught it, so each case runs in a child:
// SIGTERM is taken over and raised there, then `body` gives the child's exit status.
template <class Body>
int withEndPending(Body body) {
  pid_t child = fork();
  if (child == 0) {
    PosixSignals signals;
    signals.takeOver(TrapReport{"\r\n", 11}, nullptr);
    raise(SIGTERM);
    _exit(pendingEnd() == Interruption::bySignal(SIGTERM) ? body() : 99);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(WriteAll, WithAnEndPendingOnlyAWriteThatWouldWaitGivesUp) {
  // The last flush of a run that is ending: what the descriptor takes is still written.
  EXPECT_EQ(withEndPending([] {
              Pipe p;
              WriteResult put = streamWrite(p.fds[1], "held back", 9);
              return put.outcome == Outcome::complete && p.readAll() == "held back" ? 0 : 1;
            }),
            0);
  // A terminal that takes nothing would never return from the write: nothing is tried.
  EXPECT_EQ(withEndPending([] {
              Pipe p;
              WriteResult put = terminalWrite(p.fds[1], "give-back", 9);
              return put.outcome == Outcome::endPending && put.written == 0 && p.readAll().empty() ? 0 : 1;
            }),
            0);
}

}  // namespace
}  // namespace tarnbek
