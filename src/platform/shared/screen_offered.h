// The PC screen a host offers on its terminal or console window, alike on both hosts: which
// windows take one, its width and rows, the normal attribute, the hidden cursor shape, and
// the mode and cursor place the BIOS answers for it (OfferedScreenVideo, the base of both
// hosts' Video).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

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

// The BIOS answers both hosts give alike for the screen they offer: a VGA of the screen's
// width and rows, the cursor place the run sets, the display's own palette. Everything the host's display does
// (drawing, reading its cursor, following a resize) is the host's own.
class OfferedScreenVideo : public Video {
 public:
  Adapter adapter() override { return Adapter::vga; }
  VideoMode videoMode() override { return videoModeOfWidth(width_); }
  std::optional<uint8_t> rows() override { return static_cast<uint8_t>(rows_); }
  void setCursorPosition(uint8_t /*page*/, uint8_t row, uint8_t column) override {
    cursorRow_ = cursorPlaceWithin(row, rows_);
    cursorColumn_ = cursorPlaceWithin(column, width_);
  }
  // The terminal's or console's own colours are the palette.
  void setStandardPalette() override {}

 protected:
  // The text window: rows 0 to R-2 and columns 0 to W-1. Row R-1, the screen's last, is never
  // the run's: nothing is stored on it and no scroll reaches it.
  bool inTextWindow(int row, int column) const { return row < rows_ - 1 && column < width_; }
  // A block the BIOS is asked to scroll or clear, clipped to the text window.
  struct WindowBlock {
    int top, left, last, rightmost;  // inclusive
    bool allRows;                    // it spans the text window's rows, top to bottom
    bool allColumns;                 // ... and its columns, the screen's width
    int height() const { return last - top + 1; }
  };
  // None when nothing of the block is inside the text window.
  std::optional<WindowBlock> clipToTextWindow(int top, int left, int bottom, int right) const {
    const int last = std::min(bottom, rows_ - 2);
    const int rightmost = std::min(right, width_ - 1);
    if (top > last || left > rightmost) return std::nullopt;
    return WindowBlock{top, left, last, rightmost, top == 0 && last == rows_ - 2, left == 0 && rightmost == width_ - 1};
  }

  // The screen offered on a window of that many columns and rows.
  OfferedScreenVideo(int windowColumns, int windowRows)
      : width_(screenWidthFor(windowColumns)), rows_(screenRowsFor(windowRows)) {}

  // Kept as members the host reads and sets freely: every drawing and scroll bounds itself
  // by them, a host that follows its display changes them, and each host reads its cursor
  // into the place.
  int width_;              // W: 80 or 40
  int rows_;               // R: the screen's rows, at most 255; row R is never written
  uint8_t cursorRow_ = 0;  // the BIOS cursor, 0-based
  uint8_t cursorColumn_ = 0;
};

}  // namespace tarnbek
