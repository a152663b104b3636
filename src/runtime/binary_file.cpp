// Binary file access: the open chain of access codes and creation, reads that fill with 0x00
// past the end, 1-based positions, closing, and the critical-error mapping.
#include "runtime/binary_file.h"

#include <algorithm>
#include <cstring>

#include "runtime/end_from_outside.h"
#include "runtime/file_name.h"
#include "runtime/run.h"

namespace tarnbek {

namespace {

// Asks the host for the extended error at the moment of the call, so it must run before another
// DOS call can replace that error. Below DOS 3 the answer is false, and callers fall back to their
// general error.
bool sharingViolation(Run& run) {
  if (run.dosVersion.major < 3) return false;
  uint16_t ext = run.dos.extendedError();
  return ext == doscode::sharingViolation || ext == doscode::lockViolation;
}

// The reference points into the file table's own record and dangles once that number is removed.
BinaryFile& openFile(Run& run, int16_t fileNumber, CallSite where) {
  BinaryFile* file = run.files.find(fileNumber);
  if (!file) raiseRunTimeError(rte::badFileNameOrNumber, where);
  return *file;
}

// A refused read or close: 70 on a sharing or lock violation, 57 on a character device,
// 75 otherwise.
template <class T>
void raiseIfRefused(Run& run, const DosResult<T>& result, bool characterDevice, CallSite where) {
  endIfCutShort(result);
  if (result.critical) criticalErrorHandler(run, *result.critical, where);
  if (result.ok()) return;
  if (sharingViolation(run)) raiseRunTimeError(rte::permissionDenied, where);
  raiseRunTimeError(characterDevice ? rte::deviceIoError : rte::pathFileAccessError, where);
}

// Also the end of the run that cut a call short: raised here, by the run time, not by the host.
template <class T>
void raiseIfCritical(Run& run, const DosResult<T>& result, CallSite where) {
  endIfCutShort(result);
  if (result.critical) criticalErrorHandler(run, *result.critical, where);
}

// The DOS open with access code 2, stepping down to 1 and then 0 while access is denied.
uint16_t openWithAccessChain(Run& run, const std::string& path, CallSite where, bool afterCreate);

[[noreturn]] void raiseAccessDenied(Run& run, CallSite where) {
  raiseRunTimeError(sharingViolation(run) ? rte::permissionDenied : rte::pathFileAccessError, where);
}

// Makes the file, closes it, and opens it again through the access chain. The new call passes
// afterCreate as true, so a second "file not found" raises instead of creating once more, and the
// two functions cannot call each other endlessly.
uint16_t createMissing(Run& run, const std::string& path, CallSite where) {
  auto created = run.dos.create(path);
  raiseIfCritical(run, created, where);
  if (!created.ok()) {
    if (created.errorCode == doscode::accessDenied) {
      // Tells a full directory from other denials. Before DOS 3 there is no extended error to ask,
      // so a denied create counts as full. From DOS 3 on it needs cannotMake, which the Windows
      // table gives for a full disk (112): the result is tooManyFiles.
      bool directoryFull = run.dosVersion.major < 3 || run.dos.extendedError() == doscode::cannotMake;
      raiseRunTimeError(directoryFull ? rte::tooManyFiles : rte::pathFileAccessError, where);
    }
    if (created.errorCode == doscode::fileNotFound) raiseRunTimeError(rte::fileNotFound, where);
    if (created.errorCode == doscode::invalidName) raiseRunTimeError(rte::badFileName, where);
    raiseRunTimeError(rte::pathFileAccessError, where);
  }
  // The handle from the create is given up, since the one to keep must come from an open. A plain
  // refusal of this close is passed over; only a critical error or an interruption raises.
  auto closed = run.dos.close(created.value);
  raiseIfCritical(run, closed, where);
  return openWithAccessChain(run, path, where, true);
}

// Returns the first handle DOS grants. For a file that may only be read, codes 2 and 1 are denied
// and code 0 succeeds. Errors other than a denial end the chain at once.
uint16_t openWithAccessChain(Run& run, const std::string& path, CallSite where, bool afterCreate) {
  for (int access = 2; access >= 0; --access) {
    auto opened = run.dos.open(path, static_cast<uint8_t>(access));
    raiseIfCritical(run, opened, where);
    if (opened.ok()) return opened.value;
    switch (opened.errorCode) {
      case doscode::accessDenied:
        continue;  // try the next lower access code
      case doscode::fileNotFound:
        if (afterCreate) raiseRunTimeError(rte::fileNotFound, where);
        return createMissing(run, path, where);
      case doscode::pathNotFound:
        raiseRunTimeError(afterCreate ? rte::pathFileAccessError : rte::pathNotFound, where);
      case doscode::invalidName:
        raiseRunTimeError(rte::badFileName, where);
      default:
        raiseRunTimeError(rte::pathFileAccessError, where);
    }
  }
  // Reached only when all three codes were denied; the extended error asked for is then that of
  // the last try, with code 0.
  raiseAccessDenied(run, where);
}

}  // namespace

// The order of the checks decides which error a call with several mistakes gets: name, number,
// number in use, record length. The file is opened only after all of them have passed.
void openBinary(Run& run, const Text& name, int16_t fileNumber, int16_t recordLength, FileMode mode,
                CallSite where) {
  if (name.empty()) raiseRunTimeError(rte::badFileNameOrNumber, where);
  NamedFile named = nameToPath(run.dos, name.view(), where);
  if (fileNumber <= 0 || fileNumber > 255) raiseRunTimeError(rte::badFileNameOrNumber, where);
  if (run.files.find(fileNumber)) raiseRunTimeError(rte::fileAlreadyOpen, where);
  // The default is -1 and has to be let through by name; 0 or -5 raises.
  if (recordLength != kDefaultRecordLength && recordLength <= 0) raiseRunTimeError(rte::illegalFunctionCall, where);

  if (auto* device = std::get_if<RunTimeDevice>(&named)) {
    // The run time's own devices: none of them takes binary mode, and none is touched.
    if (device->device == "COM1" || device->device == "COM2") {
      // Options come before presence: bad options give badFileName even when the port is absent.
      // The port number is the fourth character, so "COM2" asks for port 2.
      if (!serialOptionsValid(device->options)) raiseRunTimeError(rte::badFileName, where);
      if (!run.dos.serialPortPresent(device->device[3] - '0')) raiseRunTimeError(rte::deviceUnavailable, where);
    }
    raiseRunTimeError(device->device == "PIPE" ? rte::deviceUnavailable : rte::badFileMode, where);
  }

  const std::string& path = std::get<HostPath>(named).path;
  // From here on this function owns the handle, and each failure below must close it before
  // raising.
  uint16_t handle = openWithAccessChain(run, path, where, false);

  BinaryFile record;
  record.fileNumber = static_cast<uint8_t>(fileNumber);
  record.mode = mode;
  record.osHandle = handle;
  record.pathName = path;
  try {
    run.files.add(std::move(record), where);
  } catch (const RunTimeError&) {
    // The table did not take the record, so nothing else would close this handle. The result of
    // the close is ignored, and the first error goes on to the caller.
    run.dos.close(handle);
    throw;
  }

  auto info = run.dos.deviceInformation(handle);
  if (info.ok() && (info.value & devinfo::isDevice)) {
    // DOS wants the high byte zero when device information is set, hence the mask: 0x80D3 goes
    // back as 0xD3 with the raw bit added.
    auto raw = run.dos.setDeviceInformation(handle, static_cast<uint16_t>((info.value | devinfo::rawMode) & 0x00FF));
    if (!raw.ok()) {
      run.files.remove(fileNumber);
      run.dos.close(handle);
      raiseRunTimeError(rte::deviceIoError, where);
    }
    // Looked up again because the local record was moved into the table. The flag makes later
    // reads skip the seek and setPosition do nothing.
    run.files.find(fileNumber)->isCharacterDevice = true;
  }
}

void detail::moveRefused(Run& run, const DosResult<uint32_t>& moved, CallSite where) {
  raiseIfCritical(run, moved, where);
  raiseRunTimeError(rte::badRecordNumber, where);
}

void detail::readRefused(Run& run, const DosResult<uint16_t>& got, bool characterDevice, CallSite where) {
  raiseIfRefused(run, got, characterDevice, where);
  raiseRunTimeError(rte::deviceIoError, where);  // not reached: the result was a refusal
}

namespace {
// Takes what the host holds from its pointer, which stands at `pointer`.
void noteHeldBytes(Run& run, BinaryFile& file, int64_t pointer) {
  std::span<const uint8_t> held = file.isCharacterDevice ? std::span<const uint8_t>() : run.dos.heldBytes(file.osHandle);
  // heldStart is also where the DOS pointer stands. With the pointer at 512 and 100 bytes held,
  // the range is 512 to 612, end excluded. The bytes stay the host's; only their address is kept.
  file.heldStart = pointer;
  file.heldEnd = pointer + static_cast<int64_t>(held.size());
  file.held = held.data();
}
void forgetHeldBytes(BinaryFile& file) {
  // With -1 at both ends no position lies in the range, and the pointer matches no position, so
  // the next read of a disk file must seek.
  file.heldStart = file.heldEnd = -1;
  file.held = nullptr;
}
}  // namespace

void detail::readFromDos(Run& run, BinaryFile& file, std::span<uint8_t> into, CallSite where) {
  // Until the calls below succeed, the pointer and the host's buffer are not known.
  int64_t pointer = file.heldStart;
  forgetHeldBytes(file);
  // Reads served from held bytes advance the position but not the DOS pointer: after 20 such bytes
  // from 512 the position is 532 and the pointer still 512, so a seek is due.
  if (!file.isCharacterDevice && pointer != file.position) {
    auto moved = run.dos.seek(file.osHandle, static_cast<uint32_t>(file.position));
    if (!moved.ok()) moveRefused(run, moved, where);
  }
  auto got = run.dos.read(file.osHandle, into);
  if (!got.ok()) readRefused(run, got, file.isCharacterDevice, where);

  size_t count = std::min<size_t>(got.value, into.size());
  int64_t after = file.position + static_cast<int64_t>(count);
  noteHeldBytes(run, file, after);
  // The position must stay below 2^31 to fit its 32 bits. On this error it keeps its old value
  // while the pointer has moved on, so the next read seeks back.
  if (after >= kPositionLimit) raiseRunTimeError(rte::badRecordNumber, where);
  file.position = static_cast<int32_t>(after);
  // Only a short read sets the end. Reading all 10 bytes of a 10-byte file leaves it false; the
  // next read gets 0 bytes and sets it.
  file.endReached = count < into.size();
  std::fill(into.begin() + static_cast<std::ptrdiff_t>(count), into.end(), uint8_t{0});
}

// If the seek is refused, the position and end flag keep their old values, but the held bytes are
// already forgotten.
void detail::moveDosPointer(Run& run, BinaryFile& file, int64_t target, CallSite where) {
  forgetHeldBytes(file);
  auto moved = run.dos.seek(file.osHandle, static_cast<uint32_t>(target));
  if (!moved.ok()) moveRefused(run, moved, where);
  noteHeldBytes(run, file, target);
  file.position = static_cast<int32_t>(target);
  file.endReached = false;
}

void readBytes(Run& run, int16_t fileNumber, Text& into, CallSite where) {
  openFile(run, fileNumber, where);
  readBytes(run, fileNumber, std::span<uint8_t>(reinterpret_cast<uint8_t*>(into.data()), into.size()), where);
}

void closeFile(Run& run, std::initializer_list<int16_t> fileNumbers, CallSite where) {
  if (fileNumbers.size() == 0) return closeAllFiles(run, where);
  for (int16_t number : fileNumbers) {
    BinaryFile* file = run.files.find(number);
    if (!file) continue;
    // Copied out first, because remove destroys the record they are read from.
    uint16_t handle = file->osHandle;
    bool characterDevice = file->isCharacterDevice;
    run.files.remove(number);  // discarded whether or not DOS closes it
    // A refusal raises at once, so numbers later in the list stay open.
    raiseIfRefused(run, run.dos.close(handle), characterDevice, where);
  }
}

void closeAllFiles(Run& run, CallSite where) {
  while (int number = run.files.firstOpen()) closeFile(run, {static_cast<int16_t>(number)}, where);
}

void closeEveryFileQuietly(Run& run, CallSite where) {
  // Each refusal has discarded its file before it raises, so this ends.
  while (run.files.firstOpen()) {
    try {
      closeAllFiles(run, where);
    } catch (const RunTimeError&) {
    } catch (const EndFromOutside&) {
      // A close cut short by an end: the run is ending already.
    }
  }
}

void criticalErrorHandler(Run& run, const CriticalError& error, CallSite where) {
  // Asked first, since a sharing or lock violation outranks the critical code, and before the disk
  // reset makes another DOS call.
  if (sharingViolation(run)) raiseRunTimeError(rte::permissionDenied, where);
  switch (error.code) {
    case 0x00:
      run.dos.diskReset();  // a critical error during the reset itself is ignored by the host
      raiseRunTimeError(rte::permissionDenied, where);
    case 0x01:
      raiseRunTimeError(rte::deviceUnavailable, where);
    case 0x09:
      raiseRunTimeError(rte::outOfPaper, where);
    case 0x0A:
      raiseRunTimeError(rte::deviceFault, where);
    case 0x02:
      // On Windows, error 21 arrives as code 2 (21 - 19): diskNotReady on a drive, deviceTimeout
      // on a character device.
      raiseRunTimeError(error.onDiskDrive ? rte::diskNotReady : rte::deviceTimeout, where);
    case 0x07:
      if (error.onDiskDrive) raiseRunTimeError(rte::diskMediaError, where);
      break;
  }
  // Takes the remaining codes, and 0x07 when it did not come from a disk drive.
  raiseRunTimeError(rte::deviceIoError, where);
}

}  // namespace tarnbek
