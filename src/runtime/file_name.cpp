// File-name rules: run-time device names, bad characters, and the path built from a name.
#include "runtime/file_name.h"

#include <array>
#include <vector>

#include "platform/pc/ascii.h"

namespace tarnbek {

namespace {

constexpr std::array<std::string_view, 9> kDevices = {"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                                      "LPT1", "LPT2", "LPT3", "PIPE"};
constexpr std::string_view kBadAnywhere = "\"+,:;<=>[]|";
constexpr std::string_view kBadInLast = "*?";

bool isSeparator(char c) { return c == '/' || c == '\\'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::vector<std::string> splitComponents(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (isSeparator(c)) {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

bool isOneOf(std::string_view field, std::initializer_list<std::string_view> choices) {
  for (auto c : choices)
    if (field == c) return true;
  return false;
}

bool isDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A handshake option with an optional timeout in milliseconds: CS, CS1000.
bool isTimedOption(std::string_view field, std::string_view name) {
  if (field.substr(0, name.size()) != name) return false;
  auto rest = field.substr(name.size());
  return rest.empty() || (isDigits(rest) && rest.size() <= 5);
}

// "\\SERVER\SHARE" at the start of `rest`, taken off it: "//SERVER/SHARE", upper-cased as
// a drive letter is. Both parts are needed; "." and "?" are the system's device spaces, not servers.
std::string shareOf(std::string_view& rest, CallSite where) {
  size_t at = 2;
  std::string share = "/";
  for (int part = 0; part < 2; ++part) {
    size_t end = at;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    std::string_view piece = rest.substr(at, end - at);
    if (piece.empty() || (part == 0 && (piece == "." || piece == "?"))) raiseRunTimeError(rte::badFileName, where);
    for (char c : piece) {
      auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || kBadAnywhere.find(c) != std::string_view::npos || kBadInLast.find(c) != std::string_view::npos)
        raiseRunTimeError(rte::badFileName, where);
    }
    share += '/';
    for (char c : piece) share += asciiUpper(c);
    at = end;
    while (at < rest.size() && isSeparator(rest[at]) && part == 0) ++at;
  }
  rest.remove_prefix(at);
  if (rest.empty()) rest = "/";  // the share alone is its root
  return share;
}

}  // namespace

// Grammar: [speed][,parity][,data][,stop] and then any of RS, CS[n], DS[n], CD[n], LF, PE,
// ASC, BIN; a positional field may be left empty.
bool serialOptionsValid(std::string_view options) {
  std::vector<std::string> fields(1);
  for (char c : options) {
    if (c == ',') fields.emplace_back();
    else fields.back() += asciiUpper(c);
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    std::string_view f = fields[i];
    if (f.empty() && i < 4) continue;
    if (i == 0 && isOneOf(f, {"75", "110", "150", "300", "600", "1200", "1800", "2400", "4800", "9600", "19200"})) continue;
    if (i == 1 && isOneOf(f, {"N", "E", "O", "S", "M"})) continue;
    if (i == 2 && isOneOf(f, {"5", "6", "7", "8"})) continue;
    if (i == 3 && isOneOf(f, {"1", "1.5", "2"})) continue;
    if (i >= 4 && (isOneOf(f, {"RS", "LF", "PE", "ASC", "BIN"}) || isTimedOption(f, "CS") ||
                   isTimedOption(f, "DS") || isTimedOption(f, "CD")))
      continue;
    return false;
  }
  return true;
}

NamedFile nameToPath(Dos& dos, std::string_view name, CallSite where) {
  if (name.size() >= 5 && name[4] == ':') {
    std::string device;
    for (char c : name.substr(0, 4)) device += asciiUpper(c);
    for (auto known : kDevices)
      if (device == known) return RunTimeDevice{device, std::string(name.substr(5))};
  }

  // On a host with drives the name's own drive comes first, else the current one; a network
  // share ("\\SERVER\SHARE") stands where a drive would.
  std::string drive = dos.currentDrive();
  const bool hasDrives = !drive.empty();
  std::string_view rest = name;
  if (hasDrives && rest.size() >= 2 && rest[1] == ':' && isLetter(rest[0])) {
    drive = {asciiUpper(rest[0]), ':'};
    rest.remove_prefix(2);
  } else if (hasDrives && rest.size() >= 2 && isSeparator(rest[0]) && isSeparator(rest[1])) {
    drive = shareOf(rest, where);
  }

  // The current directory stands where DOS put it, after the drive; it comes first, as
  // DOS's did, before the name's own characters are looked at.
  std::vector<std::string> components;
  if (rest.empty() || !isSeparator(rest[0])) {
    auto cwd = hasDrives ? dos.driveDirectory(drive) : dos.currentDirectory();
    // A current directory that is gone (removed meanwhile) leaves the path nowhere to start.
    if (!cwd.ok())
      raiseRunTimeError(cwd.errorCode == doscode::pathNotFound ? rte::pathNotFound : rte::deviceUnavailable, where);
    components = splitComponents(cwd.value);
  }

  for (char c : rest) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || kBadAnywhere.find(c) != std::string_view::npos) raiseRunTimeError(rte::badFileName, where);
  }
  auto lastSeparator = rest.find_last_of("/\\");
  auto last = lastSeparator == std::string_view::npos ? rest : rest.substr(lastSeparator + 1);
  if (last.find_first_of(kBadInLast) != std::string_view::npos) raiseRunTimeError(rte::badFileName, where);

  std::string shaped;
  for (char c : rest) shaped += asciiUpper(c);
  for (auto& part : splitComponents(shaped)) {
    if (part == ".") continue;
    if (part == "..") {
      if (components.empty()) raiseRunTimeError(rte::badFileName, where);
      components.pop_back();
      continue;
    }
    // Such a name only a path that passes the host's name rules by could make, and ordinary
    // tools of that host could not handle it.
    if (hasDrives && (part.back() == '.' || part.back() == ' ')) raiseRunTimeError(rte::badFileName, where);
    components.push_back(std::move(part));
  }

  std::string path = hasDrives ? drive : std::string();
  if (components.empty()) return HostPath{path + '/'};
  for (auto& part : components) {
    path += '/';
    path += part;
  }
  return HostPath{std::move(path)};
}

}  // namespace tarnbek
