// Number and text conversions, byte for byte as the listing shows them.
#include "runtime/conversion.h"

#include <string_view>

namespace tarnbek {

Text formatDecimal(TextStore& store, int16_t value, CallSite where) {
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

Text formatHex(TextStore& store, uint32_t value, CallSite where) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char digits[8];
  char* start = digits + sizeof digits;
  do {  // the first digit comes before the test, so 0 gives "0"
    *--start = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  return Text(store, std::string_view(start, static_cast<size_t>(digits + sizeof digits - start)), where);
}

Text charText(TextStore& store, int code, CallSite where) {
  if (code < 0 || code > 255) raiseRunTimeError(rte::illegalFunctionCall, where);
  char c = static_cast<char>(code);
  return Text(store, std::string_view(&c, 1), where);
}

}  // namespace tarnbek
