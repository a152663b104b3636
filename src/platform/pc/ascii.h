// The case of the ASCII letters, which is all DOS folds in a name or the command text: the
// bytes outside a-z and A-Z keep their value whatever the host's locale would do with them.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarnbek {

constexpr char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The same bytes but for the case of ASCII letters.
constexpr bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

}  // namespace tarnbek
