// The output block both hosts keep for standard output: what is held back, when it is handed
// on, the room it offers for lines put in place, and the failures kept for the next write.
#include "platform/shared/output_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures/case_name.h"

namespace tarnbek {
namespace {

// A block over a recording standard output whose next hand-on can be made to fail.
struct RecordedBlock {
  OutputRoom room;
  std::vector<std::string> handedOn;
  std::optional<DosResult<Nothing>> nextFailure;
  OutputBlock block{room, [this](std::span<const uint8_t> bytes) {
                      if (nextFailure) {
                        auto failure = *nextFailure;
                        nextFailure.reset();
                        return failure;
                      }
                      handedOn.emplace_back(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                      return DosResult<Nothing>::success({});
                    }};

  DosResult<size_t> write(const std::string& bytes) {
    return block.write(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }
  size_t roomSize() const { return static_cast<size_t>(room.end - room.next); }
  // A line put in the room and handed on there, as Dos::writeOutputRoom does it.
  DosResult<size_t> putInRoom(const std::string& line) {
    std::memcpy(room.next, line.data(), line.size());
    room.next += line.size();
    if (room.next < room.full) return DosResult<size_t>::success(line.size());
    return block.handOnFor(line.size());
  }
  std::string all() const {
    std::string joined;
    for (const auto& piece : handedOn) joined += piece;
    return joined;
  }
};

TEST(OutputBlock, HoldsBytesUntilTheBlockFillsThenHandsOnWholeBlocksInOrder) {
  RecordedBlock out;
  ASSERT_GE(out.roomSize(), OutputBlock::kBlock);
  EXPECT_TRUE(out.write("first\r\n").ok());
  EXPECT_TRUE(out.putInRoom("second\r\n").ok());
  EXPECT_TRUE(out.handedOn.empty()) << "nothing goes before the block is full";

  // Fill the block through the room, one line short, then the line that fills it.
  std::string expected = "first\r\nsecond\r\n";
  const std::string line(100, 'x');
  while (OutputBlock::kBlock - expected.size() > line.size()) {
    ASSERT_TRUE(out.putInRoom(line).ok());
    expected += line;
  }
  ASSERT_TRUE(out.handedOn.empty());
  auto last = out.putInRoom(line);
  expected += line;
  EXPECT_TRUE(last.ok());
  EXPECT_EQ(last.value, line.size());
  ASSERT_EQ(out.handedOn.size(), 1u) << "the whole block in one go";
  EXPECT_EQ(out.all(), expected.substr(0, OutputBlock::kBlock)) << "exactly a block: the line's rest waits";
  EXPECT_GE(out.roomSize(), OutputBlock::kBlock - line.size()) << "the room starts again after the line's rest";

  EXPECT_TRUE(out.write("tail\r\n").ok());
  EXPECT_TRUE(out.block.flush().ok());
  EXPECT_EQ(out.all(), expected + "tail\r\n");
  EXPECT_TRUE(out.block.flush().ok()) << "an empty block hands nothing on";
  EXPECT_EQ(out.handedOn.size(), 2u);
}

TEST(OutputBlock, AWriteLongerThanTheRoomGrowsTheBlockAndKeepsTheOrder) {
  RecordedBlock out;
  ASSERT_TRUE(out.write("head\r\n").ok());
  const std::string huge(OutputBlock::kBlock + OutputBlock::kSlack, 'y');
  auto written = out.write(huge);
  EXPECT_TRUE(written.ok());
  EXPECT_EQ(written.value, huge.size());
  EXPECT_EQ(out.all(), ("head\r\n" + huge).substr(0, OutputBlock::kBlock));
  EXPECT_TRUE(out.putInRoom("after\r\n").ok()) << "the room points into the grown block";
  EXPECT_TRUE(out.block.flush().ok());
  EXPECT_EQ(out.all(), "head\r\n" + huge + "after\r\n");
}

TEST(OutputBlock, LinesAcrossManyBlocksGoOutInWholeBlocksWithNothingLostOrRepeated) {
  RecordedBlock out;
  std::string expected;
  for (int i = 0; expected.size() < 3 * OutputBlock::kBlock + 1000; ++i) {
    std::string line = std::to_string(i) + " abcdefghijklmnopqrstuvwxyz\r\n";
    ASSERT_TRUE((i % 2 ? out.write(line) : out.putInRoom(line)).ok());
    expected += line;
  }
  ASSERT_TRUE(out.block.flush().ok());
  ASSERT_EQ(out.handedOn.size(), 4u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(out.handedOn[i].size(), OutputBlock::kBlock) << "hand-on " << i;
  EXPECT_EQ(out.all(), expected);
}

// To a pipe, FIFO or socket every block ends at a line end, so that a reader left with what
// was handed on has whole lines; a line longer than a block is the one exception.
TEST(OutputBlock, BlocksEndingAtLineEndsEndAtTheirLastCrLf) {
  RecordedBlock out;
  out.block.endBlocksAtLineEnds(true);
  const std::string longLine = std::string(2 * OutputBlock::kBlock + 300, 'z') + "\r\n";
  std::string expected;
  for (int i = 0; expected.size() < 5 * OutputBlock::kBlock; ++i) {
    std::string line = i == 3001 ? longLine : std::to_string(i) + " abcdefghijklmnopqrstuvwxyz\r\n";
    ASSERT_TRUE((i % 2 ? out.write(line) : out.putInRoom(line)).ok());
    expected += line;
  }
  ASSERT_TRUE(out.block.flush().ok());
  EXPECT_EQ(out.all(), expected);
  size_t inLongLine = 0;
  for (size_t i = 0; i < out.handedOn.size(); ++i) {
    const std::string& piece = out.handedOn[i];
    SCOPED_TRACE(::testing::Message() << "hand-on " << i << " of " << piece.size() << " bytes");
    EXPECT_LE(piece.size(), OutputBlock::kBlock);
    if (piece.find(std::string(200, 'z')) != std::string::npos) {
      ++inLongLine;
      EXPECT_TRUE(piece.ends_with("\r\n") || piece.size() == OutputBlock::kBlock);
    } else {
      EXPECT_TRUE(piece.ends_with("\r\n"));
    }
  }
  EXPECT_GE(inLongLine, 2u) << "the long line goes in whole blocks";
}

TEST(OutputBlock, HandingOnEachWriteOffersNoRoom) {
  RecordedBlock out;
  out.block.handOnEachWrite(true);
  EXPECT_EQ(out.roomSize(), 0u);
  EXPECT_TRUE(out.write("a\r\n").ok());
  EXPECT_TRUE(out.write("b\r\n").ok());
  EXPECT_EQ(out.handedOn, (std::vector<std::string>{"a\r\n", "b\r\n"}));
  EXPECT_EQ(out.roomSize(), 0u);
}

// A failure met while flushing before a read waits is kept for the next write, which returns
// it as a write would (a full disk as a short count); no room is offered meanwhile, so that
// the next line comes through that write.
struct KeptFailure {
  const char* name;
  uint16_t code;
};

class KeptFailureTest : public ::testing::TestWithParam<KeptFailure> {};

TEST_P(KeptFailureTest, ComesBackFromTheNextWrite) {
  RecordedBlock out;
  ASSERT_TRUE(out.write("listed\r\n").ok());
  out.nextFailure = DosResult<Nothing>::failure(GetParam().code);
  out.block.flushBeforeWait();
  EXPECT_EQ(out.roomSize(), 0u);

  auto next = out.write("next\r\n");
  if (GetParam().code == doscode::diskFull) {
    EXPECT_TRUE(next.ok());
    EXPECT_EQ(next.value, 0u);
  } else {
    EXPECT_EQ(next.errorCode, GetParam().code);
  }
  EXPECT_TRUE(out.handedOn.empty()) << "the line of the failed write is not handed on later";
  EXPECT_GE(out.roomSize(), OutputBlock::kBlock) << "the room is offered again";
  EXPECT_TRUE(out.write("later\r\n").ok());
  EXPECT_TRUE(out.block.flush().ok());
  EXPECT_EQ(out.all(), "later\r\n");
}

INSTANTIATE_TEST_SUITE_P(Failures, KeptFailureTest,
                         ::testing::Values(KeptFailure{"DiskFull", doscode::diskFull},
                                           KeptFailure{"WriteFault", doscode::writeFault}),
                         CaseName());

TEST(OutputBlock, AFullDiskWhenTheRoomFillsIsAShortCount) {
  RecordedBlock out;
  out.nextFailure = DosResult<Nothing>::failure(doscode::diskFull);
  const std::string line(OutputBlock::kSlack, 'z');  // the line that fills the block ends it
  DosResult<size_t> last = DosResult<size_t>::success(0);
  size_t put = 0;
  while (put < OutputBlock::kBlock) {
    last = out.putInRoom(line);
    put += line.size();
  }
  EXPECT_TRUE(last.ok());
  EXPECT_EQ(last.value, 0u);
  EXPECT_TRUE(out.block.flush().ok()) << "what could not be written is not tried again";
  EXPECT_TRUE(out.handedOn.empty());
}

}  // namespace
}  // namespace tarnbek
