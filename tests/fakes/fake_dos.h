// An in-memory DOS for tests: files, directories and devices, with any DOS error code,
// extended error or critical error staged for a given call, and every call recorded.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace tarnbek {

// Paths are matched exactly as the run time builds them: components joined by "/", the
// name's letters upper-cased (the host's case-insensitive lookup is not modelled here).
// Unstaged calls answer as DOS would: open gives code 2 for a missing file, 3 for a missing
// directory, 5 for a directory or for a read-only file with an access code other than 0;
// create truncates an existing file and gives 5 for a directory or a read-only file; reads
// past the end come up short; an unknown handle gives code 6. Handles start at 5.
//
//   FakeDos dos;                                   // DOS 5.00, current directory /WORK
//   dos.addFile("/WORK/DATA.SIG", bytes);
//   dos.stage(FakeDos::Call::open, 2, FakeDos::Fault::error(5));   // the 2nd open is denied
//   ... run the code under test ...
//   EXPECT_EQ(dos.callsOf("open"), (std::vector<std::string>{"open /WORK/DATA.SIG 2"}));
class FakeDos : public Dos {
 public:
  // The services a fault can be staged for.
  enum class Call {
    currentDirectory,
    open,
    create,
    close,
    read,
    seek,
    deviceInformation,
    setDeviceInformation,
    writeStandardOutput,
    flushStandardOutput,
  };

  // What a staged call does instead of its work.
  struct Fault {
    uint16_t code = 0;      // a DOS error code; 0 with `critical` or `count` set
    uint16_t extended = 0;  // what extendedError() gives afterwards
    std::optional<CriticalError> critical;
    std::optional<size_t> count;  // read / writeStandardOutput: succeed, but with at most this many bytes
    Interruption interrupted;     // the call was cut short by this end of the run

    // DOS error `code`; extendedError() then gives `extended` (by default the code itself).
    static Fault error(uint16_t code, std::optional<uint16_t> extended = std::nullopt);
    static Fault criticalError(uint8_t code, bool onDiskDrive);
    static Fault shortCount(size_t count);
    // A wait in the call was cut short by an end of the run (a signal).
    static Fault interruption(Interruption end);
  };

  FakeDos();

  // --- The machine. Plain fields, set them before the run.
  DosVersion dosVersion{5, 0};
  std::string tail;               // the raw command tail
  std::string cwd = "/WORK";      // what currentDirectory() gives; /WORK exists, another
                                  // current directory needs its addDirectory()
  bool serialPorts[2] = {false, false};  // COM1, COM2 present
  uint16_t standardInputInfo = 0;        // device information of handles 0 and 1;
  uint16_t standardOutputInfo = 0;       // 0 is a disk file
  static constexpr uint16_t kConsole = devinfo::isDevice | devinfo::consoleInput | devinfo::consoleOutput;
  static constexpr uint16_t kNullDevice = devinfo::isDevice | devinfo::nullDevice;

  // --- The file system. Parent directories are made as needed.
  // A file of these bytes, followed by zero bytes up to `size` when that is larger (a hole).
  void addFile(const std::string& path, std::string bytes, bool readOnly = false, uint64_t size = 0);
  void addDirectory(const std::string& path);
  // A character device that reads `input` and reports `info` (devinfo::isDevice is added).
  void addDevice(const std::string& path, uint16_t info = 0, std::string input = {});
  bool exists(const std::string& path) const { return nodes_.count(path) != 0; }
  std::string contents(const std::string& path) const;

  // --- Faults. The nth call (1-based, counted since construction) of that kind does what
  // the fault says instead of its work; every call counts, failed ones too.
  void stage(Call call, int nth, Fault fault);
  // The next call of that kind fails.
  void stageNext(Call call, Fault fault) { stage(call, callCount(call) + 1, fault); }
  int callCount(Call call) const;

  // --- What the run did.
  // One line per call, in order: "open /WORK/X 2", "create /WORK/X", "close 5", "read 5 8",
  // "seek 5 10", "devinfo 5", "setdevinfo 5 0x00A0", "extendederror", "diskreset".
  std::vector<std::string> calls;
  bool recordCalls = true;  // false keeps `calls` empty, for long runs such as fuzzing
  std::vector<std::string> callsOf(const std::string& name) const;
  std::string output;            // bytes writeStandardOutput handed on
  int flushes = 0;
  std::string console;           // bytes of direct console output
  std::vector<size_t> keyWaits;  // console.size() at each waitForKey
  bool keyWaitable = true;       // what canWaitForKey gives
  // A read buffer as a host keeps one: a read of a file that its buffer does not cover
  // fills it with this many bytes (or the read's size, if larger) from the pointer on, and
  // heldBytes offers what it holds past the pointer. 0, the default: no buffer, so every read
  // is a call that a staged fault can meet.
  size_t readBuffer = 0;
  // Room for lines put in place, as a host's output block offers it: each writeOutputRoom is
  // then a writeStandardOutput of its bytes, which a staged fault meets. None by default.
  void offerOutputRoom(size_t size);
  // Handles that are open now (the standard ones apart).
  std::set<uint16_t> openHandles() const;

  // --- Dos
  DosVersion version() override { return dosVersion; }
  std::string commandTail() override { return tail; }
  DosResult<std::string> currentDirectory() override;
  bool serialPortPresent(int port) override { return port >= 1 && port <= 2 && serialPorts[port - 1]; }
  DosResult<uint16_t> open(const std::string& path, uint8_t accessCode) override;
  DosResult<uint16_t> create(const std::string& path) override;
  DosResult<Nothing> close(uint16_t handle) override;
  DosResult<uint16_t> read(uint16_t handle, std::span<uint8_t> into) override;
  DosResult<uint32_t> seek(uint16_t handle, uint32_t offset) override;
  std::span<const uint8_t> heldBytes(uint16_t handle) override;
  DosResult<uint16_t> deviceInformation(uint16_t handle) override;
  DosResult<Nothing> setDeviceInformation(uint16_t handle, uint16_t info) override;
  uint16_t extendedError() override;
  void diskReset() override;
  DosResult<size_t> writeStandardOutput(std::span<const uint8_t> bytes) override;
  DosResult<Nothing> flushStandardOutput() override;
  void directConsoleOutput(std::span<const uint8_t> bytes) override;
  DosResult<size_t> outputBlockFilled(size_t count) override;
  void waitForKey() override { keyWaits.push_back(console.size()); }
  bool canWaitForKey() override { return keyWaitable; }

 private:
  enum class Kind { file, directory, device };
  struct Node {
    Kind kind = Kind::file;
    std::string bytes;
    uint64_t size = 0;  // >= bytes.size(); the rest reads as 0x00
    bool readOnly = false;
    uint16_t info = 0;  // devices
  };
  struct Handle {
    std::string path;
    uint64_t pointer = 0;
    std::string buffer;  // with readBuffer: the file's bytes from bufferStart on
    uint64_t bufferStart = 0;
  };

  // Counts the call and hands back the fault staged for it, if any.
  std::optional<Fault> next(Call call);
  void record(std::string line) {
    if (recordCalls) calls.push_back(std::move(line));
  }
  template <class T>
  DosResult<T> failWith(const Fault& fault);
  template <class T>
  DosResult<T> failWith(uint16_t code) { return failWith<T>(Fault::error(code)); }
  // 0 when the directory that would hold `path` exists, else the DOS code for it.
  uint16_t parentError(const std::string& path) const;
  uint16_t newHandle(const std::string& path);
  // Up to `count` bytes of the file from `at` on: fewer at its end, 0x00 in a hole.
  static std::string bytesAt(const Node& node, uint64_t at, size_t count);

  std::map<std::string, Node> nodes_;
  std::map<uint16_t, Handle> handles_;
  uint16_t nextHandle_ = 5;  // 0 to 4 are the standard handles
  uint16_t extendedError_ = 0;
  std::map<Call, int> counts_;
  std::map<std::pair<Call, int>, Fault> staged_;
  std::vector<uint8_t> roomBytes_;  // the output room, once offered
};

}  // namespace tarnbek
