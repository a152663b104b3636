// The one table that turns Win32 error codes into the DOS codes the run time understands.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/dos.h"

namespace tarnbek {

struct Win32Failure {
  uint16_t code = 0;      // what the failing DOS call returns
  uint16_t extended = 0;  // what function 59h then reports
  std::optional<CriticalError> critical;  // instead of `code`: what interrupt 24h would get
};

// `onDevice`: the call was on a character device, so a critical error is not a disk drive's.
Win32Failure dosFailureOf(uint32_t win32Error, bool onDevice);

}  // namespace tarnbek
