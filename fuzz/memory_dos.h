// The hosts' own read path and output block (BufferedDos) over one input file held in memory:
// what PosixDos and Win32Dos do between their system calls, with those calls made copies and
// any one refill or block hand-on failing as a fuzz input chooses.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/shared/buffered_dos.h"

namespace tarnbek::fuzz {

struct MemoryHostFile : BufferedFile {
  size_t given = 0;  // a stream's or a device's bytes handed out so far
};

// How a host's call fails, as the hosts map their systems' errors: a DOS code with its
// extended error, a critical error, or an end of the run that cut the call short.
struct HostFailure {
  enum class Kind : uint8_t { none, error, critical, interruption };
  Kind kind = Kind::none;
  uint16_t code = 0;  // error: the DOS code; critical: the critical error's code
  bool onDiskDrive = true;
};

// The shape of the host a run meets, all of it chosen by the input.
struct MemoryHostShape {
  HostFileKind kind = HostFileKind::diskFile;  // the input as a disk file, a pipe or a device
  size_t streamChunk = 0;                      // a stream's read gives at most this much (0: a buffer's worth)
  unsigned failingRefill = 0;                  // the nth refill fails (0: none)
  HostFailure refillFailure;
  unsigned failingHandOn = 0;  // the nth block handed on to standard output fails (0: none)
  HostFailure handOnFailure;
  bool outputIsConsole = false;  // standard output (and input) are the console, every write handed on at once
  bool outputIsPipe = false;     // standard output a pipe: blocks end at a line end
  bool keyWaitable = true;       // with outputIsConsole: a key can be read for the prompt
  int terminalFd = -1;           // where standard output and direct console output go too
};

class MemoryDos : public BufferedDos<MemoryHostFile> {
 public:
  MemoryDos(std::string_view file, std::string path, std::string tail, MemoryHostShape shape);

  std::string commandTail() override { return tail_; }
  DosResult<std::string> currentDirectory() override { return DosResult<std::string>::success("/WORK"); }
  DosResult<uint16_t> open(const std::string& path, uint8_t accessCode) override;
  DosResult<uint16_t> create(const std::string& path) override;
  DosResult<uint16_t> read(uint16_t handle, std::span<uint8_t> into) override;
  DosResult<uint16_t> deviceInformation(uint16_t handle) override;
  DosResult<Nothing> setDeviceInformation(uint16_t, uint16_t) override { return DosResult<Nothing>::success({}); }
  void directConsoleOutput(std::span<const uint8_t> bytes) override;
  void waitForKey() override { ++keyWaits; }
  bool canWaitForKey() override { return shape_.outputIsConsole && shape_.keyWaitable; }

  // A read that takes the bytes asked for past this many ends the fuzz run: a walk that
  // does not end.
  uint64_t readBudget = UINT64_MAX;

  // Where direct console output goes first, as PosixDos::onDirectOutput has it (the screen of
  // a terminal); true: it was shown there.
  std::function<bool(std::span<const uint8_t>)> directOutputHook;

  // What the run did.
  std::string output;       // bytes handed on to standard output
  std::string console;      // bytes of direct console output
  uint64_t requested = 0;   // bytes the reads asked for
  unsigned refills = 0;     // the host's reads of the input, failed ones too
  unsigned handOns = 0;     // blocks handed on, failed ones too
  unsigned creates = 0;
  unsigned keyWaits = 0;
  bool refillFailed = false;  // the staged refill failure was met
  bool handOnFailed = false;  // the staged hand-on failure was met
  size_t openFiles() const { return files_.size(); }

 private:
  bool refillDiskFile(MemoryHostFile& file, DosResult<uint16_t>& failure) override;
  bool refillStream(MemoryHostFile& file, DosResult<uint16_t>& failure) override;
  DosResult<uint32_t> skipFailed(const MemoryHostFile& file) override;
  DosResult<Nothing> closeHostFile(MemoryHostFile& file) override;
  DosResult<Nothing> handOn(std::span<const uint8_t> bytes);
  void toTerminal(std::span<const uint8_t> bytes) const;
  // Whether this refill is the one staged to fail; if so its failure is in `failure`.
  bool refillFails(DosResult<uint16_t>& failure);
  template <class T>
  DosResult<T> failureOf(const HostFailure& how);

  std::string_view file_;
  std::string path_;
  std::string tail_;
  MemoryHostShape shape_;
  uint16_t nextHandle_ = 5;
};

}  // namespace tarnbek::fuzz
