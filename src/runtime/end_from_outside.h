// The end of a run that came from outside it, from the host's note to the run's unwinding, in
// one place. The protocol: the host notes the end (a signal, a console event, the reader of
// standard output gone) and any of its calls that it cuts short gives up and says so
// (DosResult::interrupted); the run time asks between lines (endIfNoted) and after each such
// call (endIfCutShort). Either way unwindByEnd unwinds the run to its frame, whose
// carryOutEnd (startup.cpp) hands on what was written, closes every file and gives everything
// back; then the process ends by the end itself (runToItsEnd, SignalHost::endProcess).
#pragma once

#include "platform/dos.h"
#include "platform/interruption.h"
#include "platform/signal_host.h"
#include "runtime/run.h"

namespace tarnbek {

// Thrown only by unwindByEnd; caught by the frame of the run, and let pass by
// closeEveryFileQuietly, which closes while the run ends already.
struct EndFromOutside {
  Interruption by;
};

[[noreturn]] inline void unwindByEnd(Interruption end) { throw EndFromOutside{end}; }

// Between lines: a stop or a resize the host noted is carried out there; an end unwinds the
// run. While nothing came in, a load and no call.
inline void endIfNoted(Run& run) {
  if (run.signals && run.signals->mayHaveArrived())
    if (Interruption end = run.signals->service()) unwindByEnd(end);
}

// After a host call: one that an end cut short unwinds the run.
template <class T>
inline void endIfCutShort(const DosResult<T>& result) {
  if (Interruption end = result.interrupted()) unwindByEnd(end);
}

}  // namespace tarnbek
