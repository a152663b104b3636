// What both hosts keep of an open file to read it through a buffer, and the reads and moves
// forward that the buffer serves, refilled by the host's own read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/dos.h"

namespace tarnbek {

struct BufferedFile {
  uint64_t position = 0;        // where the next read starts
  std::vector<uint8_t> buffer;  // bytes of the file from bufferStart on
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
