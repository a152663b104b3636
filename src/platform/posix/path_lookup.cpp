// Case-insensitive path lookup: a depth-first search over the case variants of every
// component, each looked up from its directory's descriptor (so that only a component's
// length is the system's limit, however deep the path), bounded so that a tree of many
// variants (or of links back to their own directory) cannot make it explode.
#include "platform/posix/path_lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "platform/pc/ascii.h"
#include "platform/posix/system_calls.h"

namespace tarnbek {

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) systemCalls.close(fd_);
    fd_ = other.release();
  }
  return *this;
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) systemCalls.close(fd_);
}

namespace {

// A directory to look names up in: it need not be readable, only searchable.
#ifdef O_PATH
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Directories held open at once along the path; one further up is opened again from the
// nearest one held when the search comes back to it, so that no depth runs out of
// descriptors.
constexpr size_t kHeldDirectories = 16;

std::vector<std::string> componentsOf(const std::string& path) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at < path.size()) {
    size_t next = path.find('/', at);
    if (next == std::string::npos) next = path.size();
    if (next > at) parts.push_back(path.substr(at, next - at));
    at = next + 1;
  }
  return parts;
}

// The spellings of `name` in `directory` other than the exact one, in byte order. A
// directory that can be searched but not listed (mode 711, as many home directories are)
// offers the all-lower-case spelling, the other one a name is commonly given.
std::vector<std::string> caseVariants(int directory, const std::string& name) {
  std::vector<std::string> variants;
  int listing = systemCalls.openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  DIR* dir = listing == -1 ? nullptr : systemCalls.fdopendir(listing);
  if (!dir) {
    if (listing != -1) systemCalls.close(listing);
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), asciiLower);
    struct stat st;
    if (lower != name && systemCalls.fstatat(directory, lower.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      variants.push_back(lower);
    return variants;
  }
  while (dirent* entry = systemCalls.readdir(dir))
    if (sameIgnoringAsciiCase(name, entry->d_name) && name != entry->d_name) variants.emplace_back(entry->d_name);
  systemCalls.closedir(dir);
  std::sort(variants.begin(), variants.end());
  return variants;
}

class Search {
 public:
  explicit Search(std::vector<std::string> parts)
      : parts_(std::move(parts)), budget_(parts_.size() + kLookupExtraDirectories), held_(parts_.size()) {}

  LookupResult run() {
    held_[0] = Descriptor(systemCalls.open("/", kDirectoryFlags, 0));
    if (held_[0].get() == -1) return {Descriptor(), "", errno};
    if (lookIn(0)) return std::move(found_);
    if (error_) return {Descriptor(), "", error_};
    if (firstDirectory_.get() != -1) return {std::move(firstDirectory_), parts_.back(), ENOENT};
    return {Descriptor(), "", ENOTDIR};
  }

 private:
  bool halted() const { return error_ != 0 || exhausted_; }

  // The descriptor of the directory component `index` is looked up in, opened again from
  // the nearest one held if it was let go; -1 (with error_) if that fails.
  int directory(size_t index) {
    if (held_[index].get() != -1) return held_[index].get();
    size_t from = index;
    while (from > 0 && held_[from].get() == -1) --from;
    Descriptor at;
    int fd = held_[from].get();
    if (fd == -1) {  // the root itself was let go
      at = Descriptor(systemCalls.open("/", kDirectoryFlags, 0));
      fd = at.get();
    }
    for (size_t level = from; level < index && fd != -1; ++level) {
      at = Descriptor(systemCalls.openat(fd, chosen_[level].c_str(), kDirectoryFlags, 0));
      fd = at.get();
    }
    if (fd == -1) {
      error_ = errno;
      return -1;
    }
    held_[index] = std::move(at);
    return held_[index].get();
  }

  // Looks for component `index` in its directory, which exists; true once a whole path is
  // found.
  bool lookIn(size_t index) {
    if (budget_ == 0) {
      exhausted_ = true;  // what is not looked into counts as absent
      return false;
    }
    --budget_;
    const std::string& name = parts_[index];
    int dir = directory(index);
    if (dir == -1) return false;
    bool last = index + 1 == parts_.size();
    if (last && firstDirectory_.get() == -1) {
      firstDirectory_ = Descriptor(systemCalls.fcntl(dir, F_DUPFD_CLOEXEC, 0));
      if (firstDirectory_.get() == -1) {
        error_ = errno;
        return false;
      }
    }

    struct stat st;
    if (systemCalls.fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (tryCandidate(index, name)) return true;
    } else if (errno != ENOENT) {
      error_ = errno;  // the name may be there: no later candidate may win over it
    }
    if (halted()) return false;
    dir = directory(index);
    if (dir == -1) return false;
    for (const std::string& variant : caseVariants(dir, name)) {
      if (tryCandidate(index, variant)) return true;
      if (halted()) return false;
    }
    return false;
  }

  bool tryCandidate(size_t index, const std::string& candidate) {
    int dir = directory(index);
    if (dir == -1) return false;
    if (index + 1 == parts_.size()) {  // any entry will do, a dangling link too
      found_.directory = std::move(held_[index]);
      found_.name = candidate;
      return true;
    }
    Descriptor child(systemCalls.openat(dir, candidate.c_str(), kDirectoryFlags, 0));
    if (child.get() == -1) {
      // A dangling link, a loop of links or a file leads to no directory.
      if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) error_ = errno;
      return false;
    }
    chosen_.resize(index);
    chosen_.push_back(candidate);
    held_[index + 1] = std::move(child);
    if (index + 1 >= kHeldDirectories) held_[index + 1 - kHeldDirectories] = Descriptor();
    bool whole = lookIn(index + 1);
    if (!whole) held_[index + 1] = Descriptor();
    return whole;
  }

  std::vector<std::string> parts_;
  size_t budget_;  // directories still to be looked into: the path's depth, and the extra ones
  bool exhausted_ = false;
  int error_ = 0;
  std::vector<std::string> chosen_;  // the spelling taken for each component above the current one
  std::vector<Descriptor> held_;     // the directory of each component, where still held
  Descriptor firstDirectory_;        // where a missing last component is created
  LookupResult found_;
};

}  // namespace

LookupResult lookupPath(const std::string& path) {
  std::vector<std::string> parts = componentsOf(path);
  if (parts.empty()) return {Descriptor(systemCalls.open("/", kDirectoryFlags, 0)), ".", 0};
  return Search(std::move(parts)).run();
}

}  // namespace tarnbek
