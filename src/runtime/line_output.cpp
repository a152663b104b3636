// Line output in both modes (the screen, or stream bytes) and the console test made once at
// start-up. Between lines the run also notices a signal that ends it.
#include "runtime/line_output.h"

#include <cstring>

#include "platform/console_host.h"
#include "runtime/binary_file.h"
#include "runtime/run.h"
#include "runtime/screen_output.h"

namespace tarnbek {

namespace {

bool isConsole(Run& run, uint16_t handle) {
  auto info = run.dos.deviceInformation(handle);
  if (!info.ok() || !(info.value & devinfo::isDevice)) return false;
  return (info.value & (devinfo::consoleInput | devinfo::consoleOutput)) != 0;
}

// Lines up to this long, nearly all, are put together with their line end on the stack.
constexpr size_t kShortLine = 254;

// Whether a line holds a byte that stream mode changes. Three memchr scans, which go many
// bytes at a time, cost less than a test of every byte on the way into the buffer.
bool hasStreamControl(std::string_view bytes) {
  return std::memchr(bytes.data(), '\0', bytes.size()) || std::memchr(bytes.data(), '\r', bytes.size()) ||
         std::memchr(bytes.data(), '\n', bytes.size());
}

// A write that did not hand on every byte: no space left, or any other failure.
template <class T>
void raiseIfNotWritten(Run& run, const DosResult<T>& result, bool shortCount, CallSite where) {
  if (result.ok() && !shortCount) return;
  endIfCutShort(result);  // a write that waited, ended
  if (result.critical) criticalErrorHandler(run, *result.critical, where);
  if (result.errorCode == doscode::diskFull || (result.ok() && shortCount)) raiseRunTimeError(rte::diskFull, where);
  if (!result.ok()) raiseRunTimeError(rte::deviceIoError, where);
}

// The screen's terminal refused a write (it hung up): the run ends as a failed stream write does.
void raiseIfConsoleFailed(Run& run, CallSite where) {
  if (run.consoleHost && run.consoleHost->outputFailed()) raiseRunTimeError(rte::deviceIoError, where);
}

// Stream lines to a terminal that cannot host the screen: every byte outside printable
// ASCII, control bytes and ESC included, becomes its PC character.
void appendGlyphStream(std::string& out, std::string_view bytes, GlyphSet glyphs) {
  out.clear();
  for (char c : bytes) {
    auto byte = static_cast<uint8_t>(c);
    if (byte == 0x00) continue;
    if (byte == 0x0D || byte == 0x0A) out += "\r\n";
    else if (byte >= 0x20 && byte < 0x7F) out += c;
    else out += glyphOf(byte, glyphs);
  }
}

}  // namespace

void detectRedirection(Run& run) {
  run.redirection.output = !isConsole(run, 1);
  run.redirection.input = !isConsole(run, 0);
}

void writeLine(Run& run, const Text& text, CallSite where) { writeLine(run, text.view(), where); }

namespace {

// `plain`: the caller knows the line holds no 00h, CR or LF.
void putLine(Run& run, std::string_view bytesIn, bool plain, CallSite where) {
  endIfNoted(run);
  if (!run.redirection.output && run.screen) {
    // A terminal that became too small for the screen takes the rest as stream lines.
    const bool drawn = run.screen->writeScreenLine(bytesIn);
    raiseIfConsoleFailed(run, where);
    if (drawn) return;
  }
  // Stream mode: 00h is dropped, CR and LF each become CR LF, every other byte is itself.
  if (!run.glyphStream && bytesIn.size() <= kShortLine && (plain || !hasStreamControl(bytesIn))) {
    // The usual line: its bytes as they are and the line end, put together on the stack.
    char line[kShortLine + 2];
    std::memcpy(line, bytesIn.data(), bytesIn.size());
    std::memcpy(line + bytesIn.size(), "\r\n", 2);
    auto bytes = std::span(reinterpret_cast<const uint8_t*>(line), bytesIn.size() + 2);
    auto written = run.dos.writeStandardOutput(bytes);
    raiseIfNotWritten(run, written, written.value < bytes.size(), where);
    return;
  }
  std::string& out = run.streamLine;
  if (run.glyphStream) {
    appendGlyphStream(out, bytesIn, *run.glyphStream);
  } else if (!hasStreamControl(bytesIn)) {
    out.assign(bytesIn);  // the usual line: its bytes as they are
  } else {
    out.clear();
    for (char c : bytesIn) {
      if (c == '\0') continue;
      if (c == '\r' || c == '\n') out += "\r\n";
      else out += c;
    }
  }
  out += "\r\n";
  auto bytes = std::span(reinterpret_cast<const uint8_t*>(out.data()), out.size());
  auto written = run.dos.writeStandardOutput(bytes);
  raiseIfNotWritten(run, written, written.value < out.size(), where);
}

}  // namespace

void writeLine(Run& run, std::string_view line, CallSite where) { putLine(run, line, false, where); }

void writePlainLine(Run& run, std::string_view line, CallSite where) { putLine(run, line, true, where); }

void detail::lineNotWritten(Run& run, const DosResult<size_t>& written, CallSite where) {
  raiseIfNotWritten(run, written, true, where);
  raiseRunTimeError(rte::diskFull, where);  // a short count, which the call above raises
}

void flushOutput(Run& run, CallSite where) {
  raiseIfNotWritten(run, run.dos.flushStandardOutput(), false, where);
  raiseIfConsoleFailed(run, where);
}

}  // namespace tarnbek
