// The PC text screen on the Windows console's own cells: the console's visible window is the
// screen, each cell written with its character and attribute through the console API.
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/console_host.h"
#include "platform/shared/screen_offered.h"
#include "platform/shared/teletype.h"

namespace tarnbek {

// A VGA in text mode 3 (80 columns) on a window of 80 columns or more, else mode 1 (40), with
// as many rows as the window has, at most 255. Row R, the screen's last, is never written and
// never scrolled by the run. The screen keeps the size found at start, as a PC screen does;
// only the cursor given back follows the window as it is at the end. Stored cells and
// scrolls are held and given to the console at present(), one rectangle of whole rows a line.
class ConsoleVideo : public OfferedScreenVideo, public ConsoleHost {
 public:
  // None when `output` is no console screen buffer, or its window has fewer than 40 columns
  // or 3 rows.
  static std::unique_ptr<ConsoleVideo> open(HANDLE output);

  ConsoleVideo(HANDLE output, const CONSOLE_SCREEN_BUFFER_INFO& info, const CONSOLE_CURSOR_INFO& cursorInfo);

  // Where the console's cursor stands until the run first draws; after that the one last set.
  CursorState cursor(uint8_t page) override;
  void setCursorShape(uint16_t shape) override;
  void storeCell(uint8_t page, uint8_t row, uint8_t column, uint8_t character, uint8_t attribute) override;
  void scrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) override;
  // Never needed (the mode offered is always the one reported): clears the text window.
  void setMode(uint8_t mode) override;
  void present() override;

  // Direct console output once the screen is released for a fatal report: the bytes as the
  // BIOS's teletype shows them on the screen (platform/shared/teletype.h), wrapping at its
  // width and scrolling its rows only. False: not shown here (the screen is still drawn).
  bool showDirectOutput(std::string_view bytes);

  // Typed keys are not echoed while nothing reads the console: nothing to take.
  void takeModes() override {}
  void releaseScreen() override;
  void giveBack() override;
  // A console program is not stopped and continued.
  void suspend() override {}
  void resume() override {}

  // The console attribute word that a PC attribute byte is written with.
  WORD consoleAttribute(uint8_t attribute) const;

 private:
  // The screen's row in the console's buffer.
  SHORT bufferRow(int row) const { return static_cast<SHORT>(top_ + row); }
  CHAR_INFO& cell(int row, int column) {
    return cells_[static_cast<size_t>(row * bufferColumns_ + left_ + column)];
  }
  CHAR_INFO* rowCells(int row) { return &cells_[static_cast<size_t>(row * bufferColumns_)]; }
  CHAR_INFO blankCell(uint8_t attribute) const;
  // The screen's rows as the console has them, across the whole buffer's width, read before
  // the first change, so that a row written whole keeps what the run did not write on it.
  void readCells();
  void markDirty(int row);
  // Brings the console up to the held cells: the scroll held back, the rows changed, the
  // window moved down the buffer. One call of each at most.
  void catchUp();
  // Scrolls the text window by moving the console's window down its buffer, so that the rows
  // scrolled out stay above it; false where it cannot.
  bool moveWindowDown(int lines, uint8_t attribute);
  // At the buffer's end: the buffer's rows moved up a block at a time, the oldest dropped, as
  // the console does for ordinary output, so that there are rows to spare again.
  bool makeRowsBelow(int lines, uint8_t attribute);
  // What cannot change under the program but a resize: the buffer's size and the window's.
  void checkBuffer();
  void fill(int top, int left, int bottom, int right, uint8_t attribute);

  HANDLE output_;
  WORD startAttribute_;  // the console's attribute at start: the PC's normal attribute 07h
  CONSOLE_CURSOR_INFO startCursor_;
  SMALL_RECT window_;             // the console's window, where the run last put it
  int left_;                      // the buffer column of the screen's first column
  int top_;                       // the buffer row of the screen's first row
  int bufferColumns_;             // the buffer's width: rows are scrolled and written whole
  int bufferRows_;                // the buffer's height, as last read
  std::vector<CHAR_INFO> cells_;  // rows 1 to R, each the buffer's width
  bool cellsRead_ = false;
  int dirtyTop_ = -1;  // the rows changed since the console last got them; -1: none
  int dirtyBottom_ = -1;
  // Held back for the console: a scroll of the text window inside the window, and a move of
  // the window down the buffer.
  int heldScroll_ = 0;
  uint8_t heldScrollAttribute_ = 0;
  bool windowHeld_ = false;
  // The screen is the whole window of a taller buffer: scrolls move the window down it.
  bool windowMoves_ = false;
  int scrollsUnchecked_ = 0;  // scrolls since the buffer's size was last read
  std::array<wchar_t, 256> glyphs_{};

  uint16_t shape_ = 0x0607;
  std::optional<COORD> placed_;  // where the run last put the console's cursor
  bool used_ = false;            // something was drawn: the cursor is the one last set
  bool released_ = false;
  bool hidden_ = false;          // the console's cursor is hidden by the run
  bool cursorVisible_ = true;    // the console's cursor as last set or found
  bool cursorDue_ = false;       // a hidden cursor is to be placed at the next present()
  std::optional<TeletypeCursor> teletypeAt_;  // direct output has been shown, the cursor left here
};

}  // namespace tarnbek
