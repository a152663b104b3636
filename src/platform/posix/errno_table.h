// The one table that turns host errno values into the DOS codes the run time understands.
#pragma once

#include <cstdint>

namespace tarnbek {

struct DosCodes {
  uint16_t code;      // what the failing DOS call returns
  uint16_t extended;  // what function 59h then reports
};

DosCodes dosCodesForErrno(int error);

}  // namespace tarnbek
