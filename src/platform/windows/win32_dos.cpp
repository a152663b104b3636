// The Win32 stand-in for DOS. Files are opened for reading only whatever the access code,
// with every sharing allowed, and never when standard output is the file itself; creation
// never truncates; reads come from a buffer and output leaves in large blocks.
#include "platform/windows/win32_dos.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>

#include "platform/pc/ascii.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_error_table.h"
#include "platform/windows/win32_names.h"
#include "platform/windows/windows_signals.h"
#include "platform/windows/write_all.h"

namespace tarnbek {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// Whether two handles are open on the very same file (hard links and other names too).
bool sameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  if (!a || a == INVALID_HANDLE_VALUE || GetFileType(a) != FILE_TYPE_DISK) return false;
  if (!GetFileInformationByHandle(a, &x) || !GetFileInformationByHandle(b, &y)) return false;
  return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

std::wstring currentDirectoryWide() {
  std::wstring cwd(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data());
    if (length == 0) return {};
    if (length < cwd.size()) {
      cwd.resize(length);
      return cwd;
    }
    cwd.resize(length);
  }
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// "C:\DIR" to {"C:", "\DIR"}; "\\server\share\DIR" to {"//SERVER/SHARE", "\DIR"}; a drive
// as the name rules write it, the rest below its root.
std::pair<std::string, std::string> splitRoot(const std::wstring& directory) {
  std::string path = utf8Of(directory);
  if (path.size() >= 2 && path[1] == ':') return {{asciiUpper(path[0]), ':'}, path.substr(2)};
  if (path.size() >= 2 && isSeparator(directory[0]) && isSeparator(directory[1])) {
    std::string root = "/";
    size_t at = 2;
    for (int part = 0; part < 2 && at < path.size(); ++part) {
      size_t end = path.find_first_of("\\/", at);
      if (end == std::string::npos) end = path.size();
      root += '/';
      for (size_t i = at; i < end; ++i) root += asciiUpper(path[i]);
      at = end + (part == 0 ? 1 : 0);
    }
    return {root, at < path.size() ? path.substr(at) : std::string()};
  }
  return {{}, path};
}

}  // namespace

Win32Dos::Win32Dos(std::string commandTail)
    : BufferedDos([this](std::span<const uint8_t> bytes) {
        return writeAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), bytes.size());
      }),
      tail_(std::move(commandTail)) {
  output_.handOnEachWrite(isConsole(GetStdHandle(STD_OUTPUT_HANDLE)));  // a console: lines show at once
}

Win32Dos::~Win32Dos() {
  for (auto& [number, file] : files_) (void)closeHostFile(file);
}

std::string Win32Dos::commandTailOf(const wchar_t* commandLine) {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(commandLine, &count);
  std::string tail;
  if (!arguments) return tail;
  for (int i = 1; i < count; ++i) {
    if (i > 1) tail += ' ';
    tail += utf8Of(arguments[i]);
  }
  LocalFree(arguments);
  return tail;
}

template <class T>
DosResult<T> Win32Dos::fail(DWORD error, bool onDevice) {
  Win32Failure failure = dosFailureOf(error, onDevice);
  extendedError_ = failure.extended;
  if (failure.critical) return DosResult<T>::criticalFailure(*failure.critical);
  return DosResult<T>::failure(failure.code);
}

std::string Win32Dos::currentDrive() { return splitRoot(currentDirectoryWide()).first; }

DosResult<std::string> Win32Dos::currentDirectory() { return driveDirectory(currentDrive()); }

DosResult<std::string> Win32Dos::driveDirectory(const std::string& drive) {
  auto invalidDrive = DosResult<std::string>::failure(0x0F);
  auto [currentRoot, currentRest] = splitRoot(currentDirectoryWide());
  if (drive.empty()) return invalidDrive;
  if (drive == currentRoot) return DosResult<std::string>::success(currentRest);
  if (drive.size() != 2) return DosResult<std::string>::success("");  // another share: from its root
  // Another drive: where the command interpreter last left it (its "=X:" variable), else its root.
  std::wstring root = wideOf(drive) + L"\\";
  if (GetDriveTypeW(root.c_str()) == DRIVE_NO_ROOT_DIR) return invalidDrive;
  std::wstring variable = L"=" + wideOf(drive);
  std::wstring value(MAX_PATH, L'\0');
  DWORD length = GetEnvironmentVariableW(variable.c_str(), value.data(), static_cast<DWORD>(value.size()));
  if (length >= value.size()) {
    value.resize(length);
    length = GetEnvironmentVariableW(variable.c_str(), value.data(), static_cast<DWORD>(value.size()));
  }
  if (length == 0 || length >= value.size()) return DosResult<std::string>::success("");
  value.resize(length);
  auto [root2, rest] = splitRoot(value);
  if (root2 != drive) return DosResult<std::string>::success("");
  return DosResult<std::string>::success(rest);
}

DosResult<uint16_t> Win32Dos::adopt(HANDLE handle, bool nullDevice) {
  DWORD type = GetFileType(handle);
  HostFile file;
  file.handle = handle;
  file.nullDevice = nullDevice;
  file.kind = type == FILE_TYPE_DISK   ? HostFileKind::diskFile
              : type == FILE_TYPE_CHAR ? HostFileKind::device
                                       : HostFileKind::stream;
  if (file.kind == HostFileKind::diskFile) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
      DWORD error = GetLastError();
      CloseHandle(handle);
      return fail<uint16_t>(error);
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {  // DOS refuses to open a directory as a file
      CloseHandle(handle);
      return fail<uint16_t>(ERROR_ACCESS_DENIED);
    }
    if (reportRoute_.refusesInput(sameFile(GetStdHandle(STD_OUTPUT_HANDLE), handle),
                                  sameFile(GetStdHandle(STD_ERROR_HANDLE), handle))) {
      CloseHandle(handle);
      return fail<uint16_t>(ERROR_ACCESS_DENIED);
    }
  }
  while (files_.count(nextHandle_) || nextHandle_ < 5) ++nextHandle_;
  uint16_t number = nextHandle_++;
  keepOpen(number, std::move(file));
  return DosResult<uint16_t>::success(number);
}

// Why a name cannot be opened before the system is asked, or NO_ERROR. A drive that does
// not exist is a path not found whatever the file system would answer for it, and a device
// is found only in a directory that exists, as DOS found it (`IF EXIST DIR\NUL` relies on it).
DWORD Win32Dos::refusalBeforeOpen(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') {
    std::wstring root = wideOf(path.substr(0, 2)) + L"\\";
    if (GetDriveTypeW(root.c_str()) == DRIVE_NO_ROOT_DIR) return ERROR_PATH_NOT_FOUND;
  }
  if (!namesDevice(path)) return NO_ERROR;
  std::wstring directory = win32DirectoryOf(path);
  if (directory.empty()) return NO_ERROR;
  DWORD attributes = GetFileAttributesW(directory.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES)
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? NO_ERROR : ERROR_PATH_NOT_FOUND;
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_DIRECTORY ? ERROR_PATH_NOT_FOUND : error;
}

DosResult<uint16_t> Win32Dos::open(const std::string& path, uint8_t) {
  if (DWORD refused = refusalBeforeOpen(path); refused != NO_ERROR) return fail<uint16_t>(refused);
  // Read only, whatever was asked: the program never writes its input, and it keeps no one
  // else from reading, writing, renaming or deleting the file meanwhile.
  std::wstring name = win32NameOf(path);
  // CON is read as the console's input buffer, whose modes (raw, for the file's bytes) only
  // a handle with write access may set; nothing is written through it.
  bool console = name == L"CON" || name == L"CONIN$";
  HANDLE handle = console ? CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr)
                          : CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A device this machine does not have (no printer, no such port, no console): DOS's
    // unknown unit, never a file to be made in its place.
    if (namesDevice(path) && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                              error == ERROR_INVALID_HANDLE || error == ERROR_BAD_UNIT))
      error = ERROR_BAD_UNIT;
    return fail<uint16_t>(error, namesDevice(path));
  }
  return adopt(handle, name == L"NUL");
}

DosResult<uint16_t> Win32Dos::create(const std::string& path) {
  // A reserved name is a device or nothing: a file of that name is never made.
  if (namesDevice(path)) return open(path, 0);
  if (DWORD refused = refusalBeforeOpen(path); refused != NO_ERROR) return fail<uint16_t>(refused);
  std::wstring name = win32NameOf(path);
  HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return open(path, 0);  // it appeared meanwhile
    return fail<uint16_t>(error);
  }
  return adopt(handle, false);
}

HANDLE Win32Dos::handleOf(uint16_t handle) {
  if (HostFile* file = hostFile(handle)) return file->handle;
  switch (handle) {
    case 0: return GetStdHandle(STD_INPUT_HANDLE);
    case 1: return GetStdHandle(STD_OUTPUT_HANDLE);
    case 2: return GetStdHandle(STD_ERROR_HANDLE);
    default: return INVALID_HANDLE_VALUE;
  }
}

DosResult<Nothing> Win32Dos::closeHostFile(HostFile& file) {
  if (file.savedConsoleMode) SetConsoleMode(file.handle, *file.savedConsoleMode);
  if (!CloseHandle(file.handle)) return fail<Nothing>(GetLastError(), file.kind == HostFileKind::device);
  return DosResult<Nothing>::success({});
}

bool Win32Dos::refillDiskFile(HostFile& file, DosResult<uint16_t>& failure) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(file.position);
  at.OffsetHigh = static_cast<DWORD>(file.position >> 32);
  DWORD got = 0;
  if (!ReadFile(file.handle, file.buffer.data(), static_cast<DWORD>(file.buffer.size()), &got, &at) &&
      GetLastError() != ERROR_HANDLE_EOF) {
    failure = fail<uint16_t>(GetLastError());
    return false;
  }
  file.refilled(got);
  return got > 0;
}

bool Win32Dos::refillStream(HostFile& file, DosResult<uint16_t>& failure) {
  for (;;) {
    // A pipe with nothing in it yet: show what is listed so far before the read waits.
    DWORD available = 0;
    if (file.kind == HostFileKind::stream && PeekNamedPipe(file.handle, nullptr, 0, nullptr, &available, nullptr) &&
        available == 0)
      output_.flushBeforeWait();
    // An end that came in while the output was written ends the wait before it begins; one
    // that comes during it cancels the read. Either way the run time ends the run.
    if (Interruption end = pendingConsoleEvent()) {
      failure = DosResult<uint16_t>::interruption(end);
      return false;
    }
    DWORD got = 0;
    if (!ReadFile(file.handle, file.buffer.data(), static_cast<DWORD>(file.buffer.size()), &got, nullptr)) {
      DWORD error = GetLastError();
      if (error == ERROR_OPERATION_ABORTED) continue;  // cut short: by an end, seen above, or by no one
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {  // the writer is gone: the end
        file.streamEnded = true;
        return false;
      }
      failure = fail<uint16_t>(error, file.kind == HostFileKind::device);
      return false;
    }
    if (got == 0) {
      // A console read that Ctrl-C ended gives nothing: the end of the run, not of the input.
      if (Interruption end = pendingConsoleEvent()) {
        failure = DosResult<uint16_t>::interruption(end);
        return false;
      }
      // A message-mode pipe gives empty messages; anything else says it has ended.
      if (file.kind == HostFileKind::stream && PeekNamedPipe(file.handle, nullptr, 0, nullptr, nullptr, nullptr))
        continue;
      file.streamEnded = true;
      return false;
    }
    file.refilled(got);
    return true;
  }
}

DosResult<uint32_t> Win32Dos::skipFailed(const HostFile& file) {
  return fail<uint32_t>(ERROR_GEN_FAILURE, file.kind == HostFileKind::device);
}

DosResult<uint16_t> Win32Dos::deviceInformation(uint16_t handle) {
  HANDLE h = handleOf(handle);
  if (!h || h == INVALID_HANDLE_VALUE) return fail<uint16_t>(ERROR_INVALID_HANDLE);
  DWORD type = GetFileType(h);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return fail<uint16_t>(GetLastError());
  if (type != FILE_TYPE_CHAR) return DosResult<uint16_t>::success(0);
  // A console answers GetConsoleMode; NUL and other character devices do not.
  if (isConsole(h)) return DosResult<uint16_t>::success(devinfo::isDevice | devinfo::consoleInput | devinfo::consoleOutput);
  HostFile* file = hostFile(handle);
  if (file && file->nullDevice) return DosResult<uint16_t>::success(devinfo::isDevice | devinfo::nullDevice);
  return DosResult<uint16_t>::success(devinfo::isDevice);
}

DosResult<Nothing> Win32Dos::setDeviceInformation(uint16_t handle, uint16_t info) {
  HostFile* file = hostFile(handle);
  if (!file) return DosResult<Nothing>::failure(doscode::invalidHandle);
  DWORD mode = 0;
  if (!(info & devinfo::rawMode) || file->savedConsoleMode || !GetConsoleMode(file->handle, &mode))
    return DosResult<Nothing>::success({});
  // Raw for its keys, but processed input stays: Ctrl-C ends the run as anywhere else.
  DWORD raw = (mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) | ENABLE_PROCESSED_INPUT;
  if (!SetConsoleMode(file->handle, raw)) return fail<Nothing>(GetLastError(), true);
  file->savedConsoleMode = mode;
  return DosResult<Nothing>::success({});
}

DosResult<Nothing> Win32Dos::writeAll(HANDLE handle, const uint8_t* data, size_t size) {
  // An end cancels a write that waits for a reader that does not read: what it has not taken
  // is dropped, so that it cannot hold the run for ever.
  const bool console = isConsole(handle);
  WriteResult put;
  if (console) {
    // The console takes characters, not bytes: the UTF-8 of the glyphs as UTF-16.
    std::wstring wide = wideOf(std::string_view(reinterpret_cast<const char*>(data), size));
    put = consoleWrite(handle, wide.data(), wide.size());
  } else {
    put = streamWrite(handle, data, size);
  }
  switch (put.outcome) {
    case WriteResult::Outcome::complete:
      return DosResult<Nothing>::success({});
    case WriteResult::Outcome::endPending:
      return DosResult<Nothing>::interruption(pendingConsoleEvent());
    case WriteResult::Outcome::failed:
      break;
  }
  if (console) return DosResult<Nothing>::failure(doscode::writeFault);
  // Whoever read the output has gone: the run ends quietly, as a closed pipe ends a tool.
  if (put.error == ERROR_NO_DATA || put.error == ERROR_BROKEN_PIPE || put.error == ERROR_PIPE_NOT_CONNECTED)
    return DosResult<Nothing>::interruption(Interruption::byReaderGone());
  if (put.error == ERROR_DISK_FULL || put.error == ERROR_HANDLE_DISK_FULL)
    return DosResult<Nothing>::failure(doscode::diskFull);
  return DosResult<Nothing>::failure(doscode::writeFault);
}

void Win32Dos::directConsoleOutput(std::span<const uint8_t> bytes) {
  (void)flushStandardOutput();
  if (directOutputHook_ && directOutputHook_(bytes)) return;
  reportRoute_.send([&](int stream) {
    HANDLE handle = GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    auto written = writeAll(handle, bytes.data(), bytes.size());
    // A reader gone is noted for the end of the run, as SIGPIPE is pending on POSIX.
    if (stream == 1 && written.interrupted() == Interruption::byReaderGone()) noteReaderGone();
    return written;
  });
}

}  // namespace tarnbek
