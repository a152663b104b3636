// The POSIX host's files, in process, over a real temporary directory: opening, buffered
// reads and moves, FIFOs that wait, creation that never truncates, and standard output in
// blocks. The failures a real file gives only now and then (EINTR, EAGAIN, EIO, a full disk,
// short reads and writes) are put into the host's own system calls through their table.
#include "platform/posix/posix_dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "fixtures/case_name.h"
#include "fixtures/temp_dir.h"
#include "platform/console_host.h"
#include "platform/posix/posix_signals.h"
#include "platform/shared/buffered_file.h"

namespace tarnbek {
namespace {

// Takes over one entry of the system-call table for the object's life. The calls planned
// (counted from 1, the first call after the object is made) fail with an errno, do at most a
// given count of bytes, or run an action of the test first; every other call goes to the
// call that was there before. One at a time for an entry: an entry is a plain function
// pointer, so what it does is kept in static members.
template <auto Entry, class Call = std::remove_reference_t<decltype(systemCalls.*Entry)>>
class Inject;

template <auto Entry, class R, class... Args>
class Inject<Entry, R (*)(Args...)> {
 public:
  Inject() : override_(takeOver(), &call) {}
  ~Inject() { plan_.clear(); }

  Inject& fail(int which, int error) {
    plan_[which].error = error;
    return *this;
  }
  // The call is passed on with its byte count cut to at most `count`.
  Inject& shorten(int which, size_t count) {
    static_assert(kTakesACount, "only for calls with a byte count");
    plan_[which].limit = count;
    return *this;
  }
  Inject& before(int which, std::function<void()> action) {
    plan_[which].action = std::move(action);
    return *this;
  }
  int calls() const { return calls_; }

 private:
  using Arguments = std::tuple<Args...>;
  static constexpr bool kTakesACount = [] {
    if constexpr (sizeof...(Args) >= 3) return std::is_same_v<std::tuple_element_t<2, Arguments>, size_t>;
    else return false;
  }();
  struct Step {
    int error = 0;
    std::optional<size_t> limit;
    std::function<void()> action;
  };

  static R (*&takeOver())(Args...) {
    previous_ = systemCalls.*Entry;
    calls_ = 0;
    plan_.clear();
    return systemCalls.*Entry;
  }

  static R call(Args... args) {
    auto step = plan_.find(++calls_);
    if (step == plan_.end()) return previous_(args...);
    if (step->second.action) step->second.action();
    if (step->second.error) {
      errno = step->second.error;
      if constexpr (std::is_pointer_v<R>) return nullptr;
      else return static_cast<R>(-1);
    }
    Arguments passed{args...};
    if constexpr (kTakesACount) {
      if (step->second.limit) std::get<2>(passed) = std::min(std::get<2>(passed), *step->second.limit);
    }
    return std::apply(previous_, passed);
  }

  static inline R (*previous_)(Args...) = nullptr;
  static inline int calls_ = 0;
  static inline std::map<int, Step> plan_;
  SystemCallOverride<R (*)(Args...)> override_;
};

using InjectRead = Inject<&SystemCalls::read>;
using InjectPread = Inject<&SystemCalls::pread>;
using InjectWrite = Inject<&SystemCalls::write>;
using InjectPoll = Inject<&SystemCalls::poll>;

// Standard output sent to a file for the object's life. A PosixDos made meanwhile sees a
// regular file there, not the terminal a test may run at, so it holds its output in blocks.
class StandardOutputTo {
 public:
  explicit StandardOutputTo(const std::string& file) {
    std::fflush(stdout);
    saved_ = dup(1);
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    ::close(fd);
  }
  ~StandardOutputTo() {
    std::fflush(stdout);
    dup2(saved_, 1);
    ::close(saved_);
  }

 private:
  int saved_ = -1;
};

// The lowest descriptor free: the same before and after a call that leaves nothing open.
int lowestFreeDescriptor() {
  int probe = dup(0);
  ::close(probe);
  return probe;
}

struct Got {
  DosResult<uint16_t> result;
  std::string bytes;
};

Got readFrom(Dos& dos, uint16_t handle, size_t size) {
  std::vector<uint8_t> into(size);
  Got got{dos.read(handle, into), {}};
  if (got.result.ok()) got.bytes.assign(into.begin(), into.begin() + got.result.value);
  return got;
}

DosResult<size_t> writeOut(Dos& dos, std::string_view bytes) {
  return dos.writeStandardOutput({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

::testing::AssertionResult isCriticalError(const DosResult<uint16_t>& result) {
  if (result.critical && result.critical->code == 0x0C && result.critical->onDiskDrive && result.errorCode == 0)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not the critical error of a failed transfer (error code "
                                       << result.errorCode << ", critical " << result.critical.has_value() << ")";
}

class PosixDosTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void put(const std::string& name, std::string_view bytes) const { testing::writeFileBytes(path(name), bytes); }
  std::string bytesOf(const std::string& name) const { return testing::readFileBytes(path(name)); }
  uint16_t opened(const std::string& name) {
    auto handle = dos_.open(path(name), 0);
    EXPECT_TRUE(handle.ok()) << name << ": error " << handle.errorCode;
    return handle.value;
  }

  // A FIFO that the host has opened, and the test's own end to write it.
  struct Fifo {
    uint16_t handle;
    int writer;
  };
  Fifo openFifo(const std::string& name) {
    EXPECT_EQ(mkfifo(path(name).c_str(), 0600), 0);
    uint16_t handle = opened(name);
    return {handle, ::open(path(name).c_str(), O_WRONLY | O_NONBLOCK)};
  }

  testing::TempDir scratch_{"tarnbek-dos"};
  const std::filesystem::path& dir_ = scratch_.path();
  PosixDos dos_{0, nullptr};
};

// The bytes of a file, none of whose read blocks repeats another.
std::string patternBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

TEST_F(PosixDosTest, RegularFileReadsMovesAndCloses) {
  put("DATA.BIN", "ABCDEFGH");
  uint16_t handle = opened("DATA.BIN");

  EXPECT_EQ(readFrom(dos_, handle, 3).bytes, "ABC");
  ASSERT_EQ(dos_.seek(handle, 6).value, 6u);
  Got atEnd = readFrom(dos_, handle, 4);  // fewer bytes than asked at the end, not an error
  EXPECT_TRUE(atEnd.result.ok());
  EXPECT_EQ(atEnd.bytes, "GH");
  EXPECT_EQ(readFrom(dos_, handle, 4).result.value, 0u);
  ASSERT_TRUE(dos_.seek(handle, 1).ok());
  EXPECT_EQ(readFrom(dos_, handle, 2).bytes, "BC");

  EXPECT_TRUE(dos_.close(handle).ok());
  EXPECT_EQ(readFrom(dos_, handle, 1).result.errorCode, doscode::invalidHandle);
  EXPECT_EQ(dos_.seek(handle, 0).errorCode, doscode::invalidHandle);
  EXPECT_EQ(dos_.close(handle).errorCode, doscode::invalidHandle);
  EXPECT_EQ(bytesOf("DATA.BIN"), "ABCDEFGH");
}

// What the host offers the run time to copy is what a read there would give, from the
// pointer to the end of the buffer, and nothing once the pointer is outside it.
TEST_F(PosixDosTest, HeldBytesAreWhatReadsFromThePointerWouldGive) {
  put("DATA.BIN", "ABCDEFGH");
  uint16_t handle = opened("DATA.BIN");
  auto held = [&] {
    std::span<const uint8_t> bytes = dos_.heldBytes(handle);
    return std::string(bytes.begin(), bytes.end());
  };
  EXPECT_EQ(held(), "") << "nothing read yet";
  readFrom(dos_, handle, 3);
  EXPECT_EQ(held(), "DEFGH");
  ASSERT_TRUE(dos_.seek(handle, 6).ok());
  EXPECT_EQ(held(), "GH");
  ASSERT_TRUE(dos_.seek(handle, 8).ok());
  EXPECT_EQ(held(), "");

  Fifo fifo = openFifo("PIPE.IN");
  ASSERT_EQ(::write(fifo.writer, "0123456789", 10), 10);
  ::close(fifo.writer);
  readFrom(dos_, fifo.handle, 4);
  std::span<const uint8_t> piped = dos_.heldBytes(fifo.handle);
  EXPECT_EQ(std::string(piped.begin(), piped.end()), "456789");

  auto device = dos_.open("/dev/zero", 0);  // a device's bytes go to the read that takes them
  ASSERT_TRUE(device.ok());
  readFrom(dos_, device.value, 4);
  EXPECT_TRUE(dos_.heldBytes(device.value).empty());
}

TEST_F(PosixDosTest, HandleOfAClosedFileGivenAgainReadsTheNewFile) {
  put("FIRST.BIN", "1111");
  put("SECOND.BIN", "2222");
  uint16_t first = opened("FIRST.BIN");
  EXPECT_EQ(readFrom(dos_, first, 1).bytes, "1");
  ASSERT_TRUE(dos_.close(first).ok());
  uint16_t second = opened("SECOND.BIN");
  ASSERT_EQ(second, first) << "the host gave the new file another descriptor";
  EXPECT_EQ(readFrom(dos_, second, 2).bytes, "22");
}

TEST_F(PosixDosTest, ReadsAndMovesAcrossTheReadBlocks) {
  constexpr uint32_t block = BufferedFile::kBlock;
  const std::string file = patternBytes(3 * block + 4000);
  put("BIG.BIN", file);
  uint16_t handle = opened("BIG.BIN");
  struct Step {
    uint32_t offset;
    size_t size;
  };
  const Step steps[] = {
      {0, 3},
      {block - 3, 2},  // the fields up to, across and after the end of the first block
      {block - 1, 2},
      {block + 1, 2},
      {block - 100, 65535},    // one read over a block's end
      {2 * block + 100, 2},    // a jump past the buffer
      {2 * block + 4190, 12},  // inside the whole block read after it
      {block + 500, 2},        // a jump back, before the buffer
      {2 * block + 494, 12},   // across the end of the block read after that jump
      {2 * block + 506, 2},
      {5, 1},                  // back to the start
      {3 * block + 3990, 20},  // the end of the file
      {3 * block + 50000, 2},  // past it
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << "read of " << step.size << " at " << step.offset);
    ASSERT_TRUE(dos_.seek(handle, step.offset).ok());
    Got got = readFrom(dos_, handle, step.size);
    ASSERT_TRUE(got.result.ok());
    EXPECT_EQ(got.bytes, step.offset < file.size() ? file.substr(step.offset, step.size) : "");
  }
}

TEST_F(PosixDosTest, ShortReadsOfARegularFileAreReadOn) {
  const std::string file = patternBytes(1000);
  put("DATA.BIN", file);
  uint16_t handle = opened("DATA.BIN");
  InjectPread pread;
  pread.shorten(1, 100).shorten(2, 7);
  EXPECT_EQ(readFrom(dos_, handle, 300).bytes, file.substr(0, 300));
}

// A FIFO opened before any writer waits for one, as any reader does; the writer's close is
// the end then, also when it wrote nothing.
TEST_F(PosixDosTest, FifoWaitsForItsFirstWriter) {
  for (std::string written : {"DATA", ""}) {
    SCOPED_TRACE("the writer writes \"" + written + "\"");
    std::filesystem::remove(path("PIPE.IN"));
    ASSERT_EQ(mkfifo(path("PIPE.IN").c_str(), 0600), 0);
    uint16_t handle = opened("PIPE.IN");
    InjectPoll poll;
    poll.before(1, [&] {
      int writer = ::open(path("PIPE.IN").c_str(), O_WRONLY | O_NONBLOCK);
      (void)!::write(writer, written.data(), written.size());
      ::close(writer);
    });
    Got got = readFrom(dos_, handle, 8);
    EXPECT_TRUE(got.result.ok());
    EXPECT_EQ(got.bytes, written);
    EXPECT_EQ(readFrom(dos_, handle, 8).result.value, 0u) << "the writer's close is the end";
    EXPECT_EQ(poll.calls(), 1);
    EXPECT_TRUE(dos_.close(handle).ok());
  }
}

// The console that the signal seam tells of a read that waits, counting what it hears.
struct CountingConsole : ConsoleHost {
  void takeModes() override {}
  void releaseScreen() override {}
  void giveBack() override {}
  void suspend() override {}
  void resume() override {}
  void inputWaits() override { ++inputWaitsHeard; }
  int inputWaitsHeard = 0;
};

TEST_F(PosixDosTest, FifoReadWaitsForItsBytesAfterShowingTheOutputAndTellsTheConsole) {
  ASSERT_EQ(mkfifo(path("PIPE.IN").c_str(), 0600), 0);
  int polls = 0;
  CountingConsole console;
  std::string outputWhileWaiting;
  Got got, afterWriter;
  {
    StandardOutputTo output(path("OUT.TXT"));
    PosixDos dos(0, nullptr);
    auto handle = dos.open(path("PIPE.IN"), 0);
    int writer = ::open(path("PIPE.IN").c_str(), O_WRONLY | O_NONBLOCK);
    PosixSignals signals;
    signals.takeOver(TrapReport{"\r\n", 11}, &console);
    (void)writeOut(dos, "listed so far\r\n");

    // The first read finds nothing and waits; the bytes come while it waits, and the output
    // held back is in the file by then.
    InjectPoll poll;
    poll.before(1, [&] {
      outputWhileWaiting = bytesOf("OUT.TXT");
      (void)!::write(writer, "DATA", 4);
    });
    got = readFrom(dos, handle.value, 4);
    ::close(writer);
    afterWriter = readFrom(dos, handle.value, 4);
    polls = poll.calls();
    signals.giveBack();
  }

  EXPECT_EQ(got.bytes, "DATA");
  EXPECT_EQ(polls, 1);
  EXPECT_EQ(console.inputWaitsHeard, 1);
  EXPECT_EQ(outputWhileWaiting, "listed so far\r\n");
  EXPECT_TRUE(afterWriter.result.ok());
  EXPECT_EQ(afterWriter.result.value, 0u);
}

TEST_F(PosixDosTest, FifoMovesOnlyForward) {
  Fifo fifo = openFifo("PIPE.IN");
  ASSERT_EQ(::write(fifo.writer, "0123456789", 10), 10);
  ::close(fifo.writer);

  ASSERT_TRUE(dos_.seek(fifo.handle, 4).ok());
  EXPECT_EQ(readFrom(dos_, fifo.handle, 2).bytes, "45");
  EXPECT_EQ(dos_.seek(fifo.handle, 2).errorCode, doscode::seekError);
  EXPECT_EQ(dos_.extendedError(), doscode::seekError);
  ASSERT_EQ(dos_.seek(fifo.handle, 100).value, 100u);  // past the end, as on a disk file
  EXPECT_EQ(readFrom(dos_, fifo.handle, 2).result.value, 0u);
}

TEST_F(PosixDosTest, InterruptedCallsAreMadeAgain) {
  put("DATA.BIN", "regular");
  uint16_t regular = opened("DATA.BIN");
  Fifo fifo = openFifo("PIPE.IN");
  {
    InjectPread pread;
    pread.fail(1, EINTR);
    EXPECT_EQ(readFrom(dos_, regular, 7).bytes, "regular");
  }
  {
    ASSERT_EQ(::write(fifo.writer, "stream", 6), 6);
    InjectRead read;
    read.fail(1, EINTR);
    EXPECT_EQ(readFrom(dos_, fifo.handle, 6).bytes, "stream");
  }
  {
    // A wait cut off by a signal that does not end the run goes on waiting.
    InjectPoll poll;
    poll.fail(1, EINTR).before(2, [&] { (void)!::write(fifo.writer, "later", 5); });
    EXPECT_EQ(readFrom(dos_, fifo.handle, 5).bytes, "later");
    EXPECT_EQ(poll.calls(), 2);
  }
  ::close(fifo.writer);
}

TEST_F(PosixDosTest, DeviceErrorOfAReadIsACriticalError) {
  put("DATA.BIN", "regular");
  uint16_t regular = opened("DATA.BIN");
  Fifo fifo = openFifo("PIPE.IN");
  ASSERT_EQ(::write(fifo.writer, "stream", 6), 6);
  {
    InjectPread pread;
    pread.fail(1, EIO);
    EXPECT_TRUE(isCriticalError(readFrom(dos_, regular, 2).result));
    EXPECT_EQ(dos_.extendedError(), doscode::generalFailure);
  }
  InjectRead read;
  read.fail(1, EIO).fail(2, EIO);
  EXPECT_TRUE(isCriticalError(readFrom(dos_, fifo.handle, 2).result));
  auto moved = dos_.seek(fifo.handle, 3);  // a move forward reads past the bytes
  EXPECT_TRUE(moved.critical.has_value());
  EXPECT_EQ(moved.errorCode, 0u);
  ::close(fifo.writer);
}

struct WriteFailure {
  const char* name;
  int error;  // 0: the write takes no byte
  uint16_t code;
};
void PrintTo(const WriteFailure& c, std::ostream* os) { *os << c.name; }

class FailedWrite : public PosixDosTest, public ::testing::WithParamInterface<WriteFailure> {};

TEST_P(FailedWrite, EndsTheOutputWithItsCode) {
  const WriteFailure& failure = GetParam();
  const std::string block(OutputBlock::kBlock, 'x');
  DosResult<size_t> held, full;
  DosResult<Nothing> flushed, again;
  {
    StandardOutputTo output(path("OUT.TXT"));
    PosixDos dos(0, nullptr);
    {
      InjectWrite write;
      if (failure.error) write.fail(1, failure.error).fail(2, failure.error);
      else write.shorten(1, 0).shorten(2, 0);
      held = writeOut(dos, "line\r\n");
      flushed = dos.flushStandardOutput();
      full = writeOut(dos, block);  // a whole block goes out at once
    }
    again = dos.flushStandardOutput();
  }

  EXPECT_TRUE(held.ok());
  EXPECT_EQ(flushed.errorCode, failure.code);
  if (failure.code == doscode::diskFull) {  // DOS says a full disk with a short count
    EXPECT_TRUE(full.ok());
    EXPECT_EQ(full.value, 0u);
  } else {
    EXPECT_EQ(full.errorCode, failure.code);
  }
  EXPECT_TRUE(again.ok()) << "what could not be written is not tried again";
  EXPECT_EQ(bytesOf("OUT.TXT"), "");
}

INSTANTIATE_TEST_SUITE_P(Errors, FailedWrite,
                         ::testing::Values(WriteFailure{"NoSpace", ENOSPC, doscode::diskFull},
                                           WriteFailure{"OverQuota", EDQUOT, doscode::diskFull},
                                           WriteFailure{"NothingTaken", 0, doscode::diskFull},
                                           WriteFailure{"DeviceError", EIO, doscode::writeFault}),
                         CaseName());

// Lines put in the room of the output block and lines written go out in the order they came,
// in one system call for the block; a terminal, where each line shows at once, has no room.
TEST_F(PosixDosTest, LinesPutInTheOutputRoomGoOutInOrderWithTheOthers) {
  int writes = 0;
  {
    StandardOutputTo output(path("OUT.TXT"));
    PosixDos dos(0, nullptr);
    InjectWrite write;
    (void)writeOut(dos, "written\r\n");
    std::span<uint8_t> room = dos.outputRoom();
    ASSERT_GE(room.size(), 256u);
    std::memcpy(room.data(), "in place\r\n", 10);
    EXPECT_EQ(dos.writeOutputRoom(10).value, 10u);
    (void)writeOut(dos, "written again\r\n");
    EXPECT_EQ(bytesOf("OUT.TXT"), "") << "held back until the block fills or is flushed";
    EXPECT_TRUE(dos.flushStandardOutput().ok());
    writes = write.calls();
  }
  EXPECT_EQ(bytesOf("OUT.TXT"), "written\r\nin place\r\nwritten again\r\n");
  EXPECT_EQ(writes, 1);
}

TEST_F(PosixDosTest, ATerminalAsStandardOutputHasNoOutputRoom) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int terminal = ::open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  std::fflush(stdout);
  int saved = dup(1);
  dup2(terminal, 1);
  size_t room = 0;
  {
    PosixDos dos(0, nullptr);
    room = dos.outputRoom().size();
  }
  dup2(saved, 1);
  ::close(saved);
  ::close(terminal);
  ::close(master);
  EXPECT_EQ(room, 0u);
}

struct WriteHiccup {
  const char* name;
  int error;     // the first write fails with this; 0: it takes only `taken` bytes
  size_t taken;
};
void PrintTo(const WriteHiccup& c, std::ostream* os) { *os << c.name; }

class InterruptedWrite : public PosixDosTest, public ::testing::WithParamInterface<WriteHiccup> {};

TEST_P(InterruptedWrite, WritesTheRestAfterIt) {
  const WriteHiccup& hiccup = GetParam();
  DosResult<Nothing> flushed;
  int writes = 0;
  {
    StandardOutputTo output(path("OUT.TXT"));
    PosixDos dos(0, nullptr);
    InjectWrite write;
    if (hiccup.error) write.fail(1, hiccup.error);
    else write.shorten(1, hiccup.taken);
    (void)writeOut(dos, "first line\r\n");
    (void)writeOut(dos, "second line\r\n");
    flushed = dos.flushStandardOutput();
    writes = write.calls();
  }
  EXPECT_TRUE(flushed.ok());
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(bytesOf("OUT.TXT"), "first line\r\nsecond line\r\n");
}

INSTANTIATE_TEST_SUITE_P(Hiccups, InterruptedWrite,
                         ::testing::Values(WriteHiccup{"ShortWrite", 0, 10},
                                           WriteHiccup{"Interrupted", EINTR, 0},
                                           WriteHiccup{"WouldBlock", EAGAIN, 0}),
                         CaseName());

// With SIGPIPE ignored the write gives EPIPE: the host reports the write cut short by SIGPIPE,
// so that the run ends as a Unix tool ends when its reader has gone.
TEST_F(PosixDosTest, OutputToAPipeWithoutReaderIsAnEndBySigpipe) {
  EXPECT_EXIT(
      {
        signal(SIGPIPE, SIG_IGN);
        int ends[2];
        if (pipe(ends) != 0) std::_Exit(2);
        ::close(ends[0]);
        dup2(ends[1], 1);
        PosixDos dos(0, nullptr);
        (void)writeOut(dos, "line\r\n");
        auto flushed = dos.flushStandardOutput();
        std::_Exit(flushed.interrupted() == Interruption::bySignal(SIGPIPE) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(PosixDosTest, DirectoryIsRefused) {
  ASSERT_EQ(mkdir(path("SUB").c_str(), 0700), 0);
  int freeBefore = lowestFreeDescriptor();
  EXPECT_EQ(dos_.open(path("SUB"), 0).errorCode, doscode::accessDenied);
  EXPECT_EQ(dos_.extendedError(), doscode::accessDenied);
  EXPECT_EQ(dos_.create(path("sub")).errorCode, doscode::accessDenied);  // found, not made beside it
  EXPECT_EQ(lowestFreeDescriptor(), freeBefore) << "a descriptor was left open";
}

TEST_F(PosixDosTest, CreateNeverTruncates) {
  put("OLD.SIG", "keep these bytes");
  auto existing = dos_.create(path("old.sig"));  // found in another case, not made beside it
  ASSERT_TRUE(existing.ok());
  EXPECT_EQ(readFrom(dos_, existing.value, 4).bytes, "keep");

  // The name appears between the search and the creation: the file made meanwhile is opened.
  static std::function<void()> beforeCreating;
  beforeCreating = [&] { put("RACE.SIG", "made meanwhile"); };
  SystemCallOverride<decltype(systemCalls.openat)> creating(
      systemCalls.openat, [](int directory, const char* name, int flags, mode_t mode) {
        if ((flags & O_CREAT) && beforeCreating) std::exchange(beforeCreating, nullptr)();
        return ::openat(directory, name, flags, mode);
      });
  auto raced = dos_.create(path("RACE.SIG"));
  ASSERT_TRUE(raced.ok());
  EXPECT_EQ(readFrom(dos_, raced.value, 4).bytes, "made");

  auto created = dos_.create(path("NEW.SIG"));
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(readFrom(dos_, created.value, 4).result.value, 0u);

  ASSERT_EQ(symlink("NOWHERE", path("LINK.SIG").c_str()), 0);
  EXPECT_EQ(dos_.create(path("LINK.SIG")).errorCode, doscode::fileNotFound);

  EXPECT_EQ(bytesOf("OLD.SIG"), "keep these bytes");
  EXPECT_EQ(bytesOf("RACE.SIG"), "made meanwhile");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"LINK.SIG", "NEW.SIG", "OLD.SIG", "RACE.SIG"}));
}

}  // namespace
}  // namespace tarnbek
