// Paths of the run time to names for CreateFileW: \\?\ paths, UNC shares, reserved device names.
#include "platform/windows/win32_names.h"

#include <array>

#include "platform/windows/wide_text.h"

namespace tarnbek {

namespace {

struct Device {
  std::string_view name;  // as the run time has upper-cased it
  bool dosDevice;         // one of DOS's own, opened by its bare name
};

constexpr std::array<Device, 4> kPlain = {{{"CON", true}, {"NUL", true}, {"PRN", true}, {"AUX", true}}};
constexpr std::array<std::string_view, 2> kConsoleBuffers = {"CONIN$", "CONOUT$"};
// Superscript one, two and three in UTF-8: Windows reserves COM and LPT with them too.
constexpr std::array<std::string_view, 3> kSuperscripts = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};

std::string_view lastComponent(std::string_view path) {
  auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The device a last component names, or none (an empty name).
Device deviceOf(std::string_view path) {
  std::string_view last = lastComponent(path);
  // The part before the first dot, with the blanks at its end dropped, as Windows (and cmd)
  // reads the name: "NUL .TXT" is NUL.
  std::string_view base = last.substr(0, last.find('.'));
  base = base.substr(0, base.find_last_not_of(' ') + 1);
  for (const Device& device : kPlain)
    if (base == device.name) return device;
  for (auto buffer : kConsoleBuffers)
    if (base == buffer) return {base, false};
  if (base.substr(0, 3) != "COM" && base.substr(0, 3) != "LPT") return {};
  std::string_view unit = base.substr(3);
  if (unit.size() == 1 && unit[0] >= '1' && unit[0] <= '9') return {base, true};
  if (unit == "0") return {base, false};
  for (auto superscript : kSuperscripts)
    if (unit == superscript) return {base, false};
  return {};
}

}  // namespace

bool namesDevice(std::string_view path) { return !deviceOf(path).name.empty(); }

std::wstring win32NameOf(std::string_view path) {
  if (Device device = deviceOf(path); !device.name.empty()) {
    // The console's buffers are names CreateFileW knows bare; the rest are in the device space.
    bool bare = device.dosDevice || device.name == kConsoleBuffers[0] || device.name == kConsoleBuffers[1];
    return (bare ? L"" : L"\\\\.\\") + wideOf(device.name);
  }
  std::string name;
  if (path.size() >= 2 && path[0] == '/' && path[1] == '/') {
    name = "\\\\?\\UNC\\";
    path.remove_prefix(2);
  } else {
    name = "\\\\?\\";
  }
  for (char c : path) name += c == '/' ? '\\' : c;
  return wideOf(name);
}

std::wstring win32DirectoryOf(std::string_view path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return {};
  return win32NameOf(path.substr(0, slash + 1));
}

}  // namespace tarnbek
