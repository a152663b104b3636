// The POSIX signal host in process: an end signal noted by its handler reaches the run as
// the seam's result, and a read that would wait for its writer reports it instead of waiting.
#include "platform/posix/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/posix/posix_dos.h"

namespace tarnbek {
namespace {

// Each case runs in a child, since a noted end stays with the process. A child that hangs is
// ended by SIGALRM, so a wait that never ends fails the case instead of holding the suite.
template <class Body>
int inChild(Body body) {
  pid_t child = fork();
  if (child == 0) {
    alarm(20);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(PosixSignals, AnEndTakenOverIsPendingAndServicedAsTheSeamsResult) {
  EXPECT_EQ(inChild([] {
              PosixSignals signals;
              signals.takeOver(TrapReport{"\r\n", 11}, nullptr);
              if (signals.service()) return 1;
              raise(SIGTERM);  // noted, not acted on
              bool noted = signals.pending() == Interruption::bySignal(SIGTERM) &&
                           signals.service() == Interruption::bySignal(SIGTERM);
              signals.giveBack();
              return noted ? 0 : 2;
            }),
            0);
}

// The run tests a flag between lines and services only when it is set: every signal noted
// sets it, a service with nothing left clears it, and an end keeps it set for good.
TEST(PosixSignals, TheFlagTestedBetweenLinesIsSetByEverySignalNotedAndKeptByAnEnd) {
  EXPECT_EQ(inChild([] {
              PosixSignals signals;
              signals.takeOver(TrapReport{"\r\n", 11}, nullptr);
              if (signals.service() || signals.mayHaveArrived()) return 1;
              raise(SIGWINCH);  // a resize: noted, and nothing ends
              if (!signals.mayHaveArrived()) return 2;
              if (signals.service() || signals.mayHaveArrived()) return 3;
              raise(SIGTERM);
              if (!signals.mayHaveArrived()) return 4;
              if (serviceSignals() != SIGTERM) return 5;  // the host's own wait sees it first
              bool kept = signals.mayHaveArrived() && signals.service() == Interruption::bySignal(SIGTERM) &&
                          signals.mayHaveArrived();
              signals.giveBack();
              return kept ? 0 : 6;
            }),
            0);
}

TEST(PosixSignals, AReadThatWouldWaitWithAnEndPendingReportsItInsteadOfWaiting) {
  char dir[] = "/tmp/tarnbek-signals-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string fifo = std::string(dir) + "/INPUT";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int status = inChild([&fifo] {
    PosixDos dos(0, nullptr);
    auto opened = dos.open(fifo, 0);
    if (!opened.ok()) return 1;
    int writer = ::open(fifo.c_str(), O_WRONLY);  // a writer that has written nothing yet
    PosixSignals signals;
    signals.takeOver(TrapReport{"\r\n", 11}, nullptr);
    raise(SIGTERM);
    uint8_t byte;
    auto got = dos.read(opened.value, std::span(&byte, 1));
    ::close(writer);
    return got.interrupted() == Interruption::bySignal(SIGTERM) ? 0 : 2;
  });
  unlink(fifo.c_str());
  rmdir(dir);
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace tarnbek
