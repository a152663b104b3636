// The report of a fatal error and the key prompt after it.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/run_time_error.h"

namespace tarnbek {

struct Run;

// The report's bytes: CR LF, the message, the location part for codes below 0x9800, CR LF.
std::string reportText(uint16_t code, CodeAddress address);

// Writes the report, closes every file, prompts at the console when a key can be read there,
// and gives the exit status (the run's end is this error).
// The caller gives back what start-up took.
int reportFatalError(Run& run, uint16_t code, const CallSite& where);
void promptBeforeExit(Run& run);

}  // namespace tarnbek
