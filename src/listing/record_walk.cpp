// The record walk and the text of its two kinds of line.
#include "listing/record_walk.h"

#include <cstring>

#include "listing/signature_reader.h"
#include "runtime/binary_file.h"
#include "runtime/conversion.h"
#include "runtime/line_output.h"

namespace tarnbek {

namespace {

constexpr std::string_view kConditionLead = "  Condition: Jump source offset = 0x";
constexpr std::string_view kDestFunction = " dest. function no. = ";
constexpr std::string_view kDestOffset = " dest. offset = 0x";

// A line is put together from its pieces (the program's own texts, bytes from the file, and
// numbers in their text forms) by a function of its line kind, given one of the two lines
// below, and written at its end. Each converted number is an intermediate text of the
// expression and holds a temporary slot while it is appended; the numbers' texts are not
// made: their bytes are formed here and only their charges to the store are kept, in order.
//
// When the store has room for every charge the line can make, and the slots for every guard,
// none of the checks can fail and none leaves a trace once the line is written: the line is
// then put together without them (UncheckedLine). Otherwise each is made as it comes
// (CheckedLine). The same pieces, the same call sites, either way.

// A line that no check can fail: put straight into the host's output room where it offers
// some, else into a buffer. A pointer and two flags, which stay in registers.
class UncheckedLine {
 public:
  UncheckedLine(Run& run, char* bytes, bool inRoom) : run_(run), start_(bytes), at_(bytes), inRoom_(inRoom) {}

  // One of the program's own texts, none of which holds a 00h, CR or LF.
  UncheckedLine& text(std::string_view bytes, CallSite = CallSite::current()) {
    detail::copyBytes(at_, bytes.data(), bytes.size());
    at_ += bytes.size();
    return *this;
  }
  // Bytes from the file, of which the reader has noted whether they hold a CR or an LF.
  UncheckedLine& field(std::string_view bytes, bool holdsLineBreak, CallSite where = CallSite::current()) {
    plain_ = plain_ && !holdsLineBreak;
    return text(bytes, where);
  }
  UncheckedLine& decimal(int16_t value, CallSite = CallSite::current()) {
    at_ = putTrimmedDecimal(at_, value);
    return *this;
  }
  UncheckedLine& hex(uint16_t value, CallSite = CallSite::current()) {
    at_ = putHex(at_, value);
    return *this;
  }
  void write(CallSite where = CallSite::current()) {
    auto size = static_cast<size_t>(at_ - start_);
    if (inRoom_ && plain_) writeLineInRoom(run_, start_, size, where);
    else if (plain_) writePlainLine(run_, std::string_view(start_, size), where);
    else writeLine(run_, std::string_view(start_, size), where);
  }

 private:
  Run& run_;
  char* start_;
  char* at_;
  bool inRoom_;
  bool plain_ = true;  // no 00h, CR or LF in the line
};

// A line whose pieces are each made with their checks: the text of the line grows, and each
// number's texts are charged while it is appended.
class CheckedLine {
 public:
  CheckedLine(Run& run, CallSite where) : run_(run), line_(run.texts, "", where), slot_(run.temps, where) {}

  CheckedLine& text(std::string_view bytes, CallSite where = CallSite::current()) {
    line_.append(bytes, where);
    return *this;
  }
  CheckedLine& field(std::string_view bytes, bool, CallSite where = CallSite::current()) { return text(bytes, where); }
  // formatDecimal, then trimLeading of it, each held while the next is made and appended.
  [[gnu::noinline]] CheckedLine& decimal(int16_t value, CallSite where = CallSite::current()) {
    char buffer[8];
    std::string_view formatted = decimalForm(value, buffer);
    std::string_view trimmed = formatted.substr(formatted[0] == ' ' ? 1 : 0);
    TempSlots::Guard formattedSlot(run_.temps, where);
    TextStore::Held formattedText(run_.texts, formatted.size(), where);
    TempSlots::Guard trimmedSlot(run_.temps, where);
    TextStore::Held trimmedText(run_.texts, trimmed.size(), where);
    line_.append(trimmed, where);
    return *this;
  }
  // formatHex, held while it is appended.
  [[gnu::noinline]] CheckedLine& hex(uint16_t value, CallSite where = CallSite::current()) {
    char buffer[8];
    std::string_view formatted = hexForm(value, buffer);
    TempSlots::Guard slot(run_.temps, where);
    TextStore::Held text(run_.texts, formatted.size(), where);
    line_.append(formatted, where);
    return *this;
  }
  void write(CallSite where = CallSite::current()) { writeLine(run_, line_, where); }

 private:
  Run& run_;
  Text line_;
  TempSlots::Guard slot_;
};

constexpr size_t kLongestUnchecked = 256;

// The most a line holds in the store while it grows is the old text and the new one, and
// the two texts of a number: 6 bytes each.
bool canPassEveryCheck(const Run& run, size_t longest) {
  return longest <= kLongestUnchecked && 2 * longest + 12 <= run.texts.capacity() - run.texts.used() &&
         run.temps.inUse() + 3 <= TempSlots::kSlots;
}

// Puts a line of at most `longest` bytes together and writes it: `pieces(line)` does both,
// given the line that fits the store's room. Inline, so that the unchecked line's state
// never leaves the registers.
template <class Pieces>
[[gnu::always_inline]] inline void makeLine(Run& run, size_t longest, Pieces&& pieces,
                                            CallSite where = CallSite::current()) {
  if (canPassEveryCheck(run, longest)) {
    char buffer[kLongestUnchecked];
    char* room = lineRoom(run, longest);
    UncheckedLine line(run, room ? room : buffer, room != nullptr);
    pieces(line);
  } else {
    CheckedLine line(run, where);
    pieces(line);
  }
}

// The most bytes of the two kinds of line besides the name: numbers at their longest.
constexpr size_t kRecordLineBesidesName = 6 + 2 + 2 + 3 + 1 + 3 + 11 + 6;
constexpr size_t kConditionLineLongest = kConditionLead.size() + 4 + kDestFunction.size() + 6;

// One record read through `reader` and listed; false when its id read finds the end. Written
// once for both readers, the one that reads field by field and the one that reads a record the
// host holds whole, so that each rule of the format is here once and each line is made and
// written from one place: a report names the same call site whichever reader ran.
template <class Reader>
bool listRecord(Run& run, Reader& reader) {
  int16_t id = reader.readInt16();
  if (reader.atEnd()) return false;
  auto name = reader.readName();
  int minorVersion = reader.readByte();
  int majorVersion = reader.readByte();
  int16_t length = reader.readInt16();
  reader.passOver(dataBlockSkip(length));
  makeLine(run, kRecordLineBesidesName + name.size(), [&](auto& line) {
    line.decimal(id TARNBEK_AND_CHAINED_SITE)
        .text(", " TARNBEK_AND_CHAINED_SITE)
        .field(name.view(), reader.nameHoldsLineBreak() TARNBEK_AND_CHAINED_SITE)
        .text(", " TARNBEK_AND_CHAINED_SITE)
        .decimal(static_cast<int16_t>(majorVersion) TARNBEK_AND_CHAINED_SITE)
        .text("." TARNBEK_AND_CHAINED_SITE)
        .decimal(static_cast<int16_t>(minorVersion) TARNBEK_AND_CHAINED_SITE)
        .text(", length = " TARNBEK_AND_CHAINED_SITE)
        .decimal(length TARNBEK_AND_CHAINED_SITE)
        .write(TARNBEK_CHAINED_SITE);
  });

  int conditionCount = reader.readByte();
  for (int entry = 0; entry < conditionCount; ++entry) {
    uint16_t sourceOffset = reader.readUint16();
    switch (static_cast<ConditionKind>(reader.readByte())) {
      case ConditionKind::Skip:
        reader.passOver(5);
        break;
      case ConditionKind::DestFunction: {
        int16_t destFunction = reader.readInt16();
        makeLine(run, kConditionLineLongest, [&](auto& line) {
          line.text(kConditionLead TARNBEK_AND_CHAINED_SITE)
              .hex(sourceOffset TARNBEK_AND_CHAINED_SITE)
              .text(kDestFunction TARNBEK_AND_CHAINED_SITE)
              .decimal(destFunction TARNBEK_AND_CHAINED_SITE)
              .write(TARNBEK_CHAINED_SITE);
        });
        reader.passOver(3);
        break;
      }
      case ConditionKind::DestOffset: {
        uint16_t destOffset = reader.readUint16();
        makeLine(run, kConditionLineLongest, [&](auto& line) {
          line.text(kConditionLead TARNBEK_AND_CHAINED_SITE)
              .hex(sourceOffset TARNBEK_AND_CHAINED_SITE)
              .text(kDestOffset TARNBEK_AND_CHAINED_SITE)
              .hex(destOffset TARNBEK_AND_CHAINED_SITE)
              .write(TARNBEK_CHAINED_SITE);
        });
        reader.passOver(3);
        break;
      }
      default:
        break;  // kinds 3 to 255 end with their kind byte
    }
  }
  return true;
}

}  // namespace

void walkRecords(Run& run) {
  SignatureReader reader(run, 1);
  for (;;) {
    // A record the host holds whole is read at once; any other field by field.
    if (HeldRecordReader held(run, 1); held.holdsRecord()) {
      listRecord(run, held);
      held.finish();
    } else if (!listRecord(run, reader)) {
      return;
    }
  }
}

}  // namespace tarnbek
