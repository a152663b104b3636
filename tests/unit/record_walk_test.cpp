// The record walk over files cut short, odd condition kinds, lengths outside the format and
// names too long for the text store.
#include "listing/record_walk.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "fixtures/case_name.h"
#include "fixtures/signature_file.h"
#include "listing/signature_reader.h"
#include "runtime/binary_file.h"
#include "listing_support.h"

namespace tarnbek {
namespace {

using namespace std::string_literals;
using testing::Record;
using testing::SignatureFile;

// `readBuffer`: how much the host holds of what it reads (0: nothing, so every field is a read).
std::string listingOf(const std::string& bytes, size_t readBuffer = 0) {
  ListingRun listing;
  listing.f.dos.readBuffer = readBuffer;
  listing.file(bytes).run();
  EXPECT_EQ(listing.status, 0);
  EXPECT_EQ(listing.f.dos.console, "") << "no report";
  return listing.output();
}

// One input file and the whole listing expected of it. The comparison is byte for byte, so line
// ends are spelled out as CR LF, and a CR inside a name is expected to come out as CR LF as well.
struct WalkCase {
  std::string name;
  std::string bytes;
  std::string listing;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WalkCase. Without it a failing case would be shown as a dump of the object's raw bytes.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class WalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkTest, ListsExactly) { EXPECT_EQ(listingOf(GetParam().bytes), GetParam().listing); }

// From a host that holds what it reads, records held whole are read at once and those that a
// buffer's end cuts, field by field: the same listing either way.
TEST_P(WalkTest, ListsTheSameFromHeldBytes) {
  for (size_t buffer : {size_t{16}, size_t{65536}})
    EXPECT_EQ(listingOf(GetParam().bytes, buffer), GetParam().listing) << "a buffer of " << buffer;
}

// The cases append the source offset as upper-case hex without leading zeros: 0x00AB gives "AB"
// and 0 gives "0".
const std::string kLead = "  Condition: Jump source offset = 0x";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, WalkTest, ::testing::Values(
    WalkCase{"EmptyName", SignatureFile().record(Record(5, "", 1, 0)).bytes(), "5, , 1.0, length = 0\r\n"},
    WalkCase{"Numbers",
             SignatureFile().record(Record(-1, "A", 1, 10)).record(Record(-32768, "B", 255, 0))
                 .record(Record(32767, "C", 0, 255)).bytes(),
             "-1, A, 1.10, length = 0\r\n-32768, B, 255.0, length = 0\r\n32767, C, 0.255, length = 0\r\n"},
    WalkCase{"NameBytesAsTheyAre", SignatureFile().record(Record(1, "a b\t\xE4\xFF\r", 0, 0)).bytes(),
             "1, a b\t\xE4\xFF\r\n, 0.0, length = 0\r\n"},
    WalkCase{"ConditionOperands",
             SignatureFile().record(Record(1, "F", 1, 0).destFunction(0, -1).destOffset(0xFFFF, 0xFFFF)
                                        .destFunction(0x1234, 32767).destOffset(0xAB, 0)).bytes(),
             "1, F, 1.0, length = 0\r\n" + kLead + "0 dest. function no. = -1\r\n" +
                 kLead + "FFFF dest. offset = 0xFFFF\r\n" + kLead + "1234 dest. function no. = 32767\r\n" +
                 kLead + "AB dest. offset = 0x0\r\n"},
    WalkCase{"SkipAndOtherKindsGiveNoLine",
             SignatureFile().record(Record(1, "S", 1, 0).skip(1).condition(2, 3).condition(3, 255).skip(4))
                 .record(Record(2, "T", 1, 0)).bytes(),
             "1, S, 1.0, length = 0\r\n2, T, 1.0, length = 0\r\n"},
    WalkCase{"Kind7IsThreeBytes",
             SignatureFile().record(Record(1, "K", 1, 0).condition(9, 7)
                                        .condition(0x1234, 1, "\x05\x00\x00\x00\x00"s)).bytes(),
             "1, K, 1.0, length = 0\r\n" + kLead + "1234 dest. function no. = 5\r\n"},
    WalkCase{"DataBlockIsPassedOver",
             SignatureFile().record(Record(1, "D", 1, 0).data("\x01\x00\x41\x00\x01\x01\x00\x00"s).destOffset(1, 2))
                 .bytes(),
             "1, D, 1.0, length = 4\r\n" + kLead + "1 dest. offset = 0x2\r\n"},
    WalkCase{"Length16383PassesOver32766Bytes",
             SignatureFile().record(Record(1, "L", 1, 0).length(16383).destOffset(1, 2)).bytes(),
             "1, L, 1.0, length = 16383\r\n" + kLead + "1 dest. offset = 0x2\r\n"},
    WalkCase{"CutOffName", SignatureFile().raw("\x07\x00\x41\x42"s).bytes(), "7, AB, 0.0, length = 0\r\n"},
    WalkCase{"CutOffAfterTheId", SignatureFile().raw("\x07\x00"s).bytes(), "7, , 0.0, length = 0\r\n"},
    WalkCase{"CutOffLengthKeepsItsLowByte", SignatureFile().raw("\x07\x00X\x00\x02\x01\x09"s).bytes(),
             "7, X, 1.2, length = 9\r\n"},
    WalkCase{"CutOffInsideACondition",
             SignatureFile().record(Record(1, "C", 1, 0).destFunction(0x10, 0x0102)).truncate(10 + 9 + 4).bytes(),
             "1, C, 1.0, length = 0\r\n" + kLead + "10 dest. function no. = 2\r\n"},
    WalkCase{"CountBeyondTheEntriesReadsZeroEntries",
             SignatureFile().record(Record(1, "N", 1, 0).conditionCount(3).destOffset(0x20, 0x30)).bytes(),
             "1, N, 1.0, length = 0\r\n" + kLead + "20 dest. offset = 0x30\r\n"},
    WalkCase{"DataBlockPastTheEnd", SignatureFile().record(Record(1, "P", 1, 0).length(100).data("")).bytes(),
             "1, P, 1.0, length = 100\r\n"},
    WalkCase{"OneStrayByteIsIgnored", SignatureFile().record(Record(1, "A", 1, 0)).raw("\x05").bytes(),
             "1, A, 1.0, length = 0\r\n"},
    WalkCase{"TwoStrayBytesAreARecord", SignatureFile().record(Record(1, "A", 1, 0)).raw("\x05\x00"s).bytes(),
             "1, A, 1.0, length = 0\r\n5, , 0.0, length = 0\r\n"},
    // Outside 0 to 16383 the skip is the 16-bit product taken unsigned: never backwards.
    WalkCase{"Length8000hSkipsNothing",
             SignatureFile().record(Record(1, "M", 1, 0).length(-32768).destOffset(1, 2)).bytes(),
             "1, M, 1.0, length = -32768\r\n" + kLead + "1 dest. offset = 0x2\r\n"},
    WalkCase{"Length16384Skips32768",
             SignatureFile().record(Record(1, "M", 1, 0).length(16384).data(std::string(32768, '\x01'))
                                        .destOffset(1, 2)).bytes(),
             "1, M, 1.0, length = 16384\r\n" + kLead + "1 dest. offset = 0x2\r\n"},
    WalkCase{"LengthMinus1Skips65534",
             SignatureFile().record(Record(1, "M", 1, 0).length(-1).data(std::string(65534, '\x01'))
                                        .destOffset(1, 2)).record(Record(2, "N", 0, 1)).bytes(),
             "1, M, 1.0, length = -1\r\n" + kLead + "1 dest. offset = 0x2\r\n2, N, 0.1, length = 0\r\n"},
    WalkCase{"LengthMinus1PastTheEndEnds", SignatureFile().record(Record(1, "M", 1, 0).length(-1)).bytes(),
             "1, M, 1.0, length = -1\r\n"}),
    CaseName());
// clang-format on

TEST(DataBlockSkip, SixteenBitProductTakenUnsigned) {
  // The skip is twice the length, cut to 16 bits and read as unsigned. For -1 that is -2, or
  // 65534; for -16385 it is -32770, or 32766; for -32768 the product is -65536, whose low 16 bits
  // are 0.
  const std::pair<int16_t, uint32_t> cases[] = {
      {0, 0},         {3, 6},          {16383, 32766}, {16384, 32768}, {32767, 65534},
      {-1, 65534},    {-16384, 32768}, {-16385, 32766}, {-32768, 0},
  };
  // The length is added to the message because all pairs fail on the same source line.
  for (auto [length, skip] : cases) EXPECT_EQ(dataBlockSkip(length), skip) << length;
}

// Positions are held to 31 bits. Five bytes from INT32_MAX - 5 land exactly on the last allowed
// position, and one byte more must raise the error rather than wrap to a negative position.
TEST(SignatureReader, PassingOverToAPositionOf2To31Is63) {
  FakeRun f;
  // The file is given a size of 4 GiB without contents, so the limit under test is that of the
  // position and not the end of the file.
  f.dos.addFile(kListedPath, "", false, uint64_t{1} << 32);
  openBinary(f.run, f.text("data.sig"), 1, kDefaultRecordLength, FileMode::binary);
  SignatureReader reader(f.run, 1);
  setPosition(f.run, 1, INT32_MAX - 5);
  reader.passOver(5);
  EXPECT_EQ(currentPosition(f.run, 1), INT32_MAX);
  EXPECT_EQ(raisedBy([&] { reader.passOver(1); }), rte::badRecordNumber);
  // 65534 is the largest skip a length can give. Both refused skips must leave the position where
  // it was, which the last check confirms.
  EXPECT_EQ(raisedBy([&] { reader.passOver(65534); }), rte::badRecordNumber);
  EXPECT_EQ(currentPosition(f.run, 1), INT32_MAX);
}

// The held reader takes a record only when the host holds all of it and none of its reads
// could fail; otherwise it reads nothing, and the walk reads the record field by field.
TEST(HeldRecordReader, TakesARecordOnlyWhenHeldWholeAndNoReadCouldFail) {
  // 18 bytes from position 11 on: id, "AB", 00h, versions, length, count, one 8-byte entry.
  const std::string file = SignatureFile().record(Record(1, "AB", 2, 3).destFunction(7, 8)).bytes();
  struct Case {
    const char* what;
    size_t buffer;  // what the host holds, from the file's start
    size_t left;    // room left in the text store
    bool held;
  };
  const Case cases[] = {
      {"held whole", 64, 1000, true},
      {"the entry cut by the buffer's end", 27, 1000, false},
      {"every entry counted at 8 bytes", 28, 1000, true},
      {"no room for the name twice and a field", 64, 5, false},
      {"just room", 64, 6, true},
  };
  for (const Case& c : cases) {
    FakeRun f;
    f.dos.readBuffer = c.buffer;
    f.dos.addFile(kListedPath, file);
    openBinary(f.run, f.text("data.sig"), 1, kDefaultRecordLength, FileMode::binary);
    std::array<uint8_t, 10> header{};
    readBytes(f.run, 1, header);
    TextStore::Held pad(f.run.texts, f.run.texts.capacity() - f.run.texts.used() - c.left, CallSite::current());
    HeldRecordReader reader(f.run, 1);
    ASSERT_EQ(reader.holdsRecord(), c.held) << c.what;
    EXPECT_EQ(currentPosition(f.run, 1), 11) << c.what << ": nothing read yet";
    if (!c.held) continue;
    EXPECT_EQ(reader.readInt16(), 1);
    EXPECT_FALSE(reader.atEnd());
    {
      auto name = reader.readName();
      EXPECT_EQ(name.view(), "AB");
      EXPECT_EQ(f.run.texts.capacity() - f.run.texts.used(), c.left - 2) << "the name charged as its text";
    }
    EXPECT_EQ(reader.readByte(), 3) << "the minor version first";
    EXPECT_EQ(reader.readByte(), 2);
    EXPECT_EQ(reader.readInt16(), 0);
    EXPECT_EQ(reader.readByte(), 1);
    EXPECT_EQ(reader.readUint16(), 7);
    EXPECT_EQ(reader.readByte(), 1);
    EXPECT_EQ(reader.readInt16(), 8);
    reader.passOver(3);
    reader.finish();
    EXPECT_EQ(currentPosition(f.run, 1), 29) << c.what;
    EXPECT_EQ(atEnd(f.run, 1), 0);
  }
}

// A record whose reads would bring the position to 2^31 is left to the reads one by one,
// which refuse it where they must.
TEST(HeldRecordReader, LeavesARecordReachingPosition2To31ToTheReads) {
  // Past the file's bytes it holds 0x00 bytes: a record of 8 (empty name, no entries).
  const int64_t limit = int64_t{1} << 31;
  for (int64_t at : {limit - 10, limit - 9}) {
    FakeRun f;
    f.dos.readBuffer = 64;
    f.dos.addFile(kListedPath, "", false, uint64_t{1} << 32);
    openBinary(f.run, f.text("data.sig"), 1, kDefaultRecordLength, FileMode::binary);
    setPosition(f.run, 1, static_cast<int32_t>(at));  // 1-based: the byte before the record
    std::array<uint8_t, 1> before{};
    readBytes(f.run, 1, before);
    HeldRecordReader reader(f.run, 1);
    EXPECT_EQ(reader.holdsRecord(), at + 8 + 1 < limit) << at;
  }
}

// Whichever reader read a record, a line that fails is reported at the same call site: each
// line is made and written in one place.
TEST(Walk, AFailingLineIsReportedAtTheSameSiteWhicheverReaderRan) {
  const std::string file = SignatureFile()
                               .record(Record(1, "ONE", 1, 0).destFunction(2, 3).destOffset(4, 5))
                               .record(Record(2, "TWO", 1, 0).destOffset(6, 7))
                               .bytes();
  auto runWith = [&](size_t buffer, int failingWrite) {
    ListingRun listing;
    listing.f.dos.readBuffer = buffer;
    listing.f.dos.stage(FakeDos::Call::writeStandardOutput, failingWrite, FakeDos::Fault::error(doscode::diskFull));
    listing.file(file).run();
    return std::to_string(listing.status) + "|" + listing.output() + "|" + listing.f.dos.console;
  };
  for (int write = 1; write <= 5; ++write) {
    std::string fieldByField = runWith(0, write);
    EXPECT_NE(fieldByField.find("Disk full"), std::string::npos) << write;
    EXPECT_EQ(runWith(65536, write), fieldByField) << "write " << write;
  }
  // Names whose record line runs out of string space as it is put together, or just lists.
  for (size_t n = 20600; n <= 20800; n += 25) {
    const std::string longName = SignatureFile().record(Record(12345, std::string(n, 'N'), 1, 0)).bytes();
    auto listed = [&](size_t buffer) {
      ListingRun listing;
      listing.f.dos.readBuffer = buffer;
      listing.file(longName).run();
      return std::to_string(listing.status) + "|" + listing.output() + "|" + listing.f.dos.console;
    };
    EXPECT_EQ(listed(65536), listed(0)) << "a name of " << n;
  }
}

// The count is a one-byte field, so 255 is the most conditions a record can have. Source and
// destination both carry the index, which shows up a condition lost, repeated or out of order.
TEST(Walk, TwoHundredFiftyFiveConditions) {
  Record record(1, "X", 1, 0);
  for (int i = 0; i < 255; ++i) record.destOffset(static_cast<uint16_t>(i), static_cast<uint16_t>(i));
  std::string expected = "1, X, 1.0, length = 0\r\n";
  for (int i = 0; i < 255; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "  Condition: Jump source offset = 0x%X dest. offset = 0x%X\r\n", i, i);
    expected += line;
  }
  EXPECT_EQ(listingOf(SignatureFile().record(record).bytes()), expected);
}

TEST(Walk, NamesOf16000BytesList) {
  // Two long names in a row must both be listed in full; the next test takes a name that no longer
  // fits.
  std::string name(16000, 'N');
  std::string out = listingOf(SignatureFile().record(Record(1, name, 1, 0)).record(Record(2, name, 2, 0)).bytes());
  EXPECT_EQ(out, "1, " + name + ", 1.0, length = 0\r\n2, " + name + ", 2.0, length = 0\r\n");
}

// The second name does not fit the text store. The first record, including its condition, must
// already be written by then, while nothing of the second or third may appear.
TEST(Walk, A32767ByteNameIsOutOfStringSpaceAfterTheLinesBefore) {
  ListingRun listing;
  listing.file(SignatureFile()
                   .record(Record(1, "FIRST", 1, 0).destFunction(2, 3))
                   .record(Record(2, std::string(32767, 'N'), 1, 0))
                   .record(Record(3, "LAST", 1, 0))
                   .bytes());
  listing.run();
  EXPECT_EQ(listing.status, rte::outOfStringSpace);
  EXPECT_EQ(listing.output(), "1, FIRST, 1.0, length = 0\r\n" + kLead + "2 dest. function no. = 3\r\n");
  EXPECT_EQ(listing.report(), runTimeReport("Out of string space"));
}

TEST(Walk, ARefusedReadEndsTheRunAfterTheLinesBefore) {
  ListingRun listing;
  listing.file(SignatureFile().record(Record(1, "A", 1, 0)).record(Record(2, "B", 1, 0)).bytes());
  // Reads: magic, header word, then id, "A", 00, two version bytes, length, count; the next id.
  listing.f.dos.stage(FakeDos::Call::read, 2 + 7 + 1, FakeDos::Fault::criticalError(0x02, true));
  // The staged fault hits the tenth read, the id of the second record, so the first line is
  // complete and no part of the second exists.
  listing.run();
  EXPECT_EQ(listing.status, rte::diskNotReady);
  EXPECT_EQ(listing.output(), "1, A, 1.0, length = 0\r\n");
  EXPECT_EQ(listing.report(), runTimeReport("Disk not ready"));
  // A run that ends on an error must still have closed the file it was reading.
  EXPECT_TRUE(listing.f.dos.openHandles().empty());
}

// Pins the exact sequence of reads. The length of 2 makes a four-byte data block, yet no read of 4
// appears, because the block is passed over by position. The condition of kind 9 costs a source
// and a kind but no operand.
TEST(Walk, ReadsEachFieldOnceAndNeverTheDataBlock) {
  ListingRun listing;
  listing.file(SignatureFile().record(Record(1, "AB", 1, 0).length(2).destFunction(7, 8).skip(9)).bytes());
  listing.run();
  // magic, header, id, A, B, 00, minor, major, length, count, source, kind, function, source, kind,
  // and the id that finds the end.
  std::vector<std::string> sizes;
  // Drops the first seven characters of the recorded call and keeps the byte count, so this
  // depends on the text before the count being exactly that long.
  for (const auto& call : listing.f.dos.callsOf("read")) sizes.push_back(call.substr(7));
  EXPECT_EQ(sizes, (std::vector<std::string>{"8", "2", "2", "1", "1", "1", "1", "1", "2", "1", "2", "1", "2", "2",
                                             "1", "2"}));
}

}  // namespace
}  // namespace tarnbek
