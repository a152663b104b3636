// Runs the listing over the fake DOS, the way start-up runs it, for the listing's unit tests.
#pragma once

#include <string>

#include "fixtures/report_format.h"
#include "listing/program_flow.h"
#include "runtime/startup.h"
#include "unit_support.h"

namespace tarnbek {

inline constexpr char kListedPath[] = "/WORK/DATA.SIG";

// One run of the program over a fake: its exit status and what the fake saw.
struct ListingRun {
  explicit ListingRun(std::string tail = "data.sig") { f.dos.tail = std::move(tail); }
  ListingRun& file(std::string bytes) {
    f.dos.addFile(kListedPath, std::move(bytes));
    return *this;
  }
  ListingRun& run() {
    status = startProgram(f.run, runListing);
    return *this;
  }
  const std::string& output() const { return f.dos.output; }
  // The report, with its location as SSSS:OOOO.
  std::string report() const { return testing::withAnyLocation(f.dos.console); }
  // Whether the run asked DOS about any file: the current directory, an open or a create.
  bool touchedFiles() const {
    return !f.dos.callsOf("curdir").empty() || !f.dos.callsOf("open").empty() || !f.dos.callsOf("create").empty();
  }

  FakeRun f;
  int status = -1;
};

inline std::string runTimeReport(std::string_view message) {
  return "\r\n" + testing::reportLine(message) + "\r\n";
}

}  // namespace tarnbek
