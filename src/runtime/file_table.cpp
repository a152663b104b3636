// The open files' records and what each one is charged to the text store while it lives.
#include "runtime/file_table.h"

#include <utility>

namespace tarnbek {

FileTable::~FileTable() {
  for (auto& file : files_)
    if (file) store_.release(recordSize(*file));
}

BinaryFile& FileTable::add(BinaryFile file, CallSite where) {
  store_.chargeRecord(recordSize(file), where);
  auto& slot = files_[file.fileNumber];
  slot = std::make_unique<BinaryFile>(std::move(file));
  return *slot;
}

void FileTable::remove(int fileNumber) {
  BinaryFile* file = find(fileNumber);
  if (!file) return;
  store_.release(recordSize(*file));
  files_[static_cast<unsigned>(fileNumber)].reset();
}

int FileTable::firstOpen() const {
  for (unsigned number = 1; number < kNumbers; ++number)
    if (files_[number]) return static_cast<int>(number);
  return 0;
}

}  // namespace tarnbek
