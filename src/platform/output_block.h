// Standard output held back in one large block and handed on when it fills, as both hosts keep
// it. The block's free part is offered as the Dos's output room, where a line is put in place.
#pragma once

#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/dos.h"

namespace tarnbek {

class OutputBlock {
 public:
  // Handed on once this much is held. The size also fixes which write meets a full disk and
  // so where the failure is reported: it stays at 64 KB.
  static constexpr size_t kBlock = size_t{64} << 10;
  // Past the block, so that there is always room for a line put straight into it.
  static constexpr size_t kSlack = 512;
  // Hands bytes on to standard output: the host's own write.
  using HandOn = std::function<DosResult<Nothing>(std::span<const uint8_t>)>;

  OutputBlock(OutputRoom& room, HandOn handOn) : room_(room), handOn_(std::move(handOn)), bytes_(kBlock + kSlack) {
    point(0);
  }
  OutputBlock(const OutputBlock&) = delete;
  OutputBlock& operator=(const OutputBlock&) = delete;

  // Every write handed on at once (standard output is a terminal or console, where each line
  // shows as it is written); no room is offered then.
  void handOnEachWrite(bool each) {
    each_ = each;
    point(held());
  }

  // writeStandardOutput: the bytes held back, or handed on with the rest when the block fills.
  DosResult<size_t> write(std::span<const uint8_t> bytes) {
    size_t at = held();
    if (at + bytes.size() > bytes_.size()) {
      bytes_.resize(at + bytes.size());
      point(at);
    }
    if (!bytes.empty()) std::memcpy(bytes_.data() + at, bytes.data(), bytes.size());
    room_.next += bytes.size();
    if (held() < kBlock && !each_ && !deferred_) return DosResult<size_t>::success(bytes.size());
    return handOnFor(bytes.size());
  }
  // The block filled with a write of `count` bytes: handed on, with what that write returns.
  DosResult<size_t> handOnFor(size_t count) {
    auto flushed = flush();
    if (flushed.interrupted()) return DosResult<size_t>::interruption(flushed.interrupted());
    if (flushed.errorCode == doscode::diskFull) return DosResult<size_t>::success(0);
    if (!flushed.ok()) return DosResult<size_t>::failure(flushed.errorCode);
    return DosResult<size_t>::success(count);
  }
  // flushStandardOutput: what could not be handed on is not tried again.
  DosResult<Nothing> flush() {
    if (deferred_) {
      auto failure = *deferred_;
      deferred_.reset();
      point(0);
      return failure;
    }
    if (held() == 0) return DosResult<Nothing>::success({});
    auto result = handOn_(std::span<const uint8_t>(bytes_.data(), held()));
    point(0);
    return result;
  }
  // Before a read of a pipe or device waits: what is listed so far shows. A failure to hand
  // it on is kept for the next write, which reports it.
  void flushBeforeWait() {
    if (auto flushed = flush(); !flushed.ok() && !deferred_) deferred_ = flushed;
    point(held());
  }

 private:
  size_t held() const { return static_cast<size_t>(room_.next - bytes_.data()); }
  // The room after the first `count` bytes: none while each write goes at once or a failure
  // waits for the next write.
  void point(size_t count) {
    room_.next = bytes_.data() + count;
    bool offered = !each_ && !deferred_;
    room_.end = offered ? bytes_.data() + bytes_.size() : room_.next;
    room_.full = offered ? bytes_.data() + kBlock : room_.next;
  }

  OutputRoom& room_;
  HandOn handOn_;
  std::vector<uint8_t> bytes_;
  bool each_ = false;
  std::optional<DosResult<Nothing>> deferred_;  // a failure found while flushing for a read
};

}  // namespace tarnbek
