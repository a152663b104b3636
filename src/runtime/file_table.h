// The open files of a run: each one's record, found by its number.
#pragma once

#include <cstdint>
#include <array>
#include <memory>
#include <string>

#include "runtime/text.h"

namespace tarnbek {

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
  // Where the host's pointer stands (-1: not known, after a refused move or read), and the
  // bytes the host holds from there up to heldEnd: reads within them are copied without a
  // call, and a move forward within them is only noted, so the pointer lags behind.
  int64_t heldStart = 0;
  int64_t heldEnd = 0;
  const uint8_t* held = nullptr;
};

// What the store is charged for an open file besides its path: a fixed size, so that the
// longest name that lists does not move with this struct's layout. It is the size the
// record had when the charge was first made, on the 64-bit hosts.
inline constexpr size_t kFileRecordBytes = 56;

// The open files, found by number (1 to 255), each record charged to the text store while it
// lives. Every field read finds its file here, so the table is indexed by the number itself.
class FileTable {
 public:
  explicit FileTable(TextStore& store) : store_(store) {}
  ~FileTable();
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  // Null for a number that is not open, or outside 1 to 255.
  BinaryFile* find(int fileNumber) {
    auto index = static_cast<unsigned>(fileNumber);
    return index < kNumbers ? files_[index].get() : nullptr;
  }
  BinaryFile& add(BinaryFile file, CallSite where);  // 7 "Out of memory" without room
  void remove(int fileNumber);
  // The lowest open number, or 0 when none is open.
  int firstOpen() const;

 private:
  static constexpr unsigned kNumbers = 256;
  static size_t recordSize(const BinaryFile& f) { return kFileRecordBytes + f.pathName.size(); }
  TextStore& store_;
  std::array<std::unique_ptr<BinaryFile>, kNumbers> files_;  // [0] is never used
};

}  // namespace tarnbek
