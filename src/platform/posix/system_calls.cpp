// The real system calls, the table's entries until a test replaces one.
#include "platform/posix/system_calls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tarnbek {

// Set before any code runs, so that no use at start-up finds it empty. open, openat and fcntl
// take their last argument as a variadic one: wrapped, their entries have a fixed type.
constinit SystemCalls systemCalls = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    [](int directory, const char* path, int flags, mode_t mode) { return ::openat(directory, path, flags, mode); },
    ::close,
    ::read,
    ::pread,
    ::write,
    ::fstat,
    ::stat,
    ::fstatat,
    [](int fd, int command, int argument) { return ::fcntl(fd, command, argument); },
    ::dup2,
    ::poll,
    [](int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); },
    ::isatty,
    ::tcgetattr,
    ::tcsetattr,
    ::tcgetpgrp,
    ::getcwd,
    ::tcflush,
    ::ttyname,
    ::fdopendir,
    ::readdir,
    ::closedir,
};

}  // namespace tarnbek
