// End to end: each fatal run-time error with its report bytes, its exit status, and a
// location that names the failing call site the same way on every run.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <set>

#include "../fixtures/signature_file.h"
#include "e2e_fixture.h"

namespace tarnbek::e2e {
namespace {

// The files of more than 2 GiB made here take 64-bit offsets, as the program's own reads do.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

using testing::Record;
using testing::SignatureFile;
using testing::workedExample;

class ErrorTest : public E2eTest {
 protected:
  // Runs and checks that the report is all that came out, with the given exit status.
  std::string expectOnlyReport(const std::vector<std::string>& args, std::string_view message, int status) {
    Outcome result = run(args);
    std::string location, before;
    EXPECT_TRUE(endsWithReport(result.out, message, &location, &before));
    EXPECT_EQ(before, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, status);
    return location;
  }

  // Records of empty name and length -1, whose 65534-byte data blocks are holes, back to
  // back until the file passes 2^31 bytes. Returns the number of records that list before
  // a position would reach 2^31.
  size_t makeSparseFile(const std::string& name) {
    const std::string header = SignatureFile().bytes();
    const std::string record = Record(1, "", 0, 0).length(-1).bytes().substr(0, 7);  // count byte: a hole
    // Sizes in 64 bits whatever the CPU: 2 GiB overflows a 32-bit off_t.
    const int64_t recordSize = 7 + 65534 + 1;
    int fd = ::open(path(name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    EXPECT_NE(fd, -1);
    EXPECT_EQ(pwrite(fd, header.data(), header.size(), 0), static_cast<ssize_t>(header.size()));
    const int64_t limit = int64_t{1} << 31;
    size_t listed = 0;
    int64_t at = static_cast<int64_t>(header.size());
    for (; at < limit + 2 * recordSize; at += recordSize) {
      EXPECT_EQ(pwrite(fd, record.data(), record.size(), at), 7);
      // The record's line comes once the position is past its data block.
      if (at + 7 + 65534 < limit) ++listed;
    }
    EXPECT_EQ(ftruncate(fd, at), 0);
    ::close(fd);
    watchInput(name);
    return listed;
  }
};

TEST_F(ErrorTest, OpenFailuresReportAtTheOpensCallSite) {
  std::filesystem::create_directory(path("sub"));
  std::string deep;
  for (int i = 0; i < 64; ++i) deep += "../";
  struct Case {
    std::string name;
    std::string_view message;
    int status;
  } cases[] = {
      {"nodir/x.sig", "Path not found", 76},
      {"dir*/x.sig", "Path not found", 76},  // wildcards pass in a directory's name
      {"sub/nodir/x.sig", "Path not found", 76},
      {"sub", "Path/File access error", 75},
      {".", "Path/File access error", 75},
      {"/", "Path/File access error", 75},
      {"\tx.sig", "Bad file name", 64},
      {"a\x01.sig", "Bad file name", 64},
      {"a\x1f.sig", "Bad file name", 64},
      {"a\"b", "Bad file name", 64},
      {"a+b", "Bad file name", 64},
      {"a,b", "Bad file name", 64},
      {"a:b", "Bad file name", 64},
      {"c:x.sig", "Bad file name", 64},  // no drive letters here: a colon is a bad character
      {"a;b", "Bad file name", 64},
      {"a<b", "Bad file name", 64},
      {"a=b", "Bad file name", 64},
      {"a>b", "Bad file name", 64},
      {"a[b", "Bad file name", 64},
      {"a]b", "Bad file name", 64},
      {"a|b", "Bad file name", 64},
      {"sub|x/a", "Bad file name", 64},
      {"*.sig", "Bad file name", 64},
      {"sub/a?.sig", "Bad file name", 64},
      {"/..", "Bad file name", 64},
      {deep + "x.sig", "Bad file name", 64},
      {std::string(300, 'l'), "Bad file name", 64},  // longer than the host allows
      {"lpt1:", "Bad file mode", 54},
      {"LPT2:", "Bad file mode", 54},
      {"LPT3:", "Bad file mode", 54},
      {"KYBD:", "Bad file mode", 54},
      {"SCRN:", "Bad file mode", 54},
      {"CONS:", "Bad file mode", 54},
      {"PIPE:", "Device unavailable", 68},
      // The host has no serial ports: well-formed options find no port, others are bad names.
      {"COM1:", "Device unavailable", 68},
      {"COM2:9600,N,8,1", "Device unavailable", 68},
      {"com1:1200,E,7,1,CS500,LF", "Device unavailable", 68},
      {"COM1:FAST", "Bad file name", 64},
      {"COM2:9600,Q", "Bad file name", 64},
  };
  // Where the Windows host differs: drive letters are names there, and the system refuses a
  // wildcard in any component.
  const std::map<std::string, Case> onWindows = {
      {"dir*/x.sig", {"dir*/x.sig", "Bad file name", 64}},
      {"a:b", {"a:b", "Device unavailable", 68}},  // there is no drive A:
      {"c:x.sig", {"c:/", "Path/File access error", 75}},  // a drive: its root is a directory
  };
  std::set<std::string> locations;
  for (const Case& hostCase : cases) {
    bool windows = hostUnderTest() == Host::windows;
    if (windows && hostCase.name.size() == 300) continue;  // wine finds no such file: not tried on Windows
    const Case& c = windows && onWindows.count(hostCase.name) ? onWindows.at(hostCase.name) : hostCase;
    SCOPED_TRACE(::testing::PrintToString(c.name));
    locations.insert(expectOnlyReport({c.name}, c.message, c.status));
    EXPECT_EQ(entries(), std::vector<std::string>{"sub"}) << "a failed open creates nothing";
    EXPECT_TRUE(entries("sub").empty());
  }
  EXPECT_EQ(locations.size(), 1u) << "every open failure comes from the one call of the open";
}

TEST_F(ErrorTest, SocketIsRefused) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string name = path("SOCK.SIG").string();
  ASSERT_LT(name.size(), sizeof address.sun_path);
  name.copy(address.sun_path, name.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  expectOnlyReport({"sock.sig"}, "Path/File access error", 75);
  ::close(fd);
}

// A standard output that is the input file itself (`tarnbek f >> f`) would read back its own
// listing: the run is refused before anything is written, the report going to standard
// error; when that is the input too, nothing is written at all.
TEST_F(ErrorTest, OutputThatIsTheInputIsRefused) {
  if (hostUnderTest() == Host::windows) GTEST_SKIP() << "wine: a standard output handle made from a Unix descriptor refuses the query of its file identity (the host unit tests check the refusal)";
  putInput("IN.SIG", workedExample());
  ASSERT_EQ(link(path("IN.SIG").c_str(), path("OTHER.SIG").c_str()), 0);
  struct Case {
    const char* what;
    const char* name;
    bool stderrToo;
  } cases[] = {
      {"the same name", "in.sig", false},
      {"another name of the same file", "other.sig", false},
      {"standard error the input too", "in.sig", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Invocation how = invocation({c.name});
    how.stdoutTo = StdoutTo::appendFile;
    how.stdoutFile = path("IN.SIG");
    how.stderrToStdout = c.stderrToo;
    Outcome result = runTarnbek(how);
    if (c.stderrToo) {
      EXPECT_EQ(result.err, "");
    } else {
      std::string before;
      EXPECT_TRUE(endsWithReport(result.err, "Path/File access error", nullptr, &before));
      EXPECT_EQ(before, "");
    }
    EXPECT_EQ(result.exitStatus, 75);
    EXPECT_EQ(readFileBytes(path("IN.SIG")), workedExample()) << "the input was written";
  }
}

// A missing name behind a dangling link: the create refuses to make the link's target.
TEST_F(ErrorTest, DanglingLinkIsNotFollowedByTheCreate) {
  std::filesystem::create_symlink("TARGET.SIG", path("LINK.SIG"));
  expectOnlyReport({"link.sig"}, "File not found", 53);
  EXPECT_EQ(entries(), std::vector<std::string>{"LINK.SIG"});
}

// The host's current directory stands for DOS's current drive and directory; when it has
// been removed there is none to give, as for a drive that DOS does not know.
// A removed current directory leaves a relative name no path to start from.
TEST_F(ErrorTest, RemovedCurrentDirectoryIsPathNotFound) {
  if (hostUnderTest() == Host::windows) GTEST_SKIP() << "wine: a removed current directory cannot be staged from outside";
  putInput("ABS.SIG", workedExample());
  auto runInRemovedDirectory = [&](const std::string& name) {
    std::filesystem::create_directory(path("gone"));
    Invocation how = invocation({name});
    how.dir = path("gone");
    how.wrapper = {"/bin/sh", "-c", "rmdir \"$PWD\" && exec \"$0\" \"$@\""};
    return runTarnbek(how);
  };
  Outcome relative = runInRemovedDirectory("x.sig");
  std::string before;
  EXPECT_TRUE(endsWithReport(relative.out, "Path not found", nullptr, &before)) << relative.out;
  EXPECT_EQ(before, "");
  EXPECT_EQ(relative.exitStatus, 76);

  Outcome absolute = runInRemovedDirectory(path("abs.sig").string());
  EXPECT_EQ(absolute.out, kWorkedExampleListing) << "a name from the root needs no current directory";
  EXPECT_EQ(absolute.exitStatus, 0);
}

TEST_F(ErrorTest, CommandTailTooLongForTheTextStore) {
  if (hostUnderTest() == Host::windows) GTEST_SKIP() << "a Windows command line holds at most 32,767 characters";
  expectOnlyReport({std::string(70000, 'a')}, "Out of string space", 14);
  EXPECT_TRUE(entries().empty());
}

// The report of a redirected run: the last line's CR LF, then CR LF, the report and CR LF.
TEST_F(ErrorTest, NameTooLongForTheTextStoreEndsAfterTheLinesBeforeIt) {
  putInput("HUGE.SIG", SignatureFile()
                           .record(Record(1, "FIRST", 1, 0).destFunction(3, -1))
                           .record(Record(2, std::string(32767, 'N'), 1, 0))
                           .record(Record(3, "LAST", 1, 0))
                           .bytes());
  Invocation how = invocation({"huge.sig"});
  how.stdoutTo = StdoutTo::file;
  how.stdoutFile = path("out.txt");
  Outcome result = runTarnbek(how);
  std::string before;
  EXPECT_TRUE(endsWithReport(readFileBytes(path("out.txt")), "Out of string space", nullptr, &before));
  EXPECT_EQ(before, "1, FIRST, 1.0, length = 0\r\n  Condition: Jump source offset = 0x3 dest. function no. = -1\r\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 14);
}

TEST_F(ErrorTest, PositionReachingTwoGigabytesIsBadRecordNumber) {
  size_t listed = makeSparseFile("SPARSE.SIG");
  struct stat st;
  ASSERT_EQ(stat(path("SPARSE.SIG").c_str(), &st), 0);
  ASSERT_GT(static_cast<int64_t>(st.st_size), int64_t{1} << 31);
  if (st.st_blocks * 512 > st.st_size / 8) GTEST_SKIP() << "this file system does not keep holes";

  Outcome result = run({"sparse.sig"});
  std::string before;
  ASSERT_TRUE(endsWithReport(result.out, "Bad record number", nullptr, &before));
  std::string expected;
  for (size_t i = 0; i < listed; ++i) expected += "1, , 0.0, length = -1\r\n";
  EXPECT_TRUE(before == expected) << "got " << before.size() << " bytes, expected " << expected.size();
  EXPECT_EQ(result.exitStatus, 63);
}

// The location names the call in the program's own code from which the failing operation
// was called: different call sites differ, and a run repeated gives the same one.
TEST_F(ErrorTest, LocationsNameTheFailingCallSite) {
  if (hostUnderTest() == Host::windows) GTEST_SKIP() << "a Windows command line holds at most 32,767 characters";
  putInput("HUGE.SIG", SignatureFile().record(Record(2, std::string(32767, 'N'), 1, 0)).bytes());
  makeSparseFile("SPARSE.SIG");
  struct Case {
    std::vector<std::string> args;
    std::string_view message;
  } cases[] = {
      {{"nodir/x"}, "Path not found"},
      {{std::string(70000, 'a')}, "Out of string space"},
      {{"huge.sig"}, "Out of string space"},
      {{"sparse.sig"}, "Bad record number"},
  };
  std::set<std::string> distinct;
  for (const Case& c : cases) {
    std::string first, second;
    EXPECT_TRUE(endsWithReport(run(c.args).out, c.message, &first));
    EXPECT_TRUE(endsWithReport(run(c.args).out, c.message, &second));
    EXPECT_EQ(first, second) << c.message;
    distinct.insert(first);
  }
  EXPECT_EQ(distinct.size(), std::size(cases));
}

}  // namespace
}  // namespace tarnbek::e2e
