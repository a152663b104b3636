// Direct console output on the screen a host offers, as the BIOS's teletype writes it, alike
// on both hosts: the fatal report and its prompt wrap where that screen ends and scroll its
// rows only, never the window or terminal around it.
#pragma once

#include <string_view>

namespace tarnbek {

// The teletype's cursor on the screen, both from 0.
struct TeletypeCursor {
  int row = 0;
  int column = 0;
};

// What the teletype does to the screen, in order; the host draws it.
class TeletypeScreen {
 public:
  virtual ~TeletypeScreen() = default;
  // Bytes shown from (row, column) on, all on that row.
  virtual void put(int row, int column, std::string_view bytes) = 0;
  // Every row of the screen up one, the last one blank.
  virtual void scrollUp() = 0;
  virtual void bell() = 0;
};

// CR goes to column 1, LF one row down, BS one column back, BEL rings; every other byte is
// shown at the cursor, which then moves on, to the next row after the screen's last column.
// A line feed on the last row scrolls the screen.
inline void teletype(std::string_view bytes, int width, int rows, TeletypeCursor& at, TeletypeScreen& screen) {
  auto lineFeed = [&] {
    if (at.row >= rows - 1) {
      at.row = rows - 1;
      screen.scrollUp();
    } else {
      ++at.row;
    }
  };
  auto isControl = [](char c) { return c == '\r' || c == '\n' || c == '\b' || c == '\a'; };
  for (size_t i = 0; i < bytes.size();) {
    const char c = bytes[i];
    if (isControl(c)) {
      if (c == '\r') at.column = 0;
      else if (c == '\n') lineFeed();
      else if (c == '\b' && at.column > 0) --at.column;
      else if (c == '\a') screen.bell();
      ++i;
      continue;
    }
    if (at.column >= width) {  // left past the last column by the screen: a new row first
      at.column = 0;
      lineFeed();
    }
    size_t end = i;
    while (end < bytes.size() && end - i < static_cast<size_t>(width - at.column) && !isControl(bytes[end])) ++end;
    screen.put(at.row, at.column, bytes.substr(i, end - i));
    at.column += static_cast<int>(end - i);
    i = end;
    if (at.column == width) {
      at.column = 0;
      lineFeed();
    }
  }
}

}  // namespace tarnbek
