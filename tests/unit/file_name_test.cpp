// The name rules: what path a name stands for, and which names are refused with which error.
#include "runtime/file_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/case_name.h"
#include "unit_support.h"

namespace tarnbek {
namespace {

using namespace std::string_literals;

// Passes names to nameToPath and compares the path, the device or the error that comes back. The
// result is a variant, so a test names the alternative it expects with std::get, and the wrong one
// throws. The same kind of row runs against two hosts: FakeDos with a single root, and DriveDos
// with a current directory for each drive. The single tests at the end stage faults and read the
// recorded calls to show when the host is asked for its directory, and before which other checks.
struct NameCase {
  std::string name;
  std::string input;
  std::string path;  // empty: refused with `error`
  // Looked at only when path is empty; rows that give a path leave it at 0.
  uint16_t error = 0;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class NameRulesTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameRulesTest, PathOrError) {
  FakeDos dos;
  // Two levels deep, so that ".." can succeed twice and must fail the third time.
  dos.cwd = "/WORK/SUB";
  const NameCase& c = GetParam();
  std::optional<std::string> path;
  // The assignment takes place only if nothing was raised, so path stays empty for a refused name.
  auto error = raisedBy([&] { path = std::get<HostPath>(nameToPath(dos, c.input)).path; });
  // An empty string can mark a refusal because no accepted name gives one: even the root comes out
  // as "/".
  if (c.path.empty()) {
    EXPECT_EQ(error, c.error);
  } else {
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(path, c.path);
  }
}

// From /WORK/SUB, "../../a" removes SUB, then WORK, and gives /A. In "../../../a" the third ".."
// finds nothing to remove and the name is refused, although a component follows that would give a
// path. Directory parts may hold "*" and "?", but "+" is refused there as well, so the two sets of
// characters need separate checks. The Nul row carries the s suffix, without which its input would
// be just "a".
INSTANTIATE_TEST_SUITE_P(
    Paths, NameRulesTest,
    ::testing::Values(
        // Upper-casing touches a to z only; blanks and bytes from 80h are kept.
        NameCase{"LowerCase", "data.sig", "/WORK/SUB/DATA.SIG"},
        NameCase{"MixedCase", "MiXeD.sIg", "/WORK/SUB/MIXED.SIG"},
        NameCase{"Blank", "a b", "/WORK/SUB/A B"}, NameCase{"HighBytes", "\xE4x\xFF", "/WORK/SUB/\xE4X\xFF"},
        NameCase{"BytesBesideTheLetters", "`{@~\x7F", "/WORK/SUB/`{@~\x7F"},
        // Both separators; a leading one starts at the root.
        NameCase{"BothSeparators", "a/b\\c", "/WORK/SUB/A/B/C"}, NameCase{"SlashStartsAtTheRoot", "/x", "/X"},
        NameCase{"BackslashStartsAtTheRoot", "\\x\\y", "/X/Y"},
        NameCase{"EmptyComponents", "a//b/", "/WORK/SUB/A/B"}, NameCase{"Root", "/", "/"},
        // "." is dropped, ".." removes the component before it, never above the root.
        NameCase{"DotFirst", "./a", "/WORK/SUB/A"}, NameCase{"DotInside", "a/./b", "/WORK/SUB/A/B"},
        NameCase{"DotAlone", ".", "/WORK/SUB"},
        NameCase{"DotDotFirst", "../a", "/WORK/A"}, NameCase{"DotDotInside", "a/../b", "/WORK/SUB/B"},
        NameCase{"DotDotToTheRoot", "../../a", "/A"},
        NameCase{"DotDotAboveTheRoot", "../../..", "", 64},
        NameCase{"DotDotAboveTheRootThenAName", "../../../a", "", 64}, NameCase{"DotDotFromTheRoot", "/..", "", 64},
        NameCase{"DotDotAboveTheRootBackslashes", "\\a\\..\\..", "", 64},
        // Bytes below 20h and "+,:;<=>[]|" anywhere.
        NameCase{"Tab", "\tx", "", 64}, NameCase{"Byte01h", "a\x01", "", 64}, NameCase{"Byte1Fh", "a\x1F", "", 64},
        NameCase{"Nul", "a\0b"s, "", 64},
        NameCase{"DoubleQuote", "a\"b", "", 64}, NameCase{"Plus", "a+b", "", 64}, NameCase{"Comma", "a,b", "", 64},
        NameCase{"Colon", "a:b", "", 64},
        NameCase{"Semicolon", "a;b", "", 64}, NameCase{"LessThan", "a<b", "", 64}, NameCase{"Equals", "a=b", "", 64},
        NameCase{"GreaterThan", "a>b", "", 64},
        NameCase{"OpeningBracket", "a[b", "", 64}, NameCase{"ClosingBracket", "a]b", "", 64},
        NameCase{"Bar", "a|b", "", 64}, NameCase{"PlusInADirectory", "d+r/x", "", 64},
        // A drive prefix is no such thing on this host: the colon is a bad character.
        NameCase{"DriveLetter", "c:data.sig", "", 64}, NameCase{"DriveLetterAndRoot", "C:\\DATA.SIG", "", 64},
        // Not a device of the run time: the colon is a bad character there too.
        NameCase{"NoSuchPrinter", "LPT4:", "", 64}, NameCase{"ShortDeviceName", "KYB:", "", 64},
        NameCase{"LongDeviceName", "lpt1x:", "", 64},
        // "*" and "?" only in the last component.
        NameCase{"Star", "*.sig", "", 64}, NameCase{"QuestionMark", "da?a", "", 64},
        NameCase{"StarAfterASlash", "dir/*", "", 64}, NameCase{"QuestionMarkAfterABackslash", "dir\\a?", "", 64},
        NameCase{"StarInADirectory", "d*r/x", "/WORK/SUB/D*R/X"},
        NameCase{"QuestionMarkInADirectory", "d?\\x", "/WORK/SUB/D?/X"}),
    CaseName());

// A host with drives: C: is current in \WORK\SUB, D: was left in \D1 by the command
// interpreter, E: is at its root, there is no drive Q:.
class DriveDos : public FakeDos {
 public:
  // Tests may replace this with a share root, which then takes the place of the drive letter.
  std::string current = "C:";
  std::string currentDrive() override { return current; }
  DosResult<std::string> driveDirectory(const std::string& drive) override {
    // Recorded before the answer is chosen, so that requests which fail are seen too.
    asked.push_back(drive);
    // Answers leave out the drive, use backslashes and are empty at the root, so nameToPath has to
    // join the parts and turn the separators.
    if (drive == "C:") return DosResult<std::string>::success("\\WORK\\SUB");
    if (drive == "D:") return DosResult<std::string>::success("\\D1");
    if (drive == "E:") return DosResult<std::string>::success("");
    if (drive == "//SRV/SHARE") return DosResult<std::string>::success("\\TOP");
    // Any other drive fails, which the rows for q: expect to see as error 68.
    return DosResult<std::string>::failure(0x0F);
  }
  std::vector<std::string> asked;
};

class DriveNameRulesTest : public ::testing::TestWithParam<NameCase> {};

// The host keeps its default current drive C: here; names that give another drive or a share must
// not be affected by it.
TEST_P(DriveNameRulesTest, PathOrError) {
  DriveDos dos;
  const NameCase& c = GetParam();
  std::optional<std::string> path;
  auto error = raisedBy([&] { path = std::get<HostPath>(nameToPath(dos, c.input)).path; });
  if (c.path.empty()) {
    EXPECT_EQ(error, c.error);
  } else {
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(path, c.path);
  }
}

// "d:..\x" starts in D:/D1, removes D1 and gives D:/X; a second ".." would have to climb above the
// drive and is refused. "q:\x" succeeds although there is no such drive, because a name from the
// root never asks for its directory. A share's root is server and share together, so ".." cannot
// remove the share and a server alone is no path. A component that ends in a dot or blank is
// refused, with "." and ".." themselves excepted.
INSTANTIATE_TEST_SUITE_P(
    Drives, DriveNameRulesTest,
    ::testing::Values(
        NameCase{"CurrentDrive", "data.sig", "C:/WORK/SUB/DATA.SIG"},
        NameCase{"CurrentDriveFromItsRoot", "\\x\\y", "C:/X/Y"},
        NameCase{"CurrentDriveNamed", "c:x", "C:/WORK/SUB/X"},
        NameCase{"OtherDriveInItsDirectory", "d:x", "D:/D1/X"},
        NameCase{"OtherDriveAtItsRoot", "E:x", "E:/X"},
        NameCase{"OtherDriveFromItsRoot", "D:/x", "D:/X"},
        NameCase{"DriveAlone", "d:", "D:/D1"},
        NameCase{"DotDotInAnotherDrive", "d:..\\x", "D:/X"},
        NameCase{"DotDotAboveADrivesRoot", "d:..\\..", "", 64},
        NameCase{"NoSuchDrive", "q:x", "", 68},
        NameCase{"NoSuchDriveFromItsRoot", "q:\\x", "Q:/X"},
        NameCase{"ColonElsewhere", "c:b:c", "", 64}, NameCase{"ColonAfterADigit", "1:x", "", 64},
        NameCase{"ColonThird", "ab:c", "", 64},
        NameCase{"EndsInADot", "x.", "", 64}, NameCase{"DirectoryEndsInADot", "dir./x", "", 64},
        NameCase{"DirectoryEndsInABlank", "dir \\x", "", 64}, NameCase{"DotsOnly", "...", "", 64},
        NameCase{"DotAndDotDotStillWork", "./a/../b", "C:/WORK/SUB/B"},
        NameCase{"LongNamesAreNotShaped", "averylongname.extension", "C:/WORK/SUB/AVERYLONGNAME.EXTENSION"},
        NameCase{"Share", "\\\\srv\\share\\dir\\x", "//SRV/SHARE/DIR/X"},
        NameCase{"ShareWithSlashes", "//srv/share/x", "//SRV/SHARE/X"},
        NameCase{"ShareAlone", "\\\\srv\\share", "//SRV/SHARE/"},
        NameCase{"DotDotAboveTheShare", "\\\\srv\\share\\..", "", 64},
        NameCase{"ServerWithoutShare", "\\\\srv", "", 64}, NameCase{"ServerAlone", "\\\\srv\\", "", 64},
        NameCase{"DeviceNamespaceIsNoServer", "\\\\.\\pipe\\x", "", 64},
        NameCase{"WholeNamespaceIsNoServer", "\\\\?\\C:\\x", "", 64},
        NameCase{"BadCharacterInTheShare", "\\\\srv\\sh+re\\x", "", 64}),
    CaseName());

TEST(NameRules, CurrentDirectoryOnAShareIsTheCurrentDrive) {
  DriveDos dos;
  // The root now spans two components, and a relative name has to be joined to the directory
  // reported for the share.
  dos.current = "//SRV/SHARE";
  EXPECT_EQ(std::get<HostPath>(nameToPath(dos, "x")).path, "//SRV/SHARE/TOP/X");
  EXPECT_EQ(std::get<HostPath>(nameToPath(dos, "\\x")).path, "//SRV/SHARE/X") << "its root is the share's";
  EXPECT_EQ(std::get<HostPath>(nameToPath(dos, "d:x")).path, "D:/D1/X");
}

TEST(NameRules, DriveDirectoryIsAskedBeforeTheCharactersAndOnlyWhenNeeded) {
  DriveDos dos;
  // The name has two faults, a missing drive and a wildcard. Error 68 has to win over 64, which
  // holds only if the directory is fetched before the characters are checked.
  EXPECT_EQ(raisedBy([&] { nameToPath(dos, "q:a*"); }), rte::deviceUnavailable);
  // Drops the request for Q: just recorded, so the list shows only what the next two names ask
  // for.
  dos.asked.clear();
  nameToPath(dos, "d:\\x");
  nameToPath(dos, "\\\\srv\\share\\x");
  EXPECT_TRUE(dos.asked.empty());
  EXPECT_TRUE(dos.callsOf("curdir").empty()) << "a host with drives is asked per drive";
}

TEST(NameRules, NameFromTheRootNeedsNoCurrentDirectory) {
  FakeDos dos;
  // The fault would raise an error at the first request for the directory, so success alone
  // already shows that none was made.
  dos.stage(FakeDos::Call::currentDirectory, 1, FakeDos::Fault::error(doscode::invalidFunction));
  EXPECT_EQ(std::get<HostPath>(nameToPath(dos, "/x")).path, "/X");
  EXPECT_TRUE(dos.callsOf("curdir").empty());
}

TEST(NameRules, CurrentDirectoryRefusedIsDeviceUnavailable) {
  FakeDos dos;
  dos.stage(FakeDos::Call::currentDirectory, 1, FakeDos::Fault::error(doscode::invalidFunction));
  EXPECT_EQ(raisedBy([&] { nameToPath(dos, "data.sig"); }), rte::deviceUnavailable);
  // The fault staged for call 1 has been used up by the name before, so the second request needs
  // its own.
  dos.stageNext(FakeDos::Call::currentDirectory, FakeDos::Fault::error(doscode::invalidFunction));
  EXPECT_EQ(raisedBy([&] { nameToPath(dos, "a*"); }), rte::deviceUnavailable)
      << "the current directory is asked for before the name's characters are looked at";
}

TEST(NameRules, CurrentDirectoryIsTakenAsTheHostGivesIt) {
  FakeDos dos;
  // Letters of the host's directory keep their case, since upper-casing them could name a
  // different directory where case matters. Only the backslash is turned, and only the name's own
  // part becomes upper case.
  dos.cwd = "/home/Mixed\\case";
  EXPECT_EQ(std::get<HostPath>(nameToPath(dos, "x")).path, "/home/Mixed/case/X");
}

TEST(NameRules, RunTimeDeviceNamesAreFiveCharactersWithTheColonFifth) {
  FakeDos dos;
  // The colon in fifth place splits the name. The device is upper-cased, while the options keep
  // their case and may hold a comma, which a path may not.
  auto device = std::get<RunTimeDevice>(nameToPath(dos, "com1:9600,n"));
  EXPECT_EQ(device.device, "COM1");
  EXPECT_EQ(device.options, "9600,n");
  EXPECT_EQ(std::get<RunTimeDevice>(nameToPath(dos, "Kybd:")).device, "KYBD");
  // Without the colon the same letters are an ordinary file name.
  EXPECT_TRUE(std::holds_alternative<HostPath>(nameToPath(dos, "kybd")));
  // An extra letter, or the leading blank in the next name, moves the colon to sixth place; the
  // name is then treated as a path, where a colon is refused.
  EXPECT_EQ(raisedBy([&] { nameToPath(dos, "kybdx:"); }), rte::badFileName);
  EXPECT_EQ(raisedBy([&] { nameToPath(dos, " lpt1:"); }), rte::badFileName);
}

}  // namespace
}  // namespace tarnbek
