// End to end: a name is found without regard to case along its whole path, however the
// directories on the way are spelled, and a missing one is created where the next open of
// the same name finds it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "../fixtures/emulator.h"
#include "../fixtures/signature_file.h"
#include "e2e_fixture.h"

namespace tarnbek::e2e {
namespace {

using testing::workedExample;

const std::string kJunk = "not a signature file at all";
// Directories the search may look into beyond the name's own depth: the bound of the host's
// case-insensitive lookup (kLookupExtraDirectories, src/platform/posix/path_lookup.h).
constexpr size_t kExtraDirectories = 64;

// Every spelling of `name` (letters only), in byte order: the all upper-case one first.
std::vector<std::string> spellingsOf(const std::string& name) {
  std::vector<std::string> all;
  for (unsigned mask = 0; mask < (1u << name.size()); ++mask) {
    std::string spelling = name;
    for (size_t i = 0; i < name.size(); ++i)
      if (!(mask & (1u << i))) spelling[i] = static_cast<char>(spelling[i] - 'a' + 'A');
    all.push_back(spelling);
  }
  std::sort(all.begin(), all.end());
  return all;
}

std::vector<std::string> firstSpellings(const std::string& name, size_t count) {
  auto all = spellingsOf(name);
  all.resize(count);
  return all;
}

class LookupTest : public E2eTest {
 protected:
  // Every entry under `subdir`, as relative paths; links are listed, never followed.
  std::vector<std::string> tree(const std::string& subdir) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path(subdir)))
      names.push_back(entry.path().lexically_relative(path(subdir)).string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(LookupTest, WholePathIsSearchedCandidateByCandidate) {
  if (hostUnderTest() == Host::windows) GTEST_SKIP() << "on Windows the file system finds names without regard to case itself";
  const std::string deepLinks = "loop/" + [] {
    std::string way;
    for (int i = 0; i < 32; ++i) way += "a/";
    return way;
  }() + "x.sig";
  std::string deepDirs = "d";
  for (int i = 1; i < 100; ++i) deepDirs += "/d";
  const auto bound = firstSpellings("abcdefg", kExtraDirectories + 1);
  const auto pastBound = firstSpellings("abcdefg", kExtraDirectories + 2);

  struct Case {
    const char* what;
    std::vector<std::string> dirs;
    std::vector<std::pair<std::string, std::string>> files;  // path, contents
    std::vector<std::pair<std::string, std::string>> links;  // link, target
    std::string name;
    std::string_view out;           // the listing or the refusal; empty for a report
    const char* report = nullptr;   // the report's message
    int status = 0;
    std::vector<std::string> made = {};  // what the run leaves behind
  } cases[] = {
      {"a variant directory without the file does not hide it",
       {"data", "DATA"}, {{"data/x.sig", workedExample()}}, {}, "data/x.sig", kWorkedExampleListing},
      {"the exact path wins when both hold the name",
       {"data", "DATA"}, {{"data/x.sig", kJunk}, {"DATA/X.SIG", workedExample()}}, {}, "data/x.sig",
       kWorkedExampleListing},
      {"only under the second variant, at depth 2",
       {"TOP/SUB", "Top/SUB", "Top/sub"}, {{"Top/sub/x.sig", workedExample()}}, {}, "top/sub/x.sig",
       kWorkedExampleListing},
      {"a file spelled as the directory is passed over",
       {"data"}, {{"DATA", kJunk}, {"data/x.sig", workedExample()}}, {}, "data/x.sig", kWorkedExampleListing},
      {"missing: made in the first candidate directory that exists",
       {"TOP", "Top/sub", "top/SUB"}, {}, {}, "top/sub/new.sig", kNotASignatureFile, nullptr, 0,
       {"Top/sub/NEW.SIG"}},
      {"no candidate directory exists",
       {"TOP/other", "top"}, {{"sub", kJunk}}, {}, "top/sub/x.sig", "", "Path not found", 76},
      {"a dangling link in another case",
       {}, {}, {{"link.sig", "TARGET.SIG"}}, "link.sig", "", "File not found", 53},
      {"a dangling link under a later candidate directory",
       {"DIR", "dir"}, {}, {{"dir/x.sig", "TARGET.SIG"}}, "dir/x.sig", "", "File not found", 53},
      {"the last directory the bound reaches is looked into",
       bound, {{bound.back() + "/x.sig", workedExample()}}, {}, "abcdefg/x.sig", kWorkedExampleListing},
      {"the way straight down is not charged to the bound",
       {deepDirs}, {{deepDirs + "/x.sig", workedExample()}}, {}, deepDirs + "/x.sig", kWorkedExampleListing},
      {"past the bound the name counts as missing",
       pastBound, {{pastBound.back() + "/x.sig", workedExample()}}, {}, "abcdefg/x.sig", kNotASignatureFile,
       nullptr, 0, {"ABCDEFG/X.SIG"}},
      {"under the second top directory, past the directories held open on the way down",
       {"data" + deepDirs.substr(1, 40), "DATA" + deepDirs.substr(1, 40)},
       {{"DATA" + deepDirs.substr(1, 40) + "/x.sig", workedExample()}}, {}, "data" + deepDirs.substr(1, 40) + "/x.sig",
       kWorkedExampleListing},
      // 2^32 ways down through links back to their own directory: the bound ends the search.
      {"links that multiply the ways down",
       {"loop"}, {}, {{"loop/A", "."}, {"loop/a", "."}}, deepLinks, kNotASignatureFile, nullptr, 0,
       {"loop/X.SIG"}},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string place = "case" + std::to_string(number++);
    std::filesystem::create_directory(path(place));
    for (const auto& dir : c.dirs) std::filesystem::create_directories(path(place + "/" + dir));
    for (const auto& [name, bytes] : c.files) putInput(place + "/" + name, bytes);
    for (const auto& [link, target] : c.links) std::filesystem::create_symlink(target, path(place + "/" + link));
    std::vector<std::string> expectedTree = tree(place);
    for (const auto& made : c.made) expectedTree.push_back(made);
    std::sort(expectedTree.begin(), expectedTree.end());

    Invocation how = invocation({c.name});
    how.dir = path(place);
    Outcome result = runTarnbek(how);
    if (c.report) {
      std::string before;
      EXPECT_TRUE(endsWithReport(result.out, c.report, nullptr, &before));
      EXPECT_EQ(before, "");
    } else {
      EXPECT_EQ(result.out, c.out);
    }
    // The refusal's own status is pinned where the refusal is tested.
    if (c.out != kNotASignatureFile) {
      EXPECT_EQ(result.exitStatus, c.status);
    }
    EXPECT_EQ(tree(place), expectedTree);
    for (const auto& made : c.made) {
      std::error_code missing;
      EXPECT_EQ(std::filesystem::file_size(path(place + "/" + made), missing), 0u) << made;
    }
  }
}

// A folder whose path is longer than the system takes in one call (4,096 bytes), made and
// entered a step at a time: a name in it is found, and a missing one made, as anywhere else.
TEST_F(LookupTest, NamesInAFolderDeeperThanAPathCanBeAreFound) {
  if (hostUnderTest() == Host::windows) GTEST_SKIP() << "POSIX paths";
  if (test::kDeepGetcwdFails) GTEST_SKIP() << test::kDeepGetcwdFault;
  const std::string step(200, 'd');
  const int depth = 25;
  int at = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < depth && at != -1; ++i) {
    ASSERT_EQ(mkdirat(at, step.c_str(), 0755), 0);
    int next = openat(at, step.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(at);
    at = next;
  }
  ASSERT_NE(at, -1);
  const std::string sig = workedExample();
  int file = openat(at, "s.sig", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_EQ(::write(file, sig.data(), sig.size()), static_cast<ssize_t>(sig.size()));
  ::close(file);
  struct Case {
    const char* name;
    std::string_view out;
  } cases[] = {{"s.sig", kWorkedExampleListing}, {"new.sig", kNotASignatureFile}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Invocation how = invocation({c.name});
    // A shell's cd goes by the whole path, which is too long; perl's chdir takes the step.
    how.wrapper = {"/usr/bin/perl", "-e",
                   "chdir '" + step + "' or exit 99 for 1.." + std::to_string(depth) + "; exec @ARGV or exit 98"};
    Outcome result = runTarnbek(how);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
  }
  struct stat made;
  EXPECT_EQ(fstatat(at, "NEW.SIG", &made, 0), 0) << "the missing name was not made";
  EXPECT_EQ(made.st_size, 0);
  ::close(at);
}

}  // namespace
}  // namespace tarnbek::e2e
