// The key prompt after a fatal report ("Hit any key to return to system") on the console:
// whether a key can be read for it, and the pause and the one key read. The run's own report
// reaches them through Win32Dos, and the divide-error trap's exception handler
// (windows_signals.cpp) calls them on the thread that faulted, whose state may be broken: so
// everything here must stay as safe as a signal handler, with no allocation, no locks and
// no C run time, only console calls on the handles given.
#pragma once

#include <windows.h>

#include <string_view>

namespace tarnbek {

// Whether a key read from `input` now would be typed by the user who sees `output`: both are
// this process's console. Safe in the trap's handler.
bool keyCanBeRead(HANDLE input, HANDLE output);
// Whether the trap's prompt is shown: there is one, and a key can be read for it.
bool trapPromptShown(std::string_view prompt, HANDLE input, HANDLE output);

// One key from the console, for the prompt after a fatal error: a pause, the keys typed so
// far dropped, then one key-down of a real key (Shift, Ctrl, Alt alone are none). Processed
// input is off during the wait, so Ctrl-C is a key as on a terminal.
void waitForConsoleKey(HANDLE input, DWORD pauseMilliseconds);

}  // namespace tarnbek
