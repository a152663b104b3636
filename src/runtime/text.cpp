// Text values, the store that accounts for them, and the blank trims.
#include "runtime/text.h"

namespace tarnbek {

void TextStore::charge(size_t n, CallSite where) {
  if (n > capacity_ - used_) raiseRunTimeError(rte::outOfStringSpace, where);
  used_ += n;
}

void TextStore::chargeRecord(size_t n, CallSite where) {
  if (n > capacity_ - used_) raiseRunTimeError(rte::outOfMemory, where);
  used_ += n;
}

Text::Text(TextStore& store, std::string_view bytes, CallSite where) : store_(&store) {
  store.charge(bytes.size(), where);
  if (bytes.size() > kMaxTextLength) {
    store.release(bytes.size());
    raiseRunTimeError(rte::illegalFunctionCall, where);
  }
  bytes_.assign(bytes);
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

void Text::append(std::string_view more, CallSite where) {
  size_t grown = bytes_.size() + more.size();
  store_->charge(grown, where);  // the new text, while the old one is still held
  if (grown > kMaxTextLength) {
    store_->release(grown);
    raiseRunTimeError(rte::illegalFunctionCall, where);
  }
  bytes_.append(more);
  store_->release(grown - more.size());  // the old text is let go
}

void Text::appendByte(uint8_t byte, CallSite where) {
  char c = static_cast<char>(byte);
  append(std::string_view(&c, 1), where);
}

TempSlots::Guard::Guard(TempSlots& slots, CallSite where) : slots_(slots) {
  if (slots.inUse_ == kSlots) raiseRunTimeError(rte::stringFormulaTooComplex, where);
  ++slots.inUse_;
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
