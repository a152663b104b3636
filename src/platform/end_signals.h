// What the run time asks of the host's signal handling: the divide-error trap, the ends
// and stops that come in between lines and in waits, and the host a stop gives back.
// Each host defines these; the POSIX one in posix/signals.cpp.
#pragma once

#include <string_view>

namespace tarnbek {

class ConsoleHost;

// Thrown where the run notices an end signal; the frame of the run catches it.
struct SignalEnd {
  int number;
};

// The report the divide-error trap writes. `report` ends with the nine characters SSSS:OOOO
// and CR LF; the handler puts the address of the trapping instruction there.
struct TrapReport {
  std::string_view report;
  int exitStatus = 0;
};

// Takes over the host's signals that did not come in ignored, keeping what was found.
void installSignalHandlers(const TrapReport& trap);
// Puts back what installSignalHandlers found.
void restoreSignalHandlers();
// The key prompt the trap shows after its report; empty: none (input or output redirected).
void setTrapPrompt(std::string_view prompt, std::string_view lineEnd);

// Carries out a pending stop (the host given back, the process stopped, taken again on going
// on), tells the host of a resize, then gives the end signal that came in, or 0.
int serviceSignals();
int pendingEndSignal();
// The host that a stop gives back, that going on takes again and that hears of a resize.
void setStopHost(ConsoleHost* host);

}  // namespace tarnbek

