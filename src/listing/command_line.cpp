// The course of a run: the command text, the open, the magic check and the record walk.
#include "listing/command_line.h"

#include <array>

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

Text commandText(Run& run, CallSite where) {
  // The raw tail is held in the text store as the program segment prefix held it in memory.
  // It is bytes, not a text value: only the store's room limits it, so a tail too long for
  // the store is error 14, never the 5 of a text over 32767 bytes.
  std::string tail = run.dos.commandTail();
  run.texts.charge(tail.size(), where);
  struct Held {
    TextStore& store;
    size_t size;
    ~Held() { store.release(size); }
  } held{run.texts, tail.size()};
  std::string_view raw = tail;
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
