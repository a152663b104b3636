// Finding a host file for a DOS-shaped path whose case may differ from the directory's.
#pragma once

#include <string>

namespace tarnbek {

struct LookupResult {
  std::string hostPath;  // the path with each component as the directory spells it
  int error = 0;         // 0, or ENOENT for a missing last component, ENOTDIR for a missing directory
};

// Each component is matched against its directory: an exact match wins, else the first
// match without regard to ASCII case in byte order. A directory that can be searched but not
// listed is matched exactly only. With `parentOnly` the last component is kept as given.
LookupResult lookupPath(const std::string& path, bool parentOnly);

}  // namespace tarnbek
