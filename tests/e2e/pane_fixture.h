// What the screen tests of both hosts share: a tmux pane over a temporary folder of its own,
// the files a case puts there, the status its command leaves, and the listings they draw.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "fixtures/report_format.h"
#include "fixtures/signature_file.h"
#include "fixtures/temp_dir.h"
#include "tmux_pane.h"

namespace tarnbek::e2e {

struct PaneSize {
  int width;
  int height;
};
inline void PrintTo(const PaneSize& c, std::ostream* os) { *os << c.width << 'x' << c.height; }

// Ten lines, then a name too long for the text store: run-time error 14 after the lines.
inline std::string fatalAfterTenLines() {
  testing::SignatureFile file;
  for (int i = 1; i <= 10; ++i)
    file.record(testing::Record(static_cast<int16_t>(i), "LINE" + std::to_string(i), 1, 0));
  file.record(testing::Record(99, std::string(40000, 'A'), 1, 0));
  return file.bytes();
}

// The screen of fatalAfterTenLines at its key prompt: the ten lines, a blank row, the report,
// a blank row, and the cursor on the row below, where the prompt stands.
inline void expectTenLinesThenTheReport(TmuxPane& pane) {
  std::vector<std::string> rows = pane.rows();
  for (size_t i = 0; i < 10; ++i)
    EXPECT_EQ(rows[i], std::to_string(i + 1) + ", LINE" + std::to_string(i + 1) + ", 1.0, length = 0");
  EXPECT_EQ(rows[10], "");
  EXPECT_TRUE(testing::isReportLine(rows[11], "Out of string space")) << rows[11];
  EXPECT_EQ(rows[12], "");
  EXPECT_EQ(pane.cursor().y, 13);
}

// A long listing of SIGNATURE records is well under way: a row shows one numbered `least` or more.
inline bool listingPast(TmuxPane& pane, int least) {
  static const std::regex kRecord("([0-9]+), SIGNATURE, 1\\.0, length = 0");
  std::smatch number;
  for (const std::string& row : pane.rows())
    if (std::regex_match(row, number, kRecord) && std::stoi(number[1]) >= least) return true;
  return false;
}

// Each case gets a folder of its own, named after `folderPrefix()`, and a pane opened in it.
class PaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxPane::available()) GTEST_SKIP() << "tmux is not installed";
    temp_.emplace(folderPrefix());
    dir_ = temp_->path();
  }
  void TearDown() override {
    pane_.reset();
    temp_.reset();
  }
  virtual const char* folderPrefix() const = 0;

  TmuxPane& open(int width, int height) {
    pane_ = std::make_unique<TmuxPane>(width, height, dir_);
    EXPECT_EQ(pane_->width(), width);
    EXPECT_EQ(pane_->height(), height);
    return *pane_;
  }
  void put(const std::string& name, const std::string& bytes) { testing::writeFileBytes(dir_ / name, bytes); }
  std::string read(const std::string& name) { return testing::readFileBytes(dir_ / name); }
  bool exists(const std::string& name) { return std::filesystem::exists(dir_ / name); }
  // The status the command wrote to STATUS; "" when none came in time.
  std::string status(std::chrono::milliseconds wait = std::chrono::seconds(20)) {
    return pane_->waitForFile(dir_ / "STATUS", wait);
  }

  std::filesystem::path dir_;
  std::unique_ptr<TmuxPane> pane_;

 private:
  std::optional<testing::TempDir> temp_;
};

}  // namespace tarnbek::e2e
