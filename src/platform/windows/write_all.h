// Writing every unit to a handle: the one loop of the Win32 host, which the stream output,
// the console stream and the divide-error trap's handler share, each with its own policy for
// a call that a console event cut short. Safe in the trap's handler with the policy it uses:
// the loop calls WriteFile or WriteConsoleW and GetLastError only, and allocates nothing.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace tarnbek {

// How the units go out.
enum class WriteThrough : uint8_t {
  file,     // WriteFile, bytes: a file, a pipe, a device, or a console in its code page
  console,  // WriteConsoleW, UTF-16 code units: a console, which takes characters, not bytes
};

struct WritePolicy {
  // At most this many units a call.
  size_t chunk = MAXDWORD;
  // A call that failed with a console event pending gives up: the control handler cancels a
  // write that waits for a reader that does not read, so that it cannot hold the run for ever.
  bool endCancels = false;
  // A call cancelled (ERROR_OPERATION_ABORTED) with no event pending is made again.
  bool againWhenAborted = false;
};

struct WriteResult {
  enum class Outcome : uint8_t { complete, endPending, failed };
  Outcome outcome = Outcome::complete;
  // failed: the call's error; a call that took nothing and set none counts as ERROR_DISK_FULL
  DWORD error = 0;
};

// `count` units from `data`: bytes through a file, UTF-16 code units through a console.
WriteResult writeAll(HANDLE handle, const void* data, size_t count, WriteThrough through, WritePolicy policy);

}  // namespace tarnbek
