// Number and text conversions: fields to numbers, numbers to decimal and hexadecimal text.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/text.h"

namespace tarnbek {

// The two number forms are here in the header too: every line of the listing has two to
// four numbers in it.

// A blank before a number that is not negative, a minus sign before one that is.
inline Text formatDecimal(TextStore& store, int16_t value, CallSite where = CallSite::current()) {
  char digits[8];
  char* start = digits + sizeof digits;
  uint32_t magnitude = value < 0 ? static_cast<uint32_t>(-static_cast<int32_t>(value)) : static_cast<uint32_t>(value);
  do {
    *--start = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  *--start = value < 0 ? '-' : ' ';
  return Text(store, std::string_view(start, static_cast<size_t>(digits + sizeof digits - start)), where);
}
// Upper-case digits, no leading zeros, no prefix.
inline Text formatHex(TextStore& store, uint32_t value, CallSite where = CallSite::current()) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char digits[8];
  char* start = digits + sizeof digits;
  do {  // the first digit comes before the test, so 0 gives "0"
    *--start = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  return Text(store, std::string_view(start, static_cast<size_t>(digits + sizeof digits - start)), where);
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
