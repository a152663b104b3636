// What both hosts' signal and trap handlers share: bytes prepared for a handler beforehand,
// the stamping of the trap's address into the report, and the key prompt's pause. Everything
// here is async-signal-safe: it fills the caller's bytes and calls nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/pc/hex_digits.h"

namespace tarnbek {

// Bytes a handler writes, set outside it.
struct HandlerBytes {
  char data[256];
  size_t size = 0;

  void set(std::string_view bytes) {
    // A sequence cut short would do more harm than none.
    size = bytes.size() <= sizeof data ? bytes.size() : 0;
    std::memcpy(data, bytes.data(), size);
  }
};

// The report ends with SSSS:OOOO and CR LF: the place of the trap, the address of the
// instruction as segment and offset words. A report too short to hold it is left alone.
inline void stampTrapAddress(char* report, size_t size, uintptr_t address) {
  if (size < 11) return;
  char* at = report + size - 11;
  writeHex4(at, static_cast<uint16_t>(address >> 16));
  writeHex4(at + 5, static_cast<uint16_t>(address));
}

// The pause before the key prompt reads its key (the original's counted loop, on the clock):
// keys typed before it are dropped.
constexpr int kKeyPromptPauseMilliseconds = 500;

}  // namespace tarnbek
