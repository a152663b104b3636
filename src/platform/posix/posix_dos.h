// The DOS services on a POSIX host: files read-only through a buffer, output in large blocks,
// names matched to directories without regard to ASCII case.
#pragma once

#include <termios.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/posix/system_calls.h"
#include "platform/shared/buffered_file.h"
#include "platform/shared/output_block.h"
#include "platform/shared/report_route.h"

namespace tarnbek {

class PosixDos : public Dos {
 public:
  // The command tail is the arguments after the program name, joined by single blanks.
  PosixDos(int argc, char** argv);
  ~PosixDos() override;

  // Makes sure descriptors 0, 1 and 2 are open, so that no file the run opens becomes one
  // of them. A stand-in for a closed one refuses what its use needs, so that a write to a
  // closed standard output fails and is reported rather than lost without a word.
  static void keepStandardDescriptorsOpen();
  // Called each time a read of a pipe, FIFO or device has to wait for its bytes.
  void onInputWait(std::function<void()> hook) { inputWaitHook_ = std::move(hook); }

  DosVersion version() override { return {5, 0}; }
  std::string commandTail() override { return tail_; }
  DosResult<std::string> currentDirectory() override;
  bool serialPortPresent(int) override { return false; }

  DosResult<uint16_t> open(const std::string& path, uint8_t accessCode) override;
  DosResult<uint16_t> create(const std::string& path) override;
  DosResult<Nothing> close(uint16_t handle) override;
  DosResult<uint16_t> read(uint16_t handle, std::span<uint8_t> into) override;
  DosResult<uint32_t> seek(uint16_t handle, uint32_t offset) override;
  std::span<const uint8_t> heldBytes(uint16_t handle) override;
  DosResult<uint16_t> deviceInformation(uint16_t handle) override;
  DosResult<Nothing> setDeviceInformation(uint16_t handle, uint16_t info) override;
  uint16_t extendedError() override { return extendedError_; }
  void diskReset() override {}

  DosResult<size_t> writeStandardOutput(std::span<const uint8_t> bytes) override { return output_.write(bytes); }
  DosResult<Nothing> flushStandardOutput() override { return output_.flush(); }
  void directConsoleOutput(std::span<const uint8_t> bytes) override;
  void waitForKey() override;
  bool canWaitForKey() override;

 protected:
  // For a subclass that takes standard output itself: no room is offered, so that every line
  // comes to its writeStandardOutput.
  void handOnEachWrite() { output_.handOnEachWrite(true); }

 private:
  enum class Kind { regular, stream, characterDevice };
  struct HostFile : BufferedFile {
    int fd = -1;
    Kind kind = Kind::regular;
    bool streamEnded = false;
    std::optional<termios> savedModes;  // a terminal put in raw mode, given back at close
  };

  template <class T>
  DosResult<T> fail(int error);
  // A terminal put in raw mode gets the modes it had.
  void putModesBack(const HostFile& file);
  // The open file of a handle, or null. Every read and seek asks for one, nearly always the
  // same: the last one found is kept, since a map node stays put until it is erased.
  HostFile* hostFile(uint16_t handle) {
    if (handle == lastHandle_ && lastFile_) return lastFile_;
    return findHostFile(handle);
  }
  HostFile* findHostFile(uint16_t handle);
  // The moves that the buffer alone does not serve.
  DosResult<uint32_t> seekStream(HostFile& file, uint32_t offset);
  DosResult<uint16_t> adopt(int fd);
  // Fills the buffer of a pipe or device with what the next read(2) gives; false at the end.
  bool refillStream(HostFile& file, DosResult<uint16_t>& failure);
  bool refillRegular(HostFile& file, DosResult<uint16_t>& failure);
  // After EINTR: carries out a stop, and notes an end in `failure`; true when the run ends.
  bool interruptedBy(DosResult<uint16_t>& failure);
  DosResult<Nothing> writeAll(int fd, const uint8_t* data, size_t size);
  DosResult<size_t> outputBlockFilled(size_t count) override { return output_.handOnFor(count); }

  std::string tail_;
  uint16_t extendedError_ = 0;
  std::map<uint16_t, HostFile> files_;
  uint16_t lastHandle_ = 0;
  HostFile* lastFile_ = nullptr;
  OutputBlock output_;
  std::function<void()> inputWaitHook_;
  // Standard output or standard error is the input file: direct console output passes it by.
  ReportRoute reportRoute_;
};

}  // namespace tarnbek
