// The POSIX signal host in process: an end signal noted by its handler reaches the run as
// the seam's result, a read that would wait for its writer or that a signal cuts short reports
// it instead of waiting, a crash signal sent by another process is an end, and the key prompt
// waits on a terminal left non-blocking.
#include "platform/posix/posix_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/emulator.h"
#include "fixtures/signature_file.h"
#include "fixtures/temp_dir.h"
#include "platform/posix/posix_dos.h"
#include "platform/posix/posix_key_prompt.h"
#include "platform/posix/system_calls.h"

namespace tarnbek {
namespace {

// Each case runs in a child, since a noted end stays with the process. The child's body gives
// the check that failed in words ("" when all held), which come back through a pipe; a child
// still running after 20 s is killed, so a wait that never ends fails the case instead of
// holding the suite (an alarm would not do: a child that took over the signals only notes
// SIGALRM), and a child ended by a signal says so.
template <class Body>
std::string inChild(Body body) {
  int words[2];
  if (pipe(words) != 0) return "no pipe for the child's words";
  pid_t child = fork();
  if (child == 0) {
    close(words[0]);
    std::string_view failed = body();
    (void)!write(words[1], failed.data(), failed.size());
    _exit(0);
  }
  close(words[1]);
  std::string said;
  char buffer[256];
  bool hung = false;
  for (;;) {
    pollfd readable{words[0], POLLIN, 0};
    int ready = poll(&readable, 1, 20 * 1000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      hung = true;
      kill(child, SIGKILL);
      break;
    }
    ssize_t got = read(words[0], buffer, sizeof buffer);
    if (got > 0) said.append(buffer, static_cast<size_t>(got));
    else if (got == 0 || errno != EINTR) break;
  }
  close(words[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (hung) {
    said += "the child was still running after 20 s";
  } else if (WIFSIGNALED(status)) {
    int number = WTERMSIG(status);
    if (!said.empty()) said += "; ";
    said += "the child was ended by signal " + std::to_string(number) + " (" + strsignal(number) + ")";
  } else if (WEXITSTATUS(status) != 0) {
    said += "the child exited with status " + std::to_string(WEXITSTATUS(status));
  }
  return said;
}

TEST(PosixSignals, AnEndTakenOverIsPendingAndServicedAsTheSeamsResult) {
  std::string failed = inChild([]() -> const char* {
    PosixSignals signals;
    signals.takeOver(TrapReport{"\r\n", 11}, nullptr);
    if (signals.service()) return "service() found an end before any signal";
    raise(SIGTERM);  // noted, not acted on
    bool noted = signals.pending() == Interruption::bySignal(SIGTERM) &&
                 signals.service() == Interruption::bySignal(SIGTERM);
    signals.giveBack();
    return noted ? "" : "pending() and service() did not both give the SIGTERM raised";
  });
  EXPECT_EQ(failed, "");
}

// The run tests a flag between lines and services only when it is set: every signal noted
// sets it, a service with nothing left clears it, and an end keeps it set for good.
TEST(PosixSignals, TheFlagTestedBetweenLinesIsSetByEverySignalNotedAndKeptByAnEnd) {
  std::string failed = inChild([]() -> const char* {
    PosixSignals signals;
    signals.takeOver(TrapReport{"\r\n", 11}, nullptr);
    if (signals.service() || signals.mayHaveArrived()) return "an end or the flag before any signal";
    raise(SIGWINCH);  // a resize: noted, and nothing ends
    if (!signals.mayHaveArrived()) return "SIGWINCH did not set the flag";
    if (signals.service() || signals.mayHaveArrived())
      return "the service after SIGWINCH found an end or left the flag set";
    raise(SIGTERM);
    if (!signals.mayHaveArrived()) return "SIGTERM did not set the flag";
    // The host's own wait sees it first.
    if (serviceSignals() != Interruption::bySignal(SIGTERM)) return "serviceSignals() did not give SIGTERM";
    bool kept = signals.mayHaveArrived() && signals.service() == Interruption::bySignal(SIGTERM) &&
                signals.mayHaveArrived();
    signals.giveBack();
    return kept ? "" : "the end was not kept: the flag cleared or service() lost SIGTERM";
  });
  EXPECT_EQ(failed, "");
}

TEST(PosixSignals, AReadThatWouldWaitWithAnEndPendingReportsItInsteadOfWaiting) {
  char dir[] = "/tmp/tarnbek-signals-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string fifo = std::string(dir) + "/INPUT";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string failed = inChild([&fifo]() -> const char* {
    PosixDos dos(0, nullptr);
    auto opened = dos.open(fifo, 0);
    if (!opened.ok()) return "the FIFO did not open";
    int writer = ::open(fifo.c_str(), O_WRONLY);  // a writer that has written nothing yet
    PosixSignals signals;
    signals.takeOver(TrapReport{"\r\n", 11}, nullptr);
    raise(SIGTERM);
    uint8_t byte;
    auto got = dos.read(opened.value, std::span(&byte, 1));
    ::close(writer);
    return got.interrupted() == Interruption::bySignal(SIGTERM) ? "" : "the read did not report the SIGTERM";
  });
  unlink(fifo.c_str());
  rmdir(dir);
  EXPECT_EQ(failed, "");
}

// A signal sent by another process, whatever its number, is an end: noted, not acted on, and
// the run ends by it. Only a fault of the program itself takes the crash path.
TEST(PosixSignals, EverySignalThatEndsAProcessSentByAnotherIsAnEndTheRunSees) {
  std::vector<int> numbers = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
                              SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ,
                              SIGPROF, SIGIO,   SIGSYS,  SIGVTALRM, SIGPWR,  SIGSTKFLT, SIGRTMIN, SIGRTMAX};
  for (int number : numbers) {
    if (const char* fault = test::emulatedSignalFault(number, false)) {
      std::cout << "signal " << number << " not checked: " << fault << "\n";
      continue;
    }
    std::string failed = inChild([number]() -> const char* {
      PosixSignals signals;
      signals.takeOver(TrapReport{"\r\n", 11}, nullptr);
      pid_t self = getpid();
      pid_t sender = fork();
      if (sender == 0) _exit(kill(self, number) == 0 ? 0 : 1);
      waitpid(sender, nullptr, 0);
      bool noted = signals.service() == Interruption::bySignal(number);
      signals.giveBack();
      return noted ? "" : "service() did not give the signal sent";
    });
    EXPECT_EQ(failed, "") << "signal " << number;
  }
}

// A read of a file on a file system that hangs comes back with EINTR for every signal: one
// that ends the run ends the read, instead of reading again for ever.
TEST(PosixSignals, AReadThatASignalCutsShortWithAnEndPendingReportsTheEnd) {
  char dir[] = "/tmp/tarnbek-signals-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string file = std::string(dir) + "/INPUT.SIG";
  testing::writeFileBytes(file, testing::workedExample());
  std::string failed = inChild([&file]() -> const char* {
    PosixDos dos(0, nullptr);
    auto opened = dos.open(file, 0);
    if (!opened.ok()) return "the file did not open";
    PosixSignals signals;
    signals.takeOver(TrapReport{"\r\n", 11}, nullptr);
    SystemCallOverride hang(systemCalls.pread, [](int, void*, size_t, off_t) -> ssize_t {
      raise(SIGINT);  // Ctrl-C while the read hangs
      errno = EINTR;
      return -1;
    });
    uint8_t byte;
    auto got = dos.read(opened.value, std::span(&byte, 1));
    return got.interrupted() == Interruption::bySignal(SIGINT) ? "" : "the read did not report the SIGINT";
  });
  unlink(file.c_str());
  rmdir(dir);
  EXPECT_EQ(failed, "") << "(ended by SIGALRM: the read was tried again for ever)";
}

// The key prompt on a terminal that an earlier program left non-blocking still waits for the
// key, and leaves the flags as it found them.
TEST(PosixSignals, TheKeyPromptWaitsOnANonBlockingTerminalAndLeavesItsFlags) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int done[2];
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  if (child == 0) {
    close(master);
    close(done[0]);
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
    waitForOneKey(slave, 0, nullptr);
    char flags = (fcntl(slave, F_GETFL) & O_NONBLOCK) ? 'N' : 'B';
    (void)!write(done[1], &flags, 1);
    _exit(0);
  }
  close(slave);
  close(done[1]);
  // Nothing comes back before the key: a prompt that does not wait ends at once.
  pollfd early{done[0], POLLIN, 0};
  EXPECT_EQ(poll(&early, 1, 1000), 0) << "the prompt ended without a key";
  ASSERT_EQ(write(master, "k", 1), 1);
  char flags = '?';
  pollfd ready{done[0], POLLIN, 0};
  if (poll(&ready, 1, 20000) == 1) (void)!read(done[0], &flags, 1);
  EXPECT_EQ(flags, 'N') << "the key did not end the wait, or the flags changed";
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(done[0]);
  close(master);
}

}  // namespace
}  // namespace tarnbek
