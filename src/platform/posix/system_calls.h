// The host's system calls as a table of entries that tests may replace, one at a time.
#pragma once

#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

#include <type_traits>

namespace tarnbek {

// Every system call of the POSIX host on files, directories and terminals goes through this
// table (SQLite's aSyscall[] is the model), so that a test or a fuzz target can put its own
// call in place of one entry and so reach, in process, the failures that a real file or
// terminal gives only now and then: EINTR, EAGAIN, EIO, a full disk, a short read or write, a
// refused TIOCSTI. Each entry is the real call unless a test has replaced it.
//
// The exceptions, called directly, and why:
// - signal dispositions, masks and raising, and the process's own end (sigaction,
//   sigprocmask, signal, raise, _exit; getpid and getpgrp): process control that no file or
//   terminal makes fail, tested with real signals in child processes (posix_signals.cpp,
//   signal_mask.h);
// - the monotonic clock (clock_gettime), which does not fail;
// - the locale's codeset (setlocale, nl_langinfo in locale.cpp) and the terminfo database
//   (setupterm, tigetstr, tiparm in terminfo.cpp): the C and ncurses libraries read them, and
//   a failure there is a terminal that cannot host the screen, tested by TERM's value.
struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*openat)(int directory, const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* into, size_t size);
  ssize_t (*pread)(int fd, void* into, size_t size, off_t offset);
  ssize_t (*write)(int fd, const void* from, size_t size);
  int (*fstat)(int fd, struct stat* st);
  int (*stat)(const char* path, struct stat* st);
  int (*fstatat)(int directory, const char* path, struct stat* st, int flags);
  int (*fcntl)(int fd, int command, int argument);
  int (*dup2)(int fd, int onto);
  int (*poll)(pollfd* fds, nfds_t count, int timeout);
  // The terminal's input queue: the bytes waiting (FIONREAD), a byte put back (TIOCSTI).
  int (*ioctl)(int fd, unsigned long request, void* argument);
  int (*isatty)(int fd);
  int (*tcgetattr)(int fd, termios* modes);
  int (*tcsetattr)(int fd, int when, const termios* modes);
  // The terminal's foreground process group: whether the run may ask it a question.
  pid_t (*tcgetpgrp)(int fd);
  char* (*getcwd)(char* into, size_t size);
  // Output dropped by an end (TCOFLUSH), typed keys dropped before the key prompt (TCIFLUSH).
  int (*tcflush)(int fd, int queues);
  // The terminal's name, to open it again for its answers when standard output is write-only.
  char* (*ttyname)(int fd);
  // A directory's entries, for the case-insensitive lookup.
  DIR* (*fdopendir)(int fd);
  dirent* (*readdir)(DIR* directory);
  int (*closedir)(DIR* directory);
};
extern SystemCalls systemCalls;

// Puts `replacement` in one entry of systemCalls for the object's life, then the call that
// was there before, so that overrides nest.
template <class Call>
class SystemCallOverride {
 public:
  SystemCallOverride(Call& entry, std::type_identity_t<Call> replacement) : entry_(entry), saved_(entry) {
    entry_ = replacement;
  }
  ~SystemCallOverride() { entry_ = saved_; }
  SystemCallOverride(const SystemCallOverride&) = delete;
  SystemCallOverride& operator=(const SystemCallOverride&) = delete;

 private:
  Call& entry_;
  Call saved_;
};

}  // namespace tarnbek
