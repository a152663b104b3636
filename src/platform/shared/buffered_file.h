// What both hosts keep of an open file to read it through a buffer, and the reads and moves
// forward that the buffer serves, refilled by the host's own read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/dos.h"

namespace tarnbek {

// What a host file is to its reads: a disk file is read at any offset; a stream (a pipe, a
// FIFO, a socket) only onward, each byte once; a device (a terminal, the console, NUL) too,
// and its bytes are taken by the read that gets them, so none are held for the run time.
enum class HostFileKind { diskFile, stream, device };

// An allocator whose resize leaves new bytes as they are: a read buffer is never read where a
// refill has not put bytes, and clearing 256 KB at every open cost a short run 64 page faults.
template <class T>
struct UnclearedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnclearedAllocator<U>;
  };
  UnclearedAllocator() = default;
  template <class U>
  UnclearedAllocator(const UnclearedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

struct BufferedFile {
  using Bytes = std::vector<uint8_t, UnclearedAllocator<uint8_t>>;
  // The buffer's size: every refill asks for this much, also a disk file's after a jump past
  // the buffer (a data block passed over), where the records go on (a smaller first read there
  // measured slower: twice the reads, and records cut by its end read field by field). 256 KB
  // measured 1 to 2 % faster than 64 KB on a long listing: a quarter of the reads.
  static constexpr size_t kBlock = 256 * 1024;

  HostFileKind kind = HostFileKind::diskFile;
  bool streamEnded = false;     // a stream's read met its end: no read is tried again
  uint64_t position = 0;        // where the next read starts
  Bytes buffer;                 // bytes of the file from bufferStart on, kBlock of room
  uint64_t bufferStart = 0;
  size_t bufferLength = 0;

  uint64_t bufferEnd() const { return bufferStart + bufferLength; }
  bool holds(uint64_t at) const { return at >= bufferStart && at < bufferEnd(); }
  // The bytes held from the position on; none when it stands outside them.
  std::span<const uint8_t> heldFromPosition() const {
    if (!holds(position)) return {};
    size_t offset = static_cast<size_t>(position - bufferStart);
    return {buffer.data() + offset, bufferLength - offset};
  }
  // Dos::heldBytes: what a read from the position would give without a system call. None on
  // a device; a disk file or a stream keeps its buffer until the next refill, which only a
  // read or a move makes.
  std::span<const uint8_t> heldBytes() const {
    if (kind == HostFileKind::device) return {};
    return heldFromPosition();
  }
  // A refill put `got` bytes in the buffer, the file's from the position on.
  void refilled(size_t got) {
    bufferStart = position;
    bufferLength = got;
  }

  // Reads into.size() bytes from the position on, fewer at the end. `refill(failure)` puts the
  // next bytes in the buffer and says whether there were any, setting `failure` when it fails.
  template <class Refill>
  DosResult<uint16_t> read(std::span<uint8_t> into, Refill refill) {
    size_t done = 0;
    while (done < into.size()) {
      std::span<const uint8_t> held = heldFromPosition();
      if (held.empty()) {
        DosResult<uint16_t> failure;
        bool more = refill(failure);
        if (!failure.ok()) return failure;
        if (!more) break;
        continue;
      }
      size_t take = std::min(into.size() - done, held.size());
      std::memcpy(into.data() + done, held.data(), take);
      done += take;
      position += take;
    }
    return DosResult<uint16_t>::success(static_cast<uint16_t>(done));
  }
  // A stream's move forward to `offset`: its bytes are read past. At the end the position
  // stands at `offset` all the same, as past the end of a disk file; a failed refill's
  // result comes back.
  template <class Refill>
  DosResult<uint16_t> skipTo(uint64_t offset, Refill refill) {
    while (position < offset) {
      if (position < bufferEnd()) {
        position = std::min(offset, bufferEnd());
        continue;
      }
      DosResult<uint16_t> failure;
      if (!refill(failure)) {
        if (!failure.ok()) return failure;
        position = offset;
      }
    }
    return DosResult<uint16_t>::success(0);
  }
};

}  // namespace tarnbek
