// A library that end-to-end tests preload into tarnbek to make it fault for real at a moment
// of their choosing: a divide error or an abort, raised by the program itself as a fault of
// its own would be. TARNBEK_FAULT says which ("divide", "abort"); TARNBEK_FAULT_WHEN when:
// "terminal-question" at the first wait for a terminal's answer, else a file's path, whose
// appearance a thread of the shim waits for (the program may be blocked in a write then).
// TARNBEK_HOLD_READS=PATH: every read of a file after the first hangs as on a dead network
// file system, coming back with EINTR for each signal; PATH is made when the hang begins.
// The shim stands in for both pread and pread64, so it must see them declared apart, as the C
// library has them, whatever offset size the rest of the build asks for.
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Volatile, so that the compiler neither folds the division nor works it out without dividing.
volatile int dividend = 1000;
volatile int zero = 0;

[[noreturn]] void fault(int signalNumber) {
  // The thread that faults must take the signal: a blocked fault would bypass every handler.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  if (signalNumber == SIGFPE) {
    volatile int quotient = dividend / zero;  // the divide error itself
    (void)quotient;
  }
  abort();
}

int chosenSignal() {
  const char* which = getenv("TARNBEK_FAULT");
  if (!which) return 0;
  if (strcmp(which, "divide") == 0) return SIGFPE;
  if (strcmp(which, "abort") == 0) return SIGABRT;
  return 0;
}

void* waitForTheFile(void* path) {
  struct stat st;
  while (stat(static_cast<const char*>(path), &st) != 0) usleep(20 * 1000);
  fault(chosenSignal());
}

__attribute__((constructor)) void start() {
  const char* when = getenv("TARNBEK_FAULT_WHEN");
  if (!when || chosenSignal() == 0 || strcmp(when, "terminal-question") == 0) return;
  // Every signal stays with the program's own thread, as if this one were not there.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_t thread;
  pthread_create(&thread, nullptr, waitForTheFile, const_cast<char*>(when));
  pthread_detach(thread);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

// The wait for a terminal's answer is the only poll for input on a terminal before the listing.
extern "C" int poll(pollfd* fds, nfds_t count, int timeout) {
  using Poll = int (*)(pollfd*, nfds_t, int);
  static Poll real = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
  const char* when = getenv("TARNBEK_FAULT_WHEN");
  if (when && strcmp(when, "terminal-question") == 0 && count == 1 && (fds[0].events & POLLIN) && isatty(fds[0].fd))
    fault(chosenSignal());
  return real(fds, count, timeout);
}

namespace {

template <class Offset>
using Pread = ssize_t (*)(int, void*, size_t, Offset);

int readCalls = 0;  // pread and pread64 alike: the program may use either

template <class Offset>
ssize_t heldRead(Pread<Offset> real, int fd, void* into, size_t size, Offset offset) {
  const char* marker = getenv("TARNBEK_HOLD_READS");
  if (!marker || ++readCalls == 1) return real(fd, into, size, offset);
  // Signals are held from before the marker is made until the wait: one sent as soon as the
  // marker appears ends the wait instead of coming before it and leaving it to hang.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  int made = open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (made != -1) close(made);
  sigsuspend(&before);  // until a signal is handled
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = EINTR;
  return -1;
}

}  // namespace

extern "C" ssize_t pread(int fd, void* into, size_t size, off_t offset) {
  static auto real = reinterpret_cast<Pread<off_t>>(dlsym(RTLD_NEXT, "pread"));
  return heldRead(real, fd, into, size, offset);
}

extern "C" ssize_t pread64(int fd, void* into, size_t size, off64_t offset) {
  static auto real = reinterpret_cast<Pread<off64_t>>(dlsym(RTLD_NEXT, "pread64"));
  return heldRead(real, fd, into, size, offset);
}
