// Case-insensitive path lookup: a depth-first search over the case variants of every
// component, bounded so that a tree of many variants (or of links back to their own
// directory) cannot make it explode.
#include "platform/posix/path_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "platform/pc/ascii.h"

namespace tarnbek {

namespace {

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

std::string joined(const std::string& directory, const std::string& name) {
  return directory + (directory == "/" ? "" : "/") + name;
}

// The spellings of `name` in `directory` other than the exact one, in byte order.
std::vector<std::string> caseVariants(const std::string& directory, const std::string& name) {
  std::vector<std::string> variants;
  DIR* dir = opendir(directory.c_str());
  if (!dir) return variants;  // searchable but not listable: exact names only
  while (dirent* entry = readdir(dir))
    if (sameIgnoringAsciiCase(name, entry->d_name) && name != entry->d_name) variants.emplace_back(entry->d_name);
  closedir(dir);
  std::sort(variants.begin(), variants.end());
  return variants;
}

class Search {
 public:
  explicit Search(std::vector<std::string> parts)
      : parts_(std::move(parts)), budget_(parts_.size() + kLookupExtraDirectories) {}

  LookupResult run() {
    std::string found;
    if (lookIn("/", 0, found)) return {found, 0};
    if (error_) return {"", error_};
    if (firstDirectory_) return {joined(*firstDirectory_, parts_.back()), ENOENT};
    return {"", ENOTDIR};
  }

 private:
  bool halted() const { return error_ != 0 || exhausted_; }

  // Looks for component `index` in `directory`, an existing directory; true once a whole
  // path is found.
  bool lookIn(const std::string& directory, size_t index, std::string& found) {
    if (budget_ == 0) {
      exhausted_ = true;  // what is not looked into counts as absent
      return false;
    }
    --budget_;
    const std::string& name = parts_[index];
    if (index + 1 == parts_.size() && !firstDirectory_) firstDirectory_ = directory;

    struct stat st;
    std::string exact = joined(directory, name);
    if (lstat(exact.c_str(), &st) == 0) {
      if (tryCandidate(exact, index, found)) return true;
    } else if (errno != ENOENT) {
      error_ = errno;  // the name may be there: no later candidate may win over it
    }
    if (halted()) return false;
    for (const std::string& variant : caseVariants(directory, name)) {
      if (tryCandidate(joined(directory, variant), index, found)) return true;
      if (halted()) return false;
    }
    return false;
  }

  bool tryCandidate(const std::string& candidate, size_t index, std::string& found) {
    if (index + 1 == parts_.size()) {  // any entry will do, a dangling link too
      found = candidate;
      return true;
    }
    struct stat st;
    if (stat(candidate.c_str(), &st) != 0) {
      if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) error_ = errno;
      return false;  // a dangling link or a loop of links leads to no directory
    }
    return S_ISDIR(st.st_mode) && lookIn(candidate, index + 1, found);
  }

  std::vector<std::string> parts_;
  size_t budget_;  // directories still to be looked into: the path's depth, and the extra ones
  bool exhausted_ = false;
  int error_ = 0;
  std::optional<std::string> firstDirectory_;  // where a missing last component is created
};

}  // namespace

LookupResult lookupPath(const std::string& path) {
  std::vector<std::string> parts = componentsOf(path);
  if (parts.empty()) return {"/", 0};
  return Search(std::move(parts)).run();
}

}  // namespace tarnbek
