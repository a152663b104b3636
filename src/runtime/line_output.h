// Console mode and line output: how every line of the program leaves it.
#pragma once

#include <cstring>
#include <string_view>

#include "runtime/end_from_outside.h"
#include "runtime/run.h"
#include "runtime/text.h"

namespace tarnbek {

// Standard output (then input) counts as redirected unless DOS calls it the console device.
void detectRedirection(Run& run);
// The text and a line end: to the screen in screen mode, else as stream bytes ending CR LF.
void writeLine(Run& run, const Text& text, CallSite where = CallSite::current());
// The same for the bytes of a line that was put together without a text.
void writeLine(Run& run, std::string_view line, CallSite where = CallSite::current());
// The same for a line its maker knows to hold no 00h, CR or LF: not looked through again.
void writePlainLine(Run& run, std::string_view line, CallSite where = CallSite::current());
namespace detail {
// The refusal of a write that did not hand on every byte, out of line: lines nearly always go.
[[noreturn]] void lineNotWritten(Run& run, const DosResult<size_t>& written, CallSite where);
}  // namespace detail

// Room for a line of up to `longest` bytes and its line end, straight in the host's output
// block, when a line that holds no 00h, CR or LF would go there as it is; null otherwise.
// The check for a signal that ends the run is made here, for the line to come. Inline, with
// writeLineInRoom, as every line of a listing to a file goes this way.
inline char* lineRoom(Run& run, size_t longest) {
  if (run.glyphStream || (!run.redirection.output && run.screen)) return nullptr;
  std::span<uint8_t> room = run.dos.outputRoom();
  if (room.size() < longest + 2) return nullptr;
  endIfNoted(run);
  return reinterpret_cast<char*>(room.data());
}
// Hands on the line of `size` bytes, none of them 00h, CR or LF, put where lineRoom pointed.
inline void writeLineInRoom(Run& run, char* room, size_t size, CallSite where = CallSite::current()) {
  std::memcpy(room + size, "\r\n", 2);
  auto written = run.dos.writeOutputRoom(size + 2);
  if (!written.ok() || written.value < size + 2) detail::lineNotWritten(run, written, where);
}
// Hands on what the host held back of standard output; a failure is a run-time error.
void flushOutput(Run& run, CallSite where = CallSite::current());

}  // namespace tarnbek
