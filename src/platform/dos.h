// The DOS services the run time stands on, as one narrow interface.
// Results come back as DOS gave them: a value, a DOS error code, or a critical error; or the
// call was cut short by an end of the run, which the run time then carries out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/interruption.h"

namespace tarnbek {

// DOS error codes the run time tells apart (function 59h's numbering).
namespace doscode {
inline constexpr uint16_t fileNotFound = 0x02;
inline constexpr uint16_t pathNotFound = 0x03;
inline constexpr uint16_t tooManyOpenFiles = 0x04;
inline constexpr uint16_t accessDenied = 0x05;
inline constexpr uint16_t invalidHandle = 0x06;
inline constexpr uint16_t invalidFunction = 0x01;
inline constexpr uint16_t seekError = 0x19;
inline constexpr uint16_t writeFault = 0x1D;
inline constexpr uint16_t readFault = 0x1E;
inline constexpr uint16_t generalFailure = 0x1F;
inline constexpr uint16_t sharingViolation = 0x20;
inline constexpr uint16_t lockViolation = 0x21;
inline constexpr uint16_t diskFull = 0x27;
inline constexpr uint16_t cannotMake = 0x52;  // no directory entry can be made
// Later DOS versions' "invalid name": a host gives it for a name too long for it.
inline constexpr uint16_t invalidName = 0x7B;
}  // namespace doscode

// What the critical-error interrupt (24h) would have been handed.
struct CriticalError {
  uint8_t code = 0;          // low byte of DI: 0 write-protect, 1 unknown unit, 2 not ready, ...
  bool onDiskDrive = false;  // a block device, or a device whose attribute word has bit 7 set
};

// Not a DOS code: the errorCode of a call that an end of the run cut short.
namespace doscode {
inline constexpr uint16_t interrupted = 0xFFFF;
}  // namespace doscode

// The outcome of one DOS call: a value, or a DOS error code, or a critical error, or an end
// of the run that cut the call short (a wait for a reader or a writer that a signal ended).
template <class T>
struct DosResult {
  T value{};
  uint16_t errorCode = 0;                // 0: the call succeeded
  std::optional<CriticalError> critical;  // set instead of errorCode for a critical error
  // With errorCode doscode::interrupted: the end that cut the call short. Told apart by the
  // code, so that a success is still told by the two fields it always was.
  Interruption interruptedBy;

  bool ok() const { return errorCode == 0 && !critical; }
  Interruption interrupted() const { return errorCode == doscode::interrupted ? interruptedBy : Interruption{}; }
  static DosResult success(T v) { return DosResult{v, 0, std::nullopt, {}}; }
  static DosResult failure(uint16_t code) { return DosResult{T{}, code, std::nullopt, {}}; }
  static DosResult criticalFailure(CriticalError e) { return DosResult{T{}, 0, e, {}}; }
  static DosResult interruption(Interruption end) { return DosResult{T{}, doscode::interrupted, std::nullopt, end}; }

  // Not trivially destructible, so that the result goes back through memory that the callee
  // writes field by field. Returned in registers, GCC assembles this small mixed-size struct
  // on the stack and reloads it whole, and each such reload stalls on the narrow stores
  // before it. (The destructor does nothing else; without it a listing takes 1.5% more
  // instructions.)
  ~DosResult() {}
};

struct Nothing {};

// Bits of the device information word (function 4400h).
namespace devinfo {
inline constexpr uint16_t consoleInput = 0x0001;
inline constexpr uint16_t consoleOutput = 0x0002;
inline constexpr uint16_t nullDevice = 0x0004;
inline constexpr uint16_t rawMode = 0x0020;
inline constexpr uint16_t isDevice = 0x0080;
}  // namespace devinfo

// The free part of a host's output block, past the bytes writeStandardOutput holds back: a
// line put there is handed on in place. Once `next` reaches `full` the block must go.
struct OutputRoom {
  uint8_t* next = nullptr;
  uint8_t* full = nullptr;
  uint8_t* end = nullptr;
};

struct DosVersion {
  uint8_t major = 0;
  uint8_t minor = 0;  // in hundredths, as DOS gives it: 2.10 is {2, 10}
};

class Dos {
 public:
  virtual ~Dos() = default;

  // Function 30h.
  virtual DosVersion version() = 0;
  // The raw command tail, without a terminator.
  virtual std::string commandTail() = 0;
  // Function 47h: the current directory, with "/" or "\" separating its components.
  virtual DosResult<std::string> currentDirectory() = 0;
  // Drives, on a host that has them. Function 19h: the current drive as a name's prefix
  // ("C:"), or "//SERVER/SHARE" when the current directory is on a network share. Empty: the
  // host has no drives, and every name starts at its one root or its current directory.
  virtual std::string currentDrive() { return {}; }
  // Function 47h for one drive as currentDrive gives it: its current directory below its
  // root. Fails (0Fh, invalid drive) for a drive that does not exist.
  virtual DosResult<std::string> driveDirectory(const std::string& drive) {
    (void)drive;
    return DosResult<std::string>::failure(0x0F);
  }
  // Whether serial port 1 or 2 exists on this machine.
  virtual bool serialPortPresent(int port) = 0;

  // Function 3Dh with an access code (0 read, 1 write, 2 read and write), sharing mode 0.
  virtual DosResult<uint16_t> open(const std::string& path, uint8_t accessCode) = 0;
  // Function 3Ch with attributes 0.
  virtual DosResult<uint16_t> create(const std::string& path) = 0;
  // Function 3Eh.
  virtual DosResult<Nothing> close(uint16_t handle) = 0;
  // Function 3Fh: fewer bytes than asked for at the end of the file.
  virtual DosResult<uint16_t> read(uint16_t handle, std::span<uint8_t> into) = 0;
  // Function 42h, method 0: the file pointer from the start of the file.
  virtual DosResult<uint32_t> seek(uint16_t handle, uint32_t offset) = 0;
  // Not a DOS service: the bytes of the file that the host holds already, from where the
  // pointer stands on. They stay valid until the next call on the handle, and a read of them
  // would give them, and a move into them succeed, without a system call. The run time may
  // copy them instead of a read, its pointer then lagging behind its position. None on a
  // character device, whose reads take their bytes away.
  virtual std::span<const uint8_t> heldBytes(uint16_t /*handle*/) { return {}; }
  // Function 4400h and 4401h.
  virtual DosResult<uint16_t> deviceInformation(uint16_t handle) = 0;
  virtual DosResult<Nothing> setDeviceInformation(uint16_t handle, uint16_t info) = 0;
  // Function 59h: the extended error of the last failed call.
  virtual uint16_t extendedError() = 0;
  // Function 0Dh.
  virtual void diskReset() = 0;

  // Function 40h on handle 1. The value is the count written: fewer than asked means the
  // disk is full. A host may hold the bytes back; a failure to hand them on then comes
  // back from a later call or from flushStandardOutput.
  virtual DosResult<size_t> writeStandardOutput(std::span<const uint8_t> bytes) = 0;
  // Not a DOS service: room just past the bytes that writeStandardOutput holds back, valid
  // until the next call. Empty where the host keeps no such block, or hands each write on at
  // once. Inline, with writeOutputRoom, since every line of a listing to a file comes here.
  std::span<uint8_t> outputRoom() const { return {room_.next, room_.end}; }
  // Hands on the first n bytes of outputRoom, as writeStandardOutput of them would: the host
  // is called only when they fill its block.
  DosResult<size_t> writeOutputRoom(size_t n) {
    room_.next += n;
    if (room_.next < room_.full) return DosResult<size_t>::success(n);
    return outputBlockFilled(n);
  }
  // Hands on whatever writeStandardOutput held back; doscode::diskFull when no space is left.
  virtual DosResult<Nothing> flushStandardOutput() = 0;
  // Function 06h: direct console output, which checks for nothing and reports nothing.
  virtual void directConsoleOutput(std::span<const uint8_t> bytes) = 0;
  // Function 0Ch with AL 07h: discard typed keys, wait for one, no echo, no break check.
  virtual void waitForKey() = 0;
  // Whether waitForKey would really read a key now, typed by the user who sees standard
  // output. Asked at the moment of the prompt, which is written only then.
  virtual bool canWaitForKey() = 0;

 protected:
  // A host with an output block points this at its free part.
  OutputRoom room_;
  // writeOutputRoom's bytes of `count` filled the block: handed on as writeStandardOutput would.
  virtual DosResult<size_t> outputBlockFilled(size_t count) { return DosResult<size_t>::success(count); }
};

}  // namespace tarnbek
