// Start-up and termination. The DOS version check, redirection test and the program call
// keep their original order; memory sizing, interrupt vectors and break checking have no
// counterpart on a host that is not DOS.
#include "runtime/startup.h"

#include "runtime/binary_file.h"
#include "runtime/fatal_report.h"
#include "runtime/line_output.h"
#include "runtime/run.h"

namespace tarnbek {

int startProgram(Run& run, Program program) {
  run.dosVersion = run.dos.version();
  if (run.dosVersion.major < 2) return 0;  // too old to say anything
  try {
    if ((run.dosVersion.major << 8 | run.dosVersion.minor) < 0x020A) raiseFatalCondition(fatal::requiresDos210);
    detectRedirection(run);
    program(run);
    return endRun(run);
  } catch (const RunTimeError& error) {
    return reportFatalError(run, error.code, error.where);
  }
}

int endRun(Run& run) {
  run.lastError = 0;
  flushOutput(run);
  closeAllFiles(run);
  return 0;
}

}  // namespace tarnbek
