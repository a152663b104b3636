// Telling a terminal's answers to the screen's two questions (ESC [ 6 n, ESC [ c) from keys
// typed meanwhile, by the grammar of control sequences. Pure: no I/O, nothing allocated, so a
// signal handler may use it too.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarnbek {

// Longer than any answer a terminal gives: a control sequence still going on past this many
// bytes is not one, and counts as keys.
inline constexpr size_t kLongestReply = 512;

struct TerminalReply {
  enum class Kind {
    notFinished,   // what has come may still be an answer: wait for more bytes
    keys,          // the first `length` bytes are keys (or a sequence that is not ours)
    cursorReport,  // CSI row ; column R, both from 1
    attributes,    // a device attributes answer: CSI ? ... c, or CSI > ... c
  };
  Kind kind = Kind::notFinished;
  size_t length = 0;  // the bytes this result covers, from the first
  int row = 0;        // cursorReport only; a number too large for any screen stays large
  int column = 0;
};

// What the bytes read from the terminal begin with. A control sequence is ESC [, parameter
// bytes 30h-3Fh, intermediate bytes 20h-2Fh and one final byte 40h-7Eh; a byte out of that
// order ends what came before it as keys. Bytes up to the next ESC are keys as one piece.
TerminalReply parseTerminalReply(std::string_view bytes);

}  // namespace tarnbek
