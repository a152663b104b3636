// The conversions between the system's UTF-16 and the run time's UTF-8.
#include "platform/windows/wide_text.h"

namespace tarnbek {

namespace {

// Takes no stand on surrogates: a value from D800 to DFFF goes out in the three-byte form like its
// neighbours. U+20AC gives E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
  auto byte = [&out](uint32_t b) { out += static_cast<char>(static_cast<unsigned char>(b)); };
  uint32_t v = c;
  if (v < 0x80) {
    byte(v);
  } else if (v < 0x800) {
    byte(0xC0 | (v >> 6));
    byte(0x80 | (v & 0x3F));
  } else if (v < 0x10000) {
    byte(0xE0 | (v >> 12));
    byte(0x80 | ((v >> 6) & 0x3F));
    byte(0x80 | (v & 0x3F));
  } else {
    byte(0xF0 | (v >> 18));
    byte(0x80 | ((v >> 12) & 0x3F));
    byte(0x80 | ((v >> 6) & 0x3F));
    byte(0x80 | (v & 0x3F));
  }
}

void appendUtf16(std::wstring& out, uint32_t v) {
  if (v < 0x10000) {
    out += static_cast<wchar_t>(v);
  } else {
    // The 20 bits left are split ten and ten: U+1F600 leaves F600, which gives D83D and DE00.
    v -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (v >> 10));
    out += static_cast<wchar_t>(0xDC00 + (v & 0x3FF));
  }
}

}  // namespace

std::string utf8Of(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    auto unit = static_cast<uint32_t>(static_cast<uint16_t>(wide[i]));
    // A high surrogate that is last, or has no low one after it, falls through and is written
    // alone; the unit after it is then read afresh.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < wide.size()) {
      auto next = static_cast<uint32_t>(static_cast<uint16_t>(wide[i + 1]));
      if (next >= 0xDC00 && next < 0xE000) {
        appendUtf8(out, static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00)));
        ++i;
        continue;
      }
    }
    appendUtf8(out, static_cast<char32_t>(unit));
  }
  return out;
}

std::wstring wideOf(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    auto lead = static_cast<uint8_t>(bytes[i]);
    // Length 0 marks a byte that cannot lead: a stray continuation byte, or F8 and above.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    uint32_t v = length == 1 ? lead : length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
    // Checked before the loop, so that a sequence cut off at the end is never read past it.
    bool valid = length != 0 && i + length <= bytes.size();
    for (size_t k = 1; valid && k < length; ++k) {
      auto follow = static_cast<uint8_t>(bytes[i + k]);
      if ((follow & 0xC0) != 0x80) valid = false;
      v = (v << 6) | (follow & 0x3Fu);
    }
    // Overlong forms and values beyond U+10FFFF are no characters.
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 80 decodes to 0, below the 0x80 that two bytes must reach. Surrogates pass, which lets
    // utf8Of's lone ones come back.
    if (valid && (v < kLeast[length] || v > 0x10FFFF)) valid = false;
    if (!valid) {
      out += static_cast<wchar_t>(0xFFFD);
      // Only the lead is given up, so E2 82 41 becomes two U+FFFD and then "A".
      ++i;
      continue;
    }
    appendUtf16(out, v);
    i += length;
  }
  return out;
}

}  // namespace tarnbek
