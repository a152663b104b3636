// Text values: 0 to 32767 bytes of any value, each held against the run's text store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/run_time_error.h"

namespace tarnbek {

inline constexpr size_t kMaxTextLength = 32767;

// The accounting of the bytes that live texts (and open-file records) hold against a
// fixed capacity: the room the original's data segment left for them.
class TextStore {
 public:
  // 64 KB of data segment, less the 2 KB stack and the run time's own data.
  static constexpr size_t kDefaultCapacity = 0xF400;

  explicit TextStore(size_t capacity = kDefaultCapacity) : capacity_(capacity) {}
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;

  // Takes n more bytes, or raises 14 "Out of string space". Here in the header because every
  // field read makes a text: inlined, the accounting costs two instructions.
  void charge(size_t n, CallSite where) {
    if (n > capacity_ - used_) raiseRunTimeError(rte::outOfStringSpace, where);
    used_ += n;
  }
  // Takes n more bytes for a file record, or raises 7 "Out of memory".
  void chargeRecord(size_t n, CallSite where) {
    if (n > capacity_ - used_) raiseRunTimeError(rte::outOfMemory, where);
    used_ += n;
  }
  void release(size_t n) { used_ -= n; }

  size_t used() const { return used_; }
  size_t capacity() const { return capacity_; }

  // Host memory only, apart from the accounting above: the heap buffers of texts that have
  // ended are kept for the next text that outgrows its own, so that the name and the line of
  // every record do not each go to the allocator again.
  void keepBuffer(std::string&& buffer);
  // Gives `bytes` (its content kept) a buffer of at least `needed` bytes, a kept one if any fits.
  void growBuffer(std::string& bytes, size_t needed);

 private:
  static constexpr size_t kKeptBuffers = 4;
  size_t capacity_;
  size_t used_ = 0;
  std::string kept_[kKeptBuffers];
};

// A text value. It charges the store for its bytes while it lives; copies are explicit,
// since each one costs room in the store.
class Text {
 public:
  // A new text of these bytes: 14 when the store cannot hold it, 5 when it is too long.
  Text(TextStore& store, std::string_view bytes, CallSite where = CallSite::current())
      : store_(&store), bytes_(admitted(store, bytes, where)) {}
  Text(Text&& other) noexcept : store_(other.store_), bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }
  Text& operator=(Text&& other) noexcept;
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  ~Text() {
    store_->release(bytes_.size());
    if (bytes_.capacity() > kInlineBytes) store_->keepBuffer(std::move(bytes_));
  }

  std::string_view view() const { return bytes_; }
  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  uint8_t operator[](size_t i) const { return static_cast<uint8_t>(bytes_[i]); }
  TextStore& store() const { return *store_; }

  // The text one byte longer. While the byte is appended the old and the new text are
  // both held, so the store is charged for both at that moment.
  void appendByte(uint8_t byte, CallSite where = CallSite::current()) {
    char c = static_cast<char>(byte);
    append(std::string_view(&c, 1), where);
  }
  // The text with another appended, charged the same way.
  void append(std::string_view more, CallSite where = CallSite::current()) {
    size_t grown = bytes_.size() + more.size();
    store_->charge(grown, where);  // the new text, while the old one is still held
    if (grown > kMaxTextLength) tooLong(grown, where);
    if (grown > bytes_.capacity()) store_->growBuffer(bytes_, grown);
    bytes_.append(more);
    store_->release(grown - more.size());  // the old text is let go
  }
  // The bytes themselves, for a read that fills a text in place; its length stays.
  char* data() { return bytes_.data(); }

 private:
  // What std::string holds without a heap buffer.
  static constexpr size_t kInlineBytes = std::string().capacity();

  // The bytes of a new text once the store has taken them.
  static std::string_view admitted(TextStore& store, std::string_view bytes, CallSite where) {
    store.charge(bytes.size(), where);
    if (bytes.size() > kMaxTextLength) {
      store.release(bytes.size());
      raiseRunTimeError(rte::illegalFunctionCall, where);
    }
    return bytes;
  }
  // 5 "Illegal function call" for a text grown past the greatest length, once its charge is
  // given back.
  [[noreturn]] void tooLong(size_t grown, CallSite where);

  TextStore* store_;
  std::string bytes_;
};

// Intermediate texts of an expression each take one of 20 temporary slots; a 21st raises
// 16 "String formula too complex". A slot is held for as long as its guard lives.
class TempSlots {
 public:
  static constexpr int kSlots = 20;

  class Guard {
   public:
    Guard(TempSlots& slots, CallSite where = CallSite::current()) : slots_(slots) {
      if (slots.inUse_ == kSlots) raiseRunTimeError(rte::stringFormulaTooComplex, where);
      ++slots.inUse_;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { --slots_.inUse_; }

   private:
    TempSlots& slots_;
  };

  int inUse() const { return inUse_; }

 private:
  int inUse_ = 0;
};

// Only the byte 0x20 counts as a blank.
Text trimLeading(const Text& text, CallSite where = CallSite::current());
Text trimTrailing(const Text& text, CallSite where = CallSite::current());
bool textEquals(const Text& a, const Text& b);

}  // namespace tarnbek
