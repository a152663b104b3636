// Numbered binary files: opening by the run time's rules, fixed-size reads, positions, closing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>

#include "platform/dos.h"
#include "runtime/file_table.h"
#include "runtime/run.h"
#include "runtime/text.h"

namespace tarnbek {

inline constexpr int16_t kDefaultRecordLength = -1;

void openBinary(Run& run, const Text& name, int16_t fileNumber, int16_t recordLength, FileMode mode,
                CallSite where = CallSite::current());
namespace detail {
inline constexpr int64_t kPositionLimit = int64_t{1} << 31;
// The refusals of a move or a read, out of line: the usual read meets neither.
[[noreturn]] void moveRefused(Run& run, const DosResult<uint32_t>& moved, CallSite where);
[[noreturn]] void readRefused(Run& run, const DosResult<uint16_t>& got, bool characterDevice, CallSite where);
// The read of bytes the host does not hold yet: the pointer moved to the position unless it
// stands there, then one DOS read.
void readFromDos(Run& run, BinaryFile& file, std::span<uint8_t> into, CallSite where);
// The DOS move of setPosition; `target` is 0-based.
void moveDosPointer(Run& run, BinaryFile& file, int64_t target, CallSite where);
}  // namespace detail

// Reads exactly into.size() bytes at the file's position; what the file lacks reads as 0x00.
// Inline, as the record walk makes one for every field and every byte of a name: nearly all
// of them stand in the bytes the host holds, and are copied from there.
[[gnu::always_inline]] inline void readBytes(Run& run, int16_t fileNumber, std::span<uint8_t> into,
                                            CallSite where = CallSite::current()) {
  BinaryFile* file = run.files.find(fileNumber);
  if (!file) raiseRunTimeError(rte::badFileNameOrNumber, where);
  if (file->mode != FileMode::binary && file->mode != FileMode::random) raiseRunTimeError(rte::badFileMode, where);
  if (into.empty()) return;

  int64_t end = file->position + static_cast<int64_t>(into.size());
  if (file->position >= file->heldStart && end <= file->heldEnd) {
    // A whole read, as DOS would have given it from the same bytes.
    if (end >= detail::kPositionLimit) raiseRunTimeError(rte::badRecordNumber, where);
    detail::copyBytes(reinterpret_cast<char*>(into.data()),
                      reinterpret_cast<const char*>(file->held + (file->position - file->heldStart)), into.size());
    file->position = static_cast<int32_t>(end);
    file->endReached = false;
    return;
  }
  detail::readFromDos(run, *file, into, where);
}
// The held bytes (Dos::heldBytes) are the reader's fast doors, all named held...: heldAhead
// to look at them, heldRun to find a whole run of reads in them, heldTake to take that run.
//
// The bytes from the file's position on that the host holds already, none when it holds
// none there or the file takes no binary reads: a reader may look ahead in them, and a
// readBytes of them then makes no DOS call.
inline std::span<const uint8_t> heldAhead(Run& run, int16_t fileNumber, CallSite where = CallSite::current()) {
  BinaryFile* file = run.files.find(fileNumber);
  if (!file) raiseRunTimeError(rte::badFileNameOrNumber, where);
  if (file->mode != FileMode::binary && file->mode != FileMode::random) return {};
  if (file->position < file->heldStart || file->position >= file->heldEnd) return {};
  return {file->held + (file->position - file->heldStart), static_cast<size_t>(file->heldEnd - file->position)};
}
// The held bytes from the position on and the position itself (0-based), for a reader that
// takes several reads in a row at once; none, and nothing raised, where heldAhead would give
// none or raise (the reads one by one then raise what they must).
struct HeldRun {
  std::span<const uint8_t> bytes;
  int64_t position = 0;
};
inline HeldRun heldRun(Run& run, int16_t fileNumber) {
  BinaryFile* file = run.files.find(fileNumber);
  if (!file || (file->mode != FileMode::binary && file->mode != FileMode::random)) return {};
  if (file->position < file->heldStart || file->position >= file->heldEnd) return {};
  return {{file->held + (file->position - file->heldStart), static_cast<size_t>(file->heldEnd - file->position)},
          file->position};
}
// The reads and moves forward over the first `count` bytes of heldRun, taken at once, with
// their effect: the position past them and the end flag cleared. Only for bytes that heldRun
// offered, ending below 2^31 - 1, where none of those reads or moves could be refused.
inline void heldTake(Run& run, int16_t fileNumber, size_t count) {
  BinaryFile* file = run.files.find(fileNumber);
  file->position = static_cast<int32_t>(file->position + static_cast<int64_t>(count));
  file->endReached = false;
}
// Size 0: the destination is a text, and the count is its current length.
void readBytes(Run& run, int16_t fileNumber, Text& into, CallSite where = CallSite::current());
// The end test and the two position operations are inline as well: each record asks for
// the end once and passes over its data block and its conditions' tails by position.
inline int16_t atEnd(Run& run, int16_t fileNumber, CallSite where = CallSite::current()) {
  BinaryFile* file = run.files.find(fileNumber);
  if (!file) raiseRunTimeError(rte::badFileNameOrNumber, where);
  return file->endReached ? -1 : 0;
}
inline int32_t currentPosition(Run& run, int16_t fileNumber, CallSite where = CallSite::current()) {
  BinaryFile* file = run.files.find(fileNumber);
  if (!file) raiseRunTimeError(rte::badFileNameOrNumber, where);
  if (file->position + int64_t{1} >= detail::kPositionLimit) raiseRunTimeError(rte::badRecordNumber, where);
  return file->position + 1;
}
inline void setPosition(Run& run, int16_t fileNumber, int32_t position, CallSite where = CallSite::current()) {
  BinaryFile* file = run.files.find(fileNumber);
  if (!file) raiseRunTimeError(rte::badFileNameOrNumber, where);
  if (file->isCharacterDevice) return;
  if (position <= 0) raiseRunTimeError(rte::badRecordNumber, where);
  int64_t target = position - 1;
  // Forward within the bytes the host holds: a move no host refuses, so it is left to the
  // next read that needs the pointer.
  if (target >= file->position && target >= file->heldStart && target <= file->heldEnd) {
    file->position = static_cast<int32_t>(target);
    file->endReached = false;
    return;
  }
  detail::moveDosPointer(run, *file, target, where);
}
// No numbers closes every open file; numbers that are not open are passed over.
void closeFile(Run& run, std::initializer_list<int16_t> fileNumbers, CallSite where = CallSite::current());
// Every open file, lowest number first; the first refusal raises (its file discarded all the same).
void closeAllFiles(Run& run, CallSite where = CallSite::current());
// The run is ending already (a report, a signal): every file is closed, whatever one close
// says, and no refusal raises anything.
void closeEveryFileQuietly(Run& run, CallSite where = CallSite::current());

// Turns a critical error into the run-time error that stands for it.
[[noreturn]] void criticalErrorHandler(Run& run, const CriticalError& error, CallSite where);

}  // namespace tarnbek
