// Temporary directories, input snapshots and the report check shared by the end-to-end tests.
#include "e2e_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tarnbek::e2e {

std::string readFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

::testing::AssertionResult endsWithReport(const std::string& out, std::string_view message, std::string* location,
                                          std::string* before) {
  const std::string head = "\r\n" + std::string(message) + " in module TARNBEK  at address ";
  const size_t size = head.size() + 9 + 2;
  if (out.size() < size || out.compare(out.size() - size, head.size(), head) != 0 ||
      out.compare(out.size() - 2, 2, "\r\n") != 0)
    return ::testing::AssertionFailure() << "no report of \"" << message << "\" at the end of: "
                                         << ::testing::PrintToString(out);
  std::string where = out.substr(out.size() - 11, 9);
  // [0-9A-F]{4}:[0-9A-F]{4}
  auto isDigit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  bool wellFormed = where[4] == ':' && std::all_of(where.begin(), where.begin() + 4, isDigit) &&
                    std::all_of(where.begin() + 5, where.end(), isDigit);
  if (!wellFormed)
    return ::testing::AssertionFailure() << "location is not SSSS:OOOO: " << ::testing::PrintToString(where);
  if (location) *location = where;
  if (before) *before = out.substr(0, out.size() - size);
  return ::testing::AssertionSuccess();
}

void E2eTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarnbek-e2e-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
}

void E2eTest::TearDown() {
  for (const auto& [file, snapshot] : inputs_) {
    struct stat st;
    if (stat(file.c_str(), &st) != 0) {
      ADD_FAILURE() << file << " is gone";
      continue;
    }
    EXPECT_EQ(st.st_size, snapshot.size) << file << " changed its size";
    if (snapshot.bytes) {
      EXPECT_EQ(readFileBytes(file), *snapshot.bytes) << file << " was changed";
    }
    EXPECT_TRUE(st.st_mtim.tv_sec == snapshot.mtime.tv_sec && st.st_mtim.tv_nsec == snapshot.mtime.tv_nsec)
        << file << " has a new mtime";
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void E2eTest::putInput(const std::string& name, std::string_view bytes) {
  writeFileBytes(path(name), bytes);
  watchInput(name);
}

void E2eTest::watchInput(const std::string& name) {
  struct stat st;
  ASSERT_EQ(stat(path(name).c_str(), &st), 0);
  Snapshot snapshot{st.st_size, st.st_mtim, std::nullopt};
  if (st.st_size < (off_t{1} << 24)) snapshot.bytes = readFileBytes(path(name));
  inputs_[path(name)] = std::move(snapshot);
}

std::vector<std::string> E2eTest::entries(const std::string& subdir) const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(subdir.empty() ? dir_ : dir_ / subdir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tarnbek::e2e
