// The name rules: what path a name stands for, and which names are refused with which error.
#include "runtime/file_name.h"

#include <gtest/gtest.h>

#include <string>

#include "unit_support.h"

namespace tarnbek {
namespace {

using namespace std::string_literals;

struct NameCase {
  std::string name;
  std::string path;  // empty: refused with `error`
  uint16_t error = 0;
};

class NameRulesTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameRulesTest, PathOrError) {
  FakeDos dos;
  dos.cwd = "/WORK/SUB";
  const NameCase& c = GetParam();
  std::optional<std::string> path;
  auto error = raisedBy([&] { path = std::get<HostPath>(nameToPath(dos, c.name)).path; });
  if (c.path.empty()) {
    EXPECT_EQ(error, c.error);
  } else {
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(path, c.path);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, NameRulesTest,
    ::testing::Values(
        // Upper-casing touches a to z only; blanks and bytes from 80h are kept.
        NameCase{"data.sig", "/WORK/SUB/DATA.SIG"}, NameCase{"MiXeD.sIg", "/WORK/SUB/MIXED.SIG"},
        NameCase{"a b", "/WORK/SUB/A B"}, NameCase{"\xE4x\xFF", "/WORK/SUB/\xE4X\xFF"},
        NameCase{"`{@~\x7F", "/WORK/SUB/`{@~\x7F"},
        // Both separators; a leading one starts at the root.
        NameCase{"a/b\\c", "/WORK/SUB/A/B/C"}, NameCase{"/x", "/X"}, NameCase{"\\x\\y", "/X/Y"},
        NameCase{"a//b/", "/WORK/SUB/A/B"}, NameCase{"/", "/"},
        // "." is dropped, ".." removes the component before it, never above the root.
        NameCase{"./a", "/WORK/SUB/A"}, NameCase{"a/./b", "/WORK/SUB/A/B"}, NameCase{".", "/WORK/SUB"},
        NameCase{"../a", "/WORK/A"}, NameCase{"a/../b", "/WORK/SUB/B"}, NameCase{"../../a", "/A"},
        NameCase{"../../..", "", 64}, NameCase{"../../../a", "", 64}, NameCase{"/..", "", 64},
        NameCase{"\\a\\..\\..", "", 64},
        // Bytes below 20h and "+,:;<=>[]|" anywhere.
        NameCase{"\tx", "", 64}, NameCase{"a\x01", "", 64}, NameCase{"a\x1F", "", 64}, NameCase{"a\0b"s, "", 64},
        NameCase{"a\"b", "", 64}, NameCase{"a+b", "", 64}, NameCase{"a,b", "", 64}, NameCase{"a:b", "", 64},
        NameCase{"a;b", "", 64}, NameCase{"a<b", "", 64}, NameCase{"a=b", "", 64}, NameCase{"a>b", "", 64},
        NameCase{"a[b", "", 64}, NameCase{"a]b", "", 64}, NameCase{"a|b", "", 64}, NameCase{"d+r/x", "", 64},
        // A drive prefix is no such thing on this host: the colon is a bad character.
        NameCase{"c:data.sig", "", 64}, NameCase{"C:\\DATA.SIG", "", 64},
        // Not a device of the run time: the colon is a bad character there too.
        NameCase{"LPT4:", "", 64}, NameCase{"KYB:", "", 64}, NameCase{"lpt1x:", "", 64},
        // "*" and "?" only in the last component.
        NameCase{"*.sig", "", 64}, NameCase{"da?a", "", 64}, NameCase{"dir/*", "", 64}, NameCase{"dir\\a?", "", 64},
        NameCase{"d*r/x", "/WORK/SUB/D*R/X"}, NameCase{"d?\\x", "/WORK/SUB/D?/X"}));

TEST(NameRules, NameFromTheRootNeedsNoCurrentDirectory) {
  FakeDos dos;
  dos.stage(FakeDos::Call::currentDirectory, 1, FakeDos::Fault::error(doscode::invalidFunction));
  EXPECT_EQ(std::get<HostPath>(nameToPath(dos, "/x")).path, "/X");
  EXPECT_TRUE(dos.callsOf("curdir").empty());
}

TEST(NameRules, CurrentDirectoryRefusedIsDeviceUnavailable) {
  FakeDos dos;
  dos.stage(FakeDos::Call::currentDirectory, 1, FakeDos::Fault::error(doscode::invalidFunction));
  EXPECT_EQ(raisedBy([&] { nameToPath(dos, "data.sig"); }), rte::deviceUnavailable);
  dos.stageNext(FakeDos::Call::currentDirectory, FakeDos::Fault::error(doscode::invalidFunction));
  EXPECT_EQ(raisedBy([&] { nameToPath(dos, "a*"); }), rte::deviceUnavailable)
      << "the current directory is asked for before the name's characters are looked at";
}

TEST(NameRules, CurrentDirectoryIsTakenAsTheHostGivesIt) {
  FakeDos dos;
  dos.cwd = "/home/Mixed\\case";
  EXPECT_EQ(std::get<HostPath>(nameToPath(dos, "x")).path, "/home/Mixed/case/X");
}

TEST(NameRules, RunTimeDeviceNamesAreFiveCharactersWithTheColonFifth) {
  FakeDos dos;
  auto device = std::get<RunTimeDevice>(nameToPath(dos, "com1:9600,n"));
  EXPECT_EQ(device.device, "COM1");
  EXPECT_EQ(device.options, "9600,n");
  EXPECT_EQ(std::get<RunTimeDevice>(nameToPath(dos, "Kybd:")).device, "KYBD");
  EXPECT_TRUE(std::holds_alternative<HostPath>(nameToPath(dos, "kybd")));
  EXPECT_EQ(raisedBy([&] { nameToPath(dos, "kybdx:"); }), rte::badFileName);
  EXPECT_EQ(raisedBy([&] { nameToPath(dos, " lpt1:"); }), rte::badFileName);
}

}  // namespace
}  // namespace tarnbek
