// Stream-mode line output and the console test: the bytes each line becomes, the errors of
// a write that fails, and which device information counts as redirected.
#include "runtime/line_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixtures/case_name.h"
#include "unit_support.h"

namespace tarnbek {
namespace {

using namespace std::string_literals;
using Call = FakeDos::Call;
using Fault = FakeDos::Fault;

// The name becomes the test's suffix and the text printed on failure. The bytes are the whole
// expected output, including the closing CR LF that each line gets even when its text is empty.
// Text and bytes are std::string rather than C strings so that a case can carry a 0x00 byte.
struct StreamCase {
  std::string name;
  std::string text;
  std::string bytes;
};

// GoogleTest finds this overload by argument-dependent lookup, so a failure shows the case's name
// instead of a dump of the struct's bytes.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class StreamModeTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamModeTest, BytesOfTheLine) {
  FakeRun f;
  writeLine(f.run, f.text(GetParam().text));
  EXPECT_EQ(f.dos.output, GetParam().bytes);
}

// CR and LF are treated singly, not as a pair: "A\r\nB" gives A, one line end for the CR, another
// for the LF, then B and its own end. The texts with 0x00 need the s suffix, since a plain literal
// would stop at the first 0x00 and "\0" would merely repeat the Empty case.
INSTANTIATE_TEST_SUITE_P(
    Bytes, StreamModeTest,
    ::testing::Values(StreamCase{"Empty", "", "\r\n"},
                      StreamCase{"ListingLine", "1, MAIN, 1.2, length = 3", "1, MAIN, 1.2, length = 3\r\n"},
                      StreamCase{"NulIsLeftOut", "\0"s, "\r\n"},
                      StreamCase{"NulsInsideAreLeftOut", "a\0b\0"s, "ab\r\n"},
                      StreamCase{"CarriageReturnAndLineFeedEachEndALine", "A\r\nB", "A\r\n\r\nB\r\n"},
                      StreamCase{"CarriageReturnEndsALine", "\r", "\r\n\r\n"},
                      StreamCase{"LineFeedsEndLines", "\n\n", "\r\n\r\n\r\n"},
                      StreamCase{"ControlBytesAsTheyAre", "\x07\x08\x09\x1A\x1B\x7F", "\x07\x08\x09\x1A\x1B\x7F\r\n"},
                      StreamCase{"HighBytesAsTheyAre", "\x80\xFF\x0C\x01", "\x80\xFF\x0C\x01\r\n"},
                      StreamCase{"HundredBytes", std::string(100, 'x'), std::string(100, 'x') + "\r\n"},
                      StreamCase{"FiveThousandBytesAndALineFeed", std::string(5000, 'y') + "\n",
                                 std::string(5000, 'y') + "\r\n\r\n"}),
    CaseName());

// The middle line loses its 0x00 without ending early, and nothing of it leaks into the line that
// follows.
TEST(StreamMode, LinesFollowEachOther) {
  FakeRun f;
  writeLine(f.run, f.text("one"));
  writeLine(f.run, f.text("t\0wo"s));
  writeLine(f.run, f.text("three"));
  EXPECT_EQ(f.dos.output, "one\r\ntwo\r\nthree\r\n");
}

// A line put in the host's output room fails as a line handed to the write does.
TEST(StreamMode, AFailedWriteEndsTheRun) {
  struct Case {
    Fault fault;
    uint16_t error;
  };
  // A short count is reported as a full disk whether some bytes were taken (3) or none. A DOS
  // error code other than disk full becomes a device I/O error, while a critical error keeps its
  // own meaning: 0x09 is out of paper and 0x02 a timeout.
  const Case cases[] = {
      {Fault::shortCount(3), rte::diskFull},
      {Fault::shortCount(0), rte::diskFull},
      {Fault::error(doscode::diskFull), rte::diskFull},
      {Fault::error(doscode::writeFault), rte::deviceIoError},
      {Fault::error(doscode::invalidHandle), rte::deviceIoError},
      {Fault::criticalError(0x09, false), rte::outOfPaper},
      {Fault::criticalError(0x02, false), rte::deviceTimeout},
  };
  // The two ways a line leaves: written, or put where lineRoom points and handed on there.
  auto writeInRoom = [](tarnbek::Run& run, std::string_view line) {
    char* room = lineRoom(run, line.size());
    // ASSERT_NE needs a lambda returning void and leaves only this lambda, which is enough to keep
    // the memcpy below from running on a null pointer.
    ASSERT_NE(room, nullptr);
    std::memcpy(room, line.data(), line.size());
    // The size counts the text alone; the line end is added by the call.
    writeLineInRoom(run, room, line.size());
  };
  for (bool inRoom : {false, true}) {
    for (const Case& c : cases) {
      FakeRun f;
      if (inRoom) f.dos.offerOutputRoom(300);
      // This line must go out before the fault is staged. Staged earlier, the fault would hit this
      // line, outside raisedBy.
      writeLine(f.run, f.text("before"));
      f.dos.stageNext(Call::writeStandardOutput, c.fault);
      auto raised = raisedBy([&] {
        if (inRoom) writeInRoom(f.run, "0123456789");
        else writeLine(f.run, f.text("0123456789"));
      });
      EXPECT_EQ(raised, c.error) << (inRoom ? "in the room" : "written");
      // "before" and its CR LF are 8 bytes. Only those are compared, so whatever part of the
      // second line a short count let through does not matter.
      EXPECT_EQ(f.dos.output.substr(0, 8), "before\r\n") << "lines written before stay written";
    }
  }
}

TEST(StreamMode, LinesInTheOutputRoomEndWithCrLf) {
  FakeRun f;
  f.dos.offerOutputRoom(300);
  for (std::string_view line : {"one", "", "three"}) {
    // The room is asked for at a fixed 254 bytes while the lines are 3, 0 and 5 long. The size
    // passed to writeLineInRoom decides what is written, so a caller may ask for more than it ends
    // up using.
    char* room = lineRoom(f.run, 254);
    ASSERT_NE(room, nullptr);
    std::memcpy(room, line.data(), line.size());
    writeLineInRoom(f.run, room, line.size());
  }
  EXPECT_EQ(f.dos.output, "one\r\n\r\nthree\r\n");
  // 299 bytes and a CR LF come to 301, one more than the 300 offered. The answer is null rather
  // than a raised error, so callers have to check it before copying.
  EXPECT_EQ(lineRoom(f.run, 299), nullptr) << "no room for a line and its end";
}

TEST(StreamMode, AFailedFlushEndsTheRun) {
  // A flush has no byte count to fall short, so just the error codes are tried; they map to the
  // same run-time errors as for a write.
  const std::pair<Fault, uint16_t> cases[] = {
      {Fault::error(doscode::diskFull), rte::diskFull},
      {Fault::error(doscode::writeFault), rte::deviceIoError},
  };
  for (const auto& [fault, error] : cases) {
    FakeRun f;
    f.dos.stageNext(Call::flushStandardOutput, fault);
    EXPECT_EQ(raisedBy([&] { flushOutput(f.run); }), error);
  }
  // With no fault staged, the flush must reach DOS exactly once, which shows that flushOutput does
  // not quietly skip the call.
  FakeRun f;
  flushOutput(f.run);
  EXPECT_EQ(f.dos.flushes, 1);
}

// The info field is the device information word DOS returns for a handle, and the same expectation
// must hold whether the word belongs to standard output or standard input.
struct RedirectionCase {
  std::string name;
  uint16_t info;
  bool redirected;
};

void PrintTo(const RedirectionCase& c, std::ostream* os) { *os << c.name; }

class RedirectionTest : public ::testing::TestWithParam<RedirectionCase> {};

// Each word is tried on one stream while the other stays a console, then the other way round in a
// fresh run. A detection that mixed up the two handles or the two result fields would fail on the
// redirected cases.
TEST_P(RedirectionTest, ConsoleOnlyWhenTheDeviceSaysSo) {
  FakeRun f;
  f.dos.standardOutputInfo = GetParam().info;
  f.dos.standardInputInfo = FakeDos::kConsole;
  detectRedirection(f.run);
  EXPECT_EQ(f.run.redirection.output, GetParam().redirected);
  EXPECT_FALSE(f.run.redirection.input);

  FakeRun g;
  g.dos.standardInputInfo = GetParam().info;
  g.dos.standardOutputInfo = FakeDos::kConsole;
  detectRedirection(g.run);
  EXPECT_EQ(g.run.redirection.input, GetParam().redirected);
  EXPECT_FALSE(g.run.redirection.output);
}

// Bit 7 marks a device, and bits 0 and 1 mark console input and console output. Either console bit
// is enough for either stream, so 0x0081 is a console even as standard output. 0x0080 and 0x00A0
// are devices with neither bit and count as redirected, while 0x80D3 has bits 7, 1 and 0 set and
// does not.
INSTANTIATE_TEST_SUITE_P(
    DeviceInformation, RedirectionTest,
    ::testing::Values(RedirectionCase{"DiskFile", 0x0000, true},
                      // Console bits mean nothing without bit 7.
                      RedirectionCase{"FileWithConsoleBits", 0x0043, true},
                      RedirectionCase{"NulDevice", FakeDos::kNullDevice, true},
                      RedirectionCase{"PrinterOrSerialPort", 0x0080, true},
                      RedirectionCase{"DeviceInRawMode", 0x00A0, true},
                      RedirectionCase{"Console", FakeDos::kConsole, false},
                      RedirectionCase{"ConsoleInputBitAlone", 0x0081, false},
                      RedirectionCase{"ConsoleOutputBitAlone", 0x0082, false},
                      RedirectionCase{"TerminalDevice", 0x80D3, false}),
    CaseName());

TEST(Redirection, DeviceInformationRefusedCountsAsRedirected) {
  FakeRun f;
  // Both words say console, so a true result below can come only from the refused calls.
  f.dos.standardOutputInfo = f.dos.standardInputInfo = FakeDos::kConsole;
  // The number picks which call of that kind fails: here the first and the second, one for each
  // stream.
  f.dos.stage(Call::deviceInformation, 1, Fault::error(doscode::invalidHandle));
  f.dos.stage(Call::deviceInformation, 2, Fault::error(doscode::invalidHandle));
  detectRedirection(f.run);
  EXPECT_TRUE(f.run.redirection.output);
  EXPECT_TRUE(f.run.redirection.input);
  // Handle 1 is standard output and handle 0 standard input. The exact list also shows that a
  // refused query is not repeated.
  EXPECT_EQ(f.dos.callsOf("devinfo"), (std::vector<std::string>{"devinfo 1", "devinfo 0"})) << "output first";
}

}  // namespace
}  // namespace tarnbek
