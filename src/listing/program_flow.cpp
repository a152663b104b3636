// The course of a run: the command text, the open, the magic check and the record walk.
#include "listing/program_flow.h"

#include <array>

#include "listing/command_line.h"
#include "listing/record_walk.h"
#include "runtime/binary_file.h"
#include "runtime/line_output.h"

namespace tarnbek {

namespace {

// The two refusals, each an end of its own, so that a script sees that nothing was listed.
constexpr std::string_view kUsage = "Usage: tarnbek <inputfile>";
constexpr std::string_view kNotASignatureFile = "File is not a signature file";
constexpr std::string_view kMagic = "9g8QP2Va";
constexpr int16_t kInputFile = 1;

}  // namespace

void runListing(Run& run) {
  if (commandText(run).empty()) {
    writeLine(run, Text(run.texts, kUsage));
    run.end.kind = EndKind::usage;
    return;
  }
  Text fileName = trimTrailing(trimLeading(commandText(run)));
  openBinary(run, fileName, kInputFile, kDefaultRecordLength, FileMode::binary);

  Text magic(run.texts, "        ");
  readBytes(run, kInputFile, magic);
  if (!textEquals(magic, Text(run.texts, kMagic))) {
    writeLine(run, Text(run.texts, kNotASignatureFile));
    closeFile(run, {kInputFile});
    run.end.kind = EndKind::notASignatureFile;
    return;
  }
  std::array<uint8_t, 2> headerWord{};
  readBytes(run, kInputFile, headerWord);
  walkRecords(run);
}

}  // namespace tarnbek
