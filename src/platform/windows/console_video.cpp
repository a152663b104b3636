// The console screen buffer as the PC display: cells kept for the text window and written a
// rectangle of whole rows at a time, the text window scrolled by the console itself, the
// cursor placed and hidden through the console API and given back as it was found.
#include "platform/windows/console_video.h"

#include <algorithm>

#include "platform/glyphs.h"
#include "platform/windows/wide_text.h"

namespace tarnbek {

namespace {

constexpr uint8_t kNormal = 0x07;
constexpr int kFewestColumns = 40;
constexpr int kFewestRows = 3;
constexpr int kMostRows = 255;  // what the BIOS's rows answer, a byte, can say

// A hidden cursor is one whose start line has bit 5 set, as the BIOS has it: 2707h.
bool hiddenShape(uint16_t shape) { return (shape & 0x2000) != 0; }

// The console gives its cursor as a percentage of the cell it fills from the bottom; the BIOS
// as the start and end lines of an 8-line cell.
uint16_t shapeOf(const CONSOLE_CURSOR_INFO& info) {
  const int lines = std::clamp(static_cast<int>((info.dwSize * 8 + 50) / 100), 1, 8);
  const auto shape = static_cast<uint16_t>((8 - lines) << 8 | 7);
  return info.bVisible ? shape : static_cast<uint16_t>(shape | 0x2000);
}

int windowRows(const SMALL_RECT& window) { return window.Bottom - window.Top + 1; }
int windowColumns(const SMALL_RECT& window) { return window.Right - window.Left + 1; }

}  // namespace

std::unique_ptr<ConsoleVideo> ConsoleVideo::open(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  CONSOLE_CURSOR_INFO cursorInfo{};
  if (!GetConsoleScreenBufferInfo(output, &info)) return nullptr;
  if (windowColumns(info.srWindow) < kFewestColumns || windowRows(info.srWindow) < kFewestRows) return nullptr;
  if (!GetConsoleCursorInfo(output, &cursorInfo)) cursorInfo = CONSOLE_CURSOR_INFO{25, TRUE};
  return std::make_unique<ConsoleVideo>(output, info, cursorInfo);
}

ConsoleVideo::ConsoleVideo(HANDLE output, const CONSOLE_SCREEN_BUFFER_INFO& info, const CONSOLE_CURSOR_INFO& cursorInfo)
    : output_(output),
      startAttribute_(info.wAttributes),
      startCursor_(cursorInfo),
      left_(info.srWindow.Left),
      top_(info.srWindow.Top),
      width_(windowColumns(info.srWindow) >= 80 ? 80 : 40),
      rows_(std::min(windowRows(info.srWindow), kMostRows)),
      cells_(static_cast<size_t>((rows_ - 1) * width_)) {
  // On a window taller than the screen, the screen takes its first rows when the cursor is
  // among them, else its last rows, or the lowest that still hold the cursor.
  const int cursorRow = std::max(info.dwCursorPosition.Y - info.srWindow.Top, 0) + 1;
  if (cursorRow > rows_) top_ += std::clamp(windowRows(info.srWindow) - rows_, 0, cursorRow - 1);
  for (int byte = 0; byte < 256; ++byte) {
    const std::wstring glyph = wideOf(glyphOf(static_cast<uint8_t>(byte), GlyphSet::utf8));
    glyphs_[static_cast<size_t>(byte)] = glyph.empty() ? L'?' : glyph[0];  // every glyph is one UTF-16 unit
  }
  shape_ = shapeOf(startCursor_);
}

VideoMode ConsoleVideo::videoMode() {
  VideoMode mode;
  mode.mode = width_ == 80 ? 3 : 1;
  mode.columns = static_cast<uint8_t>(width_);
  mode.activePage = 0;
  return mode;
}

WORD ConsoleVideo::consoleAttribute(uint8_t attribute) const {
  // The PC's attribute byte has the layout of the console's colour bits (blue, green, red,
  // intensity; the same again for the background), so any other byte is its own word.
  return attribute == kNormal ? startAttribute_ : attribute;
}

CursorState ConsoleVideo::cursor(uint8_t) {
  if (!used_) {
    // Until the run draws, whatever else writes to the console moves its cursor.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(output_, &info)) {
      cursorRow_ = static_cast<uint8_t>(std::clamp(info.dwCursorPosition.Y - top_, 0, rows_ - 1));
      cursorColumn_ = static_cast<uint8_t>(std::clamp(info.dwCursorPosition.X - left_, 0, width_));
    }
  }
  return CursorState{cursorRow_, cursorColumn_, shape_};
}

void ConsoleVideo::setCursorPosition(uint8_t, uint8_t row, uint8_t column) {
  cursorRow_ = static_cast<uint8_t>(std::min<int>(row, rows_ - 1));
  cursorColumn_ = static_cast<uint8_t>(std::min<int>(column, width_ - 1));
}

void ConsoleVideo::setCursorShape(uint16_t shape) {
  if (shape == shape_) return;
  shape_ = shape;
  used_ = true;
  // The shape found at start is given back as the console had it, to the percent.
  CONSOLE_CURSOR_INFO info = startCursor_;
  if (shape != shapeOf(startCursor_)) {
    const int start = (shape >> 8) & 0x1F;
    const int end = shape & 0x1F;
    info.dwSize = static_cast<DWORD>(std::clamp((std::max(end - start, 0) + 1) * 100 / 8, 1, 100));
    info.bVisible = hiddenShape(shape) ? FALSE : TRUE;
  }
  hidden_ = !info.bVisible && startCursor_.bVisible;
  SetConsoleCursorInfo(output_, &info);
}

void ConsoleVideo::storeCell(uint8_t, uint8_t row, uint8_t column, uint8_t character, uint8_t attribute) {
  if (row >= rows_ - 1 || column >= width_) return;  // the last row is not the run's
  readCells();
  CHAR_INFO& c = cell(row, column);
  c.Char.UnicodeChar = glyphs_[character];
  c.Attributes = consoleAttribute(attribute);
  markDirty(row);
  used_ = true;
}

void ConsoleVideo::scrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                            uint8_t right) {
  const int last = std::min<int>(bottom, rows_ - 2);
  const int rightmost = std::min<int>(right, width_ - 1);
  if (top > last || left > rightmost) return;
  readCells();
  used_ = true;
  const int height = last - top + 1;
  if (lines == 0 || lines >= height) {
    fill(top, left, last, rightmost, attribute);
    return;
  }
  // What is held reaches the console first: the console moves its own cells.
  writeDirtyRows();
  if (top == 0 && last == rows_ - 2 && left == 0 && rightmost == width_ - 1 && moveWindowDown(lines, attribute)) {
    for (int row = 0; row + lines <= last; ++row) std::copy_n(&cell(row + lines, 0), width_, &cell(row, 0));
    CHAR_INFO blank{};
    blank.Char.UnicodeChar = L' ';
    blank.Attributes = consoleAttribute(attribute);
    for (int row = last - lines + 1; row <= last; ++row) std::fill_n(&cell(row, 0), width_, blank);
    return;
  }
  const SMALL_RECT moved{static_cast<SHORT>(left_ + left), bufferRow(top + lines),
                         static_cast<SHORT>(left_ + rightmost), bufferRow(last)};
  const SMALL_RECT clip{static_cast<SHORT>(left_ + left), bufferRow(top), static_cast<SHORT>(left_ + rightmost),
                        bufferRow(last)};
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = consoleAttribute(attribute);
  // The destination is the rectangle's own top: never a row above the buffer.
  const bool scrolled = ScrollConsoleScreenBufferW(output_, &moved, &clip, COORD{moved.Left, clip.Top}, &blank) != 0;

  for (int row = top; row + lines <= last; ++row)
    std::copy_n(&cell(row + lines, left), rightmost - left + 1, &cell(row, left));
  for (int row = last - lines + 1; row <= last; ++row) std::fill_n(&cell(row, left), rightmost - left + 1, blank);
  // A console that would not scroll is given every row of the rectangle instead.
  if (!scrolled) {
    markDirty(top);
    markDirty(last);
  }
}

bool ConsoleVideo::moveWindowDown(int lines, uint8_t attribute) {
  // Only a screen that is the whole window, of a buffer with a row to spare below it, and one
  // line at a time, which is what a listing scrolls by.
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(output_, &info)) return false;
  const SMALL_RECT window = info.srWindow;
  if (lines != 1 || window.Top != top_ || windowRows(window) != rows_ || window.Bottom + 1 >= info.dwSize.Y)
    return false;
  // Row R goes down with the window, and the rows it leaves become the text window's new
  // bottom rows, blank; the rows above stay in the buffer, where the user can scroll back.
  const SMALL_RECT lastRow{0, window.Bottom, static_cast<SHORT>(info.dwSize.X - 1), window.Bottom};
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = consoleAttribute(attribute);
  if (!ScrollConsoleScreenBufferW(output_, &lastRow, nullptr, COORD{0, static_cast<SHORT>(window.Bottom + lines)},
                                  &blank))
    return false;
  const auto step = static_cast<SHORT>(lines);
  const SMALL_RECT moved{window.Left, static_cast<SHORT>(window.Top + step), window.Right,
                         static_cast<SHORT>(window.Bottom + step)};
  if (!SetConsoleWindowInfo(output_, TRUE, &moved)) {
    // The window stays: row R goes back, and the text window scrolls inside it after all.
    const SMALL_RECT below{0, static_cast<SHORT>(window.Bottom + lines), static_cast<SHORT>(info.dwSize.X - 1),
                           static_cast<SHORT>(window.Bottom + lines)};
    ScrollConsoleScreenBufferW(output_, &below, nullptr, COORD{0, window.Bottom}, &blank);
    return false;
  }
  top_ += lines;
  placed_.reset();
  return true;
}

void ConsoleVideo::setMode(uint8_t) {
  readCells();
  fill(0, 0, rows_ - 2, width_ - 1, kNormal);
  cursorRow_ = cursorColumn_ = 0;
  used_ = true;
}

void ConsoleVideo::present() {
  writeDirtyRows();
  if (!used_ || released_) return;
  // A listing at the window's bottom leaves the cursor where it was: no call for it then.
  const COORD place{static_cast<SHORT>(left_ + cursorColumn_), bufferRow(cursorRow_)};
  if (placed_ && placed_->X == place.X && placed_->Y == place.Y) return;
  if (SetConsoleCursorPosition(output_, place)) placed_ = place;
}

void ConsoleVideo::readCells() {
  if (cellsRead_) return;
  cellsRead_ = true;
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = startAttribute_;
  std::fill(cells_.begin(), cells_.end(), blank);
  SMALL_RECT region{static_cast<SHORT>(left_), bufferRow(0), static_cast<SHORT>(left_ + width_ - 1),
                    bufferRow(rows_ - 2)};
  ReadConsoleOutputW(output_, cells_.data(), COORD{static_cast<SHORT>(width_), static_cast<SHORT>(rows_ - 1)},
                     COORD{0, 0}, &region);
}

void ConsoleVideo::markDirty(int row) {
  dirtyTop_ = dirtyTop_ < 0 ? row : std::min(dirtyTop_, row);
  dirtyBottom_ = std::max(dirtyBottom_, row);
}

void ConsoleVideo::writeDirtyRows() {
  if (dirtyTop_ < 0) return;
  // One rectangle of whole rows: a console redraws per call, not per cell.
  SMALL_RECT region{static_cast<SHORT>(left_), bufferRow(dirtyTop_), static_cast<SHORT>(left_ + width_ - 1),
                    bufferRow(dirtyBottom_)};
  WriteConsoleOutputW(output_, &cell(dirtyTop_, 0),
                      COORD{static_cast<SHORT>(width_), static_cast<SHORT>(dirtyBottom_ - dirtyTop_ + 1)}, COORD{0, 0},
                      &region);
  dirtyTop_ = dirtyBottom_ = -1;
}

void ConsoleVideo::fill(int top, int left, int bottom, int right, uint8_t attribute) {
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = consoleAttribute(attribute);
  for (int row = top; row <= bottom; ++row) std::fill_n(&cell(row, left), right - left + 1, blank);
  markDirty(top);
  markDirty(bottom);
}

void ConsoleVideo::releaseScreen() {
  if (released_) return;
  writeDirtyRows();
  released_ = true;
  // From here the cursor is the console's. It stands where the run left it, inside the buffer
  // as it is now: a window made smaller meanwhile is not given a place it no longer has.
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!used_ || !GetConsoleScreenBufferInfo(output_, &info)) return;
  const int row = std::clamp(top_ + cursorRow_, 0, static_cast<int>(info.dwSize.Y) - 1);
  const int column = std::clamp(left_ + cursorColumn_, 0, static_cast<int>(info.dwSize.X) - 1);
  SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(column), static_cast<SHORT>(row)});
}

void ConsoleVideo::giveBack() {
  releaseScreen();
  if (hidden_) {
    SetConsoleCursorInfo(output_, &startCursor_);
    hidden_ = false;
  }
}

}  // namespace tarnbek
