// The console screen buffer as the PC display: the screen's rows kept across the buffer's
// width and written a rectangle of whole rows at a time, the text window scrolled by the
// console itself or by moving the window down the buffer, the cursor placed and hidden
// through the console API and given back as it was found.
#include "platform/windows/console_video.h"

#include <algorithm>

#include "platform/pc/glyphs.h"
#include "platform/shared/screen_offered.h"
#include "platform/windows/wide_text.h"

namespace tarnbek {

namespace {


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
  if (!windowTakesScreen(windowColumns(info.srWindow), windowRows(info.srWindow))) return nullptr;
  if (!GetConsoleCursorInfo(output, &cursorInfo)) cursorInfo = CONSOLE_CURSOR_INFO{25, TRUE};
  return std::make_unique<ConsoleVideo>(output, info, cursorInfo);
}

ConsoleVideo::ConsoleVideo(HANDLE output, const CONSOLE_SCREEN_BUFFER_INFO& info, const CONSOLE_CURSOR_INFO& cursorInfo)
    : OfferedScreenVideo(windowColumns(info.srWindow), windowRows(info.srWindow)),
      output_(output),
      startAttribute_(info.wAttributes),
      startCursor_(cursorInfo),
      window_(info.srWindow),
      left_(info.srWindow.Left),
      top_(info.srWindow.Top),
      bufferColumns_(std::max<int>(info.dwSize.X, info.srWindow.Right + 1)),
      bufferRows_(info.dwSize.Y),
      cells_(static_cast<size_t>(rows_ * bufferColumns_)) {
  // On a window taller than the screen, the screen takes its first rows when the cursor is
  // among them, else its last rows, or the lowest that still hold the cursor.
  const int cursorRow = std::max(info.dwCursorPosition.Y - info.srWindow.Top, 0) + 1;
  if (cursorRow > rows_) top_ += std::clamp(windowRows(info.srWindow) - rows_, 0, cursorRow - 1);
  // Only a screen that is the whole window can take the window down the buffer with it.
  windowMoves_ = windowRows(info.srWindow) == rows_ && bufferRows_ > rows_;
  for (int byte = 0; byte < 256; ++byte) {
    const std::wstring glyph = wideOf(glyphOf(static_cast<uint8_t>(byte), GlyphSet::utf8));
    glyphs_[static_cast<size_t>(byte)] = glyph.empty() ? L'?' : glyph[0];  // every glyph is one UTF-16 unit
  }
  shape_ = shapeOf(startCursor_);
  cursorVisible_ = startCursor_.bVisible != FALSE;
}

WORD ConsoleVideo::consoleAttribute(uint8_t attribute) const {
  // The PC's attribute byte has the layout of the console's colour bits (blue, green, red,
  // intensity; the same again for the background), so any other byte is its own word.
  return attribute == kNormalAttribute ? startAttribute_ : attribute;
}

CHAR_INFO ConsoleVideo::blankCell(uint8_t attribute) const {
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = consoleAttribute(attribute);
  return blank;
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
    info.bVisible = hiddenCursorShape(shape) ? FALSE : TRUE;
  }
  hidden_ = !info.bVisible && startCursor_.bVisible;
  if (SetConsoleCursorInfo(output_, &info)) cursorVisible_ = info.bVisible != FALSE;
}

void ConsoleVideo::storeCell(uint8_t, uint8_t row, uint8_t column, uint8_t character, uint8_t attribute) {
  if (!inTextWindow(row, column)) return;
  readCells();
  CHAR_INFO& c = cell(row, column);
  c.Char.UnicodeChar = glyphs_[character];
  c.Attributes = consoleAttribute(attribute);
  markDirty(row);
  used_ = true;
}

void ConsoleVideo::scrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                            uint8_t right) {
  const std::optional<WindowBlock> block = clipToTextWindow(top, left, bottom, right);
  if (!block) return;
  const int last = block->last;
  const int rightmost = block->rightmost;
  readCells();
  used_ = true;
  if (lines == 0 || lines >= block->height()) {
    fill(top, left, last, rightmost, attribute);
    return;
  }
  if (block->allRows && block->allColumns) {
    // The whole text window, as a terminal's scroll region scrolls: whole rows of the buffer.
    // Rows about to leave the held ones reach the console first.
    if (dirtyTop_ >= 0 && dirtyTop_ < lines) catchUp();
    const bool moved = moveWindowDown(lines, attribute);
    if (!moved) {
      if (windowHeld_ || (heldScroll_ > 0 && heldScrollAttribute_ != attribute)) catchUp();
      heldScroll_ += lines;
      heldScrollAttribute_ = attribute;
    }
    std::copy(rowCells(lines), rowCells(rows_ - 1), rowCells(0));
    std::fill(rowCells(rows_ - 1 - lines), rowCells(rows_ - 1), blankCell(attribute));
    if (dirtyTop_ >= 0) {
      dirtyTop_ -= lines;
      dirtyBottom_ -= lines;
    }
    // Below a window moved down, the rows come new: blank, then row R.
    if (moved) {
      markDirty(rows_ - 1 - lines);
      markDirty(rows_ - 1);
    }
    return;
  }
  // Part of the text window: what is held reaches the console first, which moves its own cells.
  catchUp();
  const SMALL_RECT region{static_cast<SHORT>(left_ + left), bufferRow(top + lines),
                          static_cast<SHORT>(left_ + rightmost), bufferRow(last)};
  const SMALL_RECT clip{static_cast<SHORT>(left_ + left), bufferRow(top), static_cast<SHORT>(left_ + rightmost),
                        bufferRow(last)};
  const CHAR_INFO blank = blankCell(attribute);
  // The destination is the rectangle's own top: never a row above the buffer.
  const bool scrolled = ScrollConsoleScreenBufferW(output_, &region, &clip, COORD{region.Left, clip.Top}, &blank) != 0;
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
  if (!windowMoves_) return false;
  // The listing reads no console input, so no resize event reaches it: the buffer's size is
  // read again every screenful.
  scrollsUnchecked_ += lines;
  if (scrollsUnchecked_ >= rows_ - 1) checkBuffer();
  if (!windowMoves_) return false;
  if (heldScroll_ > 0) catchUp();
  if (top_ + lines + rows_ > bufferRows_ && !makeRowsBelow(lines, attribute)) return false;
  top_ += lines;
  windowHeld_ = true;
  placed_.reset();
  return true;
}

bool ConsoleVideo::makeRowsBelow(int lines, uint8_t attribute) {
  // A screenful or an eighth of the buffer at once, so that the move of the whole buffer
  // comes once in many lines.
  const int block = std::min(std::max(rows_, bufferRows_ / 8), top_);
  if (block < lines) return false;
  catchUp();
  const SMALL_RECT everything{0, static_cast<SHORT>(block), static_cast<SHORT>(bufferColumns_ - 1),
                              static_cast<SHORT>(bufferRows_ - 1)};
  const CHAR_INFO blank = blankCell(attribute);
  if (!ScrollConsoleScreenBufferW(output_, &everything, nullptr, COORD{0, 0}, &blank)) {
    windowMoves_ = false;
    return false;
  }
  top_ -= block;
  placed_.reset();
  // The window goes up with its rows, so that what it shows stays as it was.
  SMALL_RECT window = window_;
  window.Top = static_cast<SHORT>(window.Top - block);
  window.Bottom = static_cast<SHORT>(window.Bottom - block);
  if (SetConsoleWindowInfo(output_, TRUE, &window)) {
    window_ = window;
    return true;
  }
  // The window stays where it was: the screen is drawn there again, whole.
  top_ = window_.Top;
  windowMoves_ = false;
  markDirty(0);
  markDirty(rows_ - 1);
  catchUp();
  return false;
}

void ConsoleVideo::checkBuffer() {
  scrollsUnchecked_ = 0;
  cursorDue_ = true;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(output_, &info)) return;
  bufferRows_ = info.dwSize.Y;
  // A window or buffer of another size: the screen stays on its rows and scrolls there.
  if (info.dwSize.X != bufferColumns_ || windowRows(info.srWindow) != rows_ ||
      windowColumns(info.srWindow) != windowColumns(window_))
    windowMoves_ = false;
}

void ConsoleVideo::catchUp() {
  if (heldScroll_ > 0) {
    const int lines = heldScroll_;
    heldScroll_ = 0;
    const SMALL_RECT region{0, bufferRow(lines), static_cast<SHORT>(bufferColumns_ - 1), bufferRow(rows_ - 2)};
    const SMALL_RECT clip{0, bufferRow(0), static_cast<SHORT>(bufferColumns_ - 1), bufferRow(rows_ - 2)};
    const CHAR_INFO blank = blankCell(heldScrollAttribute_);
    // The destination is the rectangle's own top: never a row above the buffer.
    if (lines >= rows_ - 1 || !ScrollConsoleScreenBufferW(output_, &region, &clip, COORD{0, clip.Top}, &blank)) {
      markDirty(0);
      markDirty(rows_ - 2);
    }
  }
  if (dirtyTop_ >= 0) {
    // One rectangle of whole rows: a console redraws per call, not per cell.
    SMALL_RECT region{0, bufferRow(dirtyTop_), static_cast<SHORT>(bufferColumns_ - 1), bufferRow(dirtyBottom_)};
    WriteConsoleOutputW(output_, rowCells(dirtyTop_),
                        COORD{static_cast<SHORT>(bufferColumns_), static_cast<SHORT>(dirtyBottom_ - dirtyTop_ + 1)},
                        COORD{0, 0}, &region);
    dirtyTop_ = dirtyBottom_ = -1;
  }
  if (windowHeld_) {
    windowHeld_ = false;
    SMALL_RECT window = window_;
    window.Top = bufferRow(0);
    window.Bottom = bufferRow(rows_ - 1);
    if (SetConsoleWindowInfo(output_, TRUE, &window)) {
      window_ = window;
      return;
    }
    // The buffer changed under the run: the screen is drawn whole where the window is.
    windowMoves_ = false;
    top_ = window_.Top;
    markDirty(0);
    markDirty(rows_ - 1);
    catchUp();
  }
}

void ConsoleVideo::setMode(uint8_t) {
  readCells();
  fill(0, 0, rows_ - 2, width_ - 1, kNormalAttribute);
  cursorRow_ = cursorColumn_ = 0;
  used_ = true;
}

void ConsoleVideo::present() {
  catchUp();
  if (!used_ || released_) return;
  // While the window moves down the buffer, the cursor's place changes every line: a hidden
  // one is placed once a screenful, so that an end the run does not reach (a crash, the
  // control handler's own exit) leaves it near the listing's end, and at the end.
  if (!cursorVisible_ && windowMoves_ && !cursorDue_) return;
  cursorDue_ = false;
  const COORD place{static_cast<SHORT>(left_ + cursorColumn_), bufferRow(cursorRow_)};
  if (placed_ && placed_->X == place.X && placed_->Y == place.Y) return;
  if (SetConsoleCursorPosition(output_, place)) placed_ = place;
}

void ConsoleVideo::readCells() {
  if (cellsRead_) return;
  cellsRead_ = true;
  std::fill(cells_.begin(), cells_.end(), blankCell(kNormalAttribute));
  SMALL_RECT region{0, bufferRow(0), static_cast<SHORT>(bufferColumns_ - 1), bufferRow(rows_ - 1)};
  ReadConsoleOutputW(output_, cells_.data(), COORD{static_cast<SHORT>(bufferColumns_), static_cast<SHORT>(rows_)},
                     COORD{0, 0}, &region);
}

void ConsoleVideo::markDirty(int row) {
  dirtyTop_ = dirtyTop_ < 0 ? row : std::min(dirtyTop_, row);
  dirtyBottom_ = std::max(dirtyBottom_, row);
}

void ConsoleVideo::fill(int top, int left, int bottom, int right, uint8_t attribute) {
  const CHAR_INFO blank = blankCell(attribute);
  for (int row = top; row <= bottom; ++row) std::fill_n(&cell(row, left), right - left + 1, blank);
  markDirty(top);
  markDirty(bottom);
}

void ConsoleVideo::releaseScreen() {
  if (released_) return;
  catchUp();
  released_ = true;
  // From here the cursor is the console's. It stands where the run left it, inside the buffer
  // as it is now: a window made smaller meanwhile is not given a place it no longer has.
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!used_ || !GetConsoleScreenBufferInfo(output_, &info)) return;
  const int row = std::clamp(top_ + cursorRow_, 0, static_cast<int>(info.dwSize.Y) - 1);
  const int column = std::clamp(left_ + cursorColumn_, 0, static_cast<int>(info.dwSize.X) - 1);
  SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(column), static_cast<SHORT>(row)});
}

bool ConsoleVideo::showDirectOutput(std::string_view bytes) {
  if (!released_) return false;
  if (!teletypeAt_) teletypeAt_ = TeletypeCursor{cursorRow_, cursorColumn_};
  struct OnConsole : TeletypeScreen {
    ConsoleVideo& video;
    explicit OnConsole(ConsoleVideo& v) : video(v) {}
    void put(int row, int column, std::string_view text) override {
      // The characters alone, as the BIOS's teletype writes them: each cell keeps its colour.
      std::wstring wide;
      for (char c : text) wide.push_back(video.glyphs_[static_cast<uint8_t>(c)]);
      DWORD written = 0;
      WriteConsoleOutputCharacterW(video.output_, wide.data(), static_cast<DWORD>(wide.size()),
                                   COORD{static_cast<SHORT>(video.left_ + column), video.bufferRow(row)}, &written);
    }
    void scrollUp() override {
      // The screen's rows alone, across the buffer's width: rows around it stay as they are.
      const SMALL_RECT region{0, video.bufferRow(1), static_cast<SHORT>(video.bufferColumns_ - 1),
                              video.bufferRow(video.rows_ - 1)};
      const SMALL_RECT clip{0, video.bufferRow(0), static_cast<SHORT>(video.bufferColumns_ - 1),
                            video.bufferRow(video.rows_ - 1)};
      const CHAR_INFO blank = video.blankCell(kNormalAttribute);
      ScrollConsoleScreenBufferW(video.output_, &region, &clip, COORD{0, clip.Top}, &blank);
    }
    void bell() override {
      DWORD written = 0;
      WriteConsoleW(video.output_, L"\a", 1, &written, nullptr);
    }
  } screen(*this);
  teletype(bytes, width_, rows_, *teletypeAt_, screen);
  SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(left_ + teletypeAt_->column), bufferRow(teletypeAt_->row)});
  return true;
}

void ConsoleVideo::giveBack() {
  releaseScreen();
  if (hidden_) {
    SetConsoleCursorInfo(output_, &startCursor_);
    hidden_ = false;
  }
}

}  // namespace tarnbek
