// Input snapshots and the report check shared by the end-to-end tests.
#include "e2e_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "../fixtures/report_format.h"

namespace tarnbek::e2e {

::testing::AssertionResult endsWithReport(const std::string& out, std::string_view message, std::string* location,
                                          std::string* before) {
  // The message's line is built with an empty location, so the location's characters must follow
  // head directly, and the closing CR LF follows them.
  const std::string head = "\r\n" + testing::reportLine(message, "");
  const size_t size = head.size() + testing::kAnyLocation.size() + 2;
  // The length is tested first: the subtraction is unsigned and would wrap on output shorter than
  // a report.
  if (out.size() < size || out.compare(out.size() - size, head.size(), head) != 0 || !out.ends_with("\r\n"))
    return ::testing::AssertionFailure() << "no report of \"" << message << "\" at the end of: "
                                         << ::testing::PrintToString(out);
  std::string where = out.substr(out.size() - size + head.size(), testing::kAnyLocation.size());
  if (!testing::isReportLocation(where))
    return ::testing::AssertionFailure() << "location is not SSSS:OOOO: " << ::testing::PrintToString(where);
  if (location) *location = where;
  // Both results are written only on success; after a failure the caller's strings keep what they
  // held.
  if (before) *before = out.substr(0, out.size() - size);
  return ::testing::AssertionSuccess();
}

void E2eTest::SetUp() {
  temp_.emplace("tarnbek-e2e");
  dir_ = temp_->path();
}

void E2eTest::TearDown() {
  // GoogleTest calls this even when SetUp skipped; then no snapshot is held and the reset does
  // nothing.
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
    // Nanoseconds count too, so rewriting a file with the same bytes still shows.
    EXPECT_TRUE(st.st_mtim.tv_sec == snapshot.mtime.tv_sec && st.st_mtim.tv_nsec == snapshot.mtime.tv_nsec)
        << file << " has a new mtime";
  }
  temp_.reset();
}

void E2eTest::putInput(const std::string& name, std::string_view bytes) {
  writeFileBytes(path(name), bytes);
  watchInput(name);
}

void E2eTest::watchInput(const std::string& name) {
  struct stat st;
  // A failure here leaves only this function: the test goes on with the file unwatched.
  ASSERT_EQ(stat(path(name).c_str(), &st), 0);
  Snapshot snapshot{st.st_size, st.st_mtim, std::nullopt};
  // Below 16 MiB (2^24 bytes) the content is kept; a sparse file past 2^31 bytes is never read
  // into memory.
  if (st.st_size < (off_t{1} << 24)) snapshot.bytes = readFileBytes(path(name));
  inputs_[path(name)] = std::move(snapshot);
}

std::vector<std::string> E2eTest::entries(const std::string& subdir) const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(subdir.empty() ? dir_ : dir_ / subdir))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order; sorting lets tests compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tarnbek::e2e
