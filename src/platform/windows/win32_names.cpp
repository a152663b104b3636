// Paths of the run time to names for CreateFileW: \\?\ paths, UNC shares, DOS's devices.
#include "platform/windows/win32_names.h"

#include <array>

#include "platform/windows/wide_text.h"

namespace tarnbek {

namespace {

// The device a last component names, or empty. The run time has upper-cased it.
std::string_view deviceOf(std::string_view path) {
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "NUL", "PRN", "AUX"};
  auto slash = path.find_last_of('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::string_view base = last.substr(0, last.find('.'));
  for (auto device : kPlain)
    if (base == device) return base;
  if (base.size() == 4 && (base.substr(0, 3) == "COM" || base.substr(0, 3) == "LPT") && base[3] >= '1' && base[3] <= '9')
    return base;
  return {};
}

}  // namespace

bool namesDevice(std::string_view path) { return !deviceOf(path).empty(); }

std::wstring win32NameOf(std::string_view path) {
  if (auto device = deviceOf(path); !device.empty()) return wideOf(device);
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

}  // namespace tarnbek
