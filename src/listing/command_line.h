// The command text: the name of the file the run lists.
#pragma once

#include "runtime/run.h"

namespace tarnbek {

// The command tail from its first non-blank byte up to CR or NUL, a-z upper-cased.
Text commandText(Run& run, CallSite where = CallSite::current());

}  // namespace tarnbek
