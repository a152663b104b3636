// ConsoleVideo in process over a screen buffer of its own, made here and read back cell by
// cell: the screen rules of ScreenOutput on the console's cells.
#include "platform/windows/console_video.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "fakes/fake_dos.h"
#include "runtime/screen_output.h"

namespace tarnbek {
namespace {

constexpr WORD kUserColours = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY | BACKGROUND_BLUE;

class ConsoleVideoTest : public ::testing::Test {
 protected:
  // A buffer `bufferRows` tall and `columns` wide with a window of `columns` x `windowRows`
  // at its top, in the user's colours, KEPT on the window's row 25.
  void makeBuffer(SHORT bufferRows, SHORT windowRows = 25, SHORT columns = 80) {
    if (buffer_ != INVALID_HANDLE_VALUE) CloseHandle(buffer_);
    AllocConsole();  // none under a test runner without one; one already is, otherwise
    buffer_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, 0, nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (buffer_ == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no console screen buffer can be made here";
    const SMALL_RECT small{0, 0, 39, 24};
    SetConsoleWindowInfo(buffer_, TRUE, &small);
    if (!SetConsoleScreenBufferSize(buffer_, COORD{columns, bufferRows})) GTEST_SKIP() << "the buffer cannot be sized";
    const SMALL_RECT window{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(windowRows - 1)};
    SetConsoleWindowInfo(buffer_, TRUE, &window);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer_, &info));
    if (info.dwSize.Y != bufferRows || info.dwSize.X != columns || info.srWindow.Top != 0 ||
        info.srWindow.Bottom != windowRows - 1 || info.srWindow.Right != columns - 1)
      GTEST_SKIP() << "the console keeps another size";
    SetConsoleTextAttribute(buffer_, kUserColours);
    DWORD put = 0;
    FillConsoleOutputAttribute(buffer_, kUserColours, static_cast<DWORD>(columns) * static_cast<DWORD>(bufferRows),
                               COORD{0, 0}, &put);
    WriteConsoleOutputCharacterW(buffer_, L"KEPT", 4, COORD{0, 24}, &put);
  }
  void TearDown() override {
    if (buffer_ != INVALID_HANDLE_VALUE) CloseHandle(buffer_);
  }

  void list(int lines, SHORT startRow = 0) {
    SetConsoleCursorPosition(buffer_, COORD{0, startRow});
    std::unique_ptr<ConsoleVideo> video = ConsoleVideo::open(buffer_);
    ASSERT_TRUE(video);
    FakeDos dos;
    ScreenOutput screen(*video, dos);
    screen.consoleStart();
    for (int i = 1; i <= lines; ++i) EXPECT_TRUE(screen.writeScreenLine("LINE " + std::to_string(i)));
    screen.consoleRestore();
    video->giveBack();
  }

  // The row's characters from column `from` on, `count` of them, without trailing blanks.
  std::wstring row(SHORT y, SHORT from = 0, DWORD count = 80) {
    std::wstring text(count, L' ');
    DWORD got = 0;
    ReadConsoleOutputCharacterW(buffer_, text.data(), count, COORD{from, y}, &got);
    text.erase(text.find_last_not_of(L' ') + 1);
    return text;
  }
  WORD attributeAt(SHORT x, SHORT y) {
    WORD attribute = 0;
    DWORD got = 0;
    ReadConsoleOutputAttribute(buffer_, &attribute, 1, COORD{x, y}, &got);
    return attribute;
  }
  CONSOLE_SCREEN_BUFFER_INFO info() {
    CONSOLE_SCREEN_BUFFER_INFO i{};
    GetConsoleScreenBufferInfo(buffer_, &i);
    return i;
  }

  HANDLE buffer_ = INVALID_HANDLE_VALUE;
};

// A buffer no taller than its window: the text window scrolls inside it, row 25 stays.
TEST_F(ConsoleVideoTest, WithoutRowsToSpareTheTextWindowScrollsAndTheLastRowStays) {
  makeBuffer(25);
  if (IsSkipped()) return;
  list(30);
  for (SHORT y = 0; y < 23; ++y) EXPECT_EQ(row(y), L"LINE " + std::to_wstring(y + 8)) << y;
  EXPECT_EQ(row(23), L"");
  EXPECT_EQ(row(24), L"KEPT");
  EXPECT_EQ(info().dwCursorPosition.Y, 23);
  EXPECT_EQ(info().dwCursorPosition.X, 0);
}

// A taller buffer: the window moves down it, every line stays above, row 25 goes along.
TEST_F(ConsoleVideoTest, WithRowsToSpareTheWindowMovesDownAndKeepsEveryLine) {
  makeBuffer(100);
  if (IsSkipped()) return;
  list(30);
  for (SHORT y = 0; y < 30; ++y) EXPECT_EQ(row(y), L"LINE " + std::to_wstring(y + 1)) << y;
  const CONSOLE_SCREEN_BUFFER_INFO now = info();
  EXPECT_EQ(now.srWindow.Top, 7);
  EXPECT_EQ(row(now.srWindow.Bottom), L"KEPT");
  EXPECT_EQ(row(now.srWindow.Bottom - 1), L"");
  EXPECT_EQ(now.dwCursorPosition.Y, now.srWindow.Bottom - 1);
}

// At the buffer's end the buffer's rows move up, the oldest dropped, as for any console
// output: what is above the screen's last row is the listing's tail, contiguous and in order.
TEST_F(ConsoleVideoTest, AtTheBuffersEndTheScrollbackStaysTheListingsTail) {
  makeBuffer(150);
  if (IsSkipped()) return;
  constexpr int kLines = 8000;
  list(kLines);
  const CONSOLE_SCREEN_BUFFER_INFO now = info();
  const SHORT bottom = now.srWindow.Bottom;
  EXPECT_EQ(now.srWindow.Bottom - now.srWindow.Top, 24);
  EXPECT_EQ(row(bottom), L"KEPT");
  EXPECT_EQ(row(bottom - 1), L"") << "the cursor's row";
  ASSERT_GE(bottom, 26) << "more than a screenful kept";
  for (SHORT y = 0; y <= bottom - 2; ++y)
    ASSERT_EQ(row(y), L"LINE " + std::to_wstring(kLines - (bottom - 2 - y))) << "buffer row " << y;
}

// A console wider than the screen: the text window scrolls whole rows of the buffer, so text
// right of the screen's 80 columns goes up with its row, inside the window and when the
// window moves down the buffer alike.
TEST_F(ConsoleVideoTest, OnAWideConsoleWholeRowsScroll) {
  for (SHORT bufferRows : {SHORT{30}, SHORT{100}}) {
    SCOPED_TRACE(bufferRows);
    makeBuffer(bufferRows, 30, 120);
    if (IsSkipped()) return;
    DWORD put = 0;
    for (SHORT y = 0; y < 30; ++y) {
      const std::wstring right = L"RIGHT " + std::to_wstring(y);
      WriteConsoleOutputCharacterW(buffer_, right.c_str(), static_cast<DWORD>(right.size()), COORD{100, y}, &put);
    }
    list(10, 28);
    const SHORT top = info().srWindow.Top;
    EXPECT_EQ(top, bufferRows == 30 ? 0 : 10);
    // The window's rows: earlier rows 10 to 27 (KEPT was on 24), LINE 1 on row 28's, the
    // other lines, the cursor's row, row 30 as it was.
    const int firstLine = 28 - 10;
    for (SHORT y = 0; y < 30; ++y) {
      const SHORT at = static_cast<SHORT>(top + y);
      std::wstring left = y >= firstLine && y < firstLine + 10 ? L"LINE " + std::to_wstring(y - firstLine + 1)
                          : y + 10 == 24                       ? L"KEPT"
                                                               : L"";
      std::wstring right = y <= firstLine ? L"RIGHT " + std::to_wstring(y + 10) : y == 29 ? L"RIGHT 29" : L"";
      EXPECT_EQ(row(at, 0, 80), left) << "window row " << y;
      EXPECT_EQ(row(at, 80, 40), right.empty() ? L"" : L"                    " + right) << "window row " << y;
    }
  }
}

// A window taller than 255 rows: the screen takes its first 255 rows when the cursor is
// among them, else the lowest 255 that hold it; the rows around the screen keep theirs.
TEST_F(ConsoleVideoTest, AWindowOfMoreThan255RowsHoldsTheScreenWhereTheCursorIs) {
  makeBuffer(300, 300);
  if (IsSkipped()) return;
  DWORD put = 0;
  WriteConsoleOutputCharacterW(buffer_, L"LAST", 4, COORD{0, 254}, &put);
  WriteConsoleOutputCharacterW(buffer_, L"BELOW", 5, COORD{0, 255}, &put);
  list(260);
  EXPECT_EQ(row(0), L"LINE 8");
  EXPECT_EQ(row(252), L"LINE 260");
  EXPECT_EQ(row(253), L"");
  EXPECT_EQ(row(254), L"LAST");
  EXPECT_EQ(row(255), L"BELOW");

  makeBuffer(300, 300);
  list(1, 280);
  EXPECT_EQ(row(280), L"LINE 1");
  list(260, 281);
  EXPECT_EQ(row(45), L"LINE 8") << "the screen's first row is the window's row 46";
  EXPECT_EQ(row(298), L"");
  EXPECT_EQ(row(24), L"KEPT") << "above the screen";
}

// Attribute 07h is what the console had at start: the user's colours stay on every cell.
TEST_F(ConsoleVideoTest, TheNormalAttributeIsTheConsolesOwn) {
  makeBuffer(25);
  if (IsSkipped()) return;
  list(30);
  EXPECT_EQ(attributeAt(0, 0), kUserColours);
  EXPECT_EQ(attributeAt(79, 22), kUserColours);
  EXPECT_EQ(attributeAt(0, 23), kUserColours) << "the blank row the scroll brought in";
}

}  // namespace
}  // namespace tarnbek
