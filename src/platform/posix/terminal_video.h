// The PC text screen rendered on the terminal that standard output is, through terminfo: the
// host's stand-in for the video BIOS and display memory.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/console_host.h"
#include "platform/pc/glyphs.h"
#include "platform/posix/gathered_output.h"
#include "platform/posix/terminal_session.h"
#include "platform/posix/terminfo.h"
#include "platform/shared/screen_offered.h"
#include "platform/shared/teletype.h"

namespace tarnbek {

// A VGA in text mode 3 (80 columns) on a terminal of 80 columns or more, else mode 1 (40),
// with as many rows as the terminal has, at most 255. Row R, the screen's last, is never
// written and never scrolled. A terminal that grows keeps the screen's size; one that shrinks
// under it gets the screen start-up would have offered (none below 40x3). What is stored is
// gathered, and reaches the terminal in writes of about 4 KB, at least every 16 ms of a
// listing, and before every wait and every way out.
class TerminalVideo : public OfferedScreenVideo, public ConsoleHost {
 public:
  // None when the terminal cannot host the screen: TERM unset, unknown or dumb; cup, csr,
  // civis or cnorm missing; fewer than 40 columns or 3 rows.
  static std::unique_ptr<TerminalVideo> open(TerminalSession& session, GlyphSet glyphs);

  TerminalVideo(TerminalSession& session, Terminfo info, GlyphSet glyphs, int terminalRows, int terminalColumns);

  // The position the terminal reports the first time, and again before the first drawing if
  // input was waited for since; otherwise the one last set. The terminal's own cursor is never
  // taken to be there: the first cell drawn is addressed like every later one.
  CursorState cursor(uint8_t page) override;
  // Hands on what is gathered now.
  void handOn() { flush(true); }
  // Another writer moved the cursor (asked of the terminal after an input wait), or the
  // terminal shrank under the screen (learned at resized(), followed here, between lines).
  DisplayChange changes(uint8_t page) override;
  void setCursorShape(uint16_t shape) override;
  void storeCell(uint8_t page, uint8_t row, uint8_t column, uint8_t character, uint8_t attribute) override;
  void storeCells(uint8_t page, uint8_t row, uint8_t column, std::string_view characters, uint8_t attribute) override;
  void scrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) override;
  // Never needed (the mode offered is always the one reported): clears the text window.
  void setMode(uint8_t mode) override;
  void present() override;

  // Direct console output once the screen is released for a fatal report: the bytes as the
  // BIOS's teletype shows them on the screen (platform/shared/teletype.h), wrapping at its
  // width and scrolling its rows only. False: not shown here (the screen is still drawn, or
  // there is none any more, or the terminal refuses bytes), for the plain write to do.
  bool showDirectOutput(std::string_view bytes);

  void takeModes() override { session_.takeModes(); }
  void releaseScreen() override;
  void giveBack() override;
  void suspend() override;
  void resume() override;
  void resized() override;
  void inputWaits() override;
  bool outputFailed() const override { return session_.outputFailed(); }

 private:
  struct Cell {
    uint8_t character = ' ';
    uint8_t attribute = 0x07;
    bool known = false;  // written by the run; the rest shows what was there before it
  };
  // Where the terminal's cursor is, in the screen's rows: its row, and its column unless the
  // last character written left that to the terminal (the terminal's last column reached, a
  // glyph whose width it may see differently).
  struct KnownCursor {
    int row = 0;
    std::optional<int> column;
  };
  // A scroll region, in the terminal's rows.
  struct Region {
    int top = 0;
    int bottom = 0;
    bool operator==(const Region&) const = default;
  };

  // Rows are kept in a ring, so that scrolling the whole window moves no cells.
  Cell& cell(int row, int column) { return cells_[static_cast<size_t>(storedRow(row) * width_ + column)]; }
  // Where the screen stands on the terminal and where its cursor is, from the terminal's
  // report (none: no answer). On a terminal taller than the screen, the screen takes its first
  // rows when the cursor is among them, else its last rows, so the cursor is always on it.
  void placeScreen(const std::optional<CursorReport>& report);
  // The terminal's size now, for what is given back.
  void readTerminalSize();
  // A terminal smaller than the screen: the screen start-up would offer on it, or none.
  bool followResize(DisplayChange& change);
  // Every row may show what another writer put there.
  void forgetBlankRows() { std::fill(blankRows_.begin(), blankRows_.end(), false); }
  int storedRow(int row) const { return (row + firstRow_) % (rows_ - 1); }
  // The terminal's scroll region, set only when another is in force; setting it moves the cursor.
  void setRegion(int top, int bottom);
  bool cursorKnownAt(int row, int column) const { return at_ && at_->row == row && at_->column == column; }
  void moveTo(int row, int column);
  void useAttribute(uint8_t attribute);
  void put(uint8_t character);
  // The known cursor after `cells` cells written from `column`: the next column, or none at
  // the terminal's last, where it waits to wrap. The cursor must be known.
  void movedOn(int column, int cells);
  void draw(int row, int column);
  void clearCells(int top, int left, int bottom, int right, uint8_t attribute);
  // Blanks of the normal attribute from the cursor on: el to the terminal's edge, else ech,
  // else the blanks themselves.
  void erase(int row, int left, int count);
  void redraw(int top, int left, int bottom, int right);
  // The bytes that give the screen back: normal attributes, the whole terminal as the scroll
  // region, the cursor where the screen has it. A signal handler holds a copy of them.
  std::string releaseBytes() const;
  // Writes them, even where the region is whole already: what follows scrolls the whole
  // terminal, as it does after any program.
  void release();
  void showCursorIfHidden();
  // Onto the bytes gathered, handed on first when there is no room.
  void emit(std::string_view piece);
  // Hands on what is gathered. `atLineStart`: the next byte gathered starts a line (or the
  // give-back). While the run ends or stops, the terminal may have dropped what it had
  // queued: the bytes then go from the first line start on, after the state assumed there.
  void flush(bool atLineStart);
  std::string restated() const;
  // A write was cut short by the end: the terminal's state is not known any more.
  void noteCut();
  // While the run ends or stops (the end's owner, posix_signals, is asked): a Ctrl-C or
  // Ctrl-Z from the keyboard may have dropped what the terminal had queued.
  bool queueMayBeDropped() const;
  void updateSignalGiveBack();
  // After direct output scrolled the screen's rows alone: the whole terminal as the region
  // again, the cursor where the output left it.
  void wholeRegionAgain();

  TerminalSession& session_;
  Terminfo info_;
  GlyphSet glyphs_;
  int terminalRows_;  // the terminal's size, read again when it changes
  int terminalColumns_;
  int rowOffset_ = 0;  // the terminal row that the screen's first row stands on
  std::vector<Cell> cells_;  // rows 1 to R - 1, as the run left them
  int firstRow_ = 0;         // where row 1 is in cells_
  std::vector<std::string> rowStarts_;  // cup to column 1 of each row, made when first needed
  std::string scrollBy_;                // indn of one line, when the terminal has it

  std::string nextLine_;                // the cheapest move from the bottom row to a new one
  std::vector<bool> blankRows_;         // by stored row: the terminal shows blanks there

  GatheredOutput out_;
  std::chrono::steady_clock::time_point gatheredSince_;
  // Where in out_ the first line starts, and what was assumed of the terminal there.
  struct LineStart {
    size_t offset = 0;
    std::optional<KnownCursor> at;
    std::optional<Region> region;
    int attribute = -1;
  };
  std::optional<LineStart> lineStart_ = LineStart{};
  bool cut_ = false;       // a write was cut short by the end: nothing more is drawn
  bool stopping_ = false;  // a stop is being carried out
  bool resizePending_ = false;  // set by resized(), followed and cleared by changes()
  bool tooSmall_ = false;  // the terminal shrank below any screen and was given back
  std::optional<KnownCursor> at_;  // none: not known, so it is addressed before it is relied on
  std::optional<Region> region_;   // none: not known, so it is set before a scroll
  int attribute_ = -1;  // the attribute the terminal writes with; -1: not known
  bool hidden_ = false;     // the terminal's cursor is hidden
  bool used_ = false;       // something was written to the terminal
  bool released_ = false;
  bool hiddenBeforeStop_ = false;

  std::optional<TeletypeCursor> teletypeAt_;  // direct output has been shown, the cursor left here
  bool asked_ = false;
  bool inputWaited_ = false;  // set by inputWaits(), cleared by the next question
  uint16_t shape_ = 0x0607;
  // The cursor place in the bytes a signal handler holds; none: they are made again.
  std::optional<std::pair<int, int>> giveBackAt_;
};

}  // namespace tarnbek
