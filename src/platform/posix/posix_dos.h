// The DOS services on a POSIX host: files read-only through a buffer, output in large blocks,
// names matched to directories without regard to ASCII case.
#pragma once

#include <termios.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/posix/system_calls.h"
#include "platform/shared/buffered_dos.h"
#include "platform/shared/report_route.h"

namespace tarnbek {

// An open file: its descriptor beside its read buffer.
struct PosixHostFile : BufferedFile {
  int fd = -1;
  std::optional<termios> savedModes;  // a terminal put in raw mode, given back at close
  bool awaitsWriter = false;          // a FIFO that has given no byte yet: its end is not yet
};

class PosixDos : public BufferedDos<PosixHostFile> {
 public:
  // The command tail is the arguments after the program name, joined by single blanks.
  PosixDos(int argc, char** argv);
  ~PosixDos() override;

  // Makes sure descriptors 0, 1 and 2 are open, so that no file the run opens becomes one
  // of them. A stand-in for a closed one refuses what its use needs, so that a write to a
  // closed standard output fails and is reported rather than lost without a word.
  static void keepStandardDescriptorsOpen();

  std::string commandTail() override { return tail_; }
  DosResult<std::string> currentDirectory() override;

  DosResult<uint16_t> open(const std::string& path, uint8_t accessCode) override;
  DosResult<uint16_t> create(const std::string& path) override;
  DosResult<uint16_t> deviceInformation(uint16_t handle) override;
  DosResult<Nothing> setDeviceInformation(uint16_t handle, uint16_t info) override;

  // Called first by direct console output: true when it showed the bytes itself (the PC
  // screen drawn on the terminal), so that they are not written to standard output again.
  void onDirectOutput(std::function<bool(std::span<const uint8_t>)> hook) { directOutputHook_ = std::move(hook); }
  void directConsoleOutput(std::span<const uint8_t> bytes) override;
  void waitForKey() override;
  bool canWaitForKey() override;

 protected:
  // For a subclass that takes standard output itself: no room is offered, so that every line
  // comes to its writeStandardOutput.
  void handOnEachWrite() { output_.handOnEachWrite(true); }

 private:
  using HostFile = PosixHostFile;

  template <class T>
  DosResult<T> fail(int error);
  // A terminal put in raw mode gets the modes it had.
  void putModesBack(const HostFile& file);
  DosResult<Nothing> closeHostFile(HostFile& file) override;
  DosResult<uint16_t> adopt(int fd);
  bool refillDiskFile(HostFile& file, DosResult<uint16_t>& failure) override;
  // Fills the buffer of a pipe or device with what the next read(2) gives; false at the end.
  bool refillStream(HostFile& file, DosResult<uint16_t>& failure) override;
  // Waits until the stream has bytes, or its end; false (with `failure`) when the run ends.
  bool waitForInput(const HostFile& file, DosResult<uint16_t>& failure);
  // After EINTR: carries out a stop, and notes an end in `failure`; true when the run ends.
  bool interruptedBy(DosResult<uint16_t>& failure);
  DosResult<uint32_t> skipFailed(const HostFile& file) override;
  DosResult<Nothing> writeAll(int fd, const uint8_t* data, size_t size);

  std::string tail_;
  std::function<bool(std::span<const uint8_t>)> directOutputHook_;
  // Standard output or standard error is the input file: direct console output passes it by.
  ReportRoute reportRoute_;
};

}  // namespace tarnbek
