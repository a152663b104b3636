// End to end: standard output that fails, is closed or goes away; input from a FIFO; and
// files opened by a user for whom file modes bite.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "../fixtures/case_name.h"
#include "../fixtures/emulator.h"
#include "../fixtures/process_state.h"
#include "../fixtures/signature_file.h"
#include "e2e_fixture.h"

namespace tarnbek::e2e {
namespace {

using testing::Record;
using testing::SignatureFile;
using testing::workedExample;

// Enough listing to fill any pipe and the host's output block several times over.
std::string bigSignatureFile() {
  SignatureFile file;
  for (int i = 0; i < 20000; ++i) file.record(Record(static_cast<int16_t>(i), "SIGNATURE", 1, 0).destOffset(1, 2));
  return file.bytes();
}

// The listing of bigSignatureFile's first `records` records.
// Whether the process has ended within the time given, leaving it to be reaped.
bool endsWithin(pid_t pid, int milliseconds) {
  for (int waited = 0; waited <= milliseconds; waited += 10) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0) return true;
    usleep(10 * 1000);
  }
  return false;
}

std::string bigListing(size_t records = 20000) {
  std::string lines;
  for (size_t i = 0; i < records; ++i)
    lines += std::to_string(i) +
             ", SIGNATURE, 1.0, length = 0\r\n  Condition: Jump source offset = 0x1 dest. offset = 0x2\r\n";
  return lines;
}

class StreamTest : public E2eTest {};

// A failed write ends the run with "Disk full"; the report that standard output refuses
// goes to standard error.
TEST_F(StreamTest, FullDiskIsDiskFull) {
  putInput("SMALL.SIG", workedExample());
  putInput("BIG.SIG", bigSignatureFile());
  std::string locations[2];
  int i = 0;
  for (const char* name : {"small.sig", "big.sig"}) {
    SCOPED_TRACE(name);
    Invocation how = invocation({name});
    how.stdoutTo = StdoutTo::devFull;
    Outcome result = runTarnbek(how);
    std::string before;
    EXPECT_TRUE(endsWithReport(result.err, "Disk full", &locations[i++], &before));
    EXPECT_EQ(before, "");
    EXPECT_EQ(result.exitStatus, 61);
  }
  EXPECT_NE(locations[0], locations[1]) << "the flush at the end and a line of the walk are different places";
}

// `>` to a file system that fills up: the same "Disk full" as a device that is full, what
// fits kept. A small tmpfs needs root to mount; elsewhere the case is skipped.
TEST_F(StreamTest, RedirectionToAFullFileSystemIsDiskFull) {
  putInput("BIG.SIG", bigSignatureFile());
  std::filesystem::path small = path("SMALLFS");
  std::filesystem::create_directory(small);
  std::string mount = "mount -t tmpfs -o size=64k tmpfs '" + small.string() + "' 2>/dev/null";
  if (geteuid() != 0 || std::system(mount.c_str()) != 0) GTEST_SKIP() << "no small file system can be mounted here";
  Invocation how = invocation({"big.sig"});
  how.stdoutTo = StdoutTo::file;
  how.stdoutFile = small / "OUT.TXT";
  Outcome result = runTarnbek(how);
  std::string kept = readFileBytes(how.stdoutFile);
  std::string unmount = "umount '" + small.string() + "'";
  EXPECT_EQ(std::system(unmount.c_str()), 0);
  EXPECT_TRUE(endsWithReport(result.err, "Disk full"));
  EXPECT_EQ(result.exitStatus, 61);
  EXPECT_FALSE(kept.empty());
  EXPECT_TRUE(bigListing().compare(0, kept.size(), kept) == 0) << "what fitted is the listing's start";
}

TEST_F(StreamTest, ClosedStandardOutputIsReportedOnStandardError) {
  putInput("SMALL.SIG", workedExample());
  putInput("BIG.SIG", bigSignatureFile());
  for (const char* name : {"small.sig", "big.sig"}) {
    SCOPED_TRACE(name);
    Invocation how = invocation({name});
    how.stdoutTo = StdoutTo::closed;
    Outcome result = runTarnbek(how);
    std::string before;
    EXPECT_TRUE(endsWithReport(result.err, "Device I/O error", nullptr, &before));
    EXPECT_EQ(before, "");
    EXPECT_EQ(result.exitStatus, 57);
  }
  // The input files, which the fixture watches, must not have become the output.
  EXPECT_EQ(entries(), (std::vector<std::string>{"BIG.SIG", "SMALL.SIG"}));
}

// A pipe handed over in non-blocking mode that fills up is waited on, not a failure.
TEST_F(StreamTest, NonBlockingPipeThatFillsLosesNothing) {
  putInput("BIG.SIG", bigSignatureFile());
  Invocation how = invocation({"big.sig"});
  how.stdoutNonBlocking = true;
  TarnbekProcess process(how);
  usleep(200 * 1000);  // the pipe fills while nobody reads
  Outcome result = process.finish();
  EXPECT_TRUE(result.out == bigListing()) << result.out.size() << " bytes of " << bigListing().size();
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 0);
}

// A reader that stops reading cannot hold the run: a signal that ends it ends a write that
// waits, without anyone reading on.
TEST_F(StreamTest, EndSignalEndsAWriteThatWaitsForAReader) {
  putInput("BIG.SIG", bigSignatureFile());
  TarnbekProcess process(invocation({"big.sig"}));
  usleep(300 * 1000);  // the pipe fills while nobody reads
  ASSERT_EQ(kill(process.pid(), SIGTERM), 0);
  EXPECT_TRUE(endsWithin(process.pid(), 5000)) << "the run still waits for its reader";
  Outcome result = process.finish();
  EXPECT_EQ(result.signal, SIGTERM);
  EXPECT_EQ(result.err, "");
}

// Ctrl-C (SIGINT; under wine, the console's Ctrl-C event) ends a run that waits in a write
// for a reader that does not read, without a report: on POSIX by the signal, on Windows with
// STATUS_CONTROL_C_EXIT, whose low byte is all that wine passes on. A Windows program with
// no handler of its own exits 0 under wine.
TEST_F(StreamTest, CtrlCEndsTheRunWithoutAReport) {
  putInput("BIG.SIG", bigSignatureFile());
  TarnbekProcess process(invocation({"big.sig"}));
  EXPECT_EQ(process.readOut(1).substr(0, 1), "0");
  usleep(300 * 1000);  // the pipe fills while nobody reads
  ASSERT_EQ(kill(process.pid(), SIGINT), 0);
  // Nobody reads until the run has ended: under load, wine can take long to hand the console's
  // Ctrl-C event on, and a reader draining the pipe meanwhile would let the listing finish.
  EXPECT_TRUE(endsWithin(process.pid(), 10000)) << "the run still waits for its reader";
  Outcome result = process.finish();
  if (hostUnderTest() == Host::windows) {
    EXPECT_EQ(result.exitStatus, 0xC000013A & 0xFF) << "signal " << result.signal;
  } else {
    EXPECT_EQ(result.signal, SIGINT);
  }
  EXPECT_EQ(result.err, "");
  EXPECT_LT(result.out.size(), bigListing().size()) << "the run ended before the listing's end";
  EXPECT_TRUE(bigListing().compare(0, result.out.size(), result.out) == 0) << "what was written is the listing's start";
}

// `tarnbek FILE | head -c 1`: the run ends by SIGPIPE's default action, with no report,
// however SIGPIPE was set when it came in.
TEST_F(StreamTest, ReaderGoingAwayEndsTheRunBySigpipe) {
  putInput("BIG.SIG", bigSignatureFile());
  struct Case {
    const char* what;
    bool ignored;
    bool blocked;
  } cases[] = {{"default", false, false}, {"inherited ignored", true, false}, {"inherited blocked", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Invocation how = invocation({"big.sig"});
    how.sigpipeIgnored = c.ignored;
    how.sigpipeBlocked = c.blocked;
    TarnbekProcess process(how);
    EXPECT_EQ(process.readOut(1).substr(0, 1), "0");
    process.closeOut();
    Outcome result = process.finish();
    if (hostUnderTest() == Host::windows) {
      EXPECT_EQ(result.exitStatus, 141) << "Windows has no SIGPIPE: the run ends quietly with this status";
    } else {
      EXPECT_EQ(result.signal, SIGPIPE);
    }
    EXPECT_EQ(result.err, "");
  }
}

// A fatal report whose write finds the reader gone ends the run as a listing line's write
// would: quietly, with nothing on standard error.
TEST_F(StreamTest, ReportToAReaderGoneEndsTheRunQuietly) {
  Invocation how = invocation({"nodir/x.sig"});
  how.stdoutTo = StdoutTo::pipeWithoutReader;
  Outcome result = runTarnbek(how);
  if (hostUnderTest() == Host::windows) {
    EXPECT_EQ(result.exitStatus, 141) << "as for a listing line; not the report's 76";
  } else {
    EXPECT_EQ(result.signal, SIGPIPE);
  }
  EXPECT_EQ(result.err, "");
}

// --- Signals at a stream: every signal that ends a process is caught, and the lines listed so
// far reach the output whole; a stop stops the run even inside a write that waits.

// Polls until `done` holds, for at most 10 s: only a run that never gets there fails.
template <class Done>
bool eventually(Done done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    usleep(10 * 1000);
  }
  return false;
}

struct EndCase {
  std::string name;
  int signal;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndedWhileAReadHangs : public StreamTest, public ::testing::WithParamInterface<EndCase> {};

// Every read after the first hangs as on a dead network file system, each signal bringing it
// back with EINTR: the run has listed what the first read gave and holds it in its output.
TEST_P(EndedWhileAReadHangs, TheLinesListedAreWrittenWholeAndTheRunEndsByTheSignal) {
  if (hostUnderTest() == Host::windows) GTEST_SKIP() << "POSIX signals";
  const EndCase& c = GetParam();
  TARNBEK_SKIP_WHERE_SIGNAL_IS_EMULATED_WRONGLY(c.signal, false);
  putInput("BIG.SIG", bigSignatureFile());
  Invocation how = invocation({"big.sig"});
  how.stdoutTo = StdoutTo::file;
  how.stdoutFile = path("OUT.TXT");
  how.wrapper = {"/usr/bin/env", test::preloading(TARNBEK_FAULT_SHIM), "ASAN_OPTIONS=verify_asan_link_order=0",
                 "TARNBEK_HOLD_READS=" + path("HELD").string()};
  TarnbekProcess process(how);
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(path("HELD")); })) << "the read did not hang";
  ASSERT_EQ(kill(process.pid(), c.signal), 0);
  Outcome result = process.finish(std::chrono::seconds(20));
  EXPECT_EQ(result.signal, c.signal) << "exit status " << result.exitStatus << " " << result.err;
  EXPECT_EQ(test::withoutTheEmulatorsReport(result.err), "") << "an end has no report";
  std::string out = testing::readFileBytes(path("OUT.TXT"));
  // The first read gave 64 KB: every record wholly inside it has been listed.
  const size_t header = SignatureFile().bytes().size();
  const size_t record = SignatureFile().record(Record(0, "SIGNATURE", 1, 0).destOffset(1, 2)).bytes().size() - header;
  EXPECT_GE(out.size(), bigListing((65536 - header) / record).size()) << "the lines held in the output were lost";
  EXPECT_TRUE(out.ends_with("\r\n")) << "the output ends inside a line";
  EXPECT_TRUE(bigListing().compare(0, out.size(), out) == 0) << "what was written is the listing's start";
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedWhileAReadHangs,
                         ::testing::Values(EndCase{"Sigint", SIGINT}, EndCase{"Sigterm", SIGTERM},
                                           EndCase{"Sighup", SIGHUP}, EndCase{"Sigquit", SIGQUIT},
                                           EndCase{"Sigusr1", SIGUSR1}, EndCase{"Sigusr2", SIGUSR2},
                                           EndCase{"Sigalrm", SIGALRM}, EndCase{"Sigprof", SIGPROF},
                                           EndCase{"Sigvtalrm", SIGVTALRM}, EndCase{"Sigxcpu", SIGXCPU},
                                           EndCase{"Sigxfsz", SIGXFSZ}, EndCase{"Sigio", SIGIO},
                                           EndCase{"Sigpwr", SIGPWR}, EndCase{"Sigstkflt", SIGSTKFLT},
                                           EndCase{"Sigpipe", SIGPIPE}, EndCase{"SigrtminSent", SIGRTMIN},
                                           EndCase{"SigrtmaxSent", SIGRTMAX}, EndCase{"SigsegvSent", SIGSEGV},
                                           EndCase{"SigfpeSent", SIGFPE}, EndCase{"SigabrtSent", SIGABRT},
                                           EndCase{"SigtrapSent", SIGTRAP}, EndCase{"SigsysSent", SIGSYS},
                                           EndCase{"SigbusSent", SIGBUS}, EndCase{"SigillSent", SIGILL}),
                         CaseName());

// `tarnbek FILE | (sleep 1; cat)` ended by a signal while its write waits for the reader: the
// reader gets whole lines. The blocks handed to a pipe end at a line end, and a write the end
// cuts short inside a line (the reader took some of it) finishes that line when the reader
// comes back within about a second; one that does not come back keeps the cut line, and the
// run does not wait for it longer.
TEST_F(StreamTest, AnEndWhileAWriteWaitsForASlowReaderLeavesItWholeLines) {
  if (hostUnderTest() == Host::windows) GTEST_SKIP() << "POSIX signals";
  putInput("BIG.SIG", bigSignatureFile());
  struct Case {
    const char* what;
    size_t takenBeforeTheEnd;  // what the reader takes while the write waits
    bool readerComesBack;
  } cases[] = {{"the reader sleeps", 0, true},
               {"the reader took a little", 8192, true},
               {"the reader took a little and stopped", 8192, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TarnbekProcess process(invocation({"big.sig"}));
    ASSERT_TRUE(eventually([&] { return process.unreadOut() >= 60000; })) << "the pipe did not fill";
    usleep(100 * 1000);  // the next block's write waits
    if (c.takenBeforeTheEnd) {
      process.readSomeOut(c.takenBeforeTheEnd);
      usleep(100 * 1000);  // the write puts more in the room the reader made, and waits again
    }
    ASSERT_EQ(kill(process.pid(), SIGTERM), 0);
    if (c.readerComesBack) {
      usleep(300 * 1000);
    } else {
      bool ended = eventually([&] {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(process.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid != 0;
      });
      EXPECT_TRUE(ended) << "the run waits for a reader that does not come back";
    }
    Outcome result = process.finish();
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(bigListing().compare(0, result.out.size(), result.out) == 0) << "what was written is the listing's start";
    if (c.readerComesBack) {
      EXPECT_TRUE(result.out.ends_with("\r\n")) << result.out.size() << " bytes, ending inside a line";
    }
  }
}

// `tarnbek FILE | less` and Ctrl-Z: the run stops at once inside the write that waits for the
// reader, and after SIGCONT goes on with it where it was.
TEST_F(StreamTest, AStopInAWriteThatWaitsStopsTheRunAndTheWriteGoesOnAfterIt) {
  if (hostUnderTest() == Host::windows) GTEST_SKIP() << "POSIX job control";
  putInput("BIG.SIG", bigSignatureFile());
  Invocation how = invocation({"big.sig"});
  how.ownProcessGroup = true;
  TarnbekProcess process(how);
  // The first block, up to its last line end, fills the pipe's 64 KB but for part of a line.
  ASSERT_TRUE(eventually([&] { return process.unreadOut() >= 60000; })) << "the pipe did not fill";
  ASSERT_EQ(kill(process.pid(), SIGTSTP), 0);
  EXPECT_TRUE(eventually([&] { return test::processState(process.pid()) == 'T'; })) << "the run did not stop";
  ASSERT_EQ(kill(process.pid(), SIGCONT), 0);
  Outcome result = process.finish();
  EXPECT_TRUE(result.out == bigListing()) << result.out.size() << " bytes of " << bigListing().size();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
}

// A file at the size limit: with SIGXFSZ ignored the write is refused with EFBIG and the file
// can take no more, as a full disk; with SIGXFSZ at its default the signal is the end, as
// every end signal is: no report, the process ends by it.
TEST_F(StreamTest, AFileAtItsSizeLimit) {
  if (hostUnderTest() == Host::windows) GTEST_SKIP() << "POSIX file size limits";
  putInput("BIG.SIG", bigSignatureFile());
  struct Case {
    const char* what;
    const char* trap;
    int exitStatus;
    int signal;
  } cases[] = {{"SIGXFSZ ignored: Disk full", "trap '' XFSZ && ", 61, 0},
               {"SIGXFSZ at its default: the signal", "", -1, SIGXFSZ}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Invocation how = invocation({"big.sig"});
    how.stdoutTo = StdoutTo::file;
    how.stdoutFile = path("OUT.TXT");
    how.wrapper = {"/bin/sh", "-c", std::string("ulimit -f 200 && ") + c.trap + "exec \"$0\" \"$@\""};
    Outcome result = runTarnbek(how);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << "signal " << result.signal;
    EXPECT_EQ(result.signal, c.signal);
    if (c.signal) EXPECT_EQ(result.err, "");
    else EXPECT_TRUE(endsWithReport(result.err, "Disk full")) << result.err;
    std::string kept = readFileBytes(how.stdoutFile);
    EXPECT_EQ(kept.size(), 200u * 512) << "the file holds what the limit (in 512-byte blocks) lets in";
    EXPECT_TRUE(bigListing().compare(0, kept.size(), kept) == 0) << "what fitted is the listing's start";
  }
}

// A FIFO named as the input waits for its writer, as `cat` does; an end signal ends the wait.
TEST_F(StreamTest, FifoWaitsForItsWriter) {
  if (hostUnderTest() == Host::windows) GTEST_SKIP() << "wine: a Unix FIFO opened by name is no Windows pipe";
  for (int signal : {0, SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal ? strsignal(signal) : "a writer comes");
    std::filesystem::remove(path("F.SIG"));
    ASSERT_EQ(mkfifo(path("F.SIG").c_str(), 0644), 0);
    TarnbekProcess process(invocation({"f.sig"}));
    // A writer's open that does not wait succeeds once the run holds the FIFO open.
    int writer = -1;
    ASSERT_TRUE(eventually([&] { return (writer = ::open(path("F.SIG").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) != -1; }))
        << "the run never held the FIFO open";
    usleep(100 * 1000);
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(process.pid()), &info, WEXITED | WNOHANG | WNOWAIT), 0);
    EXPECT_EQ(info.si_pid, 0) << "the run ended without waiting for its writer";
    if (signal) ASSERT_EQ(kill(process.pid(), signal), 0);
    else EXPECT_EQ(::write(writer, workedExample().data(), workedExample().size()), ssize_t(workedExample().size()));
    ::close(writer);
    Outcome result = process.finish(std::chrono::seconds(10));
    EXPECT_EQ(result.out, signal ? "" : kWorkedExampleListing);
    EXPECT_EQ(result.signal, signal);
    EXPECT_EQ(result.exitStatus, signal ? -1 : 0);
    EXPECT_EQ(result.err, "");
  }
}

// Lines of a signature file that trickles in come out as its records arrive; data blocks
// are read past; the run ends when the writer closes.
TEST_F(StreamTest, FifoWithTricklingWriter) {
  if (hostUnderTest() == Host::windows) GTEST_SKIP() << "wine: a Unix FIFO opened by name is no Windows pipe";
  ASSERT_EQ(mkfifo(path("F.SIG").c_str(), 0644), 0);
  // A reader of our own lets the writer open at once; it never reads, so every byte goes
  // to tarnbek, and it does not hold back the end that the writer's close makes.
  int holder = ::open(path("F.SIG").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_NE(holder, -1);
  int writer = ::open(path("F.SIG").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_NE(writer, -1);

  const std::string bytes = workedExample();
  const size_t secondRecord = bytes.size() - 7;
  const std::string_view lines = kWorkedExampleListing;
  const size_t firstThreeLines = lines.size() - std::string_view("-2, , 3.0, length = 0\r\n").size();

  TarnbekProcess process(invocation({"f.sig"}));
  ASSERT_EQ(write(writer, bytes.data(), 24), 24);  // into the first record's data block
  usleep(50 * 1000);
  ASSERT_EQ(write(writer, bytes.data() + 24, secondRecord - 24), static_cast<ssize_t>(secondRecord - 24));
  EXPECT_EQ(process.readOut(firstThreeLines), lines.substr(0, firstThreeLines));
  ASSERT_EQ(write(writer, bytes.data() + secondRecord, 7), 7);
  EXPECT_EQ(process.readOut(lines.size()), lines);
  ::close(writer);
  Outcome result = process.finish();
  ::close(holder);
  EXPECT_EQ(result.out, lines);
  EXPECT_EQ(result.exitStatus, 0);
}

// A terminal named as the file is read in raw mode, so every byte arrives as it was sent,
// and gets its modes back when the run ends, here by error 14 after the first record. A
// device has no position: nothing is passed over, so the entry brings no 3-byte tail.
TEST_F(StreamTest, TerminalAsInputIsReadRawAndGivenBack) {
  if (hostUnderTest() == Host::windows) GTEST_SKIP() << "the console as the input comes with the console tests";
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_NE(master, -1);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string terminal = ptsname(master);
  int ours = ::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_NE(ours, -1);
  termios before;
  ASSERT_EQ(tcgetattr(ours, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);

  TarnbekProcess process(invocation({terminal}));
  termios during = before;
  for (int i = 0; i < 10000 && (during.c_lflag & ICANON); ++i) {
    usleep(1000);
    tcgetattr(ours, &during);
  }
  ASSERT_FALSE(during.c_lflag & ICANON) << "raw mode was not set";
  EXPECT_TRUE(during.c_lflag & ISIG) << "the signal keys stay keys, so that Ctrl-C ends the run";
  // CR, 04h (the end-of-file key), 7Fh (erase) and 00h would not survive a terminal in its
  // usual modes.
  std::string bytes = SignatureFile()
                          .record(Record(1, "A\rB\x7f", 1, 0).condition(0x0D04, 1, std::string("\x04\x00", 2)))
                          .record(Record(2, std::string(32767, 'N'), 1, 0))
                          .bytes();
  for (size_t at = 0; at < bytes.size();) {
    ssize_t put = ::write(master, bytes.data() + at, bytes.size() - at);
    if (put > 0) at += static_cast<size_t>(put);
    else if (errno != EINTR && errno != EAGAIN) break;
  }
  Outcome result = process.finish();
  std::string listed;
  EXPECT_TRUE(endsWithReport(result.out, "Out of string space", nullptr, &listed));
  EXPECT_EQ(listed,
            "1, A\r\nB\x7f, 1.0, length = 0\r\n  Condition: Jump source offset = 0xD04 dest. function no. = 4\r\n");
  EXPECT_EQ(result.exitStatus, 14);

  termios after;
  ASSERT_EQ(tcgetattr(ours, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  ::close(ours);
  ::close(master);
}

// As root, file modes do not show how a file was opened; inotify does: a file opened for
// writing reports IN_CLOSE_WRITE when it is closed, one opened for reading IN_CLOSE_NOWRITE.
TEST_F(StreamTest, InputIsOpenedForReadingOnlyWhateverHappens) {
  putInput("BIG.SIG", bigSignatureFile());
  putInput("HUGE.SIG", SignatureFile().record(Record(2, std::string(32767, 'N'), 1, 0)).bytes());
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_NE(watch, -1);
  ASSERT_NE(inotify_add_watch(watch, dir_.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_MODIFY | IN_ATTRIB), -1);

  auto runWith = [&](const char* name, StdoutTo to) {
    Invocation how = invocation({name});
    how.stdoutTo = to;
    runTarnbek(how);
  };
  runWith("big.sig", StdoutTo::pipe);
  runWith("big.sig", StdoutTo::devFull);
  runWith("big.sig", StdoutTo::closed);
  runWith("huge.sig", StdoutTo::pipe);
  runWith("new.sig", StdoutTo::pipe);  // created, and opened for reading only as well
  {
    TarnbekProcess process(invocation({"big.sig"}));
    process.readOut(1);
    process.closeOut();
    process.finish();
  }

  std::set<std::string> readCloses;  // inotify folds repeated events into one
  char buffer[4096] __attribute__((aligned(alignof(inotify_event))));
  for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + got;) {
      auto* event = reinterpret_cast<inotify_event*>(at);
      std::string name = event->len ? event->name : "";
      EXPECT_FALSE(event->mask & (IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB)) << name << " was opened for writing";
      if ((event->mask & IN_CLOSE_NOWRITE) && !name.empty()) readCloses.insert(name);  // "": the directory listed
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  EXPECT_EQ(readCloses, (std::set<std::string>{"BIG.SIG", "HUGE.SIG", "NEW.SIG"}));
}

// As root file modes do not bite; the same runs as an unprivileged user show that the
// input is opened for reading only.
class UnprivilegedTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "not root: the other tests already run unprivileged";
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is missing: privileges cannot be dropped";
    chmod(dir_.c_str(), 0755);
    // A build tree under a private home directory may be out of reach for that user: the
    // program runs from a copy in a temporary folder, which the user can reach.
    chmod(programDir_.path().c_str(), 0755);
    std::filesystem::copy_file(binaryUnderTest(), program_);
    chmod(program_.c_str(), 0755);
    if (runAsNobody({}).out != kUsageLine) GTEST_SKIP() << "the unprivileged user cannot run " << program_;
  }
  Outcome runAsNobody(std::vector<std::string> args, const std::string& where = "") const {
    Invocation how = invocation(std::move(args));
    how.wrapper = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    how.program = program_;
    if (!where.empty()) how.dir = path(where);
    return runTarnbek(how);
  }

  testing::TempDir programDir_{"tarnbek-program"};
  const std::string program_ = (programDir_.path() / "tarnbek").string();
};

TEST_F(UnprivilegedTest, ReadOnlyFileOpens) {
  putInput("RO.SIG", workedExample());
  chmod(path("RO.SIG").c_str(), 0444);
  Outcome result = runAsNobody({"ro.sig"});
  EXPECT_EQ(result.out, kWorkedExampleListing);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 0);
}

TEST_F(UnprivilegedTest, RefusalsArePathFileAccessError) {
  putInput("SECRET.SIG", workedExample());
  chmod(path("SECRET.SIG").c_str(), 0000);
  struct Case {
    const char* what;
    std::string name;
  } cases[] = {{"unreadable file", "secret.sig"}, {"missing name in a directory not writable", "new.sig"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome result = runAsNobody({c.name});
    std::string before;
    EXPECT_TRUE(endsWithReport(result.out, "Path/File access error", nullptr, &before));
    EXPECT_EQ(before, "");
    EXPECT_EQ(result.exitStatus, 75);
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"SECRET.SIG"});
}

// A directory that can be searched but not listed (mode 711, as another user's home is): the
// name as given (upper case) is tried, then its all-lower-case spelling; no other spelling can
// be found there.
TEST_F(UnprivilegedTest, UnlistableDirectoryTriesTheUpperThenTheLowerCaseSpelling) {
  std::filesystem::create_directories(path("hidden/pub"));
  putInput("hidden/EXACT.SIG", workedExample());
  putInput("hidden/lower.sig", workedExample());
  putInput("hidden/Mixed.sig", workedExample());
  putInput("hidden/pub/a.sig", workedExample());
  chmod(path("hidden").c_str(), 0711);
  for (const char* name : {"hidden/exact.sig", "hidden/lower.sig", "hidden/pub/a.sig", "HIDDEN/PUB/A.SIG"}) {
    SCOPED_TRACE(name);
    Outcome found = runAsNobody({name});
    EXPECT_EQ(found.out, kWorkedExampleListing);
    EXPECT_EQ(found.exitStatus, 0);
  }
  Outcome mixed = runAsNobody({"hidden/mixed.sig"});
  EXPECT_TRUE(endsWithReport(mixed.out, "Path/File access error")) << "MIXED.SIG is missing and cannot be made";
  EXPECT_EQ(mixed.exitStatus, 75);
}

// A directory that cannot be searched may hold the name, so a later case variant must not
// win over it: the search ends with the refusal.
TEST_F(UnprivilegedTest, UnsearchableDirectoryIsNotPassedOver) {
  std::filesystem::create_directory(path("DATA"));
  chmod(path("DATA").c_str(), 0700);
  std::filesystem::create_directory(path("data"));
  putInput("data/x.sig", workedExample());
  Outcome result = runAsNobody({"data/x.sig"});
  EXPECT_TRUE(endsWithReport(result.out, "Path/File access error"));
  EXPECT_EQ(result.exitStatus, 75);
  EXPECT_EQ(entries("DATA"), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarnbek::e2e
