// The frame of the process: start-up, the normal end, and the fatal end.
#pragma once

#include "platform/dos.h"

namespace tarnbek {

struct Run;

using Program = void (*)(Run&);

// Runs the program once over the platform and gives the exit status of the run.
int startProgram(Run& run, Program program);
// What each host's entry point does: runs the program once, and when it was ended from outside
// (a signal, a console event, a reader gone) ends the process by that end as the host's
// table gives it; otherwise gives the exit status of the run.
int runToItsEnd(Run& run, Program program);
// The normal end: output handed on, files closed, what start-up took given back; the
// end is the program's own (Run::end: listed, or a refusal it reported).
int endRun(Run& run);

}  // namespace tarnbek
