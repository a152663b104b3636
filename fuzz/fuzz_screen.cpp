// Fuzz target: any bytes as lines on the in-memory display through writeScreenLine, checked
// against a plain model of the screen rules and the display's own invariants.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fakes/fake_dos.h"
#include "fakes/fake_video.h"
#include "runtime/screen_output.h"

namespace {

using tarnbek::Adapter;
using tarnbek::ScreenState;
using tarnbek::FakeCell;
using tarnbek::FakeVideo;
using tarnbek::FakeVideoSetup;
using tarnbek::ScreenOutput;

constexpr uint8_t kPresetAttribute = 0x4E;  // no cell the program writes has it

// The abort is what libFuzzer records as a failing input. Since this does not return, code after a
// check can rely on the condition it tested.
[[noreturn]] void violated(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "fuzz_screen: invariant violated: %s %s\n", what, detail.c_str());
  std::abort();
}

// The display, with every write checked against where the console may write at that moment.
class CheckedVideo : public FakeVideo {
 public:
  explicit CheckedVideo(FakeVideoSetup setup) : FakeVideo(setup) {}

  // Rows and columns count from 0 here but from 1 in the console's state, where the window ends at
  // row rows - 1. With 25 rows the highest row accepted is 23, which keeps row 24, the last of the
  // screen, untouched.
  void storeCell(uint8_t page, uint8_t row, uint8_t column, uint8_t character, uint8_t attribute) override {
    const ScreenState& s = screen->state();
    if (page != s.page) violated("a store on another page");
    if (row > s.rows - 2 || column > s.width - 1) violated("a store outside the text window");
    if (attribute != 0x07) violated("a store with an attribute other than 07h");
    FakeVideo::storeCell(page, row, column, character, attribute);
  }
  // A count of 0 passes as well as 1: by the BIOS convention it blanks the whole window, which is
  // how a clear can be done.
  void scrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) override {
    const ScreenState& s = screen->state();
    if (lines > 1 || attribute != 0x07 || top != 0 || left != 0 || bottom != s.rows - 2 || right != s.width - 1)
      violated("a scroll of something other than the text window");
    FakeVideo::scrollUp(lines, attribute, top, left, bottom, right);
  }
  // The state's column may stand at width + 1 while a wrap is pending. That would be column 80
  // here on an 80-column screen and is refused.
  void setCursorPosition(uint8_t page, uint8_t row, uint8_t column) override {
    const ScreenState& s = screen->state();
    if (page != s.page || row > s.rows - 2 || column > s.width - 1) violated("a cursor outside the text window");
    FakeVideo::setCursorPosition(page, row, column);
  }
  // The counters are read before the base class handles the call, so a second mode set, or one
  // after the first store, is caught.
  void setMode(uint8_t mode) override {
    if (!screen->state().modeReset || setModeCalls > 0 || storeCalls > 0) violated("a mode set that was not due");
    FakeVideo::setMode(mode);
  }
  void setStandardPalette() override {
    Adapter a = screen->state().adapter;
    if (a != Adapter::ega && a != Adapter::vga) violated("a palette on an adapter without one");
    FakeVideo::setStandardPalette();
  }

  // Set after construction, because ScreenOutput itself takes the display as an argument. The
  // overrides use it without a null test, so it must be set before the console first calls them.
  const ScreenOutput* screen = nullptr;
};

// The console's rules, written out again as plainly as they read.
struct Model {
  // The cursor counts from 1. The column may reach width + 1, meaning that the row is full and the
  // wrap waits for the next displayable byte.
  int width, rows, row, column;
  std::vector<std::vector<FakeCell>> window;  // rows 1 to R - 1
  int bells = 0;

  void scroll() {
    window.erase(window.begin());
    window.push_back(std::vector<FakeCell>(static_cast<size_t>(width), FakeCell{' ', 0x07}));
  }
  // On the bottom row the text moves up and the row number stays. With 25 rows that happens at row
  // 24.
  void newLine() {
    column = 1;
    if (row == rows - 1) scroll();
    else ++row;
  }
  void displayable(uint8_t byte) {
    // The wrap is put off until a byte needs the room: on 80 columns the 80th character leaves the
    // column at 81, and the 81st goes to the next row. Without this step the store below would
    // index past the row.
    if (column == width + 1) newLine();
    window[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)] = FakeCell{byte, 0x07};
    ++column;
  }
  void byte(uint8_t b) {
    const int bottom = rows - 1;
    switch (b) {
      case 0x07: ++bells; break;
      case 0x09:
        // A tab writes at least one blank, then goes on to the next column of the form 8n + 1:
        // from column 1 to 9, from column 9 to 17. From column 80 it writes one blank and leaves
        // the wrap pending at 81.
        displayable(' ');
        while ((column - 1) % 8 != 0) displayable(' ');
        break;
      // Either byte alone ends the line, so a CR LF pair moves down twice.
      case 0x0A: case 0x0D: newLine(); break;
      case 0x0B: row = 1; column = 1; break;
      case 0x0C:
        for (auto& r : window) r.assign(static_cast<size_t>(width), FakeCell{' ', 0x07});
        row = 1;
        column = 1;
        break;
      case 0x1C:
        // At width 80 both column 80 and the pending column 81 go on to column 1 of the next row.
        // On the bottom row the cursor stays put, as this byte does not scroll.
        if (column + 1 <= width) ++column;
        else if (row < bottom) { ++row; column = 1; }
        break;
      case 0x1D:
        // From a pending column 81 this goes back to 80. From column 1 it goes to the end of the
        // row above, and at the top left it does nothing.
        if (column > 1) --column;
        else if (row > 1) { --row; column = width; }
        break;
      case 0x1E: if (row > 1) --row; break;
      case 0x1F: if (row < bottom) ++row; break;
      default: displayable(b);
    }
  }
  void line(const std::string& text) {
    // A text that does not fit in the rest of the row starts on a new one. Control bytes count
    // towards its length: from column 61 of 80, 20 bytes stay and 21 move down.
    if (column != 1 && static_cast<int>(text.size()) > width - column + 1) newLine();
    for (char c : text) byte(static_cast<uint8_t>(c));
    newLine();
  }
};

// Every cell of the start page gets a character of its own and an attribute no store uses.
void presetPage(FakeVideo& video, int page) {
  for (int row = 0; row < video.screenRows(); ++row)
    video.presetRow(row, "row " + std::to_string(row) + " of page " + std::to_string(page), page, kPresetAttribute);
}

bool sameCell(const FakeCell& a, const FakeCell& b) { return a.character == b.character && a.attribute == b.attribute; }

void compareRow(const FakeVideo& video, const Model& model, int page, int row) {
  for (int c = 0; c < model.width; ++c)
    if (!sameCell(video.cell(row - 1, c, page), model.window[static_cast<size_t>(row - 1)][static_cast<size_t>(c)]))
      violated("a cell differs from the model", std::to_string(row) + "," + std::to_string(c + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The provider takes integers from the end of the data and strings from the front. Changing the
  // order or number of the reads below changes what saved inputs mean.
  FuzzedDataProvider input(data, size);
  FakeVideoSetup setup;
  setup.adapter = static_cast<Adapter>(input.ConsumeIntegralInRange<int>(0, 5));
  setup.mode = input.ConsumeBool() ? input.PickValueInArray<uint8_t>({0, 1, 2, 3, 7}) : input.ConsumeIntegral<uint8_t>();
  setup.columns = input.PickValueInArray<uint8_t>({80, 40, 80, 132, 20});
  setup.rows = input.ConsumeIntegralInRange<uint8_t>(1, 60);
  // Only EGA and VGA tell their rows or offer other than 25.
  if (setup.adapter != Adapter::ega && setup.adapter != Adapter::vga) setup.rows = 25;
  setup.page = input.ConsumeIntegralInRange<uint8_t>(0, 7);
  setup.cursorRow = input.ConsumeIntegral<uint8_t>();
  setup.cursorColumn = input.ConsumeIntegral<uint8_t>();
  setup.cursorShape = input.ConsumeIntegral<uint16_t>();

  CheckedVideo video(setup);
  video.recordCalls = false;
  presetPage(video, setup.page);
  // A neighbouring page, to show that nothing but the console's page is written.
  const int otherPage = (setup.page + 1) % FakeVideo::kPages;
  presetPage(video, otherPage);
  tarnbek::FakeDos dos;
  dos.recordCalls = false;
  ScreenOutput screen(video, dos);
  video.screen = &screen;
  screen.consoleStart();

  // A copy, not a reference: the values found at the start are still needed after the lines have
  // changed the state.
  const ScreenState start = screen.state();
  // Starting may only look. A due mode set or scroll has to wait for the first line written.
  if (video.callCount != 0 || video.storeCalls != 0) violated("consoleStart changed the display");
  if (start.width != 40 && start.width != 80) violated("a width other than 40 or 80");
  if (start.rows < 3) violated("fewer than 3 rows");
  if (start.row < 1 || start.row > start.rows - 1 || start.column < 1 || start.column > start.width + 1)
    violated("a start cursor outside the text window");
  if (start.savedCursorShape != setup.cursorShape) violated("the saved cursor shape is not the one found");
  const bool reset = start.modeReset;
  if (!reset) {
    if (start.rows != video.screenRows() || start.width != video.screenColumns()) violated("a mode kept with other sizes");
    if (start.page != setup.page) violated("a page other than the active one");
    // The cursor row found counts from 0. With 25 rows, row 24 gives 25 >= 25 and a scroll is
    // owed, while row 23 is still inside the window.
    if (start.pendingScroll != (setup.cursorRow + 1 >= start.rows)) violated("pendingScroll does not follow the cursor row");
  }

  // The model starts from the page as it was; a mode reset leaves 25 blank rows.
  Model model{start.width, reset ? 25 : start.rows, reset ? 1 : start.row, reset ? 1 : start.column, {}, 0};
  std::vector<FakeCell> lastRow;
  for (int r = 0; r < model.rows; ++r) {
    std::vector<FakeCell> cells;
    for (int c = 0; c < model.width; ++c)
      cells.push_back(reset ? FakeCell{' ', 0x07} : video.cell(r, c, setup.page));
    if (r < model.rows - 1) model.window.push_back(std::move(cells));
    else lastRow = std::move(cells);
  }
  // The model scrolls at once, though the console still owes it. The two are first compared after
  // a line has been written.
  if (start.pendingScroll && !reset) model.scroll();

  int lines = 0;
  while (input.remaining_bytes() > 0 && lines < 64) {
    // Up to four rows' worth of bytes, 320 at width 80, so that one line can wrap several times.
    std::string text = input.ConsumeRandomLengthString(static_cast<size_t>(4 * start.width));
    if (!screen.writeScreenLine(text)) violated("the in-memory display refused a line");
    model.line(text);
    ++lines;

    const ScreenState& s = screen.state();
    if (reset && (video.setModeCalls != 1 || video.screenRows() != 25 || video.screenColumns() != s.width))
      violated("a mode reset that did not give 25 rows of W columns");
    if (s.rows != model.rows || s.page != video.activePage()) violated("the console's rows or page moved");
    if (!video.faults.empty()) violated("the display saw a fault", video.faults.front());
    if (s.row < 1 || s.row > s.rows - 1 || s.column != 1) violated("the cursor after a line end is off column 1 of the window");
    if (s.row != model.row || s.column != model.column) violated("the cursor differs from the model");
    if (video.cursorShape() != 0x2707) violated("the cursor is not hidden during the run");
    if (video.cursorRow(s.page) != s.row - 1 || video.cursorColumn(s.page) != 0)
      violated("the hardware cursor is not where the console is");
    // The row the line ended on and the one above it after every line; the whole window,
    // with the last row, now and then and at the end.
    compareRow(video, model, s.page, s.row);
    if (s.row > 1) compareRow(video, model, s.page, s.row - 1);
    if (lines % 8 == 1 || input.remaining_bytes() == 0 || lines == 64) {
      for (int r = 1; r <= s.rows - 1; ++r) compareRow(video, model, s.page, r);
      for (int c = 0; c < s.width; ++c)
        if (!sameCell(video.cell(s.rows - 1, c, s.page), lastRow[static_cast<size_t>(c)])) violated("the last row was written");
    }
    // The fake DOS gathers console bytes over the whole run, so its size is compared with the
    // model's running total.
    if (static_cast<int>(dos.console.size()) != model.bells || dos.console.find_first_not_of('\x07') != std::string::npos)
      violated("the bells differ from the 07h bytes");
  }

  // Skipped after a reset, since a BIOS mode set clears display memory. Attributes are enough to
  // compare, because the checked stores and scrolls use 07h.
  if (!reset)
    for (int r = 0; r < video.screenRows(); ++r)
      if (video.rowAttribute(r, otherPage) != kPresetAttribute) violated("another page was written");

  screen.consoleRestore();
  // No line is written when the setup reads use up the input. The console has then changed
  // nothing, and restoring must leave the display alone too.
  if (lines > 0) {
    const ScreenState& s = screen.state();
    if (video.cursorShape() != start.savedCursorShape) violated("the cursor shape was not given back");
    if (video.cursorRow(s.page) != s.row - 1 || video.cursorColumn(s.page) != 0) violated("the cursor was not put back");
  } else if (video.callCount != 0) {
    violated("consoleRestore touched a display that was never used");
  }
  return 0;
}
