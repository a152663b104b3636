// Runs the built tarnbek binary in a directory of the test's choosing and captures what it
// writes and how it ends: exit status or terminating signal.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tarnbek::e2e {

// The binary the tests run: the one built beside them, or the one that TARNBEK_UNDER_TEST
// names, so that the suite can be run against another build of the program.
inline const char* binaryUnderTest() {
  const char* chosen = std::getenv("TARNBEK_UNDER_TEST");
  return chosen && *chosen ? chosen : TARNBEK_BINARY;
}

struct Outcome {
  std::string out;     // bytes on standard output (when the test reads it through a pipe)
  std::string err;     // bytes on standard error
  int exitStatus = -1; // -1 when ended by a signal
  int signal = 0;      // the terminating signal, 0 when it exited
};

// file: created or truncated; appendFile: opened for appending, as the shell's >> does;
// pipeWithoutReader: a pipe whose reading end is closed before the run starts.
enum class StdoutTo { pipe, file, appendFile, devFull, closed, pipeWithoutReader };

struct Invocation {
  std::vector<std::string> args;  // after the program name
  std::filesystem::path dir;      // the working directory of the run
  StdoutTo stdoutTo = StdoutTo::pipe;
  std::filesystem::path stdoutFile;  // for StdoutTo::file and StdoutTo::appendFile
  bool stderrToStdout = false;       // standard error is standard output (2>&1): nothing captured
  bool stdoutNonBlocking = false;    // for StdoutTo::pipe: handed over in O_NONBLOCK mode
  bool sigpipeIgnored = false;       // SIGPIPE inherited as ignored
  bool sigpipeBlocked = false;       // SIGPIPE inherited as blocked
  std::vector<std::string> wrapper;  // a command put in front, e.g. setpriv and its options
  std::string program;               // the binary run; empty: binaryUnderTest()
  // A process group of its own, whose parent (the test) is outside it: a job that a stop signal
  // really stops (in an orphaned group the kernel drops SIGTSTP).
  bool ownProcessGroup = false;
};

// One running tarnbek. Standard input is /dev/null; standard error is always captured.
class TarnbekProcess {
 public:
  explicit TarnbekProcess(const Invocation& how);
  ~TarnbekProcess();
  TarnbekProcess(const TarnbekProcess&) = delete;
  TarnbekProcess& operator=(const TarnbekProcess&) = delete;

  // Reads standard output until it holds at least `bytes` bytes, it ends, or time runs out.
  const std::string& readOut(size_t bytes, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // One read of at most `bytes` bytes of standard output, as a reader that takes a little.
  void readSomeOut(size_t bytes);
  pid_t pid() const { return pid_; }
  // The bytes standard output's pipe holds that nobody has read yet.
  size_t unreadOut() const;
  // The reader of standard output goes away, as `head -c N` does.
  void closeOut();
  // Reads both streams to their ends and waits for the process; kills it if it takes too long.
  Outcome finish(std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  // One poll round over the open streams; false when nothing is left to read or time is up.
  bool pump(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  Outcome outcome_;
  bool finished_ = false;
};

Outcome runTarnbek(const Invocation& how);

// The host of the program under test differs from this one where TARNBEK_HOST says so.
enum class Host { posix, windows };
Host hostUnderTest();

}  // namespace tarnbek::e2e
