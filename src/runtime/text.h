// Text values: 0 to 32767 bytes of any value, each held against the run's text store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/run_time_error.h"

namespace tarnbek {

inline constexpr size_t kMaxTextLength = 32767;

namespace detail {
// Copies n bytes between buffers that do not overlap. Most texts are a few bytes long (a
// field, a number, a piece of a line), and for so few a call of memcpy costs more than the
// copy itself: two fixed-size moves that overlap in the middle do it without one. Always
// inline, so that a copy of the program's own texts, whose size is known, is a few moves (the
// link-time optimisation had left it a call, which called memcpy).
[[gnu::always_inline]] inline void copyBytes(char* to, const char* from, size_t n) {
  if (n >= 8 && n <= 16) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n >= 2 && n < 4) {
    // Two-byte moves, so that a two-byte field read back whole is forwarded from one store.
    std::memcpy(to, from, 2);
    std::memcpy(to + n - 2, from + n - 2, 2);
  } else if (n == 1) {
    to[0] = from[0];
  } else if (n > 16) {
    std::memcpy(to, from, n);
  }
}
}  // namespace detail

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

  // n bytes held for as long as this lives, as an intermediate text would hold them, for
  // code that keeps the accounting of such a text without making it.
  class Held {
   public:
    Held(TextStore& store, size_t n, CallSite where) : store_(store), n_(n) { store.charge(n, where); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { store_.release(n_); }

   private:
    TextStore& store_;
    size_t n_;
  };

  size_t used() const { return used_; }
  size_t capacity() const { return capacity_; }

 private:
  size_t capacity_;
  size_t used_ = 0;
};

// A text value. It charges the store for its bytes while it lives; copies are explicit,
// since each one costs room in the store.
//
// The bytes live in the value itself up to kInlineBytes, which holds every field, number and
// listing line of a usual record; only longer texts take a heap buffer. Every field read and
// every piece of a line is a text, so this keeps the allocator out of the record walk.
class Text {
 public:
  // A new text of these bytes: 14 when the store cannot hold it, 5 when it is too long.
  Text(TextStore& store, std::string_view bytes, CallSite where = CallSite::current()) : store_(&store) {
    store.charge(bytes.size(), where);
    if (bytes.size() > kMaxTextLength) tooLong(bytes.size(), where);
    if (bytes.size() > kInlineBytes) reserve(bytes.size());
    detail::copyBytes(data_, bytes.data(), bytes.size());
    size_ = static_cast<uint32_t>(bytes.size());
  }
  Text(Text&& other) noexcept : store_(other.store_) { take(other); }
  Text& operator=(Text&& other) noexcept;
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  ~Text() {
    store_->release(size_);
    if (data_ != inline_) delete[] data_;
  }

  std::string_view view() const { return std::string_view(data_, size_); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t operator[](size_t i) const { return static_cast<uint8_t>(data_[i]); }
  TextStore& store() const { return *store_; }

  // The text one byte longer. While the byte is appended the old and the new text are
  // both held, so the store is charged for both at that moment.
  void appendByte(uint8_t byte, CallSite where = CallSite::current()) {
    size_t grown = size_ + size_t{1};
    store_->charge(grown, where);  // the new text, while the old one is still held
    if (grown > kMaxTextLength) tooLong(grown, where);
    if (grown > capacity_) reserve(grown);
    data_[size_] = static_cast<char>(byte);
    size_ = static_cast<uint32_t>(grown);
    store_->release(grown - 1);  // the old text is let go
  }
  // The text grown by n bytes one at a time, each step charged as appendByte charges it;
  // the caller then writes the bytes where the result points. A step's charge only grows
  // with the length, so when the last step passes every one does, and they are checked at
  // once; otherwise the steps are made one by one up to the one that raises.
  char* appendEachByte(size_t n, CallSite where = CallSite::current()) {
    size_t grown = size_ + n;
    size_t heldByOthers = store_->used() - size_;
    bool lastStepPasses = 2 * grown - 1 <= store_->capacity() - heldByOthers && grown <= kMaxTextLength;
    if (!lastStepPasses) {
      for (size_t i = 0; i < n; ++i) appendByte(0, where);  // raises on the step that fails
      return data_ + size_ - n;
    }
    store_->charge(n, where);  // cannot fail now: the last step, the most, passed
    if (grown > capacity_) reserve(grown);
    char* room = data_ + size_;
    size_ = static_cast<uint32_t>(grown);
    return room;
  }
  // The text with another appended, charged the same way.
  void append(std::string_view more, CallSite where = CallSite::current()) {
    size_t grown = size_ + more.size();
    store_->charge(grown, where);
    if (grown > kMaxTextLength) tooLong(grown, where);
    if (grown > capacity_) reserve(grown);
    detail::copyBytes(data_ + size_, more.data(), more.size());
    size_ = static_cast<uint32_t>(grown);
    store_->release(grown - more.size());
  }
  // The bytes themselves, for a read that fills a text in place; its length stays.
  char* data() { return data_; }

 private:
  static constexpr size_t kInlineBytes = 96;

  // 5 "Illegal function call" for a text past the greatest length, once its charge of
  // `charged` bytes is given back.
  [[noreturn]] void tooLong(size_t charged, CallSite where);
  // Room for at least n bytes, the bytes held so far kept.
  void reserve(size_t n);
  // This empty text takes over the bytes of another, which is left empty.
  void take(Text& other) noexcept;

  TextStore* store_;
  char* data_ = inline_;
  uint32_t size_ = 0;
  uint32_t capacity_ = kInlineBytes;
  char inline_[kInlineBytes];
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

// Only the byte 0x20 counts as a blank. Here in the header, since every decimal number of
// the listing goes through trimLeading.
inline Text trimLeading(const Text& text, CallSite where = CallSite::current()) {
  std::string_view v = text.view();
  size_t first = 0;
  while (first < v.size() && v[first] == ' ') ++first;
  return Text(text.store(), v.substr(first), where);
}
inline Text trimTrailing(const Text& text, CallSite where = CallSite::current()) {
  std::string_view v = text.view();
  size_t end = v.size();
  while (end > 0 && v[end - 1] == ' ') --end;
  return Text(text.store(), v.substr(0, end), where);
}
bool textEquals(const Text& a, const Text& b);

}  // namespace tarnbek
