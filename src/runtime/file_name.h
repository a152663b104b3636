// The run time's rules for file names: its own device names, and the path a name stands for.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "platform/dos.h"
#include "runtime/run_time_error.h"

namespace tarnbek {

// A name such as "LPT1:" that names a device of the run time itself.
struct RunTimeDevice {
  std::string device;   // upper case, four characters: "KYBD", "COM1", "PIPE", ...
  std::string options;  // what follows the colon
};

// The host path the name stands for, with "/" between its components.
struct HostPath {
  std::string path;
};

using NamedFile = std::variant<RunTimeDevice, HostPath>;

// Classifies the name and, for a path, builds it from the current directory: a-z upper-cased,
// "." dropped, ".." removing the component before it. Raises 64 "Bad file name" for a name
// the rules refuse and 68 "Device unavailable" when the current directory cannot be had.
NamedFile nameToPath(Dos& dos, std::string_view name, CallSite where = CallSite::current());

// Whether the text after "COM1:" or "COM2:" is a well-formed option list.
bool serialOptionsValid(std::string_view options);

}  // namespace tarnbek
