// Field reads of the signature file: one read of each field's size, names a byte at a time.
#include "listing/signature_reader.h"

#include <array>
#include <bit>
#include <cstring>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "runtime/binary_file.h"
#include "runtime/conversion.h"

namespace tarnbek {

namespace {

bool isStreamControl(uint8_t byte) { return byte == 0x00 || byte == 0x0D || byte == 0x0A; }

// The first 00h, CR or LF in [from, end), or end: the name's end and, in the same pass,
// whether the name holds a byte that the line output would have to look for again.
const uint8_t* findStreamControl(const uint8_t* from, const uint8_t* end) {
#if defined(__SSE2__) || defined(_M_X64)
  const __m128i cr = _mm_set1_epi8(0x0D), lf = _mm_set1_epi8(0x0A), zero = _mm_setzero_si128();
  for (; end - from >= 16; from += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, zero), _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
    if (auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits))) return from + std::countr_zero(mask);
  }
#endif
  while (from < end && !isStreamControl(*from)) ++from;
  return from;
}

}  // namespace

Text SignatureReader::readName(CallSite where) {
  Text name(run_.texts, "", where);
  nameHoldsLineBreak_ = false;
  for (;;) {
    // The bytes before the next 0x00 that the host holds are taken in one go, with the same
    // checks as one read and one append for each: no read of them can be refused, and the
    // appends are charged step by step.
    std::span<const uint8_t> ahead = heldAhead(run_, fileNumber_, where);
    size_t run = 0;
    if (!ahead.empty()) {
      const uint8_t* end = ahead.data() + ahead.size();
      const uint8_t* stop = findStreamControl(ahead.data(), end);
      if (stop != end && *stop != 0x00) {  // a CR or LF: the name's end is further on
        nameHoldsLineBreak_ = true;
        const void* zero = std::memchr(stop, 0, static_cast<size_t>(end - stop));
        stop = zero ? static_cast<const uint8_t*>(zero) : end;
      }
      run = static_cast<size_t>(stop - ahead.data());
    }
    if (run > 0 && currentPosition(run_, fileNumber_, where) + static_cast<int64_t>(run) <= detail::kPositionLimit) {
      char* room = name.appendEachByte(run, where);
      readBytes(run_, fileNumber_, std::span(reinterpret_cast<uint8_t*>(room), run), where);
    }
    std::array<uint8_t, 1> field{};
    readBytes(run_, fileNumber_, field, where);
    if (field[0] == 0x00) return name;
    if (isStreamControl(field[0])) nameHoldsLineBreak_ = true;
    name.appendByte(field[0], where);
  }
}

HeldRecordReader::HeldRecordReader(Run& run, int16_t fileNumber) : run_(run), fileNumber_(fileNumber) {
  HeldRun held = heldRun(run, fileNumber);
  const uint8_t* from = held.bytes.data();
  const uint8_t* end = from + held.bytes.size();
  if (held.bytes.size() < 2) return;  // the id's two bytes
  const uint8_t* name = from + 2;
  const uint8_t* stop = findStreamControl(name, end);
  bool lineBreak = false;
  if (stop != end && *stop != 0x00) {
    lineBreak = true;
    const void* zero = std::memchr(stop, 0, static_cast<size_t>(end - stop));
    stop = zero ? static_cast<const uint8_t*>(zero) : end;
  }
  // After the name's 0x00: the two versions and the length, the data block, the count.
  auto afterName = static_cast<size_t>(end - stop);
  if (afterName < 5) return;
  uint32_t skip = dataBlockSkip(static_cast<int16_t>(static_cast<uint16_t>(stop[3] | stop[4] << 8)));
  if (afterName <= 5 + size_t{skip}) return;
  uint8_t count = stop[5 + skip];
  // Each entry takes 8 bytes at most: the record ends at or before this.
  size_t longest = static_cast<size_t>(stop - from) + 6 + skip + 8 * size_t{count};
  if (longest > held.bytes.size() || held.position + static_cast<int64_t>(longest) + 1 >= detail::kPositionLimit) return;
  // The store's room, as the reads one by one charge it: the name's steps (the last one
  // holds the name twice, less a byte), then every field's text beside the name.
  auto n = static_cast<size_t>(stop - name);
  if (n > kMaxTextLength || 2 * n + 2 > run.texts.capacity() - run.texts.used()) return;
  start_ = next_ = from;
  name_ = name;
  nameEnd_ = stop;
  nameHoldsLineBreak_ = lineBreak;
}

bool SignatureReader::atEnd(CallSite where) { return tarnbek::atEnd(run_, fileNumber_, where) != 0; }

}  // namespace tarnbek
