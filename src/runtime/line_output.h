// Console mode and line output: how every line of the program leaves it.
#pragma once

#include <string_view>

#include "runtime/text.h"

namespace tarnbek {

struct Run;

// Standard output (then input) counts as redirected unless DOS calls it the console device.
void detectRedirection(Run& run);
// The text and a line end: to the screen in screen mode, else as stream bytes ending CR LF.
void writeLine(Run& run, const Text& text, CallSite where = CallSite::current());
// The same for the bytes of a line that was put together without a text.
void writeLine(Run& run, std::string_view line, CallSite where = CallSite::current());
// The same for a line its maker knows to hold no 00h, CR or LF: not looked through again.
void writePlainLine(Run& run, std::string_view line, CallSite where = CallSite::current());
// Room for a line of up to `longest` bytes and its line end, straight in the host's output
// block, when a line that holds no 00h, CR or LF would go there as it is; null otherwise.
// The check for a signal that ends the run is made here, for the line to come.
char* lineRoom(Run& run, size_t longest);
// Hands on the line of `size` bytes, none of them 00h, CR or LF, put where lineRoom pointed.
void writeLineInRoom(Run& run, char* room, size_t size, CallSite where = CallSite::current());
// Hands on what the host held back of standard output; a failure is a run-time error.
void flushOutput(Run& run, CallSite where = CallSite::current());

}  // namespace tarnbek
