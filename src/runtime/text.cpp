// Text values: moving, growing, and the refusal of a text that is too long.
#include "runtime/text.h"

#include <algorithm>

namespace tarnbek {

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    store_->release(size_);
    if (data_ != inline_) delete[] data_;
    data_ = inline_;
    capacity_ = kInlineBytes;
    size_ = 0;
    store_ = other.store_;
    take(other);
  }
  return *this;
}

void Text::take(Text& other) noexcept {
  if (other.data_ == other.inline_) {
    std::memcpy(inline_, other.inline_, other.size_);
  } else {
    data_ = other.data_;
    capacity_ = other.capacity_;
    other.data_ = other.inline_;
    other.capacity_ = kInlineBytes;
  }
  size_ = other.size_;
  other.size_ = 0;
}

void Text::reserve(size_t n) {
  // Doubling, so that a name grown a byte at a time is copied only a few times.
  size_t capacity = std::max(n, 2 * size_t{capacity_});
  char* grown = new char[capacity];
  std::memcpy(grown, data_, size_);
  if (data_ != inline_) delete[] data_;
  data_ = grown;
  capacity_ = static_cast<uint32_t>(capacity);
}

void Text::tooLong(size_t charged, CallSite where) {
  store_->release(charged);
  raiseRunTimeError(rte::illegalFunctionCall, where);
}

bool textEquals(const Text& a, const Text& b) { return a.view() == b.view(); }

}  // namespace tarnbek
