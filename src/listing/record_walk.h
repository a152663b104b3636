// The record walk: one line per signature record and per listed jump condition.
#pragma once

#include "runtime/run.h"

namespace tarnbek {

// Lists the records of file number 1 from just after its header until an id read comes up short.
void walkRecords(Run& run);

}  // namespace tarnbek
