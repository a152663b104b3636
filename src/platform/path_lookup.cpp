// Case-insensitive path lookup, one component at a time from the root.
#include "platform/path_lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <vector>

namespace tarnbek {

namespace {

// Resolves a path against the host's directories from the root down, so a path without a leading
// slash is also taken from the root. componentsOf splits it, findEntry gives each name as its
// directory spells it, and lookupPath appends that and descends only through directories. A
// failure comes back as an errno value with an empty path.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size(); ++i)
    if (b[i] == '\0' || lower(a[i]) != lower(b[i])) return false;
  return b[i] == '\0';
}

std::vector<std::string> componentsOf(const std::string& path) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at < path.size()) {
    size_t next = path.find('/', at);
    if (next == std::string::npos) next = path.size();
    if (next > at) parts.push_back(path.substr(at, next - at));
    // Empty components are dropped: "//a/b/" gives a and b, and "/" gives none, for which
    // lookupPath returns "/".
    at = next + 1;
  }
  return parts;
}

// The entry of `directory` that stands for `name`; an errno when there is none.
std::optional<std::string> findEntry(const std::string& directory, const std::string& name, int& error) {
  struct stat st;
  std::string exact = directory + (directory == "/" ? "" : "/") + name;
  // lstat does not follow links, so a link whose target is missing still counts as an entry.
  if (lstat(exact.c_str(), &st) == 0) return name;
  if (errno != ENOENT) {
    error = errno;
    return std::nullopt;
  }
  // Set before opendir, so that a directory that cannot be listed reports the name as missing, not
  // opendir's own error.
  error = ENOENT;
  DIR* dir = opendir(directory.c_str());
  if (!dir) return std::nullopt;  // searchable but not listable: exact names only
  std::optional<std::string> best;
  while (dirent* entry = readdir(dir)) {
    // readdir promises no order, so the smallest name in bytes is kept: for "readme", README wins
    // over Readme.
    if (sameIgnoringCase(name, entry->d_name) && (!best || *best > entry->d_name)) best = entry->d_name;
  }
  closedir(dir);
  if (best) error = 0;
  return best;
}

}  // namespace

LookupResult lookupPath(const std::string& path, bool parentOnly) {
  std::vector<std::string> parts = componentsOf(path);
  std::string current = "/";
  for (size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    std::string component = parts[i];
    if (!(last && parentOnly)) {
      int error = 0;
      auto found = findEntry(current, component, error);
      if (!found) {
        if (error == ENOENT && !last) error = ENOTDIR;  // a directory on the way is missing
        return {"", error};
      }
      component = *found;
    }
    current += (current == "/" ? "" : "/") + component;
    if (!last) {
      struct stat st;
      // stat follows links, so a link to a directory may be passed through; one with no target
      // fails here as a missing directory.
      if (stat(current.c_str(), &st) != 0) return {"", errno == ENOENT ? ENOTDIR : errno};
      if (!S_ISDIR(st.st_mode)) return {"", ENOTDIR};
    }
  }
  return {current, 0};
}

}  // namespace tarnbek
