// The state of one run: the platform it stands on and everything the run time holds.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos.h"
#include "runtime/file_table.h"
#include "runtime/text.h"

namespace tarnbek {

struct ConsoleMode {
  bool redirected = true;       // standard output is not the console: stream mode
  bool inputRedirected = true;  // standard input is not the console: no key prompt
};

struct Run {
  explicit Run(Dos& platformDos, size_t textCapacity = TextStore::kDefaultCapacity)
      : dos(platformDos), texts(textCapacity), files(texts) {}

  Dos& dos;
  DosVersion dosVersion;
  TextStore texts;
  TempSlots temps;
  FileTable files;
  ConsoleMode console;
  uint16_t lastError = 0;
  std::string streamLine;  // kept between lines so that writing one allocates nothing
};

}  // namespace tarnbek

// The file operations, which see the whole of Run: readBytes is inline over it.
#include "runtime/binary_file.h"
