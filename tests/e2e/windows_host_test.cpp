// End to end on the Windows host only: drives, the devices that every directory holds, and
// a file another program holds without sharing. Under wine, Z: is the host's root and C:
// the prefix's drive.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "e2e_fixture.h"

namespace tarnbek::e2e {
namespace {

using namespace std::chrono_literals;
using testing::workedExample;

class WindowsHostTest : public E2eTest {
 protected:
  void SetUp() override {
    if (hostUnderTest() != Host::windows) GTEST_SKIP() << "names of the Windows host";
    E2eTest::SetUp();
  }

  void expectReport(const std::vector<std::string>& args, std::string_view message, int status) {
    Outcome result = run(args);
    EXPECT_TRUE(endsWithReport(result.out, message)) << ::testing::PrintToString(result.out);
    EXPECT_EQ(result.exitStatus, status);
  }
};

TEST_F(WindowsHostTest, DrivesOfTheNameRules) {
  putInput("ABS.SIG", workedExample());
  // The host's root is drive Z: under wine; a path from it, in either separator.
  EXPECT_EQ(run({"Z:" + path("abs.sig").string()}).out, kWorkedExampleListing);
  std::string backslashed = "z:" + path("ABS.SIG").string();
  for (char& c : backslashed)
    if (c == '/') c = '\\';
  EXPECT_EQ(run({backslashed}).out, kWorkedExampleListing);
  // Drive C: exists: a file on it opens; its root is a directory.
  Outcome onC = run({"C:/WINDOWS/WIN.INI"});
  EXPECT_EQ(onC.out, kNotASignatureFile);
  EXPECT_EQ(onC.exitStatus, 1);
  expectReport({"C:\\"}, "Path/File access error", 75);
  // A drive that does not exist: its current directory cannot be had; with a path from its
  // root, the path is not found, whatever the file system would say.
  expectReport({"Q:X.SIG"}, "Device unavailable", 68);
  expectReport({"Q:\\X.SIG"}, "Path not found", 76);
  expectReport({"q:/DIR/X.SIG"}, "Path not found", 76);
  expectReport({"Q:\\NUL"}, "Path not found", 76);
  EXPECT_TRUE(entries().size() == 1) << "nothing was created";
}

// A device is found only in a directory that exists, as DOS found it (`IF EXIST DIR\NUL`
// relies on it): in a missing directory, or below a file, the path is not found.
TEST_F(WindowsHostTest, ADeviceInAMissingDirectoryIsAPathNotFound) {
  putInput("FILE.TXT", "x");
  for (const char* name : {"nodir/nul", "nodir\\NUL.TXT", "NODIR/CON", "nodir/sub/prn", "file.txt/nul"}) {
    SCOPED_TRACE(name);
    expectReport({name}, "Path not found", 76);
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"FILE.TXT"});
}

// The reserved names of devices this machine lacks (no printer, no such port, no console
// under a test runner) are "Device unavailable", and no file of their name is ever made,
// which Windows tools could neither open nor delete.
TEST_F(WindowsHostTest, ReservedNamesOfDevicesTheMachineLacksAreUnavailable) {
  for (const char* name : {"PRN", "lpt1", "COM9", "LPT2.TXT", "COM0", "lpt0.sig", "COM\xC2\xB9", "lpt\xC2\xB3.x",
                           "CONIN$", "conout$.txt"}) {
    SCOPED_TRACE(name);
    expectReport({name}, "Device unavailable", 68);
  }
  EXPECT_TRUE(entries().empty());
}

// The devices are in every directory, with or without an extension: NUL reads as empty and
// no file of that name is made, which Windows tools could not remove.
TEST_F(WindowsHostTest, NulIsTheDeviceInEveryDirectory) {
  std::filesystem::create_directory(path("SUB"));
  for (const char* name : {"NUL", "nul", "NUL.SIG", "sub/nul", "sub\\NUL.TXT"}) {
    SCOPED_TRACE(name);
    Outcome result = run({name});
    EXPECT_EQ(result.out, kNotASignatureFile);
    EXPECT_EQ(result.exitStatus, 1);
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"SUB"});
  EXPECT_TRUE(entries("SUB").empty());
}

// `tarnbek f >> f` in wine's cmd.exe, whose redirection is a Windows handle that tells its
// file: refused before anything is read or written, the report on standard error.
TEST_F(WindowsHostTest, OutputAppendedToTheInputIsRefusedThroughCmd) {
  const char* wine = std::getenv("TARNBEK_WINE_RUN");
  const char* exe = std::getenv("TARNBEK_EXE");
  if (!wine || !exe) GTEST_SKIP() << "no wine build to run cmd.exe with";
  putInput("SELF.SIG", workedExample());
  std::string windowsExe = std::string("Z:") + exe;
  for (char& c : windowsExe)
    if (c == '/') c = '\\';
  const std::string command = "cd '" + dir_.string() + "' && '" + wine + "' cmd.exe /c '" + windowsExe +
                              " self.sig >> SELF.SIG 2> ERR.TXT' < /dev/null > /dev/null 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 75);
  EXPECT_TRUE(endsWithReport(readFileBytes(path("ERR.TXT")), "Path/File access error"));
  // The input is as it was (putInput's check at the end of the case).
}

// A file another program holds open without sharing: a sharing violation, so 70, and the
// file stays as it was.
TEST_F(WindowsHostTest, FileHeldWithoutSharingIsPermissionDenied) {
  const char* wine = std::getenv("TARNBEK_WINE_RUN");
  const char* holder = std::getenv("TARNBEK_HOLD_FILE");
  if (!wine || !holder) GTEST_SKIP() << "no helper to hold the file";
  putInput("HELD.SIG", workedExample());
  std::string command = std::string("'") + wine + "' '" + holder + "' 'Z:" + path("HELD.SIG").string() + "' >/dev/null 2>&1";
  FILE* hold = popen(command.c_str(), "w");
  ASSERT_NE(hold, nullptr);
  bool held = false;
  for (int i = 0; i < 2000 && !held; ++i) {
    held = std::filesystem::exists(path("HELD.SIG.HELD"));
    if (!held) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(held) << "the helper did not hold the file";
  expectReport({"held.sig"}, "Permission denied", 70);
  EXPECT_EQ(pclose(hold), 0) << "the helper let the file go";
  // Let go, the same file lists.
  EXPECT_EQ(run({"held.sig"}).out, kWorkedExampleListing);
}

}  // namespace
}  // namespace tarnbek::e2e
