// Reading terminfo: setupterm for the entry, tigetstr and tigetnum for its capabilities,
// tiparm for parameters. Kept apart because <term.h> defines a macro for every capability.
#include "platform/posix/terminfo.h"

#include <term.h>

namespace tarnbek {

namespace {

// Copies a terminal's capabilities into plain strings and numbers once, then fills in their
// parameters on demand. load() comes first; the formatting methods work from its copies alone. An
// absent capability stays an empty string all the way through withParameters, so a caller tests
// for empty, never for null.
std::string stringCapability(const char* name) {
  const char* value = tigetstr(name);
  // tigetstr answers null for an absent capability and -1 cast to a pointer for a name that is no
  // string capability; copying from either would crash.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

int numberCapability(const char* name) {
  int value = tigetnum(name);
  // The negative answers, -1 for absent and -2 for not numeric, become 0 as well.
  return value > 0 ? value : 0;
}

std::string withParameters(const std::string& capability, int first, int second = 0) {
  if (capability.empty()) return {};
  // A capability that takes one parameter ignores the second. The result is in ncurses' own
  // storage, which a later call may overwrite, so it is returned as a copy.
  const char* formatted = tiparm(capability.c_str(), first, second);
  return formatted ? formatted : std::string();
}

}  // namespace

std::optional<Terminfo> Terminfo::load(int fd) {
  int status = 0;
  // With a status pointer given, setupterm returns an error for an unknown terminal instead of
  // printing a message and exiting the process.
  if (setupterm(nullptr, fd, &status) != 0) return std::nullopt;
  Terminfo info;
  info.cursorAddress = stringCapability("cup");
  info.changeScrollRegion = stringCapability("csr");
  info.cursorInvisible = stringCapability("civis");
  info.cursorNormal = stringCapability("cnorm");
  info.exitAttributes = stringCapability("sgr0");
  info.scrollForward = stringCapability("ind");
  info.scrollForwardBy = stringCapability("indn");
  info.newLine = stringCapability("nel");
  info.eraseChars = stringCapability("ech");
  info.clearToLineEnd = stringCapability("el");
  info.foreground = stringCapability("setaf");
  info.background = stringCapability("setab");
  info.boldOn = stringCapability("bold");
  info.rowCount = numberCapability("lines");
  info.columnCount = numberCapability("cols");
  info.colours = numberCapability("colors");
  // Everything is copied out, and tiparm needs no loaded entry.
  del_curterm(cur_term);
  return info;
}

// Rows and columns count from 0; where the entry holds %i, tiparm adds the one, so (0, 0) gives
// 1;1 on an ANSI terminal.
std::string Terminfo::cursorTo(int row, int column) const { return withParameters(cursorAddress, row, column); }
std::string Terminfo::scrollRegion(int top, int bottom) const { return withParameters(changeScrollRegion, top, bottom); }
std::string Terminfo::scrollBy(int count) const { return withParameters(scrollForwardBy, count); }
std::string Terminfo::erase(int count) const { return withParameters(eraseChars, count); }
std::string Terminfo::setForeground(int colour) const { return withParameters(foreground, colour); }
std::string Terminfo::setBackground(int colour) const { return withParameters(background, colour); }

}  // namespace tarnbek
