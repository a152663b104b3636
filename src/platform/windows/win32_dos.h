// The DOS services over Win32: files read-only through a buffer with every sharing allowed,
// output in large blocks with WriteFile, the console through the console API.
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/shared/buffered_file.h"
#include "platform/shared/output_block.h"
#include "platform/shared/report_route.h"

namespace tarnbek {

class Win32Dos : public Dos {
 public:
  explicit Win32Dos(std::string commandTail);
  ~Win32Dos() override;

  // The arguments after the program name as the system parses a command line (so quoting
  // works as Windows users expect), joined by single blanks.
  static std::string commandTailOf(const wchar_t* commandLine);

  DosVersion version() override { return {5, 0}; }
  std::string commandTail() override { return tail_; }
  DosResult<std::string> currentDirectory() override;
  std::string currentDrive() override;
  DosResult<std::string> driveDirectory(const std::string& drive) override;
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

 private:
  enum class Kind { regular, stream, characterDevice };
  struct HostFile : BufferedFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    Kind kind = Kind::regular;
    bool nullDevice = false;
    bool streamEnded = false;
    std::optional<DWORD> savedConsoleMode;  // a console input put in raw mode, given back at close
  };

  template <class T>
  DosResult<T> fail(DWORD error, bool onDevice = false);
  DWORD refusalBeforeOpen(const std::string& path);
  HostFile* hostFile(uint16_t handle);
  HANDLE handleOf(uint16_t handle);
  DosResult<uint16_t> adopt(HANDLE handle, bool nullDevice);
  bool refill(HostFile& file, DosResult<uint16_t>& failure);
  DosResult<uint32_t> seekStream(HostFile& file, uint32_t offset);
  DosResult<Nothing> writeAll(HANDLE handle, const uint8_t* data, size_t size);
  DosResult<size_t> outputBlockFilled(size_t count) override { return output_.handOnFor(count); }

  std::string tail_;
  uint16_t extendedError_ = 0;
  std::map<uint16_t, HostFile> files_;
  uint16_t nextHandle_ = 5;  // DOS's first free handle, after the five standard ones
  OutputBlock output_;
  // Standard output or standard error is the input file: direct console output passes it by.
  ReportRoute reportRoute_;
};

}  // namespace tarnbek
