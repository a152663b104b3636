// The write loop of every writer on the Win32 host: a call until every unit is out, a call
// that takes nothing or fails ended by the caller's policy.
#include "platform/windows/write_all.h"

#include <algorithm>

#include "platform/windows/windows_signals.h"

namespace tarnbek {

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

}  // namespace tarnbek
