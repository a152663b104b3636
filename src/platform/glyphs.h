// The characters of code page 437, the PC's own, as a terminal can show them: UTF-8 where
// the locale says so, a 7-bit stand-in otherwise.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarnbek {

enum class GlyphSet { utf8, ascii };

// The character the PC shows for a byte; never a control byte, never more than one column.
std::string_view glyphOf(uint8_t byte, GlyphSet set);
// UTF-8 when the codeset of the environment's locale (LC_ALL, LC_CTYPE, LANG) is UTF-8.
GlyphSet glyphSetOfLocale();

}  // namespace tarnbek
