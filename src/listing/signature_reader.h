// The signature file's fields, read in file order over file number 1.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/binary_file.h"
#include "runtime/run.h"

namespace tarnbek {

enum class ConditionKind : uint8_t { Skip = 0, DestFunction = 1, DestOffset = 2 };

class SignatureReader {
 public:
  SignatureReader(Run& run, int16_t fileNumber) : run_(run), fileNumber_(fileNumber) {}

  // Each field is converted through its text, of which only the store's accounting is
  // kept: the check that the store has room for it. Inline, as every field comes here.
  int16_t readInt16(CallSite where = CallSite::current()) {
    std::array<uint8_t, 2> field{};
    readBytes(run_, fileNumber_, field, where);
    TextStore::Held text(run_.texts, field.size(), where);
    return static_cast<int16_t>(static_cast<uint16_t>(field[0] | field[1] << 8));
  }
  uint16_t readUint16(CallSite where = CallSite::current()) { return static_cast<uint16_t>(readInt16(where)); }
  int readByte(CallSite where = CallSite::current()) {
    std::array<uint8_t, 1> field{};
    readBytes(run_, fileNumber_, field, where);
    TextStore::Held text(run_.texts, field.size(), where);
    return field[0];
  }
  // The next fields, of `widest` bytes at most, in one go when no read of them and no store
  // check of their texts can fail: every text is let go before the next is made, so the
  // widest one's check covers them all. False otherwise, and nothing is read.
  bool heldTakeFields(std::span<uint8_t> into, size_t widest) {
    return widest <= run_.texts.capacity() - run_.texts.used() && heldTake(run_, fileNumber_, into);
  }
  // Bytes up to a 0x00, which is not part of the name; the end of the file reads as 0x00.
  Text readName(CallSite where = CallSite::current());
  // Whether the last name read holds a CR or an LF (never a 0x00, which ends it).
  bool nameHoldsLineBreak() const { return nameHoldsLineBreak_; }
  // Inline, as each record passes over its data block and its conditions' tails.
  void passOver(uint32_t distance, CallSite where = CallSite::current()) {
    // Formed in 32 bits; a sum at or past 2^31 is refused by setPosition as a bad position.
    uint32_t target = static_cast<uint32_t>(currentPosition(run_, fileNumber_, where)) + distance;
    setPosition(run_, fileNumber_, static_cast<int32_t>(target), where);
  }
  bool atEnd(CallSite where = CallSite::current());

 private:
  Run& run_;
  int16_t fileNumber_;
  bool nameHoldsLineBreak_ = false;
};

// The distance past a data block of `length` words: the 16-bit product taken unsigned, so a
// length outside 0 to 16383 never moves the reading position backwards.
inline uint32_t dataBlockSkip(int16_t length) {
  return static_cast<uint16_t>(static_cast<uint16_t>(length) * 2u);
}

}  // namespace tarnbek
