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

// A record's fields read at once from the bytes the host holds, with a local pointer: the
// second reader of the record walk, for a record that the host holds whole and whose reads
// could none of them fail (its position stays below 2^31, the text store has room for its
// name and every field's text). Those conditions are checked once, when it is made; then its
// reads have the effect the reads one by one would have had, and finish() moves the
// position past the record at once.
class HeldRecordReader {
 public:
  // The name: its bytes where the host holds them, charged to the store as its text would be.
  class Name {
   public:
    Name(TextStore& store, std::string_view bytes) : bytes_(bytes), held_(store, bytes.size(), CallSite::current()) {}
    std::string_view view() const { return bytes_; }
    size_t size() const { return bytes_.size(); }

   private:
    std::string_view bytes_;
    TextStore::Held held_;
  };

  HeldRecordReader(Run& run, int16_t fileNumber);
  // Whether the next record is held whole and can be read here; otherwise nothing is read.
  bool holdsRecord() const { return next_ != nullptr; }

  int16_t readInt16(CallSite = CallSite::current()) {
    auto value = static_cast<int16_t>(static_cast<uint16_t>(next_[0] | next_[1] << 8));
    next_ += 2;
    return value;
  }
  uint16_t readUint16(CallSite where = CallSite::current()) { return static_cast<uint16_t>(readInt16(where)); }
  int readByte(CallSite = CallSite::current()) { return *next_++; }
  bool atEnd(CallSite = CallSite::current()) const { return false; }  // the id was read whole
  Name readName(CallSite = CallSite::current()) {
    next_ = nameEnd_ + 1;
    return Name(run_.texts, std::string_view(reinterpret_cast<const char*>(name_), static_cast<size_t>(nameEnd_ - name_)));
  }
  bool nameHoldsLineBreak() const { return nameHoldsLineBreak_; }
  void passOver(uint32_t distance, CallSite = CallSite::current()) { next_ += distance; }
  // The position past the bytes read, as the reads would have left it.
  void finish() { heldTake(run_, fileNumber_, static_cast<size_t>(next_ - start_)); }

 private:
  Run& run_;
  int16_t fileNumber_;
  const uint8_t* start_ = nullptr;
  const uint8_t* next_ = nullptr;  // null: the record is not held whole
  const uint8_t* name_ = nullptr;
  const uint8_t* nameEnd_ = nullptr;  // its 0x00
  bool nameHoldsLineBreak_ = false;
};

// The distance past a data block of `length` words: the 16-bit product taken unsigned, so a
// length outside 0 to 16383 never moves the reading position backwards.
inline uint32_t dataBlockSkip(int16_t length) {
  return static_cast<uint16_t>(static_cast<uint16_t>(length) * 2u);
}

}  // namespace tarnbek
