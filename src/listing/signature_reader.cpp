// Field reads of the signature file: one read of each field's size, names a byte at a time.
#include "listing/signature_reader.h"

#include <array>

#include "runtime/binary_file.h"
#include "runtime/conversion.h"

namespace tarnbek {

int16_t SignatureReader::readInt16(CallSite where) {
  std::array<uint8_t, 2> field{};
  readBytes(run_, fileNumber_, field, where);
  return bytesToInt16(fieldText(run_.texts, field, where), where);
}

int SignatureReader::readByte(CallSite where) {
  std::array<uint8_t, 1> field{};
  readBytes(run_, fileNumber_, field, where);
  return byteValue(fieldText(run_.texts, field, where), where);
}

Text SignatureReader::readName(CallSite where) {
  Text name(run_.texts, "", where);
  for (;;) {
    std::array<uint8_t, 1> field{};
    readBytes(run_, fileNumber_, field, where);
    if (field[0] == 0x00) return name;
    name.appendByte(field[0], where);
  }
}

void SignatureReader::passOver(uint32_t distance, CallSite where) {
  // Formed in 32 bits; a sum at or past 2^31 is refused by setPosition as a bad position.
  uint32_t target = static_cast<uint32_t>(currentPosition(run_, fileNumber_, where)) + distance;
  setPosition(run_, fileNumber_, static_cast<int32_t>(target), where);
}

bool SignatureReader::atEnd(CallSite where) { return tarnbek::atEnd(run_, fileNumber_, where) != 0; }

}  // namespace tarnbek
