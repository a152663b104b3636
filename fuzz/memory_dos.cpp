// The in-memory host of the fuzz targets: BufferedDos refilled by copies from the input.
// Compiled with coverage, as the shared read path and output block it instantiates are the
// hosts' own code.
#include "memory_dos.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tarnbek::fuzz {

namespace {

// A closed file's read buffer, kept for the next run's open, so that its 256 KB are not
// allocated and faulted in anew for every input. Its old bytes are never read: a refill says
// how many bytes the buffer holds.
BufferedFile::Bytes& spareBuffer() {
  static BufferedFile::Bytes spare;
  return spare;
}

}  // namespace

MemoryDos::MemoryDos(std::string_view file, std::string path, std::string tail, MemoryHostShape shape)
    : BufferedDos([this](std::span<const uint8_t> bytes) { return handOn(bytes); }),
      file_(file),
      path_(std::move(path)),
      tail_(std::move(tail)),
      shape_(shape) {
  output_.handOnEachWrite(shape_.outputIsConsole);
  output_.endBlocksAtLineEnds(shape_.outputIsPipe);
}

template <class T>
DosResult<T> MemoryDos::failureOf(const HostFailure& how) {
  switch (how.kind) {
    case HostFailure::Kind::critical:
      extendedError_ = doscode::generalFailure;
      return DosResult<T>::criticalFailure(CriticalError{static_cast<uint8_t>(how.code), how.onDiskDrive});
    case HostFailure::Kind::interruption:
      return DosResult<T>::interruption(Interruption::bySignal(2));
    case HostFailure::Kind::error:
    case HostFailure::Kind::none:
      break;
  }
  extendedError_ = how.code;
  return DosResult<T>::failure(how.code);
}

DosResult<uint16_t> MemoryDos::open(const std::string& path, uint8_t) {
  if (path != path_) {
    extendedError_ = doscode::fileNotFound;
    return DosResult<uint16_t>::failure(doscode::fileNotFound);
  }
  MemoryHostFile file;
  file.buffer = std::move(spareBuffer());
  file.kind = shape_.kind;
  uint16_t handle = nextHandle_++;
  keepOpen(handle, std::move(file));
  return DosResult<uint16_t>::success(handle);
}

DosResult<Nothing> MemoryDos::closeHostFile(MemoryHostFile& file) {
  spareBuffer() = std::move(file.buffer);
  return DosResult<Nothing>::success({});
}

DosResult<uint16_t> MemoryDos::create(const std::string&) {
  ++creates;
  extendedError_ = doscode::cannotMake;
  return DosResult<uint16_t>::failure(doscode::cannotMake);
}

DosResult<uint16_t> MemoryDos::read(uint16_t handle, std::span<uint8_t> into) {
  requested += into.size();
  if (requested > readBudget) {
    std::fprintf(stderr, "fuzz: invariant violated: the reads ask for more than the file's bound (%llu)\n",
                 static_cast<unsigned long long>(requested));
    std::abort();
  }
  return BufferedDos::read(handle, into);
}

DosResult<uint16_t> MemoryDos::deviceInformation(uint16_t handle) {
  constexpr uint16_t kConsole = devinfo::isDevice | devinfo::consoleInput | devinfo::consoleOutput;
  if (handle <= 1) return DosResult<uint16_t>::success(shape_.outputIsConsole ? kConsole : 0);
  MemoryHostFile* file = hostFile(handle);
  if (!file) return DosResult<uint16_t>::failure(doscode::invalidHandle);
  return DosResult<uint16_t>::success(file->kind == HostFileKind::device ? devinfo::isDevice : 0);
}

void MemoryDos::directConsoleOutput(std::span<const uint8_t> bytes) {
  (void)flushStandardOutput();
  console.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (directOutputHook && directOutputHook(bytes)) return;
  toTerminal(bytes);
}

void MemoryDos::toTerminal(std::span<const uint8_t> bytes) const {
  while (shape_.terminalFd >= 0 && !bytes.empty()) {
    ssize_t put = ::write(shape_.terminalFd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      std::perror("fuzz: the terminal's pipe");
      std::abort();
    }
    bytes = bytes.subspan(static_cast<size_t>(put));
  }
}

bool MemoryDos::refillFails(DosResult<uint16_t>& failure) {
  if (++refills != shape_.failingRefill) return false;
  refillFailed = true;
  failure = failureOf<uint16_t>(shape_.refillFailure);
  return true;
}

bool MemoryDos::refillDiskFile(MemoryHostFile& file, DosResult<uint16_t>& failure) {
  if (refillFails(failure)) return false;
  size_t got = 0;
  if (file.position < file_.size()) {
    got = std::min(file.buffer.size(), file_.size() - static_cast<size_t>(file.position));
    std::memcpy(file.buffer.data(), file_.data() + file.position, got);
  }
  file.refilled(got);
  return got > 0;
}

bool MemoryDos::refillStream(MemoryHostFile& file, DosResult<uint16_t>& failure) {
  if (refillFails(failure)) return false;
  // Each byte once, as a pipe gives it, whatever the position says.
  size_t got = std::min(file.buffer.size(), file_.size() - file.given);
  if (shape_.streamChunk) got = std::min(got, shape_.streamChunk);
  if (got == 0) {
    file.streamEnded = true;
    return false;
  }
  std::memcpy(file.buffer.data(), file_.data() + file.given, got);
  file.given += got;
  file.refilled(got);
  return true;
}

DosResult<uint32_t> MemoryDos::skipFailed(const MemoryHostFile&) {
  // Both hosts report a failed read on the way forward as a device error.
  extendedError_ = doscode::generalFailure;
  return DosResult<uint32_t>::criticalFailure(CriticalError{0x0C, true});
}

DosResult<Nothing> MemoryDos::handOn(std::span<const uint8_t> bytes) {
  if (++handOns == shape_.failingHandOn) {
    handOnFailed = true;
    return failureOf<Nothing>(shape_.handOnFailure);
  }
  output.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  toTerminal(bytes);
  return DosResult<Nothing>::success({});
}

}  // namespace tarnbek::fuzz
