// The course of a run: the command text, the open, the magic check and the record walk.
#include "listing/program_flow.h"

#include <array>

#include "listing/command_line.h"
#include "listing/record_walk.h"
#include "runtime/line_output.h"

namespace tarnbek {

namespace {

// The two refusals and the exit status each ends with, so that a script sees that nothing
// was listed. Run-time errors 1 and 2 are never raised, so the numbers stand apart.
constexpr std::string_view kUsage = "Usage: tarnbek <inputfile>";
constexpr int kUsageStatus = 2;
constexpr std::string_view kNotASignatureFile = "File is not a signature file";
constexpr int kNotASignatureFileStatus = 1;
constexpr std::string_view kMagic = "9g8QP2Va";
constexpr int16_t kInputFile = 1;

}  // namespace

void runListing(Run& run) {
  if (commandText(run).empty()) {
    writeLine(run, Text(run.texts, kUsage));
    run.exitStatus = kUsageStatus;
    return;
  }
  Text fileName = trimTrailing(trimLeading(commandText(run)));
  openBinary(run, fileName, kInputFile, kDefaultRecordLength, FileMode::binary);

  Text magic(run.texts, "        ");
  readBytes(run, kInputFile, magic);
  if (!textEquals(magic, Text(run.texts, kMagic))) {
    writeLine(run, Text(run.texts, kNotASignatureFile));
    closeFile(run, {kInputFile});
    run.exitStatus = kNotASignatureFileStatus;
    return;
  }
  std::array<uint8_t, 2> headerWord{};
  readBytes(run, kInputFile, headerWord);
  walkRecords(run);
}

}  // namespace tarnbek
