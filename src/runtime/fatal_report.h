// The report of a fatal error, the key prompt after it, and the exit status of each end.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/run_time_error.h"

namespace tarnbek {

struct Run;

// The report's bytes: CR LF, the message, the location part for codes below 0x9800, CR LF.
std::string reportText(uint16_t code, CodeAddress address);
// 0 ends well; run-time error N gives N; the run time's own conditions give 255.
int exitStatusFor(uint16_t code);

// Writes the report, closes every file, prompts at the console when a key can be read there,
// and gives the exit status.
// The caller gives back what start-up took.
int reportFatalError(Run& run, uint16_t code, const CallSite& where);
void promptBeforeExit(Run& run);

}  // namespace tarnbek
