// Text values, the store that accounts for them, and the blank trims.
#include "runtime/text.h"

#include <algorithm>

namespace tarnbek {

void TextStore::keepBuffer(std::string&& buffer) {
  for (std::string& kept : kept_) {
    if (kept.capacity() < buffer.capacity()) {  // keep the larger buffers
      kept.swap(buffer);
      kept.clear();
      return;
    }
  }
}

void TextStore::growBuffer(std::string& bytes, size_t needed) {
  for (std::string& kept : kept_) {
    if (kept.capacity() >= needed) {
      kept.assign(bytes);
      bytes.swap(kept);
      if (kept.capacity() <= std::string().capacity()) return;
      keepBuffer(std::move(kept));  // the one it had, if it was on the heap
      return;
    }
  }
  bytes.reserve(std::max(needed, 2 * bytes.capacity()));
}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    store_->release(bytes_.size());
    store_ = other.store_;
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}

void Text::tooLong(size_t grown, CallSite where) {
  store_->release(grown);
  raiseRunTimeError(rte::illegalFunctionCall, where);
}

Text trimLeading(const Text& text, CallSite where) {
  std::string_view v = text.view();
  size_t first = v.find_first_not_of(' ');
  return Text(text.store(), first == std::string_view::npos ? std::string_view{} : v.substr(first), where);
}

Text trimTrailing(const Text& text, CallSite where) {
  std::string_view v = text.view();
  size_t last = v.find_last_not_of(' ');
  return Text(text.store(), last == std::string_view::npos ? std::string_view{} : v.substr(0, last + 1), where);
}

bool textEquals(const Text& a, const Text& b) { return a.view() == b.view(); }

}  // namespace tarnbek
