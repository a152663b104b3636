// An LD_PRELOAD shim of a disk that fills up: standard output takes TARNBEK_FILL_AT bytes in
// all, then every write(2) to it fails with TARNBEK_FILL_ERROR (ENOSPC, the default, or EIO),
// after the write that reaches the limit has taken what fits, as a real file system does.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using WriteCall = ssize_t (*)(int, const void*, size_t);

struct Fill {
  WriteCall realWrite = reinterpret_cast<WriteCall>(dlsym(RTLD_NEXT, "write"));
  unsigned long long room = 0;  // may pass what a 32-bit size_t holds
  bool limited = false;
  int error = ENOSPC;
  Fill() {
    if (const char* at = std::getenv("TARNBEK_FILL_AT")) {
      room = std::strtoull(at, nullptr, 10);
      limited = true;
    }
    if (const char* name = std::getenv("TARNBEK_FILL_ERROR"); name && std::strcmp(name, "EIO") == 0) error = EIO;
  }
};

Fill& fill() {
  static Fill state;
  return state;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* from, size_t size) {
  Fill& state = fill();
  if (fd != STDOUT_FILENO || !state.limited || size == 0) return state.realWrite(fd, from, size);
  if (state.room == 0) {
    errno = state.error;
    return -1;
  }
  size_t taken = size < state.room ? size : static_cast<size_t>(state.room);
  ssize_t put = state.realWrite(fd, from, taken);
  if (put > 0) state.room -= static_cast<unsigned long long>(put);
  return put;
}
