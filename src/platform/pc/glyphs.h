// The characters of code page 437, the PC's own, as a host can show them: UTF-8, or a
// 7-bit stand-in where the host cannot show the character itself.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarnbek {

enum class GlyphSet { utf8, ascii };

// The character the PC shows for a byte; never a control byte, never more than one column.
std::string_view glyphOf(uint8_t byte, GlyphSet set);

}  // namespace tarnbek
