// The one table of the 256 characters of code page 437 and their 7-bit stand-ins.
#include "platform/pc/glyphs.h"

#include <array>

namespace tarnbek {

namespace {

// Turns a byte into a view of the text that shows it, from constant tables alone, with no state
// and no allocation. Control bytes and the upper half have entries that pair a UTF-8 string with
// one ASCII character, and the glyph set picks between the two. The other bytes are served from a
// table of themselves. The views point into static storage, so they stay valid after the call.
struct Glyph {
  std::string_view utf8;
  char ascii;  // printable ASCII, as near to the character as 7 bits go
};

// Bytes 00h-1Fh: the PC shows a character for each; 00h is a blank.
constexpr Glyph kLow[32] = {
    {" ", ' '}, {"☺", 'o'}, {"☻", 'o'}, {"♥", '*'}, {"♦", '*'}, {"♣", '*'}, {"♠", '*'}, {"•", '*'},
    {"◘", '#'}, {"○", 'o'}, {"◙", '#'}, {"♂", 'm'}, {"♀", 'f'}, {"♪", 'd'}, {"♫", 'd'}, {"☼", '*'},
    {"►", '>'}, {"◄", '<'}, {"↕", '|'}, {"‼", '!'}, {"¶", 'P'}, {"§", 'S'}, {"▬", '_'}, {"↨", '|'},
    {"↑", '^'}, {"↓", 'v'}, {"→", '>'}, {"←", '<'}, {"∟", 'L'}, {"↔", '-'}, {"▲", '^'}, {"▼", 'v'},
};

// 7Fh falls between the two tables, so it has an entry of its own and kHigh can start at 80h.
constexpr Glyph kDelete = {"⌂", '^'};

// Bytes 80h-FFh.
constexpr Glyph kHigh[128] = {
    {"Ç", 'C'}, {"ü", 'u'}, {"é", 'e'}, {"â", 'a'}, {"ä", 'a'}, {"à", 'a'}, {"å", 'a'}, {"ç", 'c'},
    {"ê", 'e'}, {"ë", 'e'}, {"è", 'e'}, {"ï", 'i'}, {"î", 'i'}, {"ì", 'i'}, {"Ä", 'A'}, {"Å", 'A'},
    {"É", 'E'}, {"æ", 'a'}, {"Æ", 'A'}, {"ô", 'o'}, {"ö", 'o'}, {"ò", 'o'}, {"û", 'u'}, {"ù", 'u'},
    {"ÿ", 'y'}, {"Ö", 'O'}, {"Ü", 'U'}, {"¢", 'c'}, {"£", 'L'}, {"¥", 'Y'}, {"₧", 'P'}, {"ƒ", 'f'},
    {"á", 'a'}, {"í", 'i'}, {"ó", 'o'}, {"ú", 'u'}, {"ñ", 'n'}, {"Ñ", 'N'}, {"ª", 'a'}, {"º", 'o'},
    {"¿", '?'}, {"⌐", '-'}, {"¬", '-'}, {"½", '/'}, {"¼", '/'}, {"¡", '!'}, {"«", '<'}, {"»", '>'},
    {"░", '.'}, {"▒", ':'}, {"▓", '#'}, {"│", '|'}, {"┤", '+'}, {"╡", '+'}, {"╢", '+'}, {"╖", '+'},
    {"╕", '+'}, {"╣", '+'}, {"║", '|'}, {"╗", '+'}, {"╝", '+'}, {"╜", '+'}, {"╛", '+'}, {"┐", '+'},
    {"└", '+'}, {"┴", '+'}, {"┬", '+'}, {"├", '+'}, {"─", '-'}, {"┼", '+'}, {"╞", '+'}, {"╟", '+'},
    {"╚", '+'}, {"╔", '+'}, {"╩", '+'}, {"╦", '+'}, {"╠", '+'}, {"═", '='}, {"╬", '+'}, {"╧", '+'},
    {"╨", '+'}, {"╤", '+'}, {"╥", '+'}, {"╙", '+'}, {"╘", '+'}, {"╒", '+'}, {"╓", '+'}, {"╫", '+'},
    {"╪", '+'}, {"┘", '+'}, {"┌", '+'}, {"█", '#'}, {"▄", '#'}, {"▌", '#'}, {"▐", '#'}, {"▀", '#'},
    {"α", 'a'}, {"ß", 'B'}, {"Γ", 'G'}, {"π", 'p'}, {"Σ", 'S'}, {"σ", 's'}, {"µ", 'u'}, {"τ", 't'},
    {"Φ", 'F'}, {"Θ", 'T'}, {"Ω", 'O'}, {"δ", 'd'}, {"∞", '8'}, {"φ", 'f'}, {"ε", 'e'}, {"∩", 'n'},
    {"≡", '='}, {"±", '+'}, {"≥", '>'}, {"≤", '<'}, {"⌠", '('}, {"⌡", ')'}, {"÷", '/'}, {"≈", '~'},
    {"°", 'o'}, {"∙", '.'}, {"·", '.'}, {"√", 'v'}, {"ⁿ", 'n'}, {"²", '2'}, {"■", '#'}, {"\u00A0", ' '},
};

// Printable ASCII stands for itself in both sets.
constexpr std::array<char, 128> kPrintable = [] {
  // A view needs a char in memory to point to, which this table gives; its entries for 00h-1Fh and
  // 7Fh are filled but not read by glyphOf.
  std::array<char, 128> table{};
  for (size_t byte = 0; byte < table.size(); ++byte) table[byte] = static_cast<char>(byte);
  return table;
}();

}  // namespace

// Byte C4h gives kHigh[44h], a line piece: three bytes in UTF-8, '-' in ASCII.
std::string_view glyphOf(uint8_t byte, GlyphSet set) {
  const Glyph* glyph = nullptr;
  if (byte < 0x20) glyph = &kLow[byte];
  else if (byte == 0x7F) glyph = &kDelete;
  else if (byte >= 0x80) glyph = &kHigh[byte - 0x80];
  // Bytes 20h-7Eh leave the pointer null, so they must return before it is followed below.
  if (!glyph) return std::string_view(&kPrintable[byte], 1);
  if (set == GlyphSet::utf8) return glyph->utf8;
  // The length is given because no terminating zero follows the character.
  return std::string_view(&glyph->ascii, 1);
}

}  // namespace tarnbek
