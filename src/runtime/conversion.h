// Number and text conversions: fields to numbers, numbers to decimal and hexadecimal text.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "runtime/text.h"

namespace tarnbek {

// The two number forms are here in the header too: every line of the listing has two to
// four numbers in it. Their digits are written two at a time, from the last, into room whose
// length is known first.
namespace detail {
inline constexpr char kDecimalPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
inline constexpr auto kHexPairs = [] {
  constexpr char digits[] = "0123456789ABCDEF";
  std::array<char, 512> pairs{};
  for (size_t i = 0; i < 256; ++i) pairs[2 * i] = digits[i >> 4], pairs[2 * i + 1] = digits[i & 0xF];
  return pairs;
}();

inline size_t decimalDigits(uint32_t n) { return n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : n < 10000 ? 4 : 5; }
// The digits of n (at most 99999), ending at `end`.
inline void putDecimalDigits(char* end, uint32_t n) {
  while (n >= 100) {
    end -= 2;
    std::memcpy(end, kDecimalPairs + 2 * (n % 100), 2);
    n /= 100;
  }
  if (n >= 10) std::memcpy(end - 2, kDecimalPairs + 2 * n, 2);
  else end[-1] = static_cast<char>('0' + n);
}
inline size_t hexDigits(uint32_t n) { return n < 0x10 ? 1 : static_cast<size_t>(std::bit_width(n) + 3) / 4; }
inline void putHexDigits(char* end, uint32_t n) {
  for (; n >= 0x100; n >>= 8) {
    end -= 2;
    std::memcpy(end, kHexPairs.data() + 2 * (n & 0xFF), 2);
  }
  if (n >= 0x10) std::memcpy(end - 2, kHexPairs.data() + 2 * n, 2);
  else end[-1] = kHexPairs[2 * n + 1];
}
inline uint32_t magnitudeOf(int16_t value) {
  return static_cast<uint32_t>(value < 0 ? -int32_t{value} : int32_t{value});
}
}  // namespace detail

// The bytes of the two number forms, written into the end of a buffer of 8.
// A blank before a number that is not negative, a minus sign before one that is.
inline std::string_view decimalForm(int16_t value, char (&buffer)[8]) {
  uint32_t magnitude = detail::magnitudeOf(value);
  char* end = buffer + sizeof buffer;
  char* start = end - 1 - detail::decimalDigits(magnitude);
  start[0] = value < 0 ? '-' : ' ';
  detail::putDecimalDigits(end, magnitude);
  return std::string_view(start, static_cast<size_t>(end - start));
}
// Upper-case digits, no leading zeros, no prefix.
inline std::string_view hexForm(uint32_t value, char (&buffer)[8]) {
  char* end = buffer + sizeof buffer;
  char* start = end - detail::hexDigits(value);
  detail::putHexDigits(end, value);
  return std::string_view(start, static_cast<size_t>(end - start));
}
// The same forms put at `at`, the decimal one without its blank: the end they reach.
inline char* putTrimmedDecimal(char* at, int16_t value) {
  uint32_t magnitude = detail::magnitudeOf(value);
  if (value < 0) *at++ = '-';
  char* end = at + detail::decimalDigits(magnitude);
  detail::putDecimalDigits(end, magnitude);
  return end;
}
inline char* putHex(char* at, uint32_t value) {
  char* end = at + detail::hexDigits(value);
  detail::putHexDigits(end, value);
  return end;
}

inline Text formatDecimal(TextStore& store, int16_t value, CallSite where = CallSite::current()) {
  char buffer[8];
  return Text(store, decimalForm(value, buffer), where);
}
inline Text formatHex(TextStore& store, uint32_t value, CallSite where = CallSite::current()) {
  char buffer[8];
  return Text(store, hexForm(value, buffer), where);
}
// The field conversions below are here in the header because every field read goes through
// them: inlined where the field's size is known, the text costs a few instructions.

// Low byte first, as signed 16-bit; 5 for a text shorter than 2 bytes.
inline int16_t bytesToInt16(const Text& text, CallSite where = CallSite::current()) {
  if (text.size() < 2) raiseRunTimeError(rte::illegalFunctionCall, where);
  return static_cast<int16_t>(static_cast<uint16_t>(text[0] | (text[1] << 8)));
}
// The first byte, 0 to 255; 5 for the empty text.
inline int byteValue(const Text& text, CallSite where = CallSite::current()) {
  if (text.empty()) raiseRunTimeError(rte::illegalFunctionCall, where);
  return text[0];
}
// A one-byte text; 5 for a code outside 0 to 255.
Text charText(TextStore& store, int code, CallSite where = CallSite::current());
// Exactly the field's bytes, nothing trimmed.
inline Text fieldText(TextStore& store, std::span<const uint8_t> field, CallSite where = CallSite::current()) {
  return Text(store, std::string_view(reinterpret_cast<const char*>(field.data()), field.size()), where);
}

}  // namespace tarnbek
