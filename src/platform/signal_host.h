// The seam for what ends, stops or crashes the run from outside it: signals on a POSIX host,
// console control events on Windows. The host's handlers only note what came in; the run
// learns of it from service() between lines, or from a Dos call that reports it was cut
// short, and ends itself: output flushed, files closed, everything given back.
#pragma once

#include <csignal>
#include <string_view>

#include "platform/interruption.h"

namespace tarnbek {

class ConsoleHost;

// The report the divide-error trap writes. `report` ends with the nine characters SSSS:OOOO
// and CR LF; the trap puts the address of the trapping instruction there.
struct TrapReport {
  std::string_view report;
  int exitStatus = 0;
};

class SignalHost {
 public:
  virtual ~SignalHost() = default;

  // Start-up: takes over every end, stop and crash that did not come in ignored, keeping
  // what was found. `console` (none: null) is given back before a stop, taken again after
  // it, and hears of a resize; a crash gives the terminal back through the host's own means.
  virtual void takeOver(const TrapReport& trap, ConsoleHost* console) = 0;
  // The key prompt the trap shows after its report; empty: none.
  virtual void setTrapPrompt(std::string_view prompt, std::string_view lineEnd) = 0;
  // Carries out a pending stop, passes on a resize, and gives the end that came in, if any.
  virtual Interruption service() = 0;
  // The end that came in, if any; nothing is carried out.
  virtual Interruption pending() const = 0;
  // False only when nothing has come in that service() would see: the test made between
  // lines, a load instead of a call. A host without such a flag always says true.
  bool mayHaveArrived() const { return !arrivals_ || *arrivals_ != 0; }
  // Puts back what takeOver found; the console is no longer reached.
  virtual void giveBack() = 0;
  // Ends the process by `end` as if the run had never caught it; where that does not end
  // it, exits with `fallbackStatus`.
  [[noreturn]] virtual void endProcess(Interruption end, int fallbackStatus) = 0;

 protected:
  // Set by the host's handlers with whatever they note; cleared by service() when nothing
  // is left for it, and never while an end is pending.
  const volatile sig_atomic_t* arrivals_ = nullptr;
};

}  // namespace tarnbek
