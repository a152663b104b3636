// The write loop of every writer on the Win32 host: a call until every unit is out, a call
// that takes nothing or fails ended by the writer's rule.
#include "platform/windows/write_all.h"

#include <algorithm>

#include "platform/windows/windows_signals.h"

namespace tarnbek {

namespace {

// How the units go out.
enum class WriteThrough : uint8_t {
  file,     // WriteFile, bytes
  console,  // WriteConsoleW, UTF-16 code units
};

// A writer's rule for the loop.
struct WritePolicy {
  // At most this many units a call.
  size_t chunk = MAXDWORD;
  // A call that failed with a console event pending gives up.
  bool endCancels = false;
  // A call cancelled (ERROR_OPERATION_ABORTED) with no event pending is made again.
  bool againWhenAborted = false;
};

// A block goes to WriteFile in pieces of at most this size, as it did before blocks grew.
constexpr size_t kWriteChunk = 64 * 1024;
// The console takes its characters in pieces of at most this many.
constexpr size_t kConsoleWriteChunk = 8192;

// `count` units from `data`: bytes through a file, UTF-16 code units through a console.
WriteResult writeAll(HANDLE handle, const void* data, size_t count, WriteThrough through, WritePolicy policy) {
  const size_t unit = through == WriteThrough::console ? sizeof(wchar_t) : 1;
  const auto* at = static_cast<const char*>(data);
  WriteResult result;
  size_t done = 0;
  while (done < count) {
    DWORD put = 0;
    auto chunk = static_cast<DWORD>(std::min(count - done, policy.chunk));
    BOOL ok = through == WriteThrough::console ? WriteConsoleW(handle, at + done * unit, chunk, &put, nullptr)
                                                : WriteFile(handle, at + done * unit, chunk, &put, nullptr);
    if (ok && put > 0) {
      done += put;
      continue;
    }
    result.error = put == 0 && GetLastError() == NO_ERROR ? ERROR_DISK_FULL : GetLastError();
    if (policy.endCancels && pendingConsoleEvent()) {
      result.outcome = WriteResult::Outcome::endPending;
      return result;
    }
    if (policy.againWhenAborted && result.error == ERROR_OPERATION_ABORTED) continue;
    result.outcome = WriteResult::Outcome::failed;
    return result;
  }
  return result;
}

}  // namespace

WriteResult streamWrite(HANDLE handle, const void* data, size_t size) {
  return writeAll(handle, data, size, WriteThrough::file,
                  {.chunk = kWriteChunk, .endCancels = true, .againWhenAborted = true});
}

WriteResult consoleWrite(HANDLE handle, const wchar_t* data, size_t count) {
  return writeAll(handle, data, count, WriteThrough::console, {.chunk = kConsoleWriteChunk, .endCancels = true});
}

WriteResult trapWrite(HANDLE handle, const void* data, size_t size) {
  return writeAll(handle, data, size, WriteThrough::file, {});
}

}  // namespace tarnbek
