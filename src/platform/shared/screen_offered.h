// The PC screen a host offers on its terminal or console window, alike on both hosts: which
// windows take one, its width and rows, the normal attribute, the hidden cursor shape, and
// the mode and cursor place the BIOS answers for it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/video.h"

namespace tarnbek {

constexpr uint8_t kNormalAttribute = 0x07;
constexpr int kMostScreenRows = 255;  // what the BIOS's rows answer, a byte, can say

// The smallest window a screen is drawn on: 40 columns, 3 rows.
constexpr bool windowTakesScreen(int columns, int rows) { return columns >= 40 && rows >= 3; }
// The screen is 80 columns wide on a window that has them, else 40.
constexpr int screenWidthFor(int columns) { return columns >= 80 ? 80 : 40; }
constexpr int screenRowsFor(int rows) { return std::min(rows, kMostScreenRows); }

// A hidden cursor is one whose start line has bit 5 set, as the BIOS has it: 2707h.
constexpr bool hiddenCursorShape(uint16_t shape) { return (shape & 0x2000) != 0; }

// The mode the BIOS answers for a screen `width` columns wide: 3 (80x25) or 1 (40x25).
constexpr VideoMode videoModeOfWidth(int width) {
  VideoMode mode;
  mode.mode = width == 80 ? 3 : 1;
  mode.columns = static_cast<uint8_t>(width);
  mode.activePage = 0;
  return mode;
}

// A cursor set outside the screen stops at its last row and column.
constexpr uint8_t cursorPlaceWithin(uint8_t place, int count) {
  return static_cast<uint8_t>(std::min<int>(place, count - 1));
}

}  // namespace tarnbek
