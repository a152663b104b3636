// The program's main procedure and the command text it lists.
#pragma once

#include "runtime/run.h"

namespace tarnbek {

// The command tail from its first non-blank byte up to CR or NUL, a-z upper-cased.
Text commandText(Run& run, CallSite where = CallSite::current());
// Usage line (status 2), "not a signature file" (status 1), or the listing of the named file.
void runListing(Run& run);

}  // namespace tarnbek
