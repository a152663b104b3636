// Binary file access over the fake DOS: the open chain and its errors, the run-time device
// names, reads that fill with 0x00, positions, closing and the critical-error mapping.
#include "runtime/binary_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/case_name.h"
#include "unit_support.h"

namespace tarnbek {
namespace {

using Call = FakeDos::Call;
using Fault = FakeDos::Fault;

// Drives the run time's file functions against a scripted DOS and compares three things: the error
// number raised, or its absence, the DOS calls recorded, and what is left open afterwards. Faults
// are staged by call kind and ordinal, so a test depends on the order in which the code under test
// makes its calls. Tables cover the open chain, device names and critical errors, and the read
// tests repeat over several host buffer sizes. The expected call lines also rely on the fake's
// handles starting at 5 and on its seek offsets counting from 0, where positions count from 1.
constexpr char kPath[] = "/WORK/DATA.SIG";

// `nth` counts the calls of that kind within one case. The second open is the write-only attempt
// when the first was denied, but the reopening when the file was missing and had to be created.
struct Staged {
  Call call;
  int nth;
  Fault fault;
};

// The open, create, close and extended-error calls, and disk resets, in order.
std::vector<std::string> chainCalls(const FakeDos& dos) {
  // Lines of other kinds, such as "devinfo 5", are dropped, so the tables need not list them.
  std::vector<std::string> kept;
  for (const auto& line : dos.calls)
    if (line.rfind("open ", 0) == 0 || line.rfind("create ", 0) == 0 || line.rfind("close ", 0) == 0 ||
        line == "extendederror" || line == "diskreset")
      kept.push_back(line);
  return kept;
}

// The name is given in lower case and without a directory, so each use also depends on the run
// time turning it into `kPath` from the current directory /WORK.
void openData(Run& run, int16_t number = 1) {
  openBinary(run, Text(run.texts, "data.sig"), number, kDefaultRecordLength, FileMode::binary);
}

// ---- The open chain -------------------------------------------------------------------

enum class Before { file, missing, readOnly, directory };

// `fileAfter` shows what the chain leaves on disk: a refused create leaves no file, but a refused
// reopening leaves the one that was just created.
struct OpenCase {
  std::string name;
  Before before;
  DosVersion version;
  std::vector<Staged> staged;
  std::optional<uint16_t> error;  // nothing: the file opens
  std::vector<std::string> calls;
  bool fileAfter;  // DATA.SIG exists afterwards
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// failures instead of its raw bytes.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

// The cases pin this chain: code 5 steps the access down from 2 to 1 to 0, and code 2 on the first
// open leads to create, close and a fresh open with access 2. When access 0 is denied too, DOS 3
// and later are asked for the extended error, where 20h or 21h gives 70 and others give 75.
class OpenChainTest : public ::testing::TestWithParam<OpenCase> {};

// The same code means different things along the chain. Code 3 is 76 on the first open but 75 on
// create or reopening. A denied create is 67 on DOS 2, which cannot be asked for more, while later
// versions give 67 only with extended error 52h.
TEST_P(OpenChainTest, FollowsTheDosCodes) {
  const OpenCase& c = GetParam();
  FakeRun f;
  f.useDos(c.version.major, c.version.minor);
  switch (c.before) {
    case Before::file: f.dos.addFile(kPath, "abc"); break;
    case Before::readOnly: f.dos.addFile(kPath, "abc", true); break;
    case Before::directory: f.dos.addDirectory(kPath); break;
    case Before::missing: break;
  }
  // Setting up the files counts as no call, so ordinal 1 is the first call that `openData` causes.
  for (const auto& s : c.staged) f.dos.stage(s.call, s.nth, s.fault);

  EXPECT_EQ(raisedBy([&] { openData(f.run); }), c.error);
  EXPECT_EQ(chainCalls(f.dos), c.calls);
  EXPECT_EQ(f.dos.exists(kPath), c.fileAfter);
  // A failed open must undo both halves, the record under the number and the DOS handle. After
  // success exactly one handle is open, because the one from a create was closed before the
  // reopening.
  if (c.error) {
    EXPECT_EQ(f.run.files.find(1), nullptr);
    EXPECT_TRUE(f.dos.openHandles().empty()) << "no handle is left behind";
  } else {
    const BinaryFile* file = f.run.files.find(1);
    ASSERT_NE(file, nullptr);
    // The record counts from 0, whereas `currentPosition` reports 1 for a file just opened.
    EXPECT_EQ(file->position, 0);
    EXPECT_FALSE(file->endReached);
    EXPECT_EQ(file->recordLength, 1);
    EXPECT_EQ(file->pathName, kPath);
    EXPECT_EQ(f.dos.openHandles().size(), 1u);
  }
}

// The versions lie on both sides of DOS 3, where the extended error call begins. With 2.10 the
// chain has to settle on the plain code alone.
const DosVersion kDos5{5, 0};
const DosVersion kDos33{3, 30};
const DosVersion kDos21{2, 10};

// The last figure is the DOS access code: 2 for reading and writing, 1 for writing only, 0 for
// reading only.
const std::string kOpen2 = std::string("open ") + kPath + " 2";
const std::string kOpen1 = std::string("open ") + kPath + " 1";
const std::string kOpen0 = std::string("open ") + kPath + " 0";
const std::string kCreate = std::string("create ") + kPath;
// In these chains handle 5 is the one the create returned, as a failed open uses up no handle.
const std::string kClose5 = "close 5";
const std::string kExt = "extendederror";

// Without `ext` the extended error repeats the code. So code(5) is a plain denial, and code(5,
// 0x20) is a denial whose extended error tells of a sharing violation.
Fault code(uint16_t c, std::optional<uint16_t> ext = std::nullopt) { return Fault::error(c, ext); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Chain, OpenChainTest, ::testing::Values(
    OpenCase{"Opens", Before::file, kDos5, {}, std::nullopt, {kOpen2}, true},
    OpenCase{"Code3IsPathNotFound", Before::file, kDos5, {{Call::open, 1, code(3)}}, 76, {kOpen2}, true},
    OpenCase{"OtherCodeIsAccessError", Before::file, kDos5, {{Call::open, 1, code(4)}}, 75, {kOpen2}, true},
    OpenCase{"DeniedThenOtherCode", Before::file, kDos5,
             {{Call::open, 1, code(5)}, {Call::open, 2, code(0x0C)}}, 75, {kOpen2, kOpen1}, true},
    OpenCase{"DeniedStepsDownToWriteOnly", Before::file, kDos5, {{Call::open, 1, code(5)}},
             std::nullopt, {kOpen2, kOpen1}, true},
    OpenCase{"ReadOnlyFileOpensForReading", Before::readOnly, kDos5, {}, std::nullopt, {kOpen2, kOpen1, kOpen0}, true},
    OpenCase{"DirectoryIsAccessError", Before::directory, kDos5, {}, 75, {kOpen2, kOpen1, kOpen0, kExt}, true},
    OpenCase{"AllDeniedSharingViolation", Before::file, kDos5,
             {{Call::open, 1, code(5)}, {Call::open, 2, code(5)}, {Call::open, 3, code(5, 0x20)}},
             70, {kOpen2, kOpen1, kOpen0, kExt}, true},
    OpenCase{"AllDeniedLockViolation", Before::file, kDos33,
             {{Call::open, 1, code(5)}, {Call::open, 2, code(5)}, {Call::open, 3, code(5, 0x21)}},
             70, {kOpen2, kOpen1, kOpen0, kExt}, true},
    OpenCase{"Dos2NeverAsksForTheExtendedError", Before::file, kDos21,
             {{Call::open, 1, code(5)}, {Call::open, 2, code(5)}, {Call::open, 3, code(5, 0x20)}},
             75, {kOpen2, kOpen1, kOpen0}, true},
    OpenCase{"MissingIsCreatedClosedAndReopened", Before::missing, kDos5, {}, std::nullopt,
             {kOpen2, kCreate, kClose5, kOpen2}, true},
    OpenCase{"MissingOnDos2", Before::missing, kDos21, {}, std::nullopt, {kOpen2, kCreate, kClose5, kOpen2}, true},
    OpenCase{"CreateDeniedDirectoryFull", Before::missing, kDos33, {{Call::create, 1, code(5, 0x52)}},
             67, {kOpen2, kCreate, kExt}, false},
    OpenCase{"CreateDeniedOtherwise", Before::missing, kDos5, {{Call::create, 1, code(5)}},
             75, {kOpen2, kCreate, kExt}, false},
    OpenCase{"CreateDeniedOnDos2IsTooManyFiles", Before::missing, kDos21, {{Call::create, 1, code(5)}},
             67, {kOpen2, kCreate}, false},
    OpenCase{"CreateCode2IsFileNotFound", Before::missing, kDos5, {{Call::create, 1, code(2)}},
             53, {kOpen2, kCreate}, false},
    OpenCase{"CreateCode3IsAccessError", Before::missing, kDos5, {{Call::create, 1, code(3)}},
             75, {kOpen2, kCreate}, false},
    OpenCase{"CreateOtherCodeIsAccessError", Before::missing, kDos5, {{Call::create, 1, code(4)}},
             75, {kOpen2, kCreate}, false},
    OpenCase{"ReopenCode2IsFileNotFound", Before::missing, kDos5, {{Call::open, 2, code(2)}},
             53, {kOpen2, kCreate, kClose5, kOpen2}, true},
    OpenCase{"ReopenCode3IsAccessError", Before::missing, kDos5, {{Call::open, 2, code(3)}},
             75, {kOpen2, kCreate, kClose5, kOpen2}, true},
    OpenCase{"ReopenOtherCodeIsAccessError", Before::missing, kDos5, {{Call::open, 2, code(4)}},
             75, {kOpen2, kCreate, kClose5, kOpen2}, true},
    OpenCase{"ReopenDeniedStepsDown", Before::missing, kDos5, {{Call::open, 2, code(5)}, {Call::open, 3, code(5)}},
             std::nullopt, {kOpen2, kCreate, kClose5, kOpen2, kOpen1, kOpen0}, true},
    OpenCase{"ReopenAllDenied", Before::missing, kDos5,
             {{Call::open, 2, code(5)}, {Call::open, 3, code(5)}, {Call::open, 4, code(5)}},
             75, {kOpen2, kCreate, kClose5, kOpen2, kOpen1, kOpen0, kExt}, true},
    OpenCase{"ReopenAllDeniedSharingViolation", Before::missing, kDos5,
             {{Call::open, 2, code(5)}, {Call::open, 3, code(5)}, {Call::open, 4, code(5, 0x20)}},
             70, {kOpen2, kCreate, kClose5, kOpen2, kOpen1, kOpen0, kExt}, true},
    // The host's code for a name too long for it.
    OpenCase{"HostRefusesTheName", Before::file, kDos5, {{Call::open, 1, code(doscode::invalidName)}},
             64, {kOpen2}, true},
    OpenCase{"HostRefusesTheNameToCreate", Before::missing, kDos5, {{Call::create, 1, code(doscode::invalidName)}},
             64, {kOpen2, kCreate}, false},
    OpenCase{"CriticalErrorOnOpen", Before::file, kDos5, {{Call::open, 1, Fault::criticalError(2, true)}},
             71, {kOpen2, kExt}, true},
    OpenCase{"WriteProtectedCreateResetsTheDisk", Before::missing, kDos5,
             {{Call::create, 1, Fault::criticalError(0, true)}}, 70, {kOpen2, kCreate, kExt, "diskreset"}, false}),
    CaseName());
// clang-format on

TEST(OpenBinary, NameInAMissingDirectoryIsPathNotFound) {
  // The fake answers 3 for a missing directory, and only code 2 may lead on to a create.
  FakeRun f;
  EXPECT_EQ(raisedBy([&] { openBinary(f.run, f.text("nodir/x"), 1, -1, FileMode::binary); }), rte::pathNotFound);
  EXPECT_TRUE(f.dos.callsOf("create").empty());
}

TEST(OpenBinary, FileNumbersAndRecordLengths) {
  struct Case {
    int16_t number;
    int16_t recordLength;
    std::optional<uint16_t> error;
  };
  // Numbers 1 to 255 are accepted. A record length must be positive, except that -1 is accepted as
  // well; -2 and -32768 show that no other negative value is.
  const Case cases[] = {
      {1, -1, std::nullopt}, {255, -1, std::nullopt}, {1, 128, std::nullopt}, {1, 1, std::nullopt},
      {0, -1, 52},           {256, -1, 52},           {-1, -1, 52},           {1, 0, 5},
      {1, -2, 5},            {1, -32768, 5},
  };
  // A new run for each case keeps a number opened by one case from being refused in the next.
  for (const Case& c : cases) {
    FakeRun f;
    f.dos.addFile(kPath, "abc");
    EXPECT_EQ(raisedBy([&] { openBinary(f.run, f.text("data.sig"), c.number, c.recordLength, FileMode::binary); }),
              c.error)
        << c.number << " " << c.recordLength;
    // In the accepted cases a binary file keeps a record length of 1, even where 128 was asked
    // for.
    if (c.error) EXPECT_TRUE(f.dos.callsOf("open").empty()) << "refused before DOS is asked";
    else EXPECT_EQ(f.run.files.find(c.number)->recordLength, 1);
  }
}

// The calls carry several bad arguments at once, so the error raised shows which check comes
// first: the name, then the number's range, then whether the number is open, and last the record
// length.
TEST(OpenBinary, ChecksComeInOrder) {
  FakeRun f;
  f.dos.addFile(kPath, "abc");
  EXPECT_EQ(raisedBy([&] { openBinary(f.run, f.text(""), 0, 0, FileMode::binary); }), rte::badFileNameOrNumber);
  EXPECT_TRUE(f.dos.calls.empty()) << "an empty name asks nothing";
  EXPECT_EQ(raisedBy([&] { openBinary(f.run, f.text("a*"), 0, 0, FileMode::binary); }), rte::badFileName)
      << "the name rules come before the file number";
  // With a good name the number 0 is reported, not the record length 0, which would give
  // illegalFunctionCall.
  EXPECT_EQ(raisedBy([&] { openBinary(f.run, f.text("data.sig"), 0, 0, FileMode::binary); }), rte::badFileNameOrNumber);
  openData(f.run);
  EXPECT_EQ(raisedBy([&] { openBinary(f.run, f.text("data.sig"), 1, 0, FileMode::binary); }), rte::fileAlreadyOpen)
      << "an open number comes before the record length";
  // Name and number are both fine here, so the record length is what is left to refuse. The
  // missing file must not have been created by then.
  EXPECT_EQ(raisedBy([&] { openBinary(f.run, f.text("other"), 2, 0, FileMode::binary); }), rte::illegalFunctionCall);
  EXPECT_TRUE(f.dos.callsOf("create").empty());
}

TEST(OpenBinary, NoRoomForTheFileRecordIsOutOfMemory) {
  // An open file is charged 56 bytes and its path, here 56 + 14 = 70, which cannot fit. The charge
  // fails after DOS has opened the file, so the handle has to be closed on the way out.
  FakeRun f(40);  // room for the name, not for the record
  f.dos.addFile(kPath, "abc");
  EXPECT_EQ(raisedBy([&] { openData(f.run); }), rte::outOfMemory);
  EXPECT_EQ(f.run.files.find(1), nullptr);
  EXPECT_TRUE(f.dos.openHandles().empty()) << "the handle DOS gave is closed again";
}

// ---- Run-time device names ----------------------------------------------------------

struct DeviceCase {
  std::string name;
  std::string device;
  // Sets both ports alike and matters only to the COM names: "COM1:" gives 54 when the port is
  // there and 68 when it is not.
  bool portsPresent;
  uint16_t error;
};

void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

class DeviceNameTest : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceNameTest, RefusedWithoutTouchingAnything) {
  FakeRun f;
  f.dos.serialPorts[0] = f.dos.serialPorts[1] = GetParam().portsPresent;
  EXPECT_EQ(raisedBy([&] { openBinary(f.run, f.text(GetParam().device), 1, -1, FileMode::binary); }), GetParam().error);
  EXPECT_TRUE(f.dos.calls.empty()) << "no DOS call for a device of the run time";
}

// Bad serial options give 64 with or without the port, as the two FAST cases show, so the options
// are judged before the port is looked for. Fields may be left empty, and names match in either
// case.
INSTANTIATE_TEST_SUITE_P(Devices, DeviceNameTest,
                         ::testing::Values(DeviceCase{"KeyboardIsBadFileMode", "KYBD:", false, 54},
                                           DeviceCase{"ScreenIsBadFileMode", "SCRN:", false, 54},
                                           DeviceCase{"ConsoleIsBadFileMode", "CONS:", false, 54},
                                           DeviceCase{"PrinterIsBadFileMode", "LPT1:", false, 54},
                                           DeviceCase{"PrinterInLowerCase", "lpt2:", false, 54},
                                           DeviceCase{"PrinterWithOptions", "Lpt3:anything", false, 54},
                                           DeviceCase{"PipeIsUnavailable", "PIPE:", false, 68},
                                           DeviceCase{"PipeWithACommandIsUnavailable", "pipe:sort", true, 68},
                                           DeviceCase{"SerialPortIsBadFileMode", "COM1:", true, 54},
                                           DeviceCase{"SerialPortMissingIsUnavailable", "COM1:", false, 68},
                                           DeviceCase{"SerialOptionsAreBadFileMode", "com2:9600,N,8,1", true, 54},
                                           DeviceCase{"SerialOptionsPortMissing", "COM2:9600,N,8,1", false, 68},
                                           DeviceCase{"EverySerialOption", "COM1:1200,e,7,2,CS500,DS,RS,LF", true, 54},
                                           DeviceCase{"EmptySerialOptions", "COM1:,,,,BIN", true, 54},
                                           DeviceCase{"BadSpeedIsBadFileName", "COM1:FAST", true, 64},
                                           DeviceCase{"BadSpeedPortMissing", "COM1:FAST", false, 64},
                                           DeviceCase{"UnknownSpeed", "COM1:9601", true, 64},
                                           DeviceCase{"UnknownParity", "COM1:9600,X", true, 64},
                                           DeviceCase{"NineDataBits", "COM2:9600,N,9", true, 64},
                                           DeviceCase{"TimeoutTooLong", "COM1:9600,N,8,1,CS123456", true, 64}),
                         CaseName());

// The device errors of the table come only after the number and the record length have passed:
// "PIPE:" with length 0 gives illegalFunctionCall rather than 68, and "COM1:FAST" under number 300
// is refused for its number rather than with 64.
TEST(OpenBinary, DeviceNamesStillCheckTheFileNumberFirst) {
  FakeRun f;
  EXPECT_EQ(raisedBy([&] { openBinary(f.run, f.text("LPT1:"), 0, -1, FileMode::binary); }), rte::badFileNameOrNumber);
  EXPECT_EQ(raisedBy([&] { openBinary(f.run, f.text("PIPE:"), 1, 0, FileMode::binary); }), rte::illegalFunctionCall);
  EXPECT_EQ(raisedBy([&] { openBinary(f.run, f.text("COM1:FAST"), 300, -1, FileMode::binary); }),
            rte::badFileNameOrNumber);
}

// The colon makes the device name. Without it the name goes through the open chain, and the
// missing file is created.
TEST(OpenBinary, NameWithoutTheColonIsAnOrdinaryFile) {
  FakeRun f;
  openBinary(f.run, f.text("lpt1"), 1, -1, FileMode::binary);
  EXPECT_TRUE(f.dos.exists("/WORK/LPT1"));
}

// ---- Character devices ----------------------------------------------------------------

TEST(CharacterDevice, IsSwitchedToRawModeWithTheHighByteCleared) {
  FakeRun f;
  // Raw mode is bit 20h of the information word: the low byte D3h with 20h added is F3h. The high
  // byte 80h is dropped because DOS wants it zero when the word is set.
  f.dos.addDevice("/WORK/TTY", 0x80D3, "ab");
  openBinary(f.run, f.text("tty"), 1, -1, FileMode::binary);
  EXPECT_TRUE(f.run.files.find(1)->isCharacterDevice);
  EXPECT_EQ(f.dos.callsOf("setdevinfo"), std::vector<std::string>{"setdevinfo 5 0x00F3"});
}

TEST(CharacterDevice, FileIsNotSwitched) {
  FakeRun f;
  f.dos.addFile(kPath, "abc");
  openData(f.run);
  EXPECT_FALSE(f.run.files.find(1)->isCharacterDevice);
  EXPECT_TRUE(f.dos.callsOf("setdevinfo").empty());
}

TEST(CharacterDevice, RawModeRefusedIsDeviceIoErrorAndNothingStaysOpen) {
  FakeRun f;
  f.dos.addDevice("/WORK/TTY");
  // The refusal comes when the device is already open in DOS, so the open must close the handle
  // and leave the number unused.
  f.dos.stage(Call::setDeviceInformation, 1, Fault::error(doscode::invalidFunction));
  EXPECT_EQ(raisedBy([&] { openBinary(f.run, f.text("tty"), 1, -1, FileMode::binary); }), rte::deviceIoError);
  EXPECT_EQ(f.run.files.find(1), nullptr);
  EXPECT_TRUE(f.dos.openHandles().empty());
  openBinary(f.run, f.text("tty"), 1, -1, FileMode::binary);  // the number is free again
}

TEST(CharacterDevice, ReadsWithoutSeekingAndIgnoresPositions) {
  FakeRun f;
  f.dos.addDevice("/WORK/TTY", 0, "abc");
  openBinary(f.run, f.text("tty"), 1, -1, FileMode::binary);
  setPosition(f.run, 1, 0);  // nothing happens on a device, not even the check
  setPosition(f.run, 1, 100);
  uint8_t got[4];
  readBytes(f.run, 1, got);
  // Three bytes arrive and the fourth is filled with 0x00, which makes the read short and sets the
  // end.
  EXPECT_EQ(std::string(got, got + 4), std::string("abc\0", 4));
  EXPECT_EQ(atEnd(f.run, 1), -1);
  // This is 1 plus the three bytes that came; the earlier request for position 100 left no trace.
  EXPECT_EQ(currentPosition(f.run, 1), 4);
  EXPECT_TRUE(f.dos.callsOf("seek").empty());
}

TEST(CharacterDevice, RefusedReadIsDeviceIoError) {
  FakeRun f;
  f.dos.addDevice("/WORK/TTY", 0, "abc");
  openBinary(f.run, f.text("tty"), 1, -1, FileMode::binary);
  f.dos.stageNext(Call::read, Fault::error(doscode::readFault));
  uint8_t got[1];
  EXPECT_EQ(raisedBy([&] { readBytes(f.run, 1, got); }), rte::deviceIoError);
}

// ---- Critical errors ------------------------------------------------------------------

struct CriticalCase {
  std::string name;
  uint8_t code;
  // The same code maps differently by where it arose: 02h is 71 on a disk drive but 24 on a
  // device, and 07h is 72 on a drive but 57 on a device.
  bool onDiskDrive;
  DosVersion version;
  uint16_t error;
};

void PrintTo(const CriticalCase& c, std::ostream* os) { *os << c.name; }

class CriticalErrorTest : public ::testing::TestWithParam<CriticalCase> {};

TEST_P(CriticalErrorTest, AbandonsTheCallWithItsRunTimeError) {
  const CriticalCase& c = GetParam();
  FakeRun f;
  f.useDos(c.version.major, c.version.minor);
  f.dos.addFile(kPath, "abc");
  openData(f.run);
  // Staged after the file is open, so the error strikes the read alone. The fake has no read
  // buffer here, so the read is sure to reach DOS.
  f.dos.stageNext(Call::read, Fault::criticalError(c.code, c.onDiskDrive));
  uint8_t got[2];
  EXPECT_EQ(raisedBy([&] { readBytes(f.run, 1, got); }), c.error);
  EXPECT_EQ(f.dos.callsOf("diskreset").size(), c.code == 0 ? 1u : 0u) << "only write protection resets the disk";
}

// DOS 3 and later report a critical error as its code plus 13h, so 0Dh becomes 20h. DOS 2 has no
// such code, and 0Dh falls to 57 there, while 02h on a drive gives 71 on either side.
INSTANTIATE_TEST_SUITE_P(Mapping, CriticalErrorTest,
                         ::testing::Values(CriticalCase{"WriteProtectedIsPermissionDenied", 0x00, true, kDos5, 70},
                                           CriticalCase{"UnknownUnitIsDeviceUnavailable", 0x01, true, kDos5, 68},
                                           CriticalCase{"OutOfPaper", 0x09, false, kDos5, 27},
                                           CriticalCase{"WriteFaultIsDeviceFault", 0x0A, false, kDos5, 25},
                                           CriticalCase{"DiskNotReady", 0x02, true, kDos5, 71},
                                           CriticalCase{"UnknownMediaIsDiskMediaError", 0x07, true, kDos5, 72},
                                           CriticalCase{"DeviceNotReadyIsDeviceTimeout", 0x02, false, kDos5, 24},
                                           CriticalCase{"UnknownMediaOfADeviceIsDeviceIoError", 0x07, false, kDos5, 57},
                                           CriticalCase{"GeneralFailureIsDeviceIoError", 0x0C, true, kDos5, 57},
                                           CriticalCase{"UnknownCommandIsDeviceIoError", 0x03, false, kDos5, 57},
                                           // 0Dh and 0Eh are extended errors 20h and 21h.
                                           CriticalCase{"SharingViolationIsPermissionDenied", 0x0D, true, kDos5, 70},
                                           CriticalCase{"LockViolationIsPermissionDenied", 0x0E, true, kDos33, 70},
                                           CriticalCase{"SharingViolationOnDos2", 0x0D, true, kDos21, 57},
                                           CriticalCase{"DiskNotReadyOnDos2", 0x02, true, kDos21, 71}),
                         CaseName());

// ---- Reads and positions --------------------------------------------------------------

// Each case over a host without a read buffer, where every read is a DOS call, and over
// hosts whose buffer holds a few bytes or a whole block, from which reads are copied.
struct BufferCase {
  std::string name;
  size_t readBuffer;
};
void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.name; }

class ReadTest : public ::testing::TestWithParam<BufferCase> {
 protected:
  void SetUp() override { f.dos.readBuffer = GetParam().readBuffer; }
  // A `size` beyond the bytes makes a hole that reads as 0x00, so very large files need no memory.
  void open(std::string bytes, uint64_t size = 0) {
    f.dos.addFile(kPath, std::move(bytes), false, size);
    openData(f.run);
  }
  std::string read(size_t n) {
    // The question marks would show up wherever `readBytes` left a byte unwritten, which a buffer
    // of zeros would hide behind the 0x00 fill.
    std::string got(n, '?');
    readBytes(f.run, 1, std::span(reinterpret_cast<uint8_t*>(got.data()), n));
    return got;
  }
  int16_t end() { return atEnd(f.run, 1); }
  int32_t at() { return currentPosition(f.run, 1); }

  FakeRun f;
};

TEST_P(ReadTest, EmptyFileReadsZerosAndReachesTheEnd) {
  open("");
  // The end is set by a read that comes up short, not by the file's length, so even an empty file
  // is not at its end before the first read.
  EXPECT_EQ(end(), 0);
  EXPECT_EQ(at(), 1);
  EXPECT_EQ(read(8), std::string(8, '\0'));
  EXPECT_EQ(at(), 1);
  EXPECT_EQ(end(), -1);
}

TEST_P(ReadTest, ShortReadFillsThe0x00AndMovesByWhatCame) {
  open("\x07\x12\x34");
  EXPECT_EQ(read(1), "\x07");
  EXPECT_EQ(read(3), std::string("\x12\x34\0", 3));
  // The read of 3 got 2 bytes, and only those count: 1 + 1 + 2 = 4.
  EXPECT_EQ(at(), 4);
  EXPECT_EQ(end(), -1);
}

TEST_P(ReadTest, ReadEndingAtTheLastByteIsNotTheEnd) {
  open("abcd");
  EXPECT_EQ(read(4), "abcd");
  // The read of 4 was met in full, so the end stays unset until the next read, at position 5, gets
  // nothing.
  EXPECT_EQ(end(), 0);
  EXPECT_EQ(read(1), std::string(1, '\0'));
  EXPECT_EQ(end(), -1);
  EXPECT_EQ(at(), 5);
}

TEST_P(ReadTest, ReadsGiveTheBytesWhereTheyAreMovedTo) {
  // With the three-byte buffer the first read holds "abc", so the move to "f" and the one back to
  // "b" both leave what is held. The block buffer holds the whole file from the first read on, and
  // without a buffer nothing is held; the results must agree.
  open("abcdefghij");
  EXPECT_EQ(read(2), "ab");
  setPosition(f.run, 1, 6);
  EXPECT_EQ(read(2), "fg");
  setPosition(f.run, 1, 2);  // back again
  EXPECT_EQ(read(3), "bcd");
  setPosition(f.run, 1, 5);  // forward by none
  EXPECT_EQ(read(1), "e");
  setPosition(f.run, 1, 10);
  EXPECT_EQ(read(2), std::string("j\0", 2));
  EXPECT_EQ(at(), 11);
  EXPECT_EQ(end(), -1);
}

TEST_P(ReadTest, SetPositionPastTheEndIsAllowed) {
  open("abc");
  setPosition(f.run, 1, 100);
  EXPECT_EQ(end(), 0);
  EXPECT_EQ(at(), 100);
  EXPECT_EQ(read(2), std::string(2, '\0'));
  // No byte came, so the position stays where it was set rather than falling back to the file's
  // length.
  EXPECT_EQ(at(), 100);
  EXPECT_EQ(end(), -1);
}

TEST_P(ReadTest, SetPositionWhereItStandsOnlyClearsTheEnd) {
  open("ab");
  read(4);
  ASSERT_EQ(end(), -1);
  // The read of 4 got 2 bytes and left the position at 3. Setting that same position is no move,
  // yet it must still clear the end.
  setPosition(f.run, 1, at());
  EXPECT_EQ(end(), 0);
  EXPECT_EQ(at(), 3);
}

TEST_P(ReadTest, SetPositionToZeroOrBelowIs63AndChangesNothing) {
  open("abcdef");
  read(3);
  read(8);  // short: the end is reached, at 7
  // INT32_MIN is the edge where taking 1 off, to count from 0, would overflow 32 bits, so a check
  // has to come before such a step. A refused position also leaves the end set, which an accepted
  // one would clear.
  for (int32_t p : {0, -1, INT32_MIN}) {
    EXPECT_EQ(raisedBy([&] { setPosition(f.run, 1, p); }), rte::badRecordNumber) << p;
    EXPECT_EQ(at(), 7);
    EXPECT_EQ(end(), -1);
  }
}

TEST_P(ReadTest, RefusedPositionsAskForNoMove) {
  open("abcdef");
  read(3);
  // Counted after the read, so that only moves caused by the refused positions could change the
  // number.
  size_t seeks = f.dos.callsOf("seek").size();
  for (int32_t p : {0, -1, INT32_MIN}) EXPECT_EQ(raisedBy([&] { setPosition(f.run, 1, p); }), rte::badRecordNumber);
  EXPECT_EQ(f.dos.callsOf("seek").size(), seeks);
}

TEST_P(ReadTest, RefusedMoveIs63) {
  open("abc");
  f.dos.stageNext(Call::seek, Fault::error(doscode::seekError));
  EXPECT_EQ(raisedBy([&] { setPosition(f.run, 1, 2); }), rte::badRecordNumber);
  // The refused move leaves the file without a settled pointer, so the next read has to seek
  // before it reads. The second fault meets that seek, and the read raises the error of a move.
  f.dos.stageNext(Call::seek, Fault::error(doscode::seekError));
  EXPECT_EQ(raisedBy([&] { read(1); }), rte::badRecordNumber);
}

TEST_P(ReadTest, PositionMayNotReach2To31) {
  open("", uint64_t{1} << 32);  // a hole: every byte is there and reads as 0x00
  // This is offset 2^31 - 2. A read of 2 would end at offset 2^31 and is refused as a whole, while
  // a read of 1 ends at 2^31 - 1, the last offset allowed.
  setPosition(f.run, 1, INT32_MAX);
  EXPECT_EQ(at(), INT32_MAX);
  EXPECT_EQ(raisedBy([&] { read(2); }), rte::badRecordNumber);
  EXPECT_EQ(at(), INT32_MAX) << "a refused read moves nothing";
  EXPECT_EQ(read(1), std::string(1, '\0'));  // position 2^31 - 1
  // Counted from 1 the position is now 2^31, which does not fit the signed 32-bit result. The read
  // itself was complete, so the end is not set.
  EXPECT_EQ(raisedBy([&] { at(); }), rte::badRecordNumber);
  EXPECT_EQ(end(), 0);
}

TEST_P(ReadTest, ZeroLengthTextReadsNothing) {
  open("ab");
  read(3);
  ASSERT_EQ(end(), -1);
  // A read into an empty text asks nothing of DOS and leaves both the position and the end as the
  // short read before it set them.
  size_t callsBefore = f.dos.calls.size();
  Text empty = f.text("");
  readBytes(f.run, 1, empty);
  EXPECT_EQ(f.dos.calls.size(), callsBefore);
  EXPECT_EQ(end(), -1);
  EXPECT_EQ(at(), 3);
}

TEST_P(ReadTest, TextKeepsItsLength) {
  open("9g8");
  // The eight blanks set how much is read. Three bytes come, and the other five blanks are
  // overwritten with 0x00 instead of the text being shortened.
  Text magic = f.text("        ");
  readBytes(f.run, 1, magic);
  EXPECT_EQ(magic.view(), std::string("9g8\0\0\0\0\0", 8));
  EXPECT_EQ(end(), -1);
}

TEST_P(ReadTest, RefusedReadsByExtendedError) {
  open("abc");
  f.dos.stageNext(Call::read, Fault::error(doscode::accessDenied));
  EXPECT_EQ(raisedBy([&] { read(1); }), rte::pathFileAccessError);
  f.dos.stageNext(Call::read, Fault::error(doscode::accessDenied, doscode::lockViolation));
  EXPECT_EQ(raisedBy([&] { read(1); }), rte::permissionDenied);
  // The version changes while the file stays open. The same staged refusal that just gave
  // permissionDenied is now judged without its extended error.
  f.useDos(2, 10);
  f.dos.stageNext(Call::read, Fault::error(doscode::accessDenied, doscode::lockViolation));
  EXPECT_EQ(raisedBy([&] { read(1); }), rte::pathFileAccessError);
}

TEST_P(ReadTest, SequentialModeRefusesBinaryReads) {
  f.dos.addFile(kPath, "abc");
  // The mode is checked when reading, so the open itself succeeds. Number 2 then shows that random
  // mode does allow these reads.
  openBinary(f.run, f.text("data.sig"), 1, -1, FileMode::input);
  EXPECT_EQ(raisedBy([&] { read(1); }), rte::badFileMode);
  openBinary(f.run, f.text("data.sig"), 2, -1, FileMode::random);
  uint8_t got[1];
  readBytes(f.run, 2, got);
  EXPECT_EQ(got[0], 'a');
}

INSTANTIATE_TEST_SUITE_P(Buffers, ReadTest,
                         ::testing::Values(BufferCase{"NoBuffer", 0}, BufferCase{"ThreeBytes", 3},
                                           BufferCase{"Block", 64 * 1024}),
                         CaseName());

// ---- Reads from the bytes the host holds, and moves left to the next read -------------

// The DOS reads and moves, in order.
std::vector<std::string> readsAndMoves(const FakeDos& dos) {
  std::vector<std::string> kept;
  for (const auto& line : dos.calls)
    if (line.rfind("read ", 0) == 0 || line.rfind("seek ", 0) == 0) kept.push_back(line);
  return kept;
}

class HeldBytesTest : public ::testing::Test {
 protected:
  // The buffer size is given by each test, because the expected lists of reads and seeks hold for
  // that size alone.
  void open(size_t readBuffer, std::string bytes = "abcdefghij", uint64_t size = 0) {
    f.dos.readBuffer = readBuffer;
    f.dos.addFile(kPath, std::move(bytes), false, size);
    openData(f.run);
  }
  std::string read(size_t n) {
    std::string got(n, '?');
    readBytes(f.run, 1, std::span(reinterpret_cast<uint8_t*>(got.data()), n));
    return got;
  }
  FakeRun f;
};

TEST_F(HeldBytesTest, ReadsAndMovesWithinThemMakeNoCall) {
  open(4);
  EXPECT_EQ(read(1), "a");  // the buffer takes "abcd"
  EXPECT_EQ(read(2), "bc");
  // Position 5 is offset 4, just behind "abcd". DOS's own pointer still stands at 1 after the
  // single real read, so the following read first makes the move as "seek 5 4".
  setPosition(f.run, 1, 5);  // to the end of what is held
  EXPECT_EQ(readsAndMoves(f.dos), std::vector<std::string>{"read 5 1"});
  EXPECT_EQ(read(2), "ef");  // past it: the pointer is moved first
  EXPECT_EQ(readsAndMoves(f.dos), (std::vector<std::string>{"read 5 1", "seek 5 4", "read 5 2"}));
  EXPECT_EQ(currentPosition(f.run, 1), 7);
  EXPECT_EQ(atEnd(f.run, 1), 0);
}

TEST_F(HeldBytesTest, NoMoveWhereThePointerStands) {
  open(0);
  // Without a buffer each read leaves DOS's pointer exactly where the next one starts, so a seek
  // here would be a wasted call. Position 8, further down, is offset 7.
  read(2);
  read(2);
  setPosition(f.run, 1, currentPosition(f.run, 1));
  read(1);
  EXPECT_TRUE(f.dos.callsOf("seek").empty());
  setPosition(f.run, 1, 8);
  EXPECT_EQ(f.dos.callsOf("seek"), std::vector<std::string>{"seek 5 7"}) << "a move elsewhere is made at once";
}

TEST_F(HeldBytesTest, ARefusalComesFromTheFirstReadPastThem) {
  open(4);
  read(1);
  f.dos.stageNext(Call::read, Fault::error(doscode::accessDenied));
  // These three bytes come from the buffer and make no call, so the staged fault waits for the
  // read at offset 4.
  EXPECT_EQ(read(3), "bcd");
  EXPECT_EQ(raisedBy([&] { read(1); }), rte::pathFileAccessError);
  EXPECT_EQ(read(1), "e") << "after a refusal nothing is held, and the pointer is moved again";
  // After the first read, the pair of seek and read appears twice: once for the refused read and
  // once for the repeat, which seeks to the same offset because the refusal moved nothing.
  EXPECT_EQ(readsAndMoves(f.dos), (std::vector<std::string>{"read 5 1", "seek 5 4", "read 5 1", "seek 5 4", "read 5 1"}));
}

TEST_F(HeldBytesTest, PositionMayNotReach2To31) {
  open(4, "", uint64_t{1} << 32);
  setPosition(f.run, 1, INT32_MAX - 2);
  read(1);  // the buffer holds the last three bytes below 2^31
  size_t calls = f.dos.calls.size();
  EXPECT_EQ(read(2), std::string(2, '\0'));
  // The read of 2 ended at offset 2^31 - 1. One more byte is held, but taking it would reach 2^31,
  // so the limit must be checked before bytes are taken from the buffer.
  EXPECT_EQ(raisedBy([&] { read(1); }), rte::badRecordNumber);
  EXPECT_EQ(f.dos.calls.size(), calls);
}

// The charge for an open file decides the longest name that lists: it stays 56 bytes and
// the path, whatever the record holds.
TEST(FileRecords, AnOpenFileIsChargedFiftySixBytesAndItsPath) {
  FakeRun f;
  f.dos.addFile(kPath, "abc");
  openData(f.run);
  // The path has 14 characters, so this is 70. The text made for the name in `openData` has
  // already been given back, or the sum would be larger.
  EXPECT_EQ(f.run.texts.used(), 56 + std::string(kPath).size());
  closeFile(f.run, {1});
  EXPECT_EQ(f.run.texts.used(), 0u);
}

TEST(FileNumbers, OperationsOnANumberNotOpenAre52) {
  FakeRun f;
  uint8_t into[1];
  Text text = f.text("x");
  EXPECT_EQ(raisedBy([&] { readBytes(f.run, 1, into); }), rte::badFileNameOrNumber);
  EXPECT_EQ(raisedBy([&] { readBytes(f.run, 1, text); }), rte::badFileNameOrNumber);
  EXPECT_EQ(raisedBy([&] { atEnd(f.run, 1); }), rte::badFileNameOrNumber);
  EXPECT_EQ(raisedBy([&] { currentPosition(f.run, 1); }), rte::badFileNameOrNumber);
  // The number is checked before the position, otherwise position 0 would raise badRecordNumber.
  EXPECT_EQ(raisedBy([&] { setPosition(f.run, 1, 0); }), rte::badFileNameOrNumber);
  // Closing a number that is not open is passed over without an error and without a DOS call.
  closeFile(f.run, {1});
  EXPECT_TRUE(f.dos.calls.empty());
}

// ---- Closing --------------------------------------------------------------------------

class CloseTest : public ::testing::Test {
 protected:
  CloseTest() {
    for (const char* name : {"/WORK/A", "/WORK/B", "/WORK/C"}) f.dos.addFile(name, "x");
    // The numbers 1, 3 and 200 get the handles 5, 6 and 7 in that order. The gaps between them let
    // the tests tell a walk over open files from a walk over consecutive numbers.
    openBinary(f.run, f.text("a"), 1, -1, FileMode::binary);
    openBinary(f.run, f.text("b"), 3, -1, FileMode::binary);
    openBinary(f.run, f.text("c"), 200, -1, FileMode::binary);
  }
  bool isOpen(int16_t n) { return f.run.files.find(n) != nullptr; }
  FakeRun f;
};

TEST_F(CloseTest, ClosesTheNumbersGivenPassingOverOthers) {
  closeFile(f.run, {3, 2, 1, 99});
  EXPECT_FALSE(isOpen(1));
  EXPECT_FALSE(isOpen(3));
  EXPECT_TRUE(isOpen(200));
  // Files close in the order the numbers were given: 3 has handle 6 and 1 has handle 5, while 2
  // and 99 are not open and cause no call.
  EXPECT_EQ(f.dos.callsOf("close"), (std::vector<std::string>{"close 6", "close 5"}));
}

TEST_F(CloseTest, NoNumbersClosesEveryFile) {
  closeFile(f.run, {});
  // File numbers begin at 1, so 0 stands for no open file.
  EXPECT_EQ(f.run.files.firstOpen(), 0);
  EXPECT_TRUE(f.dos.openHandles().empty());
}

TEST_F(CloseTest, CloseAllFilesClosesEveryFile) {
  closeAllFiles(f.run);
  EXPECT_EQ(f.run.files.firstOpen(), 0);
  EXPECT_TRUE(f.dos.openHandles().empty());
  size_t storeAfter = f.run.texts.used();
  EXPECT_EQ(storeAfter, 0u) << "file records are given back to the store";
}

TEST_F(CloseTest, RefusedCloseDiscardsTheRecordAndRaises) {
  f.dos.stageNext(Call::close, Fault::error(doscode::invalidHandle));
  // The record goes even though DOS refused the close, so the number can be used again, as the
  // last open of this test shows. Denial with a sharing violation behind it gives
  // permissionDenied, as it does for opens.
  EXPECT_EQ(raisedBy([&] { closeFile(f.run, {3}); }), rte::pathFileAccessError);
  EXPECT_FALSE(isOpen(3));
  f.dos.stageNext(Call::close, Fault::error(doscode::accessDenied, doscode::sharingViolation));
  EXPECT_EQ(raisedBy([&] { closeFile(f.run, {1}); }), rte::permissionDenied);
  EXPECT_FALSE(isOpen(1));
  openBinary(f.run, f.text("a"), 1, -1, FileMode::binary);
}

// The device decides the error here: a refused close of a plain file gives pathFileAccessError in
// the test above.
TEST(Close, RefusedCloseOfACharacterDeviceIsDeviceIoError) {
  FakeRun f;
  f.dos.addDevice("/WORK/TTY");
  openBinary(f.run, f.text("tty"), 1, -1, FileMode::binary);
  f.dos.stageNext(Call::close, Fault::error(doscode::generalFailure));
  EXPECT_EQ(raisedBy([&] { closeFile(f.run, {1}); }), rte::deviceIoError);
}

}  // namespace
}  // namespace tarnbek
