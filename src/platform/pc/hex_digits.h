// Four upper-case hexadecimal digits, as the report's SSSS:OOOO shows a word. Shared by the
// report and the divide-error trap, so it is async-signal-safe: it fills the caller's bytes
// and calls nothing.
#pragma once

#include <cstdint>

namespace tarnbek {

inline void writeHex4(char* at, uint16_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < 4; ++i) at[i] = kDigits[(value >> (12 - 4 * i)) & 0xF];
}

}  // namespace tarnbek
