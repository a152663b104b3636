// The fuzz targets run start-up without its signal handlers, so that a crash inside a run
// reaches the sanitizers and libFuzzer, which write its report and keep the input. The
// linker sends start-up's two calls here (--wrap); everything else of the signals is real.
#include "platform/posix/signals.h"

extern "C" {
// tarnbek::installSignalHandlers(const TrapReport&)
void __wrap__ZN7tarnbek21installSignalHandlersERKNS_10TrapReportE(const tarnbek::TrapReport&) {}
// tarnbek::restoreSignalHandlers()
void __wrap__ZN7tarnbek21restoreSignalHandlersEv() {}
}
