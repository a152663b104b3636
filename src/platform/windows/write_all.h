// Writing every unit to a handle, one writer for each purpose: the stream's write, the
// console's write and the trap's write, over one loop. Safe in the trap's handler: the loop
// calls WriteFile or WriteConsoleW and GetLastError only, and allocates nothing.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace tarnbek {

struct WriteResult {
  enum class Outcome : uint8_t { complete, endPending, failed };
  Outcome outcome = Outcome::complete;
  // failed: the call's error; a call that took nothing and set none counts as ERROR_DISK_FULL
  DWORD error = 0;
};

// The stream's write: bytes through WriteFile (a file, a pipe, a device, or a console in its
// code page), in pieces of 64 KB. A call that fails with a console event pending gives up
// (endPending): the control handler cancels a write that waits for a reader that does not
// read, so that it cannot hold the run for ever; a call cancelled with no event pending is
// made again.
WriteResult streamWrite(HANDLE handle, const void* data, size_t size);
// The console's write: UTF-16 code units through WriteConsoleW, since a console takes
// characters, not bytes, in pieces of 8,192. A console event pending gives up, as for the stream.
WriteResult consoleWrite(HANDLE handle, const wchar_t* data, size_t count);
// The trap's write: the divide-error handler's bytes through WriteFile, at once; a failure is
// the end of it, whatever is pending.
WriteResult trapWrite(HANDLE handle, const void* data, size_t size);

}  // namespace tarnbek
