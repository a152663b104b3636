// Numbered binary files: opening by the run time's rules, fixed-size reads, positions, closing.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <span>
#include <string>

#include "platform/dos.h"
#include "runtime/text.h"

namespace tarnbek {

struct Run;

enum class FileMode { binary, input, output, append, random };

struct BinaryFile {
  uint8_t fileNumber = 0;
  FileMode mode = FileMode::binary;
  uint16_t osHandle = 0;
  int32_t position = 0;  // 0-based; callers see position + 1
  bool endReached = false;
  bool isCharacterDevice = false;
  uint16_t recordLength = 1;
  std::string pathName;
};

// The open files, found by number, each record charged to the text store while it lives.
class FileTable {
 public:
  explicit FileTable(TextStore& store) : store_(store) {}
  ~FileTable();
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  // Every read of the walk finds the same file: the last one found is kept at hand, since a
  // map node stays where it is until its file is removed.
  BinaryFile* find(int fileNumber) {
    if (fileNumber == lastNumber_ && last_) return last_;
    return findInMap(fileNumber);
  }
  BinaryFile& add(BinaryFile file, CallSite where);  // 7 "Out of memory" without room
  void remove(int fileNumber);
  // The lowest open number, or 0 when none is open.
  int firstOpen() const { return files_.empty() ? 0 : files_.begin()->first; }

 private:
  static size_t recordSize(const BinaryFile& f) { return sizeof(BinaryFile) + f.pathName.size(); }
  BinaryFile* findInMap(int fileNumber);
  TextStore& store_;
  std::map<int, BinaryFile> files_;
  int lastNumber_ = 0;
  BinaryFile* last_ = nullptr;
};

inline constexpr int16_t kDefaultRecordLength = -1;

void openBinary(Run& run, const Text& name, int16_t fileNumber, int16_t recordLength, FileMode mode,
                CallSite where = CallSite::current());
// Reads exactly into.size() bytes at the file's position; what the file lacks reads as 0x00.
void readBytes(Run& run, int16_t fileNumber, std::span<uint8_t> into, CallSite where = CallSite::current());
// Size 0: the destination is a text, and the count is its current length.
void readBytes(Run& run, int16_t fileNumber, Text& into, CallSite where = CallSite::current());
int16_t atEnd(Run& run, int16_t fileNumber, CallSite where = CallSite::current());
int32_t currentPosition(Run& run, int16_t fileNumber, CallSite where = CallSite::current());
void setPosition(Run& run, int16_t fileNumber, int32_t position, CallSite where = CallSite::current());
// No numbers closes every open file; numbers that are not open are passed over.
void closeFile(Run& run, std::initializer_list<int16_t> fileNumbers, CallSite where = CallSite::current());
void closeAllFiles(Run& run, CallSite where = CallSite::current());

// Turns a critical error into the run-time error that stands for it.
[[noreturn]] void criticalErrorHandler(Run& run, const CriticalError& error, CallSite where);

}  // namespace tarnbek
