// Stream-mode line output and the console test made once at start-up.
#include "runtime/line_output.h"

#include "runtime/run.h"

namespace tarnbek {

namespace {

bool isConsole(Run& run, uint16_t handle) {
  auto info = run.dos.deviceInformation(handle);
  if (!info.ok() || !(info.value & devinfo::isDevice)) return false;
  return (info.value & (devinfo::consoleInput | devinfo::consoleOutput)) != 0;
}

// A write that did not hand on every byte: no space left, or any other failure.
template <class T>
void raiseIfNotWritten(Run& run, const DosResult<T>& result, bool shortCount, CallSite where) {
  if (result.critical) criticalErrorHandler(run, *result.critical, where);
  if (result.errorCode == doscode::diskFull || (result.ok() && shortCount)) raiseRunTimeError(rte::diskFull, where);
  if (!result.ok()) raiseRunTimeError(rte::deviceIoError, where);
}

}  // namespace

void detectRedirection(Run& run) {
  run.console.redirected = !isConsole(run, 1);
  run.console.inputRedirected = !isConsole(run, 0);
}

void writeLine(Run& run, const Text& text, CallSite where) {
  // Stream mode: 00h is dropped, CR and LF each become CR LF, every other byte is itself.
  std::string& out = run.streamLine;
  out.clear();
  for (char c : text.view()) {
    if (c == '\0') continue;
    if (c == '\r' || c == '\n') out += "\r\n";
    else out += c;
  }
  out += "\r\n";
  auto bytes = std::span(reinterpret_cast<const uint8_t*>(out.data()), out.size());
  auto written = run.dos.writeStandardOutput(bytes);
  raiseIfNotWritten(run, written, written.value < out.size(), where);
}

void flushOutput(Run& run, CallSite where) {
  raiseIfNotWritten(run, run.dos.flushStandardOutput(), false, where);
}

}  // namespace tarnbek
