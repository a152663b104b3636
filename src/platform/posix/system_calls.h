// The host's system calls as a table of entries that tests may replace, one at a time.
#pragma once

#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

#include <type_traits>

namespace tarnbek {

// Every system call the host's files, writes and terminal replies make goes through this table, so that a test can put its own
// call in place of one entry and so reach, in process, the failures that a real file gives
// only now and then: EINTR, EAGAIN, EIO, a full disk, a short read or write. Each entry is
// the real call unless a test has replaced it.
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
