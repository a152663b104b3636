// The key prompt after a fatal report ("Hit any key to return to system"): whether a key can
// be read for it, and the pause and the one key read. The run's own report reaches them
// through PosixDos, and the divide-error trap's signal handler (posix_signals.cpp) calls
// both, so everything here must stay async-signal-safe: no allocation, no locks, no stdio,
// only calls POSIX lists as async-signal-safe (poll, read, the termios calls, clock_gettime,
// stat).
#pragma once

namespace tarnbek {

// One key from a terminal, for the prompt after a fatal error: a pause, the keys typed so far
// dropped, then one key read without echo and without signals from the keyboard, the rest of
// a key that sends several bytes dropped, and the modes put back. The descriptor's flags are
// left as found: a non-blocking one is waited on all the same. While an answer is owed (see
// noteAnswerOwed), that answer read at the prompt is dropped and the wait goes on. Async-signal-safe. When a
// signal interrupts it, `interrupted` (when given) says whether to go on waiting.
void waitForOneKey(int fd, int pauseMilliseconds, bool (*interrupted)());
// Whether a key read from `in` now would be typed by the user who sees `out`: both lead to
// the same terminal (/dev/tty standing for the controlling one), it is this process's
// controlling terminal, and this process group is in its foreground. Async-signal-safe.
bool keyCanBeRead(int in, int out);
// Whether the terminal still owes the answers to the screen's questions (see TerminalSession).
// While it does, an answer read at the prompt is that late answer: it is dropped and the wait
// goes on, so that only a key ends the prompt.
void noteAnswerOwed(bool owed);

}  // namespace tarnbek
