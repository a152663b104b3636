// An in-memory PC display for tests: cells of every page, cursor, shape, mode and adapter,
// preset as a test needs and read back row by row. Rows and columns count from 0, as in Video.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/video.h"

namespace tarnbek {

struct FakeVideoSetup {
  Adapter adapter = Adapter::vga;
  uint8_t mode = 3;        // a graphics mode (4, 6, 12h, ...) is fine: cells are kept all the same
  uint8_t columns = 80;
  uint8_t rows = 25;       // the screen's rows; function 1130h answers them on EGA and VGA only
  uint8_t page = 0;
  uint8_t cursorRow = 0;
  uint8_t cursorColumn = 0;
  uint16_t cursorShape = 0x0607;
};

struct FakeCell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
};

class FakeVideo : public Video {
 public:
  static constexpr int kPages = 8;

  explicit FakeVideo(FakeVideoSetup setup = {});

  Adapter adapter() override { return adapter_; }
  VideoMode videoMode() override;
  std::optional<uint8_t> rows() override;
  CursorState cursor(uint8_t page) override;
  void setCursorPosition(uint8_t page, uint8_t row, uint8_t column) override;
  void setCursorShape(uint16_t shape) override;
  void storeCell(uint8_t page, uint8_t row, uint8_t column, uint8_t character, uint8_t attribute) override;
  void scrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) override;
  void setMode(uint8_t mode) override;
  void setStandardPalette() override;
  void present() override;

  // The cursor of a page put where another program left it; not a call of the console's.
  void presetCursor(int row, int column, int page = 0) {
    cursorRow_[static_cast<size_t>(page)] = static_cast<uint8_t>(row);
    cursorColumn_[static_cast<size_t>(page)] = static_cast<uint8_t>(column);
  }
  // Fills every cell of a row of a page with `text` (padded with blanks).
  void presetRow(int row, std::string_view text, int page = 0, uint8_t attribute = 0x07);

  FakeCell cell(int row, int column, int page = 0) const;
  // The characters of a row, all columns.
  std::string rowText(int row, int page = 0) const;
  // The same without trailing blanks.
  std::string rowTrimmed(int row, int page = 0) const;
  // The attribute all cells of a row share, or -1 when they differ.
  int rowAttribute(int row, int page = 0) const;

  int screenRows() const { return rows_; }
  int screenColumns() const { return columns_; }
  uint8_t currentMode() const { return mode_; }
  uint8_t activePage() const { return activePage_; }
  uint16_t cursorShape() const { return shape_; }
  uint8_t cursorRow(int page = 0) const { return cursorRow_[static_cast<size_t>(page)]; }
  uint8_t cursorColumn(int page = 0) const { return cursorColumn_[static_cast<size_t>(page)]; }

  // Every call other than the reads and cell stores, in order: "setMode 03", "palette",
  // "present", "shape 2707", "cursor p r c", "scroll n t,l-b,r". A store appears once per
  // run of stores as "store r,c" (the first cell of the run).
  std::vector<std::string> calls;
  bool recordCalls = true;  // false keeps `calls` empty, for long runs such as fuzzing
  int callCount = 0;        // the calls `calls` would hold
  int setModeCalls = 0;
  int paletteCalls = 0;
  int presentCalls = 0;
  int storeCalls = 0;
  // Stores, scrolls and cursor moves outside the screen or the pages: a fault of the caller.
  std::vector<std::string> faults;

 private:
  void record(const char* pattern, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0);
  void resize(int rows, int columns);
  bool inside(int page, int row, int column) const;
  FakeCell& at(int page, int row, int column);
  const FakeCell& at(int page, int row, int column) const;

  Adapter adapter_;
  uint8_t mode_;
  int columns_ = 80;
  int rows_ = 25;
  uint8_t activePage_;
  uint16_t shape_;
  std::array<uint8_t, kPages> cursorRow_{};
  std::array<uint8_t, kPages> cursorColumn_{};
  std::vector<FakeCell> cells_;  // kPages x rows_ x columns_
  bool lastCallWasStore_ = false;
};

}  // namespace tarnbek
