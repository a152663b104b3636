// The in-memory PC display: BIOS video services over plain arrays of cells.
#include "fakes/fake_video.h"

#include <algorithm>
#include <cstdio>

namespace tarnbek {

namespace {

// Gates rows() alone: on the other adapters the caller gets no answer, though the cell grid still
// has rows_ rows.
bool hasRowsAnswer(Adapter adapter) { return adapter == Adapter::ega || adapter == Adapter::vga; }

// Text columns of the standard modes: 40 for 0, 1, 4, 5, 0Dh and 13h, else 80.
int columnsOfMode(uint8_t mode) {
  switch (mode) {
    case 0x00: case 0x01: case 0x04: case 0x05: case 0x0D: case 0x13:
      return 40;
    default:
      return 80;
  }
}

// Patterns with fewer than six conversions are fine: snprintf ignores the surplus arguments, so
// one signature serves every log line. A text over 63 characters would be cut to fit the buffer.
std::string format(const char* pattern, int a, int b = 0, int c = 0, int d = 0, int e = 0, int f = 0) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, a, b, c, d, e, f);
  return buffer;
}

}  // namespace

// callCount goes up even with recordCalls false, so a long run can still be measured without the
// vector growing.
void FakeVideo::record(const char* pattern, int a, int b, int c, int d, int e) {
  ++callCount;
  if (recordCalls) calls.push_back(format(pattern, a, b, c, d, e));
}

FakeVideo::FakeVideo(FakeVideoSetup setup)
    : adapter_(setup.adapter), mode_(setup.mode), activePage_(setup.page), shape_(setup.cursorShape) {
  resize(setup.rows, setup.columns);
  // The page is wrapped only to index the cursor arrays; activePage_ keeps the value as given.
  cursorRow_[activePage_ % kPages] = setup.cursorRow;
  cursorColumn_[activePage_ % kPages] = setup.cursorColumn;
}

void FakeVideo::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  // Replaces the cells of all pages with light blanks (attribute 07h), so nothing survives a
  // resize. The cursors are left alone; setMode clears them itself.
  cells_.assign(static_cast<size_t>(kPages * rows_ * columns_), FakeCell{});
}

bool FakeVideo::inside(int page, int row, int column) const {
  return page >= 0 && page < kPages && row >= 0 && row < rows_ && column >= 0 && column < columns_;
}

// No range check here: callers test inside() first or must pass valid coordinates. With 25 rows of
// 80, page 1, row 2, column 3 is cell (1 * 25 + 2) * 80 + 3 = 2163.
FakeCell& FakeVideo::at(int page, int row, int column) {
  return cells_[static_cast<size_t>((page * rows_ + row) * columns_ + column)];
}

const FakeCell& FakeVideo::at(int page, int row, int column) const {
  return cells_[static_cast<size_t>((page * rows_ + row) * columns_ + column)];
}

VideoMode FakeVideo::videoMode() {
  return VideoMode{mode_, static_cast<uint8_t>(columns_), activePage_};
}

std::optional<uint8_t> FakeVideo::rows() {
  if (!hasRowsAnswer(adapter_)) return std::nullopt;
  return static_cast<uint8_t>(rows_);
}

CursorState FakeVideo::cursor(uint8_t page) {
  if (page >= kPages) return CursorState{0, 0, shape_};
  return CursorState{cursorRow_[page], cursorColumn_[page], shape_};
}

void FakeVideo::setCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
  lastCallWasStore_ = false;
  record("cursor %d %d %d", page, row, column);
  // The call is logged before this test, so a bad move shows up in both calls and faults, and the
  // cursor stays where it was.
  if (!inside(page, row, column)) {
    faults.push_back(format("cursor %d %d %d", page, row, column));
    return;
  }
  cursorRow_[page] = row;
  cursorColumn_[page] = column;
}

void FakeVideo::setCursorShape(uint16_t shape) {
  lastCallWasStore_ = false;
  record("shape %04X", shape);
  shape_ = shape;
}

void FakeVideo::storeCell(uint8_t page, uint8_t row, uint8_t column, uint8_t character, uint8_t attribute) {
  ++storeCalls;
  // Only the first store of a run is logged; storeCalls counts each one. Any method that clears
  // lastCallWasStore_ ends the run, while the reads videoMode, rows and cursor do not.
  if (!lastCallWasStore_) record("store %d,%d", row, column);
  lastCallWasStore_ = true;
  if (!inside(page, row, column)) {
    faults.push_back(format("store %d %d %d", page, row, column));
    return;
  }
  at(page, row, column) = FakeCell{character, attribute};
}

void FakeVideo::scrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                         uint8_t right) {
  lastCallWasStore_ = false;
  record("scroll %d %d,%d-%d,%d", lines, top, left, bottom, right);
  // Once top <= bottom and left <= right hold, testing the bottom right corner covers the whole
  // window, since the coordinates are unsigned.
  if (top > bottom || left > right || !inside(activePage_, bottom, right)) {
    faults.push_back(format("scroll %d %d,%d-%d,%d", lines, top, left, bottom, right));
    return;
  }
  // Function 06h works on the active page; lines 0, or more than the height, clears. Moved a
  // row's stretch at a time.
  const int height = bottom - top + 1;
  const int shift = (lines == 0 || lines >= height) ? height : lines;
  const auto width = static_cast<size_t>(right - left + 1);
  // Must run from the top down: each source row lies below its target and is read before it is
  // overwritten.
  for (int row = top; row <= bottom; ++row) {
    FakeCell* to = &at(activePage_, row, left);
    if (row + shift <= bottom) std::copy_n(&at(activePage_, row + shift, left), width, to);
    else std::fill_n(to, width, FakeCell{' ', attribute});
  }
}

void FakeVideo::setMode(uint8_t mode) {
  lastCallWasStore_ = false;
  ++setModeCalls;
  record("setMode %02X", mode);
  mode_ = mode;
  activePage_ = 0;
  // Always 25 rows, whatever the setup had, and every page is cleared, not just the active one.
  resize(25, columnsOfMode(mode));
  cursorRow_.fill(0);
  cursorColumn_.fill(0);
  shape_ = mode == 7 ? 0x0B0C : 0x0607;
}

void FakeVideo::setStandardPalette() {
  lastCallWasStore_ = false;
  ++paletteCalls;
  record("palette");
}

void FakeVideo::present() {
  lastCallWasStore_ = false;
  ++presentCalls;
  record("present");
}

// Writes straight to the cells, leaving the log, the counters and a run of stores untouched. Text
// beyond the last column is dropped; the row and page must be valid.
void FakeVideo::presetRow(int row, std::string_view text, int page, uint8_t attribute) {
  for (int column = 0; column < columns_; ++column) {
    const size_t i = static_cast<size_t>(column);
    at(page, row, column) = FakeCell{i < text.size() ? static_cast<uint8_t>(text[i]) : uint8_t{' '}, attribute};
  }
}

FakeCell FakeVideo::cell(int row, int column, int page) const {
  // Outside the screen the answer is character 0 with attribute 0, which differs from a default
  // blank cell.
  if (!inside(page, row, column)) return FakeCell{0, 0};
  return at(page, row, column);
}

std::string FakeVideo::rowText(int row, int page) const {
  std::string text;
  if (!inside(page, row, 0)) return text;
  for (int column = 0; column < columns_; ++column) text += static_cast<char>(at(page, row, column).character);
  return text;
}

std::string FakeVideo::rowTrimmed(int row, int page) const {
  std::string text = rowText(row, page);
  // For a row of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

int FakeVideo::rowAttribute(int row, int page) const {
  // A row outside the screen also gives -1, which no attribute can equal, as those run from 0 to
  // 255.
  if (!inside(page, row, 0)) return -1;
  const int first = at(page, row, 0).attribute;
  for (int column = 1; column < columns_; ++column)
    if (at(page, row, column).attribute != first) return -1;
  return first;
}

}  // namespace tarnbek
