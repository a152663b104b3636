// The course of a run: the command text, the open, the magic check and the record walk.
#include "listing/command_line.h"

#include <array>

#include "listing/record_walk.h"
#include "runtime/line_output.h"

namespace tarnbek {

namespace {

constexpr std::string_view kUsage = "Usage: tarnbek <inputfile>";
constexpr std::string_view kNotASignatureFile = "File is not a signature file";
constexpr std::string_view kMagic = "9g8QP2Va";
constexpr int16_t kInputFile = 1;

}  // namespace

Text commandText(Run& run, CallSite where) {
  // The raw tail is held in the text store as the program segment prefix held it in memory.
  Text tail(run.texts, run.dos.commandTail(), where);
  std::string_view raw = tail.view();
  size_t start = raw.find_first_not_of(' ');
  if (start == std::string_view::npos) start = raw.size();
  size_t end = raw.find_first_of(std::string_view("\r\0", 2), start);
  if (end == std::string_view::npos) end = raw.size();

  std::string shaped(raw.substr(start, end - start));
  for (char& c : shaped)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return Text(run.texts, shaped, where);
}

void runListing(Run& run) {
  if (commandText(run).empty()) {
    writeLine(run, Text(run.texts, kUsage));
    return;
  }
  Text fileName = trimTrailing(trimLeading(commandText(run)));
  openBinary(run, fileName, kInputFile, kDefaultRecordLength, FileMode::binary);

  Text magic(run.texts, "        ");
  readBytes(run, kInputFile, magic);
  if (!textEquals(magic, Text(run.texts, kMagic))) {
    writeLine(run, Text(run.texts, kNotASignatureFile));
    closeFile(run, {kInputFile});
    return;
  }
  std::array<uint8_t, 2> headerWord{};
  readBytes(run, kInputFile, headerWord);
  walkRecords(run);
}

}  // namespace tarnbek
