// The program's main procedure.
#pragma once

#include "runtime/run.h"

namespace tarnbek {

// Usage line (status 2), "not a signature file" (status 1), or the listing of the named file.
void runListing(Run& run);

}  // namespace tarnbek
