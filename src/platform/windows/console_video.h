// The PC text screen on the Windows console's own cells: the console's visible window is the
// screen, each cell written with its character and attribute through the console API.
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "platform/console_host.h"
#include "platform/video.h"

namespace tarnbek {

// A VGA in text mode 3 (80 columns) on a window of 80 columns or more, else mode 1 (40), with
// as many rows as the window has, at most 255. Row R, the screen's last, is never written and
// never scrolled. The screen keeps the place and size found at start, as a PC screen does;
// only the cursor given back follows the window as it is at the end. Stored cells are held
// and written row by row at present().
class ConsoleVideo : public Video, public ConsoleHost {
 public:
  // None when `output` is no console screen buffer, or its window has fewer than 40 columns
  // or 3 rows.
  static std::unique_ptr<ConsoleVideo> open(HANDLE output);

  ConsoleVideo(HANDLE output, const CONSOLE_SCREEN_BUFFER_INFO& info, const CONSOLE_CURSOR_INFO& cursorInfo);

  Adapter adapter() override { return Adapter::vga; }
  VideoMode videoMode() override;
  std::optional<uint8_t> rows() override { return static_cast<uint8_t>(rows_); }
  // Where the console's cursor stands until the run first draws; after that the one last set.
  CursorState cursor(uint8_t page) override;
  void setCursorPosition(uint8_t page, uint8_t row, uint8_t column) override;
  void setCursorShape(uint16_t shape) override;
  void storeCell(uint8_t page, uint8_t row, uint8_t column, uint8_t character, uint8_t attribute) override;
  void scrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) override;
  // Never needed (the mode offered is always the one reported): clears the text window.
  void setMode(uint8_t mode) override;
  // The console's own colours are the palette.
  void setStandardPalette() override {}
  void present() override;

  // Typed keys are not echoed while nothing reads the console: nothing to take.
  void takeModes() override {}
  void releaseScreen() override;
  void giveBack() override;
  // A console program is not stopped and continued.
  void suspend() override {}
  void resume() override {}

  // The console attribute word that a PC attribute byte is written with.
  WORD consoleAttribute(uint8_t attribute) const;
  int width() const { return width_; }

 private:
  // The screen's row in the console's buffer.
  SHORT bufferRow(int row) const { return static_cast<SHORT>(top_ + row); }
  CHAR_INFO& cell(int row, int column) { return cells_[static_cast<size_t>(row * width_ + column)]; }
  // The cells of the text window as the console has them, read before the first change, so
  // that a row written whole keeps what the run did not write on it.
  void readCells();
  void markDirty(int row);
  void writeDirtyRows();
  // Scrolls the whole text window by moving the console's window down its buffer, so that
  // the rows scrolled out stay above it; false where the buffer has no rows to spare.
  bool moveWindowDown(int lines, uint8_t attribute);
  void fill(int top, int left, int bottom, int right, uint8_t attribute);

  HANDLE output_;
  WORD startAttribute_;  // the console's attribute at start: the PC's normal attribute 07h
  CONSOLE_CURSOR_INFO startCursor_;
  int left_;                      // the buffer column of the screen's first column
  int top_;                       // the buffer row of the screen's first row
  int width_;                     // W
  int rows_;                      // R
  std::vector<CHAR_INFO> cells_;  // rows 1 to R - 1
  bool cellsRead_ = false;
  int dirtyTop_ = -1;  // the rows changed since the last present(); -1: none
  int dirtyBottom_ = -1;
  std::array<wchar_t, 256> glyphs_{};

  uint8_t cursorRow_ = 0;
  uint8_t cursorColumn_ = 0;
  uint16_t shape_ = 0x0607;
  std::optional<COORD> placed_;  // where the run last put the console's cursor
  bool used_ = false;            // something was drawn: the cursor is the one last set
  bool released_ = false;
  bool hidden_ = false;  // the console's cursor is hidden by the run
};

}  // namespace tarnbek
