// Screen mode: wrapping, scrolling and control bytes of the console, stored cell by cell
// into display memory through the Video interface.
#include "runtime/screen_output.h"

#include <algorithm>

namespace tarnbek {

namespace {

constexpr uint16_t kHiddenCursorShape = 0x2707;
constexpr int kStandardRows = 25;  // what function 00h leaves, and what silent adapters have
constexpr int kFewestRows = 3;     // a text window of two rows above the untouched last one
constexpr uint8_t kBell = 0x07;

// The ten bytes that act instead of showing; every other byte shows its character.
constexpr bool isControlByte(uint8_t byte) {
  switch (byte) {
    case 0x07: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
    case 0x1C: case 0x1D: case 0x1E: case 0x1F:
      return true;
    default:
      return false;
  }
}

bool hasPalette(Adapter adapter) { return adapter == Adapter::ega || adapter == Adapter::vga; }

}  // namespace

ScreenOutput::ScreenOutput(Video& video, Dos& dos) : video_(video), dos_(dos) {}

void ScreenOutput::consoleStart() {
  ScreenState s;
  s.adapter = video_.adapter();
  const VideoMode mode = video_.videoMode();
  const std::optional<uint8_t> rowsAnswered = video_.rows();

  s.monochrome = mode.mode == 7 || s.adapter == Adapter::monochrome || s.adapter == Adapter::hercules;
  // Mode 7 is the one monochrome text mode, and it has 80 columns.
  s.width = (!s.monochrome && mode.columns == 40) ? 40 : 80;
  s.chosenMode = s.monochrome ? 7 : (s.width == 40 ? 1 : 3);
  const bool textMode = s.monochrome ? mode.mode == 7 : mode.mode <= 3;

  // The rows are taken as the adapter answers them, whatever their number, as long as the
  // window above the last row keeps two rows: a display that says it holds R rows of text
  // can be driven at R rows. This is what lets a host display (a terminal) offer its own
  // row count. Only a graphics mode, columns other than 40 or 80, or too few rows make the
  // display unusable as it stands; the mode set then leaves the standard 25 rows.
  const int rowsRead = rowsAnswered ? *rowsAnswered : kStandardRows;
  s.modeReset = !textMode || mode.columns != s.width || rowsRead < kFewestRows;
  s.rows = s.modeReset ? kStandardRows : rowsRead;
  s.page = mode.activePage;

  const CursorState cursor = video_.cursor(s.page);
  s.savedCursorShape = cursor.shape;
  state_ = s;
  if (s.modeReset) {
    state_.row = 1;
    state_.column = 1;
  } else {
    startAt(cursor);
  }
}

bool ScreenOutput::writeScreenLine(std::string_view text) {
  if (state_.screenGone || !followDisplay()) return false;
  // Every line moves the cursor at least once, so the first screen output is due here.
  if (!state_.screenUsed) firstScreenOutput();

  const size_t rest = static_cast<size_t>(state_.width - state_.column + 1);
  if (state_.column != 1 && text.size() > rest) newLine();

  // No retrace waiting as on a CGA: the host's display has no snow. The usual line fits in
  // the rest of its row and holds no byte below 20h: it is stored in one pass.
  const bool fits = text.size() <= static_cast<size_t>(state_.width - state_.column + 1);
  if (fits && std::all_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x20; })) {
    if (!text.empty())
      video_.storeCells(state_.page, static_cast<uint8_t>(state_.row - 1), static_cast<uint8_t>(state_.column - 1),
                        text, state_.attribute);
    state_.column += static_cast<int>(text.size());
    text = {};
  }
  for (char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if (isControlByte(byte)) controlByte(byte);
    else storeDisplayable(byte);
  }
  newLine();
  updateCursor();
  video_.present();
  return true;
}

void ScreenOutput::consoleRestore() {
  if (!state_.screenUsed || state_.screenGone) return;
  // The cursor is given back below whatever was written last, by the run or by another writer.
  const DisplayChange change = video_.changes(state_.page);
  if (change.kind == DisplayChange::Kind::tooSmall) {
    state_.screenGone = true;
    return;
  }
  if (hasPalette(state_.adapter)) video_.setStandardPalette();
  const int column = std::min(state_.column, state_.width);
  if (change.kind == DisplayChange::Kind::none)
    video_.setCursorPosition(state_.page, static_cast<uint8_t>(state_.row - 1), static_cast<uint8_t>(column - 1));
  else
    video_.setCursorPosition(state_.page, change.cursor.row, change.cursor.column);
  video_.setCursorShape(state_.savedCursorShape);
  // A line written after this hides the cursor again.
  state_.cursorHidden = false;
  video_.present();
}

bool ScreenOutput::followDisplay() {
  const DisplayChange change = video_.changes(state_.page);
  switch (change.kind) {
    case DisplayChange::Kind::none:
      return true;
    case DisplayChange::Kind::tooSmall:
      state_.screenGone = true;
      return false;
    case DisplayChange::Kind::resized:
      // As start-up would have offered the display at its new size.
      state_.width = change.columns;
      state_.rows = change.rows;
      state_.chosenMode = state_.monochrome ? 7 : (state_.width == 40 ? 1 : 3);
      break;
    case DisplayChange::Kind::cursorMoved:
      break;
  }
  // The rule of the first line again: go on where the cursor stands now, below what others wrote.
  startAt(change.cursor);
  if (state_.screenUsed && state_.pendingScroll) {
    scrollWindow(1);
    state_.pendingScroll = false;
  }
  return true;
}

void ScreenOutput::firstScreenOutput() {
  if (state_.modeReset) {
    video_.setMode(state_.chosenMode);
    // Setting a mode makes page 0 the active one; a page kept from before would not be seen.
    state_.page = 0;
  } else {
    // Output starts where the cursor is now: another program may have written since start-up.
    startAt(video_.cursor(state_.page));
  }
  if (state_.pendingScroll) scrollWindow(1);
  if (hasPalette(state_.adapter)) video_.setStandardPalette();
  state_.screenUsed = true;
}

void ScreenOutput::startAt(const CursorState& cursor) {
  state_.row = cursor.row + 1;
  state_.column = std::min(cursor.column + 1, state_.width + 1);
  // A cursor below the window (on row R, or past it on a confused display) starts output
  // on the window's bottom row after one scroll.
  state_.pendingScroll = state_.row >= state_.rows;
  if (state_.pendingScroll) state_.row = state_.rows - 1;
}

void ScreenOutput::storeDisplayable(uint8_t byte) {
  if (state_.column == state_.width + 1) newLine();
  video_.storeCell(state_.page, static_cast<uint8_t>(state_.row - 1), static_cast<uint8_t>(state_.column - 1), byte,
                   state_.attribute);
  ++state_.column;
}

void ScreenOutput::newLine() {
  state_.column = 1;
  if (state_.row == state_.rows - 1) scrollWindow(1);
  else ++state_.row;
}

void ScreenOutput::controlByte(uint8_t byte) {
  ScreenState& s = state_;
  const int bottom = s.rows - 1;
  switch (byte) {
    case 0x07:
      dos_.directConsoleOutput(std::span(&kBell, 1));
      break;
    case 0x09:
      // Always one blank, then on to the next tab stop at 9, 17, 25, ...
      storeDisplayable(' ');
      while ((s.column - 1) % 8 != 0) storeDisplayable(' ');
      break;
    case 0x0A:
    case 0x0D:
      newLine();
      break;
    case 0x0B:
      s.row = 1;
      s.column = 1;
      break;
    case 0x0C:
      scrollWindow(0);
      s.row = 1;
      s.column = 1;
      break;
    case 0x1C:
      if (s.column + 1 <= s.width) {
        ++s.column;
      } else if (s.row < bottom) {
        ++s.row;
        s.column = 1;
      }
      break;
    case 0x1D:
      if (s.column > 1) {
        --s.column;
      } else if (s.row > 1) {
        --s.row;
        s.column = s.width;
      }
      break;
    case 0x1E:
      if (s.row > 1) --s.row;
      break;
    case 0x1F:
      if (s.row < bottom) ++s.row;
      break;
    default:
      break;
  }
}

void ScreenOutput::scrollWindow(uint8_t lines) {
  video_.scrollUp(lines, state_.attribute, 0, 0, static_cast<uint8_t>(state_.rows - 2),
                  static_cast<uint8_t>(state_.width - 1));
}

void ScreenOutput::updateCursor() {
  if (!state_.cursorHidden) {
    video_.setCursorShape(kHiddenCursorShape);
    state_.cursorHidden = true;
  }
  // Column W + 1 is a state of the console, not a place on the screen.
  const int column = std::min(state_.column, state_.width);
  video_.setCursorPosition(state_.page, static_cast<uint8_t>(state_.row - 1), static_cast<uint8_t>(column - 1));
}

}  // namespace tarnbek
