// Finding a host file for a DOS-shaped path whose case may differ from the directories'.
#pragma once

#include <string>

namespace tarnbek {

// An open descriptor, closed with its owner.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  ~Descriptor();
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

struct LookupResult {
  // The directory of the entry found, and the entry's spelling there; for a missing last
  // component, where it is to be created: the first candidate directory that exists, and
  // the name as given. Open and create go from the directory, so that no path longer than
  // a component reaches the system.
  Descriptor directory;
  std::string name;
  int error = 0;  // 0 when found; ENOENT for a missing last component; ENOTDIR when no
                  // candidate directory exists; else the errno that stopped the search
};

// How many directories the search may look into beyond the path's own depth.
inline constexpr int kLookupExtraDirectories = 64;

// The whole path is resolved without regard to ASCII case, depth first, one component at a
// time from the descriptor of its directory: the candidates for a component are its exact
// match, then the other case-insensitive matches in byte order, and the first complete path
// to an existing entry wins. A directory that can be searched but not listed offers its
// exact match, then the all-lower-case spelling. Open and create both ask this one search, so a file created for a
// missing name is the one the next open finds.
LookupResult lookupPath(const std::string& path);

}  // namespace tarnbek
