// The run time's signal services on Windows. This host takes over nothing yet: no end comes
// in between lines, and Ctrl-C and Ctrl-Break end the process by the system's own handling.
#include "platform/end_signals.h"

namespace tarnbek {

void installSignalHandlers(const TrapReport&) {}
void restoreSignalHandlers() {}
void setTrapPrompt(std::string_view, std::string_view) {}
int serviceSignals() { return 0; }
int pendingEndSignal() { return 0; }
void setStopHost(ConsoleHost*) {}

}  // namespace tarnbek
