// The code page 437 table: one displayable character of one column for every byte, in both sets.
#include "platform/pc/glyphs.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>

namespace tarnbek {
namespace {

TEST(Glyphs, EveryByteIsOneCharacterOfOneColumn) {
#ifndef _WIN32  // the table is the same on every host; the C library measures columns here only
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
#endif
  for (int byte = 0; byte < 256; ++byte) {
    std::string_view glyph = glyphOf(static_cast<uint8_t>(byte), GlyphSet::utf8);
#ifndef _WIN32
    std::mbstate_t state{};
    wchar_t character = 0;
    size_t used = std::mbrtowc(&character, glyph.data(), glyph.size(), &state);
    EXPECT_EQ(used, glyph.size()) << "byte " << byte << ": not one UTF-8 character";
    EXPECT_EQ(wcwidth(character), 1) << "byte " << byte;
#endif

    std::string_view standIn = glyphOf(static_cast<uint8_t>(byte), GlyphSet::ascii);
    ASSERT_EQ(standIn.size(), 1u);
    EXPECT_TRUE(standIn[0] >= 0x20 && standIn[0] < 0x7F) << "byte " << byte;
    if (byte >= 0x20 && byte < 0x7F) {
      EXPECT_EQ(glyph, std::string(1, static_cast<char>(byte)));
      EXPECT_EQ(standIn, glyph);
    }
  }
  std::setlocale(LC_CTYPE, "C");
}

TEST(Glyphs, ThePcCharactersOfControlAndHighBytes) {
  struct Case {
    uint8_t byte;
    std::string_view utf8;
    char ascii;
  };
  for (const Case& c : {Case{0x00, " ", ' '}, Case{0x01, "☺", 'o'}, Case{0x07, "•", '*'}, Case{0x0D, "♪", 'd'},
                        Case{0x1B, "←", '<'}, Case{0x7F, "⌂", '^'}, Case{0x80, "Ç", 'C'}, Case{0xB3, "│", '|'},
                        Case{0xDB, "█", '#'}, Case{0xE1, "ß", 'B'}, Case{0xFF, "\u00A0", ' '}}) {
    EXPECT_EQ(glyphOf(c.byte, GlyphSet::utf8), c.utf8) << int(c.byte);
    EXPECT_EQ(glyphOf(c.byte, GlyphSet::ascii), std::string_view(&c.ascii, 1)) << int(c.byte);
  }
}

}  // namespace
}  // namespace tarnbek
