// fork/exec of the tarnbek binary with the standard streams a test asks for.
#include "tarnbek_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace tarnbek::e2e {

namespace {

// Storing -1 makes a second call a no-op, so pump(), closeOut(), finish() and the destructor can
// all close the same member without hitting a reused descriptor number.
void closeIfOpen(int& fd) {
  if (fd != -1) ::close(fd);
  fd = -1;
}

// Reads errno, so call it straight after the failing call, before another call can change it.
[[noreturn]] void failed(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// The locale is pinned; sanitizer settings of the test run reach the sanitized binary.
std::vector<std::string> environmentForRun() {
  std::vector<std::string> env = {"LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  return env;
}

// The pointers lead into the strings' own buffers: the vector passed in must outlive them and stay
// unchanged until execve, which needs the closing null.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

TarnbekProcess::TarnbekProcess(const Invocation& how) {
  std::vector<std::string> argv = how.wrapper;
  argv.push_back(how.program.empty() ? binaryUnderTest() : how.program);
  argv.insert(argv.end(), how.args.begin(), how.args.end());
  std::vector<std::string> env = environmentForRun();
  // Built before the fork because building them allocates, which the child may not do.
  std::vector<char*> argvPointers = pointersTo(argv);
  std::vector<char*> envPointers = pointersTo(env);
  std::string dir = how.dir.string();

  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  if (pipe2(errPipe, O_CLOEXEC) != 0) failed("pipe2");
  int childOut = -1;
  switch (how.stdoutTo) {
    case StdoutTo::pipe:
      if (pipe2(outPipe, O_CLOEXEC) != 0) failed("pipe2");
      childOut = outPipe[1];
      // O_NONBLOCK belongs to the open pipe end, not the descriptor number, so it survives dup2
      // and exec; the test's reading end stays blocking.
      if (how.stdoutNonBlocking) fcntl(childOut, F_SETFL, fcntl(childOut, F_GETFL) | O_NONBLOCK);
      break;
    case StdoutTo::file:
      childOut = ::open(how.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      break;
    case StdoutTo::appendFile:
      childOut = ::open(how.stdoutFile.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      break;
    case StdoutTo::devFull:
      childOut = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
      break;
    case StdoutTo::closed:
      break;
    case StdoutTo::pipeWithoutReader:
      if (pipe2(outPipe, O_CLOEXEC) != 0) failed("pipe2");
      childOut = outPipe[1];
      closeIfOpen(outPipe[0]);
      // childOut alone now owns the writing end; otherwise the parent would close the same number
      // twice below.
      outPipe[1] = -1;
      break;
  }
  if (how.stdoutTo != StdoutTo::closed && childOut == -1) failed("standard output for the run");
  int childIn = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (childIn == -1) failed("/dev/null");

  pid_ = fork();
  if (pid_ == -1) failed("fork");
  if (pid_ == 0) {
    // Only async-signal-safe calls from here to exec.
    if (how.ownProcessGroup) setpgid(0, 0);
    // 126 means the directory could not be entered, 127 below that execve failed.
    if (chdir(dir.c_str()) != 0) _exit(126);
    dup2(childIn, 0);
    if (childOut == -1) ::close(1);
    else dup2(childOut, 1);
    // Has to follow the set-up of descriptor 1, which it copies.
    if (how.stderrToStdout) dup2(1, 2);
    else dup2(errPipe[1], 2);
    // An ignored signal and the blocked mask both survive exec, so both are set outright rather
    // than left as the test runner had them.
    signal(SIGPIPE, how.sigpipeIgnored ? SIG_IGN : SIG_DFL);
    sigset_t mask;
    sigemptyset(&mask);
    if (how.sigpipeBlocked) sigaddset(&mask, SIGPIPE);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    execve(argvPointers[0], argvPointers.data(), envPointers.data());
    _exit(127);
  }
  ::close(childIn);
  // For a pipe, childOut is outPipe[1], closed on the next line. The parent must drop its writing
  // ends, or its reads would never see the end of the stream.
  if (how.stdoutTo != StdoutTo::pipe) closeIfOpen(childOut);
  closeIfOpen(outPipe[1]);
  closeIfOpen(errPipe[1]);
  outFd_ = outPipe[0];
  errFd_ = errPipe[0];
}

TarnbekProcess::~TarnbekProcess() {
  closeIfOpen(outFd_);
  closeIfOpen(errFd_);
  if (!finished_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// True means call again, even if a signal interrupted the poll and nothing was read.
bool TarnbekProcess::pump(std::chrono::steady_clock::time_point deadline) {
  pollfd fds[2];
  // Maps a poll slot back to its member: once outFd_ is closed, slot 0 is errFd_.
  int* owners[2];
  nfds_t count = 0;
  for (int* fd : {&outFd_, &errFd_}) {
    if (*fd == -1) continue;
    fds[count] = {*fd, POLLIN, 0};
    owners[count++] = fd;
  }
  if (count == 0) return false;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // Also keeps a negative timeout from poll, which would wait forever.
  if (left.count() <= 0) return false;
  int ready = poll(fds, count, static_cast<int>(left.count()));
  if (ready < 0 && errno == EINTR) return true;
  if (ready <= 0) return false;
  for (nfds_t i = 0; i < count; ++i) {
    // Any event counts, not just POLLIN: a hang-up may come alone, and the read then returns 0 and
    // closes the stream.
    if (!fds[i].revents) continue;
    char buffer[65536];
    ssize_t got = ::read(*owners[i], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      closeIfOpen(*owners[i]);
      continue;
    }
    (owners[i] == &outFd_ ? outcome_.out : outcome_.err).append(buffer, static_cast<size_t>(got));
  }
  return true;
}

const std::string& TarnbekProcess::readOut(size_t bytes, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // May return more than asked, since one read takes up to 65536 bytes; standard error is drained
  // meanwhile.
  while (outFd_ != -1 && outcome_.out.size() < bytes && pump(deadline)) {
  }
  return outcome_.out;
}

void TarnbekProcess::readSomeOut(size_t bytes) {
  std::string buffer(bytes, '\0');
  // Has no deadline: it blocks while the pipe is empty and a writer remains.
  ssize_t got = outFd_ == -1 ? 0 : ::read(outFd_, buffer.data(), bytes);
  if (got > 0) outcome_.out.append(buffer, 0, static_cast<size_t>(got));
}

void TarnbekProcess::closeOut() { closeIfOpen(outFd_); }

size_t TarnbekProcess::unreadOut() const {
  int count = 0;
  return outFd_ != -1 && ioctl(outFd_, FIONREAD, &count) == 0 ? static_cast<size_t>(count) : 0;
}

Outcome TarnbekProcess::finish(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (pump(deadline)) {
  }
  int status = 0;
  for (;;) {
    // The streams can end before the process does, so it is polled each millisecond against the
    // same deadline.
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      outcome_.err += "[killed: the run took too long]";
      break;
    }
    usleep(1000);
  }
  // The pid is reaped and may be reused, so the destructor must not signal it.
  finished_ = true;
  closeIfOpen(outFd_);
  closeIfOpen(errFd_);
  // Exit status 14 gives exitStatus 14 and signal 0; a run killed above gives -1 and SIGKILL.
  if (WIFEXITED(status)) outcome_.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome_.signal = WTERMSIG(status);
  return outcome_;
}

Host hostUnderTest() {
  const char* host = std::getenv("TARNBEK_HOST");
  return host && std::string_view(host) == "windows" ? Host::windows : Host::posix;
}

Outcome runTarnbek(const Invocation& how) {
  TarnbekProcess process(how);
  return process.finish();
}

}  // namespace tarnbek::e2e
