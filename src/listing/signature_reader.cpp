// Field reads of the signature file: one read of each field's size, names a byte at a time.
#include "listing/signature_reader.h"

#include <array>
#include <cstring>

#include "runtime/binary_file.h"
#include "runtime/conversion.h"

namespace tarnbek {

Text SignatureReader::readName(CallSite where) {
  Text name(run_.texts, "", where);
  for (;;) {
    // The bytes before the next 0x00 that the host holds are taken in one go, with the same
    // checks as one read and one append for each: no read of them can be refused, and the
    // appends are charged step by step.
    std::span<const uint8_t> ahead = bytesAhead(run_, fileNumber_, where);
    size_t run = 0;
    if (!ahead.empty()) {
      const void* zero = std::memchr(ahead.data(), 0, ahead.size());
      run = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - ahead.data()) : ahead.size();
    }
    if (run > 0 && currentPosition(run_, fileNumber_, where) + static_cast<int64_t>(run) <= detail::kPositionLimit) {
      char* room = name.appendEachByte(run, where);
      readBytes(run_, fileNumber_, std::span(reinterpret_cast<uint8_t*>(room), run), where);
    }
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
