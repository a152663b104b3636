// The PC video BIOS (interrupt 10h) and text-mode display memory, as one narrow interface.
// Rows and columns are 0-based here, as the BIOS counts them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnbek {

enum class Adapter { cga, ega, vga, mcga, monochrome, hercules };

struct VideoMode {
  uint8_t mode = 3;        // 3: 80x25 colour text; 1: 40x25; 7: monochrome text
  uint8_t columns = 80;
  uint8_t activePage = 0;
};

struct CursorState {
  uint8_t row = 0;
  uint8_t column = 0;
  uint16_t shape = 0x0607;  // start line in the high byte, end line in the low byte
};

// What a host display shared with other programs may have done since the last line: another
// writer moved the cursor, or the display became smaller under the screen. A PC screen does
// neither, so the BIOS has no service for it.
struct DisplayChange {
  enum class Kind : uint8_t {
    none,
    cursorMoved,  // `cursor` is where the cursor stands now
    resized,      // the screen is now `columns` x `rows`, its cursor at `cursor`
    tooSmall,     // the display can no longer hold a screen: it was given back
  };
  Kind kind = Kind::none;
  CursorState cursor;
  uint8_t columns = 80;
  uint8_t rows = 25;
};

class Video {
 public:
  virtual ~Video() = default;

  virtual Adapter adapter() = 0;
  // Function 0Fh.
  virtual VideoMode videoMode() = 0;
  // Function 1130h: DL + 1, where the adapter answers (EGA, VGA); none elsewhere.
  virtual std::optional<uint8_t> rows() = 0;
  // Function 03h.
  virtual CursorState cursor(uint8_t page) = 0;
  // Functions 02h and 01h.
  virtual void setCursorPosition(uint8_t page, uint8_t row, uint8_t column) = 0;
  virtual void setCursorShape(uint16_t shape) = 0;
  // Display memory: the character byte and attribute byte of one cell of a page.
  virtual void storeCell(uint8_t page, uint8_t row, uint8_t column, uint8_t character, uint8_t attribute) = 0;
  // The same for characters that fit in the row from `column` on, in one pass.
  virtual void storeCells(uint8_t page, uint8_t row, uint8_t column, std::string_view characters, uint8_t attribute) {
    for (char c : characters) storeCell(page, row, column++, static_cast<uint8_t>(c), attribute);
  }
  // Function 06h over the rectangle; lines 0 clears it. Fills with blanks of `attribute`.
  virtual void scrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                        uint8_t right) = 0;
  // Function 00h, which clears the screen.
  virtual void setMode(uint8_t mode) = 0;
  // Function 1002h with the standard 16-colour palette and a black border.
  virtual void setStandardPalette() = 0;
  // Not a BIOS service: a host that holds back what was stored shows it now (or soon: a host
  // may gather several lines into one write, handing them on before anyone could tell).
  virtual void present() {}
  // Not a BIOS service: asked before every line and at the end; learned between lines.
  virtual DisplayChange changes(uint8_t /*page*/) { return {}; }
};

}  // namespace tarnbek
