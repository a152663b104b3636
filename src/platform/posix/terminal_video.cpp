// The terminal as the PC display: cells drawn with cursor addressing, the text window
// scrolled inside a scroll region, the cursor hidden and shown; the bytes gathered into
// writes of a few KB, handed on before anything could tell them from one write per line.
#include "platform/posix/terminal_video.h"

#include <sys/ioctl.h>

#include <algorithm>

#include "platform/posix/posix_signals.h"
#include "platform/posix/system_calls.h"
#include "platform/shared/screen_offered.h"

namespace tarnbek {

namespace {

// Gathered lines reach the terminal at least this often: sooner than a person can tell.
constexpr std::chrono::milliseconds kLongestGathering{16};

// PC colour numbers (blue first) to the terminal's (red first).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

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
  if (systemCalls.ioctl(session.outputFd(), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  }
  if (!windowTakesScreen(columns, rows)) return nullptr;
  return std::make_unique<TerminalVideo>(session, std::move(*info), glyphs, rows, columns);
}

TerminalVideo::TerminalVideo(TerminalSession& session, Terminfo info, GlyphSet glyphs, int terminalRows,
                             int terminalColumns)
    : OfferedScreenVideo(terminalColumns, terminalRows),
      session_(session),
      info_(std::move(info)),
      glyphs_(glyphs),
      terminalRows_(terminalRows),
      terminalColumns_(terminalColumns),
      cells_(static_cast<size_t>((rows_ - 1) * width_)),
      rowStarts_(static_cast<size_t>(rows_)) {
  if (info_.scrollForward.empty()) info_.scrollForward.push_back('\n');  // a line feed scrolls any terminal
  scrollBy_ = info_.scrollBy(1);
  // From the bottom row to column 1 of a new one: nel, or a carriage return and ind.
  nextLine_ = "\r" + info_.scrollForward;
  if (!info_.newLine.empty() && info_.newLine.size() <= nextLine_.size()) nextLine_ = info_.newLine;
  blankRows_.assign(static_cast<size_t>(rows_ - 1), false);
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

void TerminalVideo::inputWaits() {
  inputWaited_ = true;
  flush(true);
  forgetBlankRows();
}

DisplayChange TerminalVideo::changes(uint8_t) {
  DisplayChange change;
  if (tooSmall_) change.kind = DisplayChange::Kind::tooSmall;
  if (released_) return change;
  if (resizePending_) {
    resizePending_ = false;
    if (followResize(change)) return change;
  }
  // After a wait, every line goes on below what others wrote meanwhile, as the first one does.
  if (inputWaited_ && used_ && !endPending()) {
    inputWaited_ = false;
    flush(true);
    if (std::optional<CursorReport> report = session_.askCursorPosition()) {
      placeScreen(report);
      change.kind = DisplayChange::Kind::cursorMoved;
      change.cursor = CursorState{cursorRow_, cursorColumn_, shape_};
    }
  }
  return change;
}

bool TerminalVideo::followResize(DisplayChange& change) {
  const bool narrower = terminalColumns_ < width_;
  const bool shorter = terminalRows_ < rowOffset_ + rows_;
  if (!narrower && !shorter) return false;  // a terminal that grows keeps the screen's size
  flush(true);
  if (!windowTakesScreen(terminalColumns_, terminalRows_)) {
    // No screen fits: given back as at the end, and the rest of the listing is stream lines.
    if (used_) release();
    showCursorIfHidden();
    flush(true);
    released_ = true;
    tooSmall_ = true;
    setScreenGiveBack("", "");
    change.kind = DisplayChange::Kind::tooSmall;
    return true;
  }
  if (narrower) width_ = screenWidthFor(terminalColumns_);
  rows_ = std::min(rows_, screenRowsFor(terminalRows_));
  // Nothing drawn before is drawn again: the terminal has arranged those rows its own way.
  cells_.assign(static_cast<size_t>((rows_ - 1) * width_), Cell{});
  firstRow_ = 0;
  rowStarts_.assign(static_cast<size_t>(rows_), std::string());
  blankRows_.assign(static_cast<size_t>(rows_ - 1), false);
  // Where the cursor is now, as start-up asks it; no answer puts it on the last row.
  placeScreen(session_.askCursorPosition());
  change.kind = DisplayChange::Kind::resized;
  change.columns = static_cast<uint8_t>(width_);
  change.rows = static_cast<uint8_t>(rows_);
  change.cursor = CursorState{cursorRow_, cursorColumn_, shape_};
  giveBackAt_.reset();
  updateSignalGiveBack();
  return true;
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
  if (systemCalls.ioctl(session_.outputFd(), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    terminalRows_ = size.ws_row;
    terminalColumns_ = size.ws_col;
  }
}

void TerminalVideo::setCursorShape(uint16_t shape) {
  shape_ = shape;
  used_ = true;
  if (hiddenCursorShape(shape) && !hidden_) {
    emit(info_.cursorInvisible);
    hidden_ = true;
  } else if (!hiddenCursorShape(shape) && hidden_) {
    emit(info_.cursorNormal);
    hidden_ = false;
  }
}

void TerminalVideo::storeCell(uint8_t, uint8_t row, uint8_t column, uint8_t character, uint8_t attribute) {
  if (!inTextWindow(row, column)) return;
  cell(row, column) = Cell{character, attribute, true};
  blankRows_[static_cast<size_t>(storedRow(row))] = false;
  draw(row, column);
}

void TerminalVideo::storeCells(uint8_t page, uint8_t row, uint8_t column, std::string_view characters,
                               uint8_t attribute) {
  if (!inTextWindow(row, column)) return;
  characters = characters.substr(0, static_cast<size_t>(width_ - column));
  // Printable ASCII is its own glyph in every glyph set: such a run goes out as it is.
  const bool plain = std::all_of(characters.begin(), characters.end(), [](char c) {
    return static_cast<uint8_t>(c) >= 0x20 && static_cast<uint8_t>(c) < 0x7F;
  });
  if (!plain || characters.empty()) return Video::storeCells(page, row, column, characters, attribute);
  Cell* cells = &cell(row, column);
  for (size_t i = 0; i < characters.size(); ++i) cells[i] = Cell{static_cast<uint8_t>(characters[i]), attribute, true};
  blankRows_[static_cast<size_t>(storedRow(row))] = false;
  if (cut_) return;
  moveTo(row, column);
  if (cut_) return;
  useAttribute(attribute);
  emit(characters);
  used_ = true;
  if (at_ && at_->column) movedOn(column, static_cast<int>(characters.size()));
}

void TerminalVideo::scrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                             uint8_t right) {
  const std::optional<WindowBlock> block = clipToTextWindow(top, left, bottom, right);
  if (!block) return;
  const int last = block->last;
  const int rightmost = block->rightmost;
  if (lines == 0 || lines >= block->height()) {
    clearCells(top, left, last, rightmost, attribute);
    return;
  }
  const bool window = block->allRows;
  const bool wholeRows = block->allColumns;
  if (window && wholeRows) {
    firstRow_ = (firstRow_ + lines) % (rows_ - 1);
  } else {
    for (int row = top; row + lines <= last; ++row) {
      for (int column = left; column <= rightmost; ++column) cell(row, column) = cell(row + lines, column);
      blankRows_[static_cast<size_t>(storedRow(row))] = false;
    }
  }
  for (int row = last - lines + 1; row <= last; ++row) {
    Cell* cells = &cell(row, left);  // a row's cells lie side by side
    std::fill(cells, cells + (rightmost - left + 1), Cell{' ', attribute, true});
    blankRows_[static_cast<size_t>(storedRow(row))] = wholeRows && attribute == kNormalAttribute;
  }
  if (cut_) return;
  if (out_.full()) flush(false);

  if (!wholeRows) {
    redraw(top, left, last, rightmost);  // part of the rows: the terminal cannot scroll that
    return;
  }
  // Whole rows move inside a scroll region, which leaves everything above and below it alone.
  // On a terminal wider than W the columns past W move with them.
  useAttribute(kNormalAttribute);
  used_ = true;
  const Region region{top + rowOffset_, last + rowOffset_};
  if (window && lines == 1 && region_ == region && at_ && at_->row == last) {
    // On the bottom row, the next line starts the cheapest way there is: nel, or CR and ind.
    emit(nextLine_);
    at_ = KnownCursor{last, 0};
    if (attribute != kNormalAttribute) redraw(last, 0, last, rightmost);
    return;
  }
  setRegion(region.top, region.bottom);
  if (!scrollBy_.empty()) {
    // Scrolling by a parameter needs no line feed: a line then reaches the terminal as one
    // block of bytes, which the terminal driver hands on in one piece rather than three.
    emit(lines == 1 ? scrollBy_ : info_.scrollBy(lines));
    at_.reset();
  } else {
    // A carriage return is the shortest way to column 1 of the row the cursor is known to be on.
    if (at_ && at_->row == last) emit("\r");
    else moveTo(last, 0);
    for (int i = 0; i < lines; ++i) emit(info_.scrollForward);
    at_ = KnownCursor{last, 0};  // scrolling forward keeps the column
  }
  // Only the text window's region is kept: the whole terminal is the region around any other.
  if (!window) setRegion(0, terminalRows_ - 1);
  if (attribute != kNormalAttribute) redraw(last - lines + 1, 0, last, rightmost);
}

void TerminalVideo::setMode(uint8_t) {
  clearCells(0, 0, rows_ - 2, width_ - 1, kNormalAttribute);
  cursorRow_ = cursorColumn_ = 0;
}

void TerminalVideo::present() {
  if (!released_ && used_) moveTo(cursorRow_, cursorColumn_);
  // A line has ended: hand on when a write's worth is gathered, or when the first of the
  // lines gathered would otherwise wait too long to be seen.
  if (!out_.empty() && (out_.full() || std::chrono::steady_clock::now() - gatheredSince_ >= kLongestGathering)) {
    flush(true);
    // An answer that came too late is read as it comes, at the pace of the writes.
    session_.dropLateReply(std::chrono::milliseconds(0));
  } else if (!lineStart_) {
    lineStart_ = LineStart{out_.size(), at_, region_, attribute_};
  }
  updateSignalGiveBack();
}

void TerminalVideo::setRegion(int top, int bottom) {
  const Region region{top, bottom};
  if (region_ == region) return;
  emit(info_.scrollRegion(top, bottom));
  region_ = region;
  at_.reset();
}

void TerminalVideo::moveTo(int row, int column) {
  // The bound is kept between whole sequences; a line longer than it goes on in a new write.
  if (out_.full()) flush(false);
  if (cursorKnownAt(row, column)) return;
  if (column == 0) {
    std::string& start = rowStarts_[static_cast<size_t>(row)];
    if (start.empty()) start = info_.cursorTo(row + rowOffset_, 0);
    emit(start);
  } else {
    emit(info_.cursorTo(row + rowOffset_, column));
  }
  at_ = KnownCursor{row, column};
}

void TerminalVideo::useAttribute(uint8_t attribute) {
  if (attribute_ == attribute) return;
  emit(info_.exitAttributes);
  if (attribute != kNormalAttribute) {
    int foreground = attribute & 0x0F;
    int background = (attribute >> 4) & 0x07;
    if (foreground >= 8 && info_.colours < 16) emit(info_.boldOn);
    if (info_.colours >= 16 && foreground >= 8) emit(info_.setForeground(8 + kAnsiColour[foreground - 8]));
    else emit(info_.setForeground(kAnsiColour[foreground & 7]));
    emit(info_.setBackground(kAnsiColour[background]));
  }
  attribute_ = attribute;
}

void TerminalVideo::put(uint8_t character) {
  std::string_view glyph = glyphOf(character, glyphs_);
  emit(glyph);
  used_ = true;
  if (!at_ || !at_->column) return;  // a column not known stays so
  // After the terminal's last column, or after a character whose width the terminal may see
  // differently, the next cell is addressed again rather than trusted.
  const int column = *at_->column;
  if (glyph.size() == 1) movedOn(column, 1);
  else if (glyph.size() > 1 && column + 2 >= terminalColumns_) at_.reset();  // it may have wrapped
  else at_->column.reset();
}

void TerminalVideo::movedOn(int column, int cells) {
  const int after = column + cells;
  if (after < terminalColumns_) at_->column = after;
  else at_->column.reset();  // the terminal's last column reached: it waits there to wrap
}

void TerminalVideo::draw(int row, int column) {
  if (cut_) return;
  const Cell& c = cell(row, column);
  moveTo(row, column);
  if (cut_) return;  // the write the move handed on was cut short
  useAttribute(c.attribute);
  put(c.character);
}

void TerminalVideo::clearCells(int top, int left, int bottom, int right, uint8_t attribute) {
  const bool wholeRows = left == 0 && right == width_ - 1;
  const bool normalBlanks = wholeRows && attribute == kNormalAttribute;
  for (int row = top; row <= bottom; ++row) {
    std::vector<bool>::reference blank = blankRows_[static_cast<size_t>(storedRow(row))];
    // A row the terminal shows blank already, its cells known blank, needs nothing: a name of
    // 0Ch bytes costs one clear.
    if (normalBlanks && blank) continue;
    Cell* cells = &cell(row, left);
    std::fill(cells, cells + (right - left + 1), Cell{' ', attribute, true});
    if (cut_) continue;
    blank = normalBlanks;
    used_ = true;
    if (attribute == kNormalAttribute) {
      erase(row, left, right - left + 1);
      continue;
    }
    moveTo(row, left);
    useAttribute(attribute);
    emit(std::string(static_cast<size_t>(right - left + 1), ' '));
    movedOn(left, right - left + 1);
  }
}

void TerminalVideo::erase(int row, int left, int count) {
  // Column 1 of the row below the one the cursor is known to be at is a line feed away,
  // where the scroll region is known not to end on that row.
  const int above = row - 1 + rowOffset_;
  if (left == 0 && at_ && at_->row == row - 1 && at_->column == 0 && region_ && above >= region_->top &&
      above < region_->bottom && !out_.full()) {
    emit("\n");
    at_ = KnownCursor{row, 0};
  } else {
    moveTo(row, left);
  }
  useAttribute(kNormalAttribute);
  if (left + count == terminalColumns_ && !info_.clearToLineEnd.empty()) {
    emit(info_.clearToLineEnd);
  } else if (!info_.eraseChars.empty()) {
    emit(info_.erase(count));
  } else {
    emit(std::string(static_cast<size_t>(count), ' '));
    movedOn(left, count);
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
  emit(releaseBytes());
  // A Ctrl-C or Ctrl-Z drops what the terminal had queued, and output held by Ctrl-S may have
  // been cut short: the row the cursor is given back on may show the first bytes of a line
  // cut off there. Whatever comes next starts on a clean row.
  if ((queueMayBeDropped() || cut_) && !info_.clearToLineEnd.empty()) emit(info_.clearToLineEnd);
  region_ = Region{0, terminalRows_ - 1};
  attribute_ = kNormalAttribute;
  at_ = KnownCursor{cursorRow_, cursorColumn_};
}

void TerminalVideo::showCursorIfHidden() {
  if (!hidden_) return;
  emit(info_.cursorNormal);
  hidden_ = false;
}

void TerminalVideo::emit(std::string_view piece) {
  if (!out_.fits(piece.size())) {
    flush(false);
    if (!out_.fits(piece.size())) {  // longer than all the room: on its own
      if (!session_.write(piece)) noteCut();
      return;
    }
  }
  if (out_.empty()) gatheredSince_ = std::chrono::steady_clock::now();
  out_.append(piece);
}

void TerminalVideo::flush(bool atLineStart) {
  if (!out_.empty()) {
    std::string bytes;
    if (queueMayBeDropped()) {
      // A Ctrl-C or Ctrl-Z from the keyboard drops what the terminal had queued, perhaps in
      // the middle of a line: no line is continued from there. The state assumed at the first
      // line start is said again, and the bytes go on from it; with no line start, none go.
      if (lineStart_) bytes = restated() + std::string(out_.view().substr(lineStart_->offset));
    } else {
      bytes = out_.view();
    }
    // Taken out first: a crash during the write does not write them twice, and whatever the
    // write leads to may gather again.
    out_.clear();
    if (!bytes.empty() && !session_.write(bytes)) noteCut();
  }
  lineStart_.reset();
  if (atLineStart && !cut_) lineStart_ = LineStart{0, at_, region_, attribute_};
}

bool TerminalVideo::queueMayBeDropped() const { return endPending() || stopping_; }

void TerminalVideo::noteCut() {
  // Nothing more of the listing is drawn, and the give-back starts by addressing the cursor.
  cut_ = true;
  at_.reset();
  region_.reset();
  attribute_ = -1;
}

std::string TerminalVideo::restated() const {
  const LineStart& start = *lineStart_;
  std::string bytes;
  if (start.region) bytes += info_.scrollRegion(start.region->top, start.region->bottom);
  if (start.at) bytes += info_.cursorTo(start.at->row + rowOffset_, start.at->column.value_or(0));
  if (start.attribute == kNormalAttribute) bytes += info_.exitAttributes;
  return bytes;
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
  flush(true);
  released_ = true;
  // From here the cursor is the terminal's: only showing it is left to do.
  setScreenGiveBack("", info_.cursorNormal);
}

bool TerminalVideo::showDirectOutput(std::string_view bytes) {
  if (!released_ || tooSmall_ || cut_ || session_.outputFailed()) return false;
  if (!teletypeAt_) teletypeAt_ = TeletypeCursor{cursorRow_, cursorColumn_};
  struct OnTerminal : TeletypeScreen {
    TerminalVideo& video;
    explicit OnTerminal(TerminalVideo& v) : video(v) {}
    void put(int row, int column, std::string_view text) override {
      video.moveTo(row, column);
      video.emit(text);
      video.at_.reset();
    }
    void scrollUp() override {
      // The screen's rows alone scroll: on a taller terminal the rows around it stay.
      video.setRegion(video.rowOffset_, video.rowOffset_ + video.rows_ - 1);
      video.moveTo(video.rows_ - 1, 0);
      video.emit(video.info_.scrollForward);
      video.at_.reset();
    }
    void bell() override { video.emit("\a"); }
  } screen(*this);
  teletype(bytes, width_, rows_, *teletypeAt_, screen);
  // Between writes (the prompt's wait) the whole terminal is the region, as after any end.
  wholeRegionAgain();
  moveTo(teletypeAt_->row, teletypeAt_->column);
  flush(true);
  return !session_.outputFailed();
}

void TerminalVideo::wholeRegionAgain() {
  if (!teletypeAt_ || !region_ || *region_ == Region{0, terminalRows_ - 1}) return;
  setRegion(0, terminalRows_ - 1);
  moveTo(teletypeAt_->row, teletypeAt_->column);
}

void TerminalVideo::giveBack() {
  releaseScreen();
  showCursorIfHidden();
  flush(true);
  setScreenGiveBack("", "");
  session_.giveBack();
}

void TerminalVideo::suspend() {
  hiddenBeforeStop_ = hidden_;
  // The lines gathered first, as what a Ctrl-Z from the keyboard may have cut short needs.
  stopping_ = true;
  flush(true);
  if (used_ && !released_) release();
  stopping_ = false;
  showCursorIfHidden();
  flush(true);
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
    emit(info_.cursorInvisible);
    hidden_ = true;
  }
  if (used_ && !released_) {
    // The shell's lines may have covered the window: it shows the run's cells again.
    attribute_ = -1;
    forgetBlankRows();
    redraw(0, 0, rows_ - 2, width_ - 1);
    moveTo(cursorRow_, cursorColumn_);
  }
  flush(true);
}

void TerminalVideo::resized() {
  readTerminalSize();
  // A terminal that changes size may reset its scroll region and move its cursor, so both are
  // set again before they are relied on. Whether the screen follows is settled between lines.
  region_.reset();
  at_.reset();
  forgetBlankRows();
  resizePending_ = true;
  giveBackAt_.reset();
  updateSignalGiveBack();
}

}  // namespace tarnbek
