// The key prompt's key on the console. Called from the divide-error trap's handler too:
// console calls only, nothing allocated (see windows_key_prompt.h).
#include "platform/windows/windows_key_prompt.h"

namespace tarnbek {

bool keyCanBeRead(HANDLE input, HANDLE output) {
  DWORD mode = 0;
  return GetConsoleMode(input, &mode) && GetConsoleMode(output, &mode);
}

bool trapPromptShown(std::string_view prompt, HANDLE input, HANDLE output) {
  return !prompt.empty() && keyCanBeRead(input, output);
}

void waitForConsoleKey(HANDLE input, DWORD pauseMilliseconds) {
  DWORD mode = 0;
  if (!GetConsoleMode(input, &mode)) return;
  // The pause of the original's counted loop, on the clock; the keys typed before it are dropped.
  Sleep(pauseMilliseconds);
  FlushConsoleInputBuffer(input);
  SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
  for (;;) {
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!ReadConsoleInputW(input, &record, 1, &got) || got == 0) break;
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    WORD key = record.Event.KeyEvent.wVirtualKeyCode;
    // Shift, Ctrl, Alt and the lock keys alone are no key.
    if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_CAPITAL || key == VK_NUMLOCK ||
        key == VK_SCROLL || key == VK_LWIN || key == VK_RWIN)
      continue;
    break;
  }
  SetConsoleMode(input, mode);
}

}  // namespace tarnbek
