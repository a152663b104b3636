// Console control events and crashes through the signal seam, on Windows.
//
// Ctrl-C, Ctrl-Break, and the console's close, logoff and shutdown events: the handler, which
// the system runs on a thread of its own, notes the event and cuts short a read or write the
// run waits in (CancelSynchronousIo); the run notices it between lines or as the result of
// that call, gives everything back and ends with STATUS_CONTROL_C_EXIT. The handler waits
// for the give-back, since the process may be ended when it returns; a run that does not get
// there in time (a write to a console paused by a selection) is ended by the handler itself
// after Ctrl-C, or by the system after a close.
// The divide error (and the quotient overflow the same instruction raises) is the
// divide-error trap: a vectored exception handler writes the report of run-time error 11 and
// ends the process. Other crashes give the console's modes back and go on to the system.
#pragma once

#include <windows.h>

#include <string_view>

#include "platform/signal_host.h"

namespace tarnbek {

// The handlers are the process's: every WindowsSignals works on the one state they reach.
class WindowsSignals : public SignalHost {
 public:
  void takeOver(const TrapReport& trap, ConsoleHost* console) override;
  void setTrapPrompt(std::string_view prompt, std::string_view lineEnd) override;
  Interruption service() override;
  Interruption pending() const override;
  void giveBack() override;
  [[noreturn]] void endProcess(Interruption end, int fallbackStatus) override;
};

// --- For the rest of the Windows host, not part of the seam.

// The console event that came in, if any.
Interruption pendingConsoleEvent();

// A write that is not the listing's (the fatal report) found the reader of standard output
// gone: the seam reports it as pending, so the run ends as a listing line's write would end it.
void noteReaderGone();

}  // namespace tarnbek
