// Finding a host file for a DOS-shaped path whose case may differ from the directories'.
#pragma once

#include <string>

namespace tarnbek {

struct LookupResult {
  // The entry found; for a missing last component, where it is to be created (the name as
  // given, in the first candidate directory that exists).
  std::string hostPath;
  int error = 0;  // 0 when found; ENOENT for a missing last component; ENOTDIR when no
                  // candidate directory exists; else the errno that stopped the search
};

// How many directories the search may look into beyond the path's own depth.
inline constexpr int kLookupExtraDirectories = 64;

// The whole path is resolved without regard to ASCII case, depth first: the candidates for a
// component are its exact match, then the other case-insensitive matches in byte order, and
// the first complete path to an existing entry wins. A directory that can be searched but
// not listed offers its exact match only. Open and create both ask this one search, so a
// file created for a missing name is the one the next open finds.
LookupResult lookupPath(const std::string& path);

}  // namespace tarnbek
