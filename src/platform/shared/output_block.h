// Standard output held back in one large block and handed on when it fills, as both hosts keep
// it. The block's free part is offered as the Dos's output room, where a line is put in place.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "platform/dos.h"

namespace tarnbek {

class OutputBlock {
 public:
  // Handed on once this much is held, in whole blocks, the line that fills one finishing the
  // next: whole pages written at a whole page's offset cost the file system least. Larger
  // blocks (256 KB, 1 MB) saved up to 7 % on 1,000,000 records, but on 10,000,000 took up to
  // 1.9 times the CPU once memory had fragmented (in two sessions; 256 KB within the hour
  // after measuring 0.93): the file system keeps a whole block written at a whole block's
  // offset in large pages of that size. The size also fixes which write meets a full disk
  // and so where the failure is reported: the line's that fills a block.
  static constexpr size_t kBlock = size_t{64} << 10;
  // Past the block, so that there is always room for a line put straight into it.
  static constexpr size_t kSlack = 512;
  // Hands bytes on to standard output: the host's own write.
  using HandOn = std::function<DosResult<Nothing>(std::span<const uint8_t>)>;

  OutputBlock(OutputRoom& room, HandOn handOn)
      : room_(room), handOn_(std::move(handOn)), bytes_(std::make_unique_for_overwrite<uint8_t[]>(kBlock + kSlack)) {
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

  // Blocks end at a line end: a pipe, FIFO or socket, whose reader is left what was handed on
  // when the run ends while a block waits for it. Each block is its bytes up to its last
  // CR LF, the rest starting the next; a line longer than a block goes in whole blocks.
  void endBlocksAtLineEnds(bool atLineEnds) { lineEnds_ = atLineEnds; }

  // writeStandardOutput: the bytes held back, or handed on with the rest when the block fills.
  DosResult<size_t> write(std::span<const uint8_t> bytes) {
    size_t at = held();
    if (at + bytes.size() > size_) {
      auto larger = std::make_unique_for_overwrite<uint8_t[]>(at + bytes.size());
      if (at) std::memcpy(larger.get(), bytes_.get(), at);
      bytes_ = std::move(larger);
      size_ = at + bytes.size();
      point(at);
    }
    if (!bytes.empty()) std::memcpy(bytes_.get() + at, bytes.data(), bytes.size());
    room_.next += bytes.size();
    if (held() < kBlock && !each_ && !deferred_) return DosResult<size_t>::success(bytes.size());
    return handOnFor(bytes.size());
  }
  // The block filled with a write of `count` bytes: its whole blocks handed on, with what that
  // write returns; the bytes past them start the next block.
  DosResult<size_t> handOnFor(size_t count) {
    auto flushed = handOnWholeBlocks();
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
    auto result = handOn_(std::span<const uint8_t>(bytes_.get(), held()));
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
  size_t held() const { return static_cast<size_t>(room_.next - bytes_.get()); }
  DosResult<Nothing> handOnWholeBlocks() {
    if (deferred_ || each_) return flush();
    if (lineEnds_) return handOnLineBlocks();
    size_t at = held();
    size_t whole = at - at % kBlock;
    auto result = handOn_(std::span<const uint8_t>(bytes_.get(), whole));
    // After a failure nothing more is tried: the rest goes with what was not written.
    size_t rest = result.ok() ? at - whole : 0;
    if (rest) std::memmove(bytes_.get(), bytes_.get() + whole, rest);
    point(rest);
    return result;
  }
  DosResult<Nothing> handOnLineBlocks() {
    size_t at = held(), start = 0;
    auto result = DosResult<Nothing>::success({});
    while (at - start >= kBlock && result.ok()) {
      std::string_view block(reinterpret_cast<const char*>(bytes_.get()) + start, kBlock);
      size_t lineEnd = block.rfind("\r\n");
      size_t size = lineEnd == std::string_view::npos ? kBlock : lineEnd + 2;
      result = handOn_(std::span<const uint8_t>(bytes_.get() + start, size));
      start += size;
    }
    size_t rest = result.ok() ? at - start : 0;
    if (rest) std::memmove(bytes_.get(), bytes_.get() + start, rest);
    point(rest);
    return result;
  }
  // The room after the first `count` bytes: none while each write goes at once or a failure
  // waits for the next write.
  void point(size_t count) {
    room_.next = bytes_.get() + count;
    bool offered = !each_ && !deferred_;
    room_.end = offered ? bytes_.get() + size_ : room_.next;
    room_.full = offered ? bytes_.get() + kBlock : room_.next;
  }

  OutputRoom& room_;
  HandOn handOn_;
  // Not cleared: a byte is handed on only once written, and pages never written cost a short
  // run nothing.
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = kBlock + kSlack;
  bool each_ = false;
  bool lineEnds_ = false;
  std::optional<DosResult<Nothing>> deferred_;  // a failure found while flushing for a read
};

}  // namespace tarnbek
