// The frame of an end-to-end test: a fresh temporary directory, input files that must come
// out of every run unchanged, and the check of a fatal error report's bytes.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../fixtures/signature_file.h"
#include "../fixtures/temp_dir.h"
#include "tarnbek_process.h"

namespace tarnbek::e2e {

inline constexpr std::string_view kUsageLine = "Usage: tarnbek <inputfile>\r\n";
inline constexpr std::string_view kNotASignatureFile = "File is not a signature file\r\n";
using testing::kWorkedExampleListing;
using testing::readFileBytes;
using testing::writeFileBytes;

// The report that ends a run after a fatal error: CR LF, the message, the module and the
// location SSSS:OOOO, CR LF. On success `location` gets the nine location characters and
// `before` what came ahead of the report.
::testing::AssertionResult endsWithReport(const std::string& out, std::string_view message,
                                          std::string* location = nullptr, std::string* before = nullptr);

class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path path(const std::string& name) const { return dir_ / name; }
  // Writes an input file; TearDown checks that no run changed its bytes or its mtime.
  void putInput(const std::string& name, std::string_view bytes);
  // The same check for a file the test made itself (size and mtime; bytes when small).
  void watchInput(const std::string& name);
  void forgetInput(const std::string& name) { inputs_.erase(path(name)); }
  std::vector<std::string> entries(const std::string& subdir = "") const;

  Invocation invocation(std::vector<std::string> args) const {
    Invocation how;
    how.args = std::move(args);
    how.dir = dir_;
    return how;
  }
  Outcome run(std::vector<std::string> args) const { return runTarnbek(invocation(std::move(args))); }

  std::filesystem::path dir_;

 private:
  std::optional<testing::TempDir> temp_;
  struct Snapshot {
    off_t size;
    timespec mtime;
    std::optional<std::string> bytes;
  };
  std::map<std::filesystem::path, Snapshot> inputs_;
};

}  // namespace tarnbek::e2e
