// The DOS services over Win32: files read-only through a buffer with every sharing allowed,
// output in large blocks with WriteFile, the console through the console API.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/shared/buffered_dos.h"
#include "platform/shared/report_route.h"
#include "platform/shared/trap_report.h"
#include "platform/windows/windows_key_prompt.h"

namespace tarnbek {

// An open file: its handle beside its read buffer.
struct Win32HostFile : BufferedFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool nullDevice = false;
  std::optional<DWORD> savedConsoleMode;  // a console input put in raw mode, given back at close
};

class Win32Dos : public BufferedDos<Win32HostFile> {
 public:
  explicit Win32Dos(std::string commandTail);
  ~Win32Dos() override;

  // The arguments after the program name as the system parses a command line (so quoting
  // works as Windows users expect), joined by single blanks.
  static std::string commandTailOf(const wchar_t* commandLine);

  std::string commandTail() override { return tail_; }
  DosResult<std::string> currentDirectory() override;
  std::string currentDrive() override;
  DosResult<std::string> driveDirectory(const std::string& drive) override;

  DosResult<uint16_t> open(const std::string& path, uint8_t accessCode) override;
  DosResult<uint16_t> create(const std::string& path) override;
  DosResult<uint16_t> deviceInformation(uint16_t handle) override;
  DosResult<Nothing> setDeviceInformation(uint16_t handle, uint16_t info) override;

  // Called first by direct console output: true when it showed the bytes itself (the PC
  // screen on the console), so that they are not written to standard output again.
  void onDirectOutput(std::function<bool(std::span<const uint8_t>)> hook) { directOutputHook_ = std::move(hook); }
  void directConsoleOutput(std::span<const uint8_t> bytes) override;
  void waitForKey() override { waitForConsoleKey(GetStdHandle(STD_INPUT_HANDLE), kKeyPromptPauseMilliseconds); }
  bool canWaitForKey() override {
    return keyCanBeRead(GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE));
  }

 private:
  using HostFile = Win32HostFile;

  template <class T>
  DosResult<T> fail(DWORD error, bool onDevice = false);
  DWORD refusalBeforeOpen(const std::string& path);
  HANDLE handleOf(uint16_t handle);
  DosResult<uint16_t> adopt(HANDLE handle, bool nullDevice);
  DosResult<Nothing> closeHostFile(HostFile& file) override;
  bool refillDiskFile(HostFile& file, DosResult<uint16_t>& failure) override;
  bool refillStream(HostFile& file, DosResult<uint16_t>& failure) override;
  DosResult<uint32_t> skipFailed(const HostFile& file) override;
  DosResult<Nothing> writeAll(HANDLE handle, const uint8_t* data, size_t size);

  std::string tail_;
  uint16_t nextHandle_ = 5;  // DOS's first free handle, after the five standard ones
  // Standard output or standard error is the input file: direct console output passes it by.
  ReportRoute reportRoute_;
  std::function<bool(std::span<const uint8_t>)> directOutputHook_;
};

}  // namespace tarnbek
