// The exit status of each way the program ends.
#include "runtime/exit_status.h"

namespace tarnbek {

int exitStatusOf(const ProgramEnd& end) {
  switch (end.kind) {
    case EndKind::listed:
      return 0;
    case EndKind::notASignatureFile:
      return 1;
    case EndKind::usage:
      return 2;
    case EndKind::runTimeError:
      return end.errorCode & 0xFF;
    case EndKind::runTimeCondition:
      return 255;
    case EndKind::divideTrap:
      return 11;
    case EndKind::interrupted:
      switch (end.by.source) {
        case Interruption::Source::signal:
          return 128 + end.by.number;
        case Interruption::Source::consoleControl:
          return kStatusControlCExit;
        case Interruption::Source::readerGone:
          return kStatusReaderGone;
        case Interruption::Source::none:
          break;
      }
      break;
  }
  return 255;  // not reached: every end is one of the above
}

}  // namespace tarnbek
