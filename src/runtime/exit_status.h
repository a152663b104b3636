// Every way the program ends, and the exit status of each: the one place that decides it.
#pragma once

#include <cstdint>

#include "platform/interruption.h"

namespace tarnbek {

enum class EndKind : uint8_t {
  listed,             // 0: the listing ran to the end
  notASignatureFile,  // 1: the file does not start with the magic; nothing was listed
  usage,              // 2: no file was named
  runTimeError,       // N (3 to 255): fatal run-time error N, reported; errors 1 and 2 are never raised
  runTimeCondition,   // 255: a fatal condition of the run time itself (String space corrupt, ...)
  divideTrap,         // 11: the divide-error trap, reported from its handler
  // Ended from outside, by `by`. A signal ends the process by that signal (its default action,
  // so a shell sees a death by signal and shows 128 + N); 128 + N is the status only where
  // the signal does not end the process. A Windows console's Ctrl-C or Ctrl-Break gives
  // STATUS_CONTROL_C_EXIT, as it does for any console program. A reader of the output that
  // went away on Windows, which has no SIGPIPE, gives kStatusReaderGone.
  interrupted,
};

struct ProgramEnd {
  EndKind kind = EndKind::listed;
  uint16_t errorCode = 0;  // runTimeError and runTimeCondition: the ErrorCode
  Interruption by;         // interrupted

  static ProgramEnd of(EndKind kind) { return {kind, 0, {}}; }
  // A reported fatal error: class 0x10 errors by their number, the rest are the run time's own.
  static ProgramEnd fatalError(uint16_t code) {
    return {code <= 0xFF ? EndKind::runTimeError : EndKind::runTimeCondition, code, {}};
  }
  static ProgramEnd interruptedBy(Interruption end) { return {EndKind::interrupted, 0, end}; }
};

// What Windows gives a console program ended by Ctrl-C (0xC000013A, as its DWORD exit code).
inline constexpr int kStatusControlCExit = static_cast<int>(0xC000013Au);

// A Windows run whose output reader went away: 141, what a POSIX shell shows for a tool ended
// by SIGPIPE, so that a script's check of `tarnbek F | more` means the same on both hosts.
inline constexpr int kStatusReaderGone = 141;

int exitStatusOf(const ProgramEnd& end);

}  // namespace tarnbek
