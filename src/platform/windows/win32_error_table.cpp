// Win32 error codes to DOS codes. The classic Win32 codes are DOS's own numbers: most pass
// as they are, 19 to 31 are the critical errors they stood for, sharing and lock violations
// are DOS's "access denied" with their extended error.
#include "platform/windows/win32_error_table.h"

namespace tarnbek {

namespace {

struct Row {
  uint32_t error;
  uint16_t code;
  uint16_t extended;
};

constexpr Row kTable[] = {
    {1, doscode::invalidFunction, doscode::invalidFunction},
    {2, doscode::fileNotFound, doscode::fileNotFound},
    {3, doscode::pathNotFound, doscode::pathNotFound},
    {4, doscode::tooManyOpenFiles, doscode::tooManyOpenFiles},
    {5, doscode::accessDenied, doscode::accessDenied},
    {6, doscode::invalidHandle, doscode::invalidHandle},
    {15, doscode::pathNotFound, 15},  // ERROR_INVALID_DRIVE in a path
    {32, doscode::accessDenied, doscode::sharingViolation},
    {33, doscode::accessDenied, doscode::lockViolation},
    // A full disk refuses a create as a full directory did: no entry can be made.
    {39, doscode::accessDenied, doscode::cannotMake},   // ERROR_HANDLE_DISK_FULL
    {112, doscode::accessDenied, doscode::cannotMake},  // ERROR_DISK_FULL
    {53, doscode::pathNotFound, doscode::pathNotFound},   // ERROR_BAD_NETPATH
    {67, doscode::pathNotFound, doscode::pathNotFound},   // ERROR_BAD_NET_NAME
    {267, doscode::pathNotFound, doscode::pathNotFound},  // ERROR_DIRECTORY: a file stands for a directory
    {1921, doscode::pathNotFound, doscode::pathNotFound}, // ERROR_CANT_RESOLVE_FILENAME: a loop of links
    {80, 0x50, 0x50},                                     // ERROR_FILE_EXISTS
    {123, doscode::invalidName, doscode::invalidName},    // ERROR_INVALID_NAME
    {161, doscode::invalidName, doscode::invalidName},    // ERROR_BAD_PATHNAME
    {206, doscode::invalidName, doscode::invalidName},    // ERROR_FILENAME_EXCED_RANGE
    {1920, doscode::accessDenied, doscode::accessDenied}, // ERROR_CANT_ACCESS_FILE
    {87, doscode::invalidFunction, doscode::invalidFunction},  // ERROR_INVALID_PARAMETER
};

constexpr uint32_t kFirstCritical = 19;  // ERROR_WRITE_PROTECT, critical error 0
constexpr uint32_t kLastCritical = 31;   // ERROR_GEN_FAILURE, critical error 0Ch

}  // namespace

Win32Failure dosFailureOf(uint32_t win32Error, bool onDevice) {
  if (win32Error >= kFirstCritical && win32Error <= kLastCritical) {
    auto extended = static_cast<uint16_t>(win32Error);
    return {0, extended, CriticalError{static_cast<uint8_t>(win32Error - kFirstCritical), !onDevice}};
  }
  for (const Row& row : kTable)
    if (row.error == win32Error) return {row.code, row.extended, std::nullopt};
  return {doscode::generalFailure, doscode::generalFailure, std::nullopt};
}

}  // namespace tarnbek
