// The screen's bytes on their way to the terminal, gathered into one write of a few KB in room
// that never moves, so that a crash handler can still hand on what was gathered.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/posix/posix_signals.h"

namespace tarnbek {

class GatheredOutput {
 public:
  // Handed on once this much is gathered: one write wakes the terminal for many lines.
  static constexpr size_t kBound = 4096;

  // The bytes gathered are registered with the crash handlers while this lives.
  GatheredOutput() { setScreenGathered(data_, &size_); }
  ~GatheredOutput() { setScreenGathered(nullptr, nullptr); }
  GatheredOutput(const GatheredOutput&) = delete;
  GatheredOutput& operator=(const GatheredOutput&) = delete;

  bool empty() const { return size_ == 0; }
  size_t size() const { return static_cast<size_t>(size_); }
  bool full() const { return size() >= kBound; }
  std::string_view view() const { return {data_, size()}; }
  // False when the piece does not fit in the room left: hand on first.
  bool fits(size_t pieceSize) const { return pieceSize <= sizeof data_ - size(); }
  // The piece must fit. Its bytes are in place before the size that a handler reads says so.
  void append(std::string_view piece) {
    std::memcpy(data_ + size(), piece.data(), piece.size());
    size_ = static_cast<sig_atomic_t>(size() + piece.size());
  }
  void clear() { size_ = 0; }

 private:
  char data_[2 * kBound];  // a bound's worth and room for the longest piece after it
  volatile sig_atomic_t size_ = 0;
};

}  // namespace tarnbek
