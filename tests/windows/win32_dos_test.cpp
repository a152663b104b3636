// The Win32 DOS over a real temporary directory: what it opens and how, what it refuses with
// which DOS codes, devices, drives and their current directories, the command tail, output.
#include "platform/windows/win32_dos.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures/case_name.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_error_table.h"
#include "platform/windows/windows_signals.h"

namespace tarnbek {
namespace {

// Each test gets a directory of its own on the real disk and a fresh Win32Dos. A test puts files
// there with plain Win32 calls, opens them through dos_ by the names path() gives, and checks the
// outcome with Win32 calls again, so that the class is not checked against itself. What a test
// makes must be listed in made_ or madeDirectories_, or TearDown cannot remove the directory.
// Tests that look at output swap the process's standard handles, and put them back before they
// close their own.
class Win32DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    ASSERT_NE(GetTempPathW(MAX_PATH + 1, temp), 0u);
    // The process id keeps test processes that run side by side apart, the tick count successive
    // tests of one process. CreateDirectoryW fails on a name that exists, so a clash stops the
    // test instead of mixing two tests' files.
    dir_ = std::wstring(temp) + L"tarnbek-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(GetTickCount64());
    ASSERT_TRUE(CreateDirectoryW(dir_.c_str(), nullptr));
  }
  void TearDown() override {
    // Files go first, as RemoveDirectoryW removes only an empty directory. Results are ignored
    // because a test may have deleted a listed file itself.
    for (auto& name : made_) DeleteFileW((dir_ + L"\\" + name).c_str());
    for (auto& name : madeDirectories_) RemoveDirectoryW((dir_ + L"\\" + name).c_str());
    RemoveDirectoryW(dir_.c_str());
  }

  // The path of a name in the directory as the run time's name rules give it: "C:/.../NAME".
  std::string path(const std::string& name) const {
    std::string p = utf8Of(dir_) + "/" + name;
    for (char& c : p)
      if (c == '\\') c = '/';
    return p;
  }
  std::wstring wide(const std::string& name) const { return dir_ + L"\\" + wideOf(name); }
  // The handle is opened without sharing, so it must be closed before the test opens the file
  // through dos_. CREATE_ALWAYS empties a file that is already there.
  void put(const std::string& name, std::string_view bytes) {
    HANDLE h = CreateFileW(wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(h);
    made_.push_back(wideOf(name));
  }
  // Sharing for writing lets this read a file that a test still holds open for output. It makes
  // one read of at most 1 MiB, and a file that cannot be opened gives "<missing>", which differs
  // from the "" of an empty one.
  std::string contents(const std::string& name) const {
    HANDLE h = CreateFileW(wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes(1 << 20, '\0');
    DWORD got = 0;
    ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(h);
    bytes.resize(got);
    return bytes;
  }
  // Makes a single read, so `count` is an upper limit and a short read comes back as a shorter
  // string.
  static std::string readAll(Dos& dos, uint16_t handle, size_t count) {
    std::vector<uint8_t> into(count);
    auto got = dos.read(handle, into);
    EXPECT_TRUE(got.ok());
    return std::string(into.begin(), into.begin() + got.value);
  }

  std::wstring dir_;
  std::vector<std::wstring> made_;
  std::vector<std::wstring> madeDirectories_;
  Win32Dos dos_{""};
};

TEST_F(Win32DosTest, ReadsThroughItsBufferAtTheGivenPositions) {
  std::string bytes;
  // The byte at position p is 'a' + p % 26, so a wrong position shows as a wrong letter: 150001 %
  // 26 is 7, and the read there must give "hij".
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>('a' + i % 26);
  put("DATA.SIG", bytes);
  auto opened = dos_.open(path("DATA.SIG"), 2);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(dos_.deviceInformation(opened.value).value, 0);
  EXPECT_EQ(readAll(dos_, opened.value, 4), "abcd");
  std::span<const uint8_t> held = dos_.heldBytes(opened.value);
  // An assertion that ends the test, since the next line takes three bytes out of the span.
  ASSERT_FALSE(held.empty()) << "the rest of the block, from the pointer on";
  EXPECT_EQ(std::string(held.begin(), held.begin() + 3), "efg");
  ASSERT_TRUE(dos_.seek(opened.value, 1).ok());
  EXPECT_EQ(readAll(dos_, opened.value, 2), "bc");
  ASSERT_TRUE(dos_.seek(opened.value, 150001).ok());  // past the first block, then back
  EXPECT_EQ(readAll(dos_, opened.value, 3), bytes.substr(150001, 3));
  ASSERT_TRUE(dos_.seek(opened.value, 26).ok());
  // Compared inside EXPECT_TRUE, so that a failure does not print two strings of 65000 bytes.
  EXPECT_TRUE(readAll(dos_, opened.value, 65000) == bytes.substr(26, 65000)) << "a read across blocks";
  ASSERT_TRUE(dos_.seek(opened.value, 199998).ok());
  // Only two of the ten bytes asked for are left before position 200000, "gh", and the short read
  // still counts as a success.
  EXPECT_EQ(readAll(dos_, opened.value, 10), bytes.substr(199998)) << "short at the end";
  ASSERT_TRUE(dos_.seek(opened.value, 300000).ok());
  EXPECT_EQ(readAll(dos_, opened.value, 10), "") << "past the end, nothing";
  EXPECT_TRUE(dos_.close(opened.value).ok());
  EXPECT_EQ(dos_.close(opened.value).errorCode, doscode::invalidHandle);
}

TEST_F(Win32DosTest, OpenLeavesOthersFreeToWriteRenameAndDelete) {
  put("X.SIG", "12345678");
  auto opened = dos_.open(path("X.SIG"), 2);
  ASSERT_TRUE(opened.ok());
  // Windows checks sharing against the handles already open: this open succeeds only if the one
  // behind dos_ shares writing.
  HANDLE writer = CreateFileW(wide("X.SIG").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(writer, INVALID_HANDLE_VALUE) << "the open asked for reading only and shares everything";
  CloseHandle(writer);
  // The file is still open in dos_, so the deletion works only if that open shares deletion too.
  EXPECT_TRUE(DeleteFileW(wide("X.SIG").c_str())) << GetLastError();
  dos_.close(opened.value);
}

TEST_F(Win32DosTest, MissingNamesAndTheCreate) {
  EXPECT_EQ(dos_.open(path("NEW.SIG"), 2).errorCode, doscode::fileNotFound);
  EXPECT_EQ(dos_.open(path("NODIR/NEW.SIG"), 2).errorCode, doscode::pathNotFound);
  auto created = dos_.create(path("NEW.SIG"));
  ASSERT_TRUE(created.ok());
  // This file was made by dos_ and not by put(), so it has to be listed by hand for TearDown.
  made_.push_back(L"NEW.SIG");
  dos_.close(created.value);
  EXPECT_EQ(contents("NEW.SIG"), "");
  put("OLD.SIG", "kept");
  auto again = dos_.create(path("OLD.SIG"));
  ASSERT_TRUE(again.ok()) << "a file that appeared meanwhile is opened";
  EXPECT_EQ(readAll(dos_, again.value, 10), "kept") << "and never truncated";
  dos_.close(again.value);
  EXPECT_EQ(dos_.create(path("NODIR/NEW.SIG")).errorCode, doscode::pathNotFound);
}

TEST_F(Win32DosTest, DirectoryIsRefusedAsAccessDenied) {
  ASSERT_TRUE(CreateDirectoryW(wide("SUB").c_str(), nullptr));
  madeDirectories_.push_back(L"SUB");
  auto opened = dos_.open(path("SUB"), 2);
  EXPECT_EQ(opened.errorCode, doscode::accessDenied);
  // A directory and a held file both give accessDenied as the error code; only the extended error
  // tells them apart, so it must not claim a sharing violation here.
  EXPECT_NE(dos_.extendedError(), doscode::sharingViolation);
}

TEST_F(Win32DosTest, FileHeldWithoutSharingIsASharingViolation) {
  put("HELD.SIG", "x");
  // Share mode 0 refuses every other open while the handle lives, even one for reading. In the
  // table below that is Win32 error 32, which becomes code 5 with extended error 0x20.
  HANDLE holder = CreateFileW(wide("HELD.SIG").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  auto opened = dos_.open(path("HELD.SIG"), 2);
  EXPECT_EQ(opened.errorCode, doscode::accessDenied);
  EXPECT_EQ(dos_.extendedError(), doscode::sharingViolation);
  CloseHandle(holder);
}

TEST_F(Win32DosTest, NulInAnyDirectoryIsTheNullDevice) {
  ASSERT_TRUE(CreateDirectoryW(wide("SUB").c_str(), nullptr));
  madeDirectories_.push_back(L"SUB");
  EXPECT_EQ(dos_.open(path("NODIR/NUL.TXT"), 2).errorCode, doscode::pathNotFound) << "only in a directory that exists";
  EXPECT_EQ(dos_.create(path("NODIR/NUL.TXT")).errorCode, doscode::pathNotFound);
  auto opened = dos_.open(path("SUB/NUL.TXT"), 2);
  ASSERT_TRUE(opened.ok());
  auto info = dos_.deviceInformation(opened.value);
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info.value, devinfo::isDevice | devinfo::nullDevice) << "a character device that is no console";
  EXPECT_TRUE(dos_.setDeviceInformation(opened.value, info.value | devinfo::rawMode).ok());
  EXPECT_EQ(readAll(dos_, opened.value, 8), "");
  EXPECT_TRUE(dos_.heldBytes(opened.value).empty()) << "a device's reads take their bytes";
  dos_.close(opened.value);
  EXPECT_EQ(GetFileAttributesW((L"\\\\?\\" + wide("NUL.TXT")).c_str()), INVALID_FILE_ATTRIBUTES) << "no file is made";
}

TEST_F(Win32DosTest, OutputThatIsTheInputIsRefused) {
  put("SELF.SIG", "9g8QP2Va");
  // Reading and writing are shared, so Windows itself would let a reader in: the refusal has to
  // come from noticing that both are the same file.
  HANDLE out = CreateFileW(wide("SELF.SIG").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  // dos_ was made before this swap, so the open has to look at the standard output of that moment,
  // not one remembered from construction.
  SetStdHandle(STD_OUTPUT_HANDLE, out);
  auto opened = dos_.open(path("SELF.SIG"), 2);
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(out);
  EXPECT_EQ(opened.errorCode, doscode::accessDenied);
}

TEST_F(Win32DosTest, StreamOutputLeavesInBlocksAndWhole) {
  // Sharing for reading lets contents() look at the file while output is still going on.
  HANDLE out = CreateFileW(wide("OUT.TXT").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  made_.push_back(L"OUT.TXT");
  HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, out);
  std::string expected;
  {
    // Made after the swap, and destroyed at the end of the block, before the old handle is put
    // back and `out` is closed.
    Win32Dos dos("");
    std::string line = "1, MAIN, 1.2, length = 3\r\n";
    for (int i = 0; i < 5000; ++i) {
      if (i % 2) {  // every other line put in place in the output block's room
        // Both ways of writing fill the same stream, so alternating them shows that their order is
        // kept. The room is asked for anew each time, and writeOutputRoom is told how much of it
        // was filled.
        std::span<uint8_t> room = dos.outputRoom();
        ASSERT_GE(room.size(), line.size());
        std::memcpy(room.data(), line.data(), line.size());
        EXPECT_EQ(dos.writeOutputRoom(line.size()).value, line.size());
      } else {
        auto bytes = std::span(reinterpret_cast<const uint8_t*>(line.data()), line.size());
        EXPECT_EQ(dos.writeStandardOutput(bytes).value, line.size());
      }
      expected += line;
      // Eleven lines of 26 bytes, 286 in all, have been written by now, and none may have reached
      // the file.
      if (i == 10) {
        EXPECT_EQ(contents("OUT.TXT"), "") << "held back while under a block";
      }
    }
    EXPECT_TRUE(dos.flushStandardOutput().ok());
  }
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(out);
  EXPECT_TRUE(contents("OUT.TXT") == expected) << "no CR added, nothing lost";
}

// A reader that went away ends the run through the seam, quietly: no write fault, no exit
// from inside the host.
TEST(Win32DosOutput, ReaderGoneIsAnInterruption) {
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
  // With the only read handle closed before anything is written, a write to the pipe fails.
  CloseHandle(read);
  HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, write);
  std::string line = "1, MAIN, 1.2, length = 3\r\n";
  auto bytes = std::span(reinterpret_cast<const uint8_t*>(line.data()), line.size());
  // Declared outside the block so that the result can be checked after the standard output is
  // restored.
  DosResult<Nothing> flushed;
  {
    Win32Dos dos("");
    EXPECT_TRUE(dos.writeStandardOutput(bytes).ok()) << "held in the block";
    // The write above only filled the block, so the flush is the first call that can find the
    // reader gone.
    flushed = dos.flushStandardOutput();
  }
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(write);
  EXPECT_EQ(flushed.interrupted(), Interruption::byReaderGone());
}

// A report whose write finds the reader gone gets no copy on standard error, and the end is
// pending at the signal seam, so that the run ends with it as after a listing line.
TEST(Win32DosOutput, AReportToAReaderGoneIsPendingAtTheSeam) {
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  ASSERT_TRUE(CreatePipe(&outRead, &outWrite, nullptr, 0));
  // The read end of this pipe stays open, so that a copy on standard error would arrive and be
  // counted.
  ASSERT_TRUE(CreatePipe(&errRead, &errWrite, nullptr, 0));
  CloseHandle(outRead);
  HANDLE savedOut = GetStdHandle(STD_OUTPUT_HANDLE), savedErr = GetStdHandle(STD_ERROR_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, outWrite);
  SetStdHandle(STD_ERROR_HANDLE, errWrite);
  WindowsSignals signals;
  // Taken over before the report is written, since the result of directConsoleOutput is dropped
  // and the end is looked for through `signals` alone.
  signals.takeOver(TrapReport{"", 11}, nullptr);
  EXPECT_FALSE(signals.pending());
  {
    Win32Dos dos("");
    const std::string report = "\r\nPath not found in module TARNBEK  at address 0000:0000\r\n";
    dos.directConsoleOutput(std::span(reinterpret_cast<const uint8_t*>(report.data()), report.size()));
  }
  const Interruption pending = signals.pending();
  signals.giveBack();
  SetStdHandle(STD_OUTPUT_HANDLE, savedOut);
  SetStdHandle(STD_ERROR_HANDLE, savedErr);
  // Starts at 1 so that a peek that fails cannot pass for an empty pipe. Peeking returns at once,
  // where a read from an empty pipe with its writer open would wait.
  DWORD onError = 1;
  EXPECT_TRUE(PeekNamedPipe(errRead, nullptr, 0, nullptr, &onError, nullptr));
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  CloseHandle(errRead);
  EXPECT_EQ(pending, Interruption::byReaderGone());
  EXPECT_EQ(onError, 0u) << "nothing on standard error";
}

TEST(Win32DosDrives, CurrentDriveAndTheDirectoriesOfDrives) {
  Win32Dos dos("");
  wchar_t cwd[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, cwd), 0u);
  std::string current = utf8Of(cwd);
  ASSERT_EQ(current[1], ':') << "the test runs from a drive";
  std::string drive = dos.currentDrive();
  EXPECT_EQ(drive, std::string({static_cast<char>(std::toupper(current[0])), ':'}));
  // The directory comes without its drive: "C:\Work" is expected as "\Work".
  EXPECT_EQ(dos.driveDirectory(drive).value, current.substr(2));
  EXPECT_EQ(dos.currentDirectory().value, current.substr(2));

  // Another drive: its "=X:" variable, else its root; a drive that does not exist: refused.
  std::string other;
  std::string missing;
  // Picks the first existing drive other than the current one, and the first letter with no drive.
  // If there is no other drive, its checks are left out; a missing one is required.
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    std::wstring root = {static_cast<wchar_t>(letter), L':', L'\\'};
    bool exists = GetDriveTypeW(root.c_str()) != DRIVE_NO_ROOT_DIR;
    if (exists && other.empty() && letter != drive[0]) other = {letter, ':'};
    if (!exists && missing.empty()) missing = {letter, ':'};
  }
  if (!other.empty()) {
    // Windows programs keep a drive's current directory in a hidden variable such as "=D:". A null
    // value deletes it, which gives the root case, expected as an empty string.
    std::wstring variable = L"=" + wideOf(other);
    SetEnvironmentVariableW(variable.c_str(), nullptr);
    EXPECT_EQ(dos.driveDirectory(other).value, "");
    SetEnvironmentVariableW(variable.c_str(), (wideOf(other) + L"\\Some\\Dir").c_str());
    EXPECT_EQ(dos.driveDirectory(other).value, "\\Some\\Dir");
    // The environment belongs to the whole process, so the variable must not stay for later tests.
    SetEnvironmentVariableW(variable.c_str(), nullptr);
  }
  ASSERT_FALSE(missing.empty());
  EXPECT_EQ(dos.driveDirectory(missing).errorCode, 0x0F);
}

TEST(Win32DosCommandTail, ArgumentsAsTheSystemParsesThemJoinedByBlanks) {
  EXPECT_EQ(Win32Dos::commandTailOf(L"tarnbek.exe"), "");
  EXPECT_EQ(Win32Dos::commandTailOf(L"tarnbek.exe data.sig"), "data.sig");
  // Blanks between arguments shrink to one, while those inside quotes stay and the quotes go: the
  // tail no longer shows where "b  c" began or ended.
  EXPECT_EQ(Win32Dos::commandTailOf(L"\"C:\\Program Files\\tarnbek.exe\"  a   \"b  c\" d"), "a b  c d");
  EXPECT_EQ(Win32Dos::commandTailOf(L"tarnbek.exe \"say \\\"x\\\"\""), "say \"x\"");
  EXPECT_EQ(Win32Dos::commandTailOf(L"tarnbek.exe \u00C4\u20AC.sig"), "\xC3\x84\xE2\x82\xAC.sig");
}

struct Win32ErrorCase {
  std::string name;
  uint32_t error;
  uint16_t code;
  uint16_t extended;
  // Zero is a real critical code, that of WriteProtect, so "none" has to be negative. In rows with
  // a critical code, `code` is not compared and its 0 means nothing.
  int critical = -1;  // the critical error's code, -1 for none
};

// Found by GoogleTest through the argument's namespace; without it a failure would print the raw
// bytes of the struct.
void PrintTo(const Win32ErrorCase& c, std::ostream* os) { *os << c.name; }

class Win32ErrorTableTest : public ::testing::TestWithParam<Win32ErrorCase> {};

TEST_P(Win32ErrorTableTest, DosCodes) {
  const Win32ErrorCase& c = GetParam();
  Win32Failure failure = dosFailureOf(c.error, false);
  EXPECT_EQ(failure.extended, c.extended);
  if (c.critical < 0) {
    EXPECT_EQ(failure.code, c.code);
    EXPECT_FALSE(failure.critical);
  } else {
    ASSERT_TRUE(failure.critical);
    EXPECT_EQ(failure.critical->code, c.critical);
    EXPECT_TRUE(failure.critical->onDiskDrive);
    // The second argument of dosFailureOf changes only where the critical error is said to lie:
    // false gives a disk drive, true does not.
    EXPECT_FALSE(dosFailureOf(c.error, true).critical->onDiskDrive);
  }
}

// In the critical rows the code is the Win32 error less 19: NotReady is 21 and gives 2,
// GeneralFailure 31 and gives 0x0C. Other rows fold several errors into one, such as 112 and 39
// into extended 0x52, and an error without a mapping of its own, 9999, gives 0x1F.
INSTANTIATE_TEST_SUITE_P(
    Table, Win32ErrorTableTest,
    ::testing::Values(Win32ErrorCase{"FileNotFound", 2, 2, 2}, Win32ErrorCase{"PathNotFound", 3, 3, 3},
                      Win32ErrorCase{"AccessDenied", 5, 5, 5}, Win32ErrorCase{"SharingViolation", 32, 5, 0x20},
                      Win32ErrorCase{"LockViolation", 33, 5, 0x21}, Win32ErrorCase{"DiskFull", 112, 5, 0x52},
                      Win32ErrorCase{"HandleDiskFull", 39, 5, 0x52}, Win32ErrorCase{"InvalidName", 123, 0x7B, 0x7B},
                      Win32ErrorCase{"NameTooLong", 206, 0x7B, 0x7B}, Win32ErrorCase{"InvalidDrive", 15, 3, 15},
                      Win32ErrorCase{"BadNetworkPath", 53, 3, 3}, Win32ErrorCase{"TooManyOpenFiles", 4, 4, 4},
                      Win32ErrorCase{"Unknown", 9999, 0x1F, 0x1F},
                      Win32ErrorCase{"WriteProtect", 19, 0, 19, 0x00}, Win32ErrorCase{"BadUnit", 20, 0, 20, 0x01},
                      Win32ErrorCase{"NotReady", 21, 0, 21, 0x02}, Win32ErrorCase{"UnknownMedia", 26, 0, 26, 0x07},
                      Win32ErrorCase{"OutOfPaper", 28, 0, 28, 0x09}, Win32ErrorCase{"WriteFault", 29, 0, 29, 0x0A},
                      Win32ErrorCase{"GeneralFailure", 31, 0, 31, 0x0C}),
    CaseName());

}  // namespace
}  // namespace tarnbek
