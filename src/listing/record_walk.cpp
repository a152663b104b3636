// The record walk and the text of its two kinds of line.
#include "listing/record_walk.h"

#include <cstring>
#include <optional>

#include "listing/signature_reader.h"
#include "runtime/binary_file.h"
#include "runtime/conversion.h"
#include "runtime/line_output.h"

namespace tarnbek {

namespace {

constexpr std::string_view kConditionLead = "  Condition: Jump source offset = 0x";
constexpr std::string_view kDestFunction = " dest. function no. = ";
constexpr std::string_view kDestOffset = " dest. offset = 0x";

// A line being built: each converted number is an intermediate text of the expression and
// holds a temporary slot while it is appended. The numbers' texts are not made: their bytes
// are formed here and only their charges to the store are kept, in the same order.
//
// When the store has room for every charge the line can make, and the slots for every guard,
// none of the checks can fail and none leaves a trace once the line is written: the line is
// then put together in a buffer, without them. Otherwise each is made as it comes.
class LineBuilder {
 public:
  // `longest`: the most bytes the line can come to.
  LineBuilder(Run& run, size_t longest, CallSite where = CallSite::current())
      : run_(run), unchecked_(canPassEveryCheck(run, longest)) {
    if (unchecked_) {
      // Straight into the host's output block where it offers room.
      if (char* room = lineRoom(run, longest)) bytes_ = room, inRoom_ = true;
    } else {
      line_.emplace(run.texts, "", where);
      slot_.emplace(run.temps, where);
    }
  }

  // One of the program's own texts, none of which holds a 00h, CR or LF.
  LineBuilder& text(std::string_view bytes, CallSite where = CallSite::current()) {
    if (unchecked_) put(bytes);
    else line_->append(bytes, where);
    return *this;
  }
  // Bytes from the file, of which the reader has noted whether they hold a CR or an LF.
  LineBuilder& field(std::string_view bytes, bool holdsLineBreak, CallSite where = CallSite::current()) {
    plain_ = plain_ && !holdsLineBreak;
    return text(bytes, where);
  }
  // formatDecimal, then trimLeading of it, each held while the next is made and appended.
  LineBuilder& decimal(int16_t value, CallSite where = CallSite::current()) {
    if (unchecked_) length_ = static_cast<size_t>(putTrimmedDecimal(bytes_ + length_, value) - bytes_);
    else checkedDecimal(value, where);
    return *this;
  }
  // formatHex, held while it is appended.
  LineBuilder& hex(uint16_t value, CallSite where = CallSite::current()) {
    if (unchecked_) length_ = static_cast<size_t>(putHex(bytes_ + length_, value) - bytes_);
    else checkedHex(value, where);
    return *this;
  }
  void write(CallSite where = CallSite::current()) {
    if (inRoom_ && plain_) writeLineInRoom(run_, bytes_, length_, where);
    else if (unchecked_ && plain_) writePlainLine(run_, std::string_view(bytes_, length_), where);
    else if (unchecked_) writeLine(run_, std::string_view(bytes_, length_), where);
    else writeLine(run_, *line_, where);
  }

 private:
  static constexpr size_t kBuffer = 256;

  // Out of line, so that the usual way stays small enough to be inlined.
  [[gnu::noinline]] void checkedDecimal(int16_t value, CallSite where) {
    char buffer[8];
    std::string_view formatted = decimalForm(value, buffer);
    std::string_view trimmed = formatted.substr(formatted[0] == ' ' ? 1 : 0);
    TempSlots::Guard formattedSlot(run_.temps, where);
    TextStore::Held formattedText(run_.texts, formatted.size(), where);
    TempSlots::Guard trimmedSlot(run_.temps, where);
    TextStore::Held trimmedText(run_.texts, trimmed.size(), where);
    line_->append(trimmed, where);
  }
  [[gnu::noinline]] void checkedHex(uint16_t value, CallSite where) {
    char buffer[8];
    std::string_view formatted = hexForm(value, buffer);
    TempSlots::Guard slot(run_.temps, where);
    TextStore::Held text(run_.texts, formatted.size(), where);
    line_->append(formatted, where);
  }

  // The most a line holds in the store while it grows is the old text and the new one, and
  // the two texts of a number: 6 bytes each.
  static bool canPassEveryCheck(const Run& run, size_t longest) {
    return longest <= kBuffer && 2 * longest + 12 <= run.texts.capacity() - run.texts.used() &&
           run.temps.inUse() + 3 <= TempSlots::kSlots;
  }
  void put(std::string_view bytes) {
    detail::copyBytes(bytes_ + length_, bytes.data(), bytes.size());
    length_ += bytes.size();
  }

  Run& run_;
  bool unchecked_;
  bool plain_ = true;  // no 00h, CR or LF in the line
  std::optional<Text> line_;
  std::optional<TempSlots::Guard> slot_;
  size_t length_ = 0;
  char buffer_[kBuffer];
  char* bytes_ = buffer_;  // the buffer, or the room in the host's output block
  bool inRoom_ = false;
};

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
  LineBuilder(run, kRecordLineBesidesName + name.size())
      .decimal(id TARNBEK_AND_CHAINED_SITE)
      .text(", " TARNBEK_AND_CHAINED_SITE)
      .field(name.view(), reader.nameHoldsLineBreak() TARNBEK_AND_CHAINED_SITE)
      .text(", " TARNBEK_AND_CHAINED_SITE)
      .decimal(static_cast<int16_t>(majorVersion) TARNBEK_AND_CHAINED_SITE)
      .text("." TARNBEK_AND_CHAINED_SITE)
      .decimal(static_cast<int16_t>(minorVersion) TARNBEK_AND_CHAINED_SITE)
      .text(", length = " TARNBEK_AND_CHAINED_SITE)
      .decimal(length TARNBEK_AND_CHAINED_SITE)
      .write(TARNBEK_CHAINED_SITE);

  int conditionCount = reader.readByte();
  for (int entry = 0; entry < conditionCount; ++entry) {
    uint16_t sourceOffset = reader.readUint16();
    switch (static_cast<ConditionKind>(reader.readByte())) {
      case ConditionKind::Skip:
        reader.passOver(5);
        break;
      case ConditionKind::DestFunction: {
        int16_t destFunction = reader.readInt16();
        LineBuilder(run, kConditionLineLongest)
            .text(kConditionLead TARNBEK_AND_CHAINED_SITE)
            .hex(sourceOffset TARNBEK_AND_CHAINED_SITE)
            .text(kDestFunction TARNBEK_AND_CHAINED_SITE)
            .decimal(destFunction TARNBEK_AND_CHAINED_SITE)
            .write(TARNBEK_CHAINED_SITE);
        reader.passOver(3);
        break;
      }
      case ConditionKind::DestOffset: {
        uint16_t destOffset = reader.readUint16();
        LineBuilder(run, kConditionLineLongest)
            .text(kConditionLead TARNBEK_AND_CHAINED_SITE)
            .hex(sourceOffset TARNBEK_AND_CHAINED_SITE)
            .text(kDestOffset TARNBEK_AND_CHAINED_SITE)
            .hex(destOffset TARNBEK_AND_CHAINED_SITE)
            .write(TARNBEK_CHAINED_SITE);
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
