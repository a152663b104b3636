// The state of one run: the platform it stands on and everything the run time holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/console_host.h"
#include "platform/dos.h"
#include "platform/pc/glyphs.h"
#include "runtime/exit_status.h"
#include "runtime/file_table.h"
#include "runtime/text.h"

namespace tarnbek {

class ScreenOutput;
class SignalHost;

// Which standard streams are not the console, found at start-up (detectRedirection).
struct Redirection {
  bool output = true;  // standard output is not the console: stream mode
  bool input = true;   // standard input is not the console: no key prompt
};

struct Run {
  explicit Run(Dos& platformDos, size_t textCapacity = TextStore::kDefaultCapacity)
      : dos(platformDos), texts(textCapacity), files(texts) {}

  Dos& dos;
  DosVersion dosVersion;
  TextStore texts;
  TempSlots temps;
  FileTable files;
  Redirection redirection;
  uint16_t lastError = 0;
  // How the run ended: the program sets a refusal it reported, the frame of the run the rest.
  ProgramEnd end;
  std::string streamLine;  // kept between lines so that writing one allocates nothing
  // Standard output is a terminal that hosts the PC screen: screen mode writes to it.
  ScreenOutput* screen = nullptr;
  // Standard output is a terminal: what the run takes over from it and gives back.
  ConsoleHost* consoleHost = nullptr;
  // A terminal that cannot host the screen (or no longer can): stream lines, every byte
  // outside printable ASCII shown as its PC character so that none reaches the terminal raw.
  std::optional<GlyphSet> glyphStream;
  // What ends, stops or crashes the run from outside it; none in tests and fuzz targets.
  SignalHost* signals = nullptr;
};

}  // namespace tarnbek
