// The system's fixed message texts, kept as one table in its stored form.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tarnbek {

namespace msgclass {
inline constexpr uint8_t runTime = 0x10;
inline constexpr uint8_t prompts = 0x80;
inline constexpr uint8_t runTimeOwn = 0x90;
inline constexpr uint8_t noLineNumber = 0x94;
inline constexpr uint8_t startup = 0x98;
inline constexpr uint8_t lowLevel = 0x9A;
}  // namespace msgclass

// Pieces of the report and the prompt (class 0x80).
namespace msgpiece {
inline constexpr uint8_t hitAnyKey = 7;
inline constexpr uint8_t in = 8;
inline constexpr uint8_t module = 11;
inline constexpr uint8_t atAddress = 12;
}  // namespace msgpiece

// The stored table: "<<FMSG>>", entries of number, class and text ending in 0x00, then 0xFFFF.
std::span<const uint8_t> storedMessageTable();

// The first entry in stored order whose class and number match; none at the end marker.
std::optional<std::string_view> lookupMessage(uint8_t messageClass, uint8_t number);

}  // namespace tarnbek
