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
  // A buffer `bufferRows` tall with a window of 80 x `windowRows` at its top, in the user's
  // colours, KEPT on the window's row 25.
  void makeBuffer(SHORT bufferRows, SHORT windowRows = 25) {
    if (buffer_ != INVALID_HANDLE_VALUE) CloseHandle(buffer_);
    AllocConsole();  // none under a test runner without one; one already is, otherwise
    buffer_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, 0, nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (buffer_ == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no console screen buffer can be made here";
    const SMALL_RECT small{0, 0, 79, 24};
    SetConsoleWindowInfo(buffer_, TRUE, &small);
    if (!SetConsoleScreenBufferSize(buffer_, COORD{80, bufferRows})) GTEST_SKIP() << "the buffer cannot be sized";
    const SMALL_RECT window{0, 0, 79, static_cast<SHORT>(windowRows - 1)};
    SetConsoleWindowInfo(buffer_, TRUE, &window);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer_, &info));
    if (info.dwSize.Y != bufferRows || info.srWindow.Top != 0 || info.srWindow.Bottom != windowRows - 1)
      GTEST_SKIP() << "the console keeps another size";
    SetConsoleTextAttribute(buffer_, kUserColours);
    DWORD put = 0;
    FillConsoleOutputAttribute(buffer_, kUserColours, 80u * static_cast<DWORD>(bufferRows), COORD{0, 0}, &put);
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

  std::wstring row(SHORT y) {
    std::wstring text(80, L' ');
    DWORD got = 0;
    ReadConsoleOutputCharacterW(buffer_, text.data(), 80, COORD{0, y}, &got);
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
