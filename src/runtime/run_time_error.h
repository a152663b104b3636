// Fatal run-time errors: raised by any run-time operation, caught only by the frame of the run.
#pragma once

#include <cstdint>
#include <source_location>

namespace tarnbek {

// Where a run-time operation was called from; run-time operations take it as a defaulted
// last parameter, so the place is found from the call itself.
using CallSite = std::source_location;

// The site of a call in a chain of calls (a.f().g()), written at the call. Clang gives every
// call of a chain the place where the chain starts, and so does GCC in a generic lambda inside a
// template (the record walk's lines), so that two different failing calls would report one
// location; each such call is handed CallSite::current() written at it.
#define TARNBEK_CHAINED_SITE ::tarnbek::CallSite::current()
#define TARNBEK_AND_CHAINED_SITE , ::tarnbek::CallSite::current()

// The SSSS:OOOO of the report for a call site.
struct CodeAddress {
  uint16_t segment = 0;
  uint16_t offset = 0;
};
CodeAddress codeAddressOf(const CallSite& where);

// An ErrorCode: high byte the message class (0 standing for 0x10), low byte the number.
struct RunTimeError {
  uint16_t code;
  CallSite where;
};

[[noreturn]] void raiseRunTimeError(uint8_t number, CallSite where = CallSite::current());
// For the run time's own conditions outside class 0x10 (String space corrupt, ...).
[[noreturn]] void raiseFatalCondition(uint16_t code, CallSite where = CallSite::current());

namespace rte {
inline constexpr uint8_t illegalFunctionCall = 5;
inline constexpr uint8_t outOfMemory = 7;
inline constexpr uint8_t divisionByZero = 11;
inline constexpr uint8_t outOfStringSpace = 14;
inline constexpr uint8_t stringFormulaTooComplex = 16;
inline constexpr uint8_t deviceTimeout = 24;
inline constexpr uint8_t deviceFault = 25;
inline constexpr uint8_t outOfPaper = 27;
inline constexpr uint8_t badFileNameOrNumber = 52;
inline constexpr uint8_t fileNotFound = 53;
inline constexpr uint8_t badFileMode = 54;
inline constexpr uint8_t fileAlreadyOpen = 55;
inline constexpr uint8_t deviceIoError = 57;
inline constexpr uint8_t diskFull = 61;
inline constexpr uint8_t badRecordNumber = 63;
inline constexpr uint8_t badFileName = 64;
inline constexpr uint8_t tooManyFiles = 67;
inline constexpr uint8_t deviceUnavailable = 68;
inline constexpr uint8_t permissionDenied = 70;
inline constexpr uint8_t diskNotReady = 71;
inline constexpr uint8_t diskMediaError = 72;
inline constexpr uint8_t pathFileAccessError = 75;
inline constexpr uint8_t pathNotFound = 76;
}  // namespace rte

// Codes of the run time's own conditions.
namespace fatal {
inline constexpr uint16_t stringSpaceCorrupt = 0x9000;
inline constexpr uint16_t outOfStackSpace = 0x9007;
inline constexpr uint16_t requiresDos210 = 0x9800;
inline constexpr uint16_t startupOutOfMemory = 0x9802;
}  // namespace fatal

}  // namespace tarnbek
