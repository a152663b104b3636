// Screen mode: lines put straight onto the PC text screen by the console's own rules for
// wrapping, scrolling and control bytes, over the Video interface.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos.h"
#include "platform/video.h"

namespace tarnbek {

// What screen mode knows of the PC screen: its size, the cursor, the attribute, what start-up found.
// Rows and columns here count from 1; the Video interface counts from 0.
struct ScreenState {
  int width = 80;              // W: 40 or 80
  int rows = 25;               // R: the text window is rows 1 to R - 1; row R is never touched
  uint8_t page = 0;            // the page all output goes to
  int row = 1;                 // 1 to R - 1
  int column = 1;              // 1 to W + 1; W + 1: the last byte stored filled the row
  uint8_t attribute = 0x07;    // of every character stored, and of every blank filled in
  bool screenUsed = false;     // set by the first screen output
  bool pendingScroll = false;  // the cursor stood on row R at start-up or at the first output
  bool modeReset = false;      // the display was not in a supported text mode
  uint16_t savedCursorShape = 0x0607;
  uint8_t chosenMode = 3;      // the standard text mode set when modeReset is set: 1, 3 or 7
  Adapter adapter = Adapter::vga;
  bool monochrome = false;     // display memory at B000h (mode 7 or a monochrome adapter)
  bool cursorHidden = false;   // the hardware cursor has been given shape 2707h
  bool screenGone = false;     // the display became too small for a screen: lines go on as stream lines
};

class ScreenOutput {
 public:
  // The beep goes through dos.directConsoleOutput of one 07h byte.
  ScreenOutput(Video& video, Dos& dos);

  // Reads the display state into state(); writes nothing and changes nothing on the screen.
  void consoleStart();
  // The text, then a line end, by the screen rules. The host shows the line before it returns
  // (or gathers it with others, handed on before any wait). The first line, and every line
  // after another writer may have used the display, starts from where the cursor stands then;
  // a display made smaller is followed as start-up would have offered it. False, writing
  // nothing: the display can no longer hold a screen, and the line is the caller's.
  [[nodiscard]] bool writeScreenLine(std::string_view text);
  // Palette and cursor given back; does nothing unless a line was written to the screen.
  void consoleRestore();

  const ScreenState& state() const { return state_; }

 private:
  // What the display says changed since the last line; false when it holds no screen any more.
  bool followDisplay();
  void firstScreenOutput();
  // Row, column and the pending scroll from a cursor read from the display.
  void startAt(const CursorState& cursor);
  void storeDisplayable(uint8_t byte);
  void newLine();
  void controlByte(uint8_t byte);
  void scrollWindow(uint8_t lines);
  void updateCursor();

  Video& video_;
  Dos& dos_;
  ScreenState state_;
};

}  // namespace tarnbek
