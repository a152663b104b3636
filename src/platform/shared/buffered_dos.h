// The DOS services that both hosts give alike: the open files by handle, read through the
// buffer of buffered_file.h, moved, offered as held bytes and closed; the extended error; and
// standard output held in the block of output_block.h. A host derives from it with its own
// open file and brings only its system calls: how a file opens, how its buffer refills, how
// it closes, how a block is written.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <utility>

#include "platform/dos.h"
#include "platform/shared/buffered_file.h"
#include "platform/shared/output_block.h"

namespace tarnbek {

// HostFile: the host's open file, a BufferedFile with the host's handle and modes.
template <class HostFile>
class BufferedDos : public Dos {
 public:
  // `handOn` writes a block to standard output.
  explicit BufferedDos(OutputBlock::HandOn handOn) : output_(room_, std::move(handOn)) {}

  DosVersion version() override { return {5, 0}; }
  bool serialPortPresent(int) override { return false; }
  uint16_t extendedError() override { return extendedError_; }
  void diskReset() override {}

  DosResult<Nothing> close(uint16_t handle) override {
    auto it = files_.find(handle);
    if (it == files_.end()) return DosResult<Nothing>::failure(doscode::invalidHandle);
    HostFile file = std::move(it->second);
    files_.erase(it);  // gone whether or not the host's close succeeds
    return closeHostFile(file);
  }

  DosResult<uint16_t> read(uint16_t handle, std::span<uint8_t> into) override {
    HostFile* file = hostFile(handle);
    if (!file) return DosResult<uint16_t>::failure(doscode::invalidHandle);
    return file->read(into, [&](DosResult<uint16_t>& failure) { return refill(*file, failure); });
  }

  DosResult<uint32_t> seek(uint16_t handle, uint32_t offset) override {
    HostFile* file = hostFile(handle);
    if (!file) return DosResult<uint32_t>::failure(doscode::invalidHandle);
    if (file->kind == HostFileKind::diskFile) {  // the reads come from the buffer or at their offset
      file->position = offset;
      return DosResult<uint32_t>::success(offset);
    }
    // A stream or a device only goes forward: moving on means reading past the bytes.
    if (offset < file->position) {
      extendedError_ = doscode::seekError;
      return DosResult<uint32_t>::failure(doscode::seekError);
    }
    auto skipped = file->skipTo(offset, [&](DosResult<uint16_t>& failure) { return refill(*file, failure); });
    if (skipped.interrupted()) return DosResult<uint32_t>::interruption(skipped.interrupted());
    if (!skipped.ok()) return skipFailed(*file);
    return DosResult<uint32_t>::success(offset);
  }

  std::span<const uint8_t> heldBytes(uint16_t handle) override {
    HostFile* file = hostFile(handle);
    return file ? file->heldBytes() : std::span<const uint8_t>();
  }

  DosResult<size_t> writeStandardOutput(std::span<const uint8_t> bytes) override { return output_.write(bytes); }
  DosResult<Nothing> flushStandardOutput() override { return output_.flush(); }

 protected:
  // The open file of a handle, or null.
  HostFile* hostFile(uint16_t handle) {
    auto it = files_.find(handle);
    return it == files_.end() ? nullptr : &it->second;
  }
  // Keeps a file the host has opened under `handle`, with a buffer's room.
  void keepOpen(uint16_t handle, HostFile file) {
    file.buffer.resize(BufferedFile::kBlock);
    files_.insert_or_assign(handle, std::move(file));
  }

  // The host's own calls. Each refill puts the next bytes of the file from its position in
  // its buffer (BufferedFile::refilled) and says whether there were any; a failure, or an end
  // of the run that cut the read short, goes in `failure`.
  virtual bool refillDiskFile(HostFile& file, DosResult<uint16_t>& failure) = 0;
  // A stream's or a device's read, never called again once it has met the end.
  virtual bool refillStream(HostFile& file, DosResult<uint16_t>& failure) = 0;
  // What a move forward reports when a read of the bytes it passes fails.
  virtual DosResult<uint32_t> skipFailed(const HostFile& file) = 0;
  // Gives the file's modes back and closes it (also for every file still open at the end).
  virtual DosResult<Nothing> closeHostFile(HostFile& file) = 0;

  std::map<uint16_t, HostFile> files_;
  uint16_t extendedError_ = 0;
  OutputBlock output_;

 private:
  DosResult<size_t> outputBlockFilled(size_t count) override { return output_.handOnFor(count); }
  bool refill(HostFile& file, DosResult<uint16_t>& failure) {
    if (file.kind == HostFileKind::diskFile) return refillDiskFile(file, failure);
    return !file.streamEnded && refillStream(file, failure);
  }
};

}  // namespace tarnbek
