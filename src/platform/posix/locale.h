// Which of the glyph sets the terminal's locale can show.
#pragma once

#include "platform/pc/glyphs.h"

namespace tarnbek {

// UTF-8 when the codeset of the environment's locale (LC_ALL, LC_CTYPE, LANG) is UTF-8.
GlyphSet glyphSetOfLocale();

}  // namespace tarnbek
