// Number and text conversions: fields to numbers, numbers to decimal and hexadecimal text.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "runtime/text.h"

namespace tarnbek {

// The two number forms are here in the header too: every line of the listing has two to
// four numbers in it.

// The bytes of the two number forms, written into the end of a buffer of 8; the record
// walk forms its numbers with these too, counting their texts without making them.
// A blank before a number that is not negative, a minus sign before one that is.
inline std::string_view decimalForm(int16_t value, char (&buffer)[8]) {
  // Two digits at a time, from a table of the pairs 00 to 99.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* start = buffer + sizeof buffer;
  uint32_t magnitude = value < 0 ? static_cast<uint32_t>(-static_cast<int32_t>(value)) : static_cast<uint32_t>(value);
  while (magnitude >= 100) {
    uint32_t pair = magnitude % 100;
    magnitude /= 100;
    start -= 2;
    std::memcpy(start, kPairs + 2 * pair, 2);
  }
  if (magnitude >= 10) {
    start -= 2;
    std::memcpy(start, kPairs + 2 * magnitude, 2);
  } else {
    *--start = static_cast<char>('0' + magnitude);
  }
  *--start = value < 0 ? '-' : ' ';
  return std::string_view(start, static_cast<size_t>(buffer + sizeof buffer - start));
}
// Upper-case digits, no leading zeros, no prefix.
inline std::string_view hexForm(uint32_t value, char (&buffer)[8]) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char* start = buffer + sizeof buffer;
  do {  // the first digit comes before the test, so 0 gives "0"
    *--start = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  return std::string_view(start, static_cast<size_t>(buffer + sizeof buffer - start));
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
