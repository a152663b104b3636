// The terminal as the PC display: cells drawn with cursor addressing, the text window
// scrolled inside a scroll region, the cursor hidden and shown; everything held until
// present(), which hands it to the terminal in one write.
#include "platform/posix/terminal_video.h"

#include <sys/ioctl.h>

#include <algorithm>

#include "platform/posix/signals.h"

namespace tarnbek {

namespace {

constexpr uint8_t kNormal = 0x07;
constexpr int kFewestColumns = 40;
constexpr int kFewestRows = 3;
constexpr int kMostRows = 255;  // what the BIOS's rows answer, a byte, can say

// PC colour numbers (blue first) to the terminal's (red first).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A hidden cursor is one whose start line has bit 5 set, as the BIOS has it: 2707h.
bool hiddenShape(uint16_t shape) { return (shape & 0x2000) != 0; }

}  // namespace

std::unique_ptr<TerminalVideo> TerminalVideo::open(TerminalSession& session, GlyphSet glyphs) {
  std::optional<Terminfo> info = Terminfo::load(session.outputFd());
  if (!info) return nullptr;
  if (info->cursorAddress.empty() || info->changeScrollRegion.empty() || info->cursorInvisible.empty() ||
      info->cursorNormal.empty())
    return nullptr;
  // The screen's size is the terminal's at start, and stays so for the run.
  winsize size{};
  int rows = info->rowCount;
  int columns = info->columnCount;
  if (ioctl(session.outputFd(), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  }
  if (columns < kFewestColumns || rows < kFewestRows) return nullptr;
  return std::make_unique<TerminalVideo>(session, std::move(*info), glyphs, rows, columns);
}

TerminalVideo::TerminalVideo(TerminalSession& session, Terminfo info, GlyphSet glyphs, int terminalRows,
                             int terminalColumns)
    : session_(session),
      info_(std::move(info)),
      glyphs_(glyphs),
      terminalRows_(terminalRows),
      terminalColumns_(terminalColumns),
      width_(terminalColumns >= 80 ? 80 : 40),
      rows_(std::min(terminalRows, kMostRows)),
      cells_(static_cast<size_t>((rows_ - 1) * width_)),
      rowStarts_(static_cast<size_t>(rows_)) {
  if (info_.scrollForward.empty()) info_.scrollForward.push_back('\n');  // a line feed scrolls any terminal
  scrollBy_ = info_.scrollBy(1);
  out_.reserve(4096);
}

VideoMode TerminalVideo::videoMode() {
  VideoMode mode;
  mode.mode = width_ == 80 ? 3 : 1;
  mode.columns = static_cast<uint8_t>(width_);
  mode.activePage = 0;
  return mode;
}

CursorState TerminalVideo::cursor(uint8_t) {
  // Asked once at start-up, and once more before anything is drawn when a read has waited
  // since: whatever wrote to the terminal meanwhile has moved its cursor.
  const bool again = asked_ && inputWaited_ && !used_;
  if (!asked_ || again) {
    inputWaited_ = false;
    std::optional<CursorReport> report = session_.askCursorPosition();
    // No second answer: the position found at start-up stands.
    if (report || !asked_) placeScreen(report);
    asked_ = true;
  }
  return CursorState{cursorRow_, cursorColumn_, shape_};
}

void TerminalVideo::placeScreen(const std::optional<CursorReport>& report) {
  // No answer: as if the cursor stood at the start of the terminal's last row.
  const int row = report ? report->row : terminalRows_;
  const int column = report ? report->column : 1;
  // Below the first R rows the screen takes the last R, or on a terminal of more than 2R rows
  // the lowest R that still hold the cursor.
  const int offset = row > rows_ ? std::clamp(terminalRows_ - rows_, 0, row - 1) : 0;
  if (offset != rowOffset_) std::fill(rowStarts_.begin(), rowStarts_.end(), std::string());
  rowOffset_ = offset;
  // Past the last row counts as the last row; past column W as column W + 1.
  cursorRow_ = static_cast<uint8_t>(std::min(row - rowOffset_, rows_) - 1);
  cursorColumn_ = static_cast<uint8_t>(std::min(column, width_ + 1) - 1);
  // The first cell is addressed like every later one: the terminal's cursor is not trusted.
  at_.reset();
}

void TerminalVideo::readTerminalSize() {
  winsize size{};
  if (ioctl(session_.outputFd(), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    terminalRows_ = size.ws_row;
    terminalColumns_ = size.ws_col;
  }
}

void TerminalVideo::setCursorPosition(uint8_t, uint8_t row, uint8_t column) {
  cursorRow_ = static_cast<uint8_t>(std::min<int>(row, rows_ - 1));
  cursorColumn_ = static_cast<uint8_t>(std::min<int>(column, width_ - 1));
}

void TerminalVideo::setCursorShape(uint16_t shape) {
  shape_ = shape;
  used_ = true;
  if (hiddenShape(shape) && !hidden_) {
    out_ += info_.cursorInvisible;
    hidden_ = true;
  } else if (!hiddenShape(shape) && hidden_) {
    out_ += info_.cursorNormal;
    hidden_ = false;
  }
}

void TerminalVideo::storeCell(uint8_t, uint8_t row, uint8_t column, uint8_t character, uint8_t attribute) {
  if (row >= rows_ - 1 || column >= width_) return;  // the last row is not the run's
  cell(row, column) = Cell{character, attribute, true};
  draw(row, column);
}

void TerminalVideo::scrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                             uint8_t right) {
  const int last = std::min<int>(bottom, rows_ - 2);
  const int rightmost = std::min<int>(right, width_ - 1);
  if (top > last || left > rightmost) return;
  const int height = last - top + 1;
  if (lines == 0 || lines >= height) {
    clearCells(top, left, last, rightmost, attribute);
    return;
  }
  if (top == 0 && last == rows_ - 2 && left == 0 && rightmost == width_ - 1) {
    firstRow_ = (firstRow_ + lines) % (rows_ - 1);
  } else {
    for (int row = top; row + lines <= last; ++row)
      for (int column = left; column <= rightmost; ++column) cell(row, column) = cell(row + lines, column);
  }
  for (int row = last - lines + 1; row <= last; ++row)
    for (int column = left; column <= rightmost; ++column) cell(row, column) = Cell{' ', attribute, true};

  if (left != 0 || rightmost != width_ - 1) {
    redraw(top, left, last, rightmost);  // part of the rows: the terminal cannot scroll that
    return;
  }
  // Whole rows move inside a scroll region, which leaves everything above and below it alone.
  // On a terminal wider than W the columns past W move with them.
  useAttribute(kNormal);
  setRegion(top + rowOffset_, last + rowOffset_);
  if (!scrollBy_.empty()) {
    // Scrolling by a parameter needs no line feed: a line then reaches the terminal as one
    // block of bytes, which the terminal driver hands on in one piece rather than three.
    out_ += lines == 1 ? scrollBy_ : info_.scrollBy(lines);
    at_.reset();
  } else {
    // A carriage return is the shortest way to column 1 of the row the cursor is known to be on.
    if (at_ && at_->row == last) out_ += '\r';
    else moveTo(last, 0);
    for (int i = 0; i < lines; ++i) out_ += info_.scrollForward;
    at_ = KnownCursor{last, 0};  // scrolling forward keeps the column
  }
  used_ = true;
  // Only the text window's region is kept: the whole terminal is the region around any other.
  if (top != 0 || last != rows_ - 2) setRegion(0, terminalRows_ - 1);
  if (attribute != kNormal) redraw(last - lines + 1, 0, last, rightmost);
}

void TerminalVideo::setMode(uint8_t) {
  clearCells(0, 0, rows_ - 2, width_ - 1, kNormal);
  cursorRow_ = cursorColumn_ = 0;
}

void TerminalVideo::present() {
  if (!released_ && used_) moveTo(cursorRow_, cursorColumn_);
  flush();
  updateSignalGiveBack();
  session_.dropLateReply(std::chrono::milliseconds(0));
}

void TerminalVideo::setRegion(int top, int bottom) {
  const Region region{top, bottom};
  if (region_ == region) return;
  out_ += info_.scrollRegion(top, bottom);
  region_ = region;
  at_.reset();
}

void TerminalVideo::moveTo(int row, int column) {
  if (cursorKnownAt(row, column)) return;
  if (column == 0) {
    std::string& start = rowStarts_[static_cast<size_t>(row)];
    if (start.empty()) start = info_.cursorTo(row + rowOffset_, 0);
    out_ += start;
  } else {
    out_ += info_.cursorTo(row + rowOffset_, column);
  }
  at_ = KnownCursor{row, column};
}

void TerminalVideo::useAttribute(uint8_t attribute) {
  if (attribute_ == attribute) return;
  out_ += info_.exitAttributes;
  if (attribute != kNormal) {
    int foreground = attribute & 0x0F;
    int background = (attribute >> 4) & 0x07;
    if (foreground >= 8 && info_.colours < 16) out_ += info_.boldOn;
    if (info_.colours >= 16 && foreground >= 8) out_ += info_.setForeground(8 + kAnsiColour[foreground - 8]);
    else out_ += info_.setForeground(kAnsiColour[foreground & 7]);
    out_ += info_.setBackground(kAnsiColour[background]);
  }
  attribute_ = attribute;
}

void TerminalVideo::put(uint8_t character) {
  std::string_view glyph = glyphOf(character, glyphs_);
  out_ += glyph;
  used_ = true;
  if (!at_ || !at_->column) return;  // a column not known stays so
  // After the terminal's last column, or after a character whose width the terminal may see
  // differently, the next cell is addressed again rather than trusted.
  const int column = *at_->column;
  if (glyph.size() == 1 && column + 1 < terminalColumns_) at_->column = column + 1;
  else if (glyph.size() > 1 && column + 2 >= terminalColumns_) at_.reset();  // it may have wrapped
  else at_->column.reset();
}

void TerminalVideo::draw(int row, int column) {
  const Cell& c = cell(row, column);
  moveTo(row, column);
  useAttribute(c.attribute);
  put(c.character);
}

void TerminalVideo::clearCells(int top, int left, int bottom, int right, uint8_t attribute) {
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) cell(row, column) = Cell{' ', attribute, true};
    moveTo(row, left);
    useAttribute(attribute);
    out_.append(static_cast<size_t>(right - left + 1), ' ');
    used_ = true;
    const int after = right + 1;
    if (after < terminalColumns_) at_->column = after;
    else at_->column.reset();
  }
}

void TerminalVideo::redraw(int top, int left, int bottom, int right) {
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column)
      if (cell(row, column).known) draw(row, column);
}

std::string TerminalVideo::releaseBytes() const {
  std::string bytes = info_.exitAttributes;
  bytes += info_.scrollRegion(0, terminalRows_ - 1);
  bytes += info_.cursorTo(cursorRow_ + rowOffset_, cursorColumn_);
  return bytes;
}

void TerminalVideo::release() {
  readTerminalSize();  // the region given back is the whole terminal as it is now
  out_ += releaseBytes();
  region_ = Region{0, terminalRows_ - 1};
  attribute_ = kNormal;
  at_ = KnownCursor{cursorRow_, cursorColumn_};
}

void TerminalVideo::showCursorIfHidden() {
  if (!hidden_) return;
  out_ += info_.cursorNormal;
  hidden_ = false;
}

void TerminalVideo::flush() {
  if (out_.empty()) return;
  session_.write(out_);
  out_.clear();
}

void TerminalVideo::updateSignalGiveBack() {
  if (!used_ || released_) return;
  const std::pair<int, int> place{cursorRow_, cursorColumn_};
  if (giveBackAt_ == place) return;
  setScreenGiveBack(releaseBytes(), info_.cursorNormal);
  giveBackAt_ = place;
}

void TerminalVideo::releaseScreen() {
  if (released_) return;
  if (used_) release();
  flush();
  released_ = true;
  // From here the cursor is the terminal's: only showing it is left to do.
  setScreenGiveBack("", info_.cursorNormal);
}

void TerminalVideo::giveBack() {
  releaseScreen();
  showCursorIfHidden();
  flush();
  setScreenGiveBack("", "");
  session_.giveBack();
}

void TerminalVideo::suspend() {
  hiddenBeforeStop_ = hidden_;
  if (used_ && !released_) release();
  showCursorIfHidden();
  flush();
  session_.suspend();
  // What the shell writes meanwhile moves the cursor.
  at_.reset();
}

void TerminalVideo::resume() {
  session_.resume();
  // Others wrote to the terminal meanwhile, also when a stop inside a write gave back only
  // the modes: neither the cursor nor the region is known.
  at_.reset();
  region_.reset();
  if (hiddenBeforeStop_ && !hidden_) {
    out_ += info_.cursorInvisible;
    hidden_ = true;
  }
  if (used_ && !released_) {
    // The shell's lines may have covered the window: it shows the run's cells again.
    attribute_ = -1;
    redraw(0, 0, rows_ - 2, width_ - 1);
    moveTo(cursorRow_, cursorColumn_);
  }
  flush();
}

void TerminalVideo::resized() {
  readTerminalSize();
  // The drawing keeps its size; a terminal that changes size may reset its scroll region and
  // move its cursor, so both are set again before they are relied on.
  region_.reset();
  at_.reset();
  giveBackAt_.reset();
  updateSignalGiveBack();
}

}  // namespace tarnbek
