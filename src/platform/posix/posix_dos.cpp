// The POSIX stand-in for DOS. Files are opened for reading only, whatever the access code,
// and never when standard output is the file itself; creation never truncates and never
// follows a dangling link; reads come from a buffer and output leaves in large blocks.
#include "platform/posix/posix_dos.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/posix/errno_table.h"
#include "platform/posix/path_lookup.h"
#include "platform/posix/posix_key_prompt.h"
#include "platform/posix/posix_signals.h"
#include "platform/posix/signal_mask.h"
#include "platform/posix/write_all.h"
#include "platform/shared/trap_report.h"

namespace tarnbek {

namespace {

bool isTerminal(int fd) { return systemCalls.isatty(fd) == 1; }

// Whether the descriptor is open on the very file of `st` (hard links and other names too).
bool isOpenOn(int fd, const struct stat& st) {
  struct stat other;
  return systemCalls.fstat(fd, &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino;
}

// A pipe, FIFO or socket: a reader there sees the writes as they come.
bool isStream(int fd) {
  struct stat st;
  return systemCalls.fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// How long a reader has to take the rest of a line that an end cut short.
constexpr int kFinishLineMilliseconds = 1000;

uint16_t deviceWord(int fd, bool& ok) {
  struct stat st;
  ok = systemCalls.fstat(fd, &st) == 0;
  if (!ok || !S_ISCHR(st.st_mode)) return 0;
  if (isTerminal(fd)) return devinfo::isDevice | devinfo::consoleInput | devinfo::consoleOutput;
  struct stat null;
  if (systemCalls.stat("/dev/null", &null) == 0 && null.st_rdev == st.st_rdev) return devinfo::isDevice | devinfo::nullDevice;
  return devinfo::isDevice;
}

}  // namespace

PosixDos::PosixDos(int argc, char** argv)
    : BufferedDos([this](std::span<const uint8_t> bytes) { return writeAll(1, bytes.data(), bytes.size()); }) {
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail_ += ' ';
    tail_ += argv[i];
  }
  output_.handOnEachWrite(isTerminal(1));  // a terminal: lines show at once
  output_.endBlocksAtLineEnds(isStream(1));
}

PosixDos::~PosixDos() {
  for (auto& [handle, file] : files_) (void)closeHostFile(file);
}

void PosixDos::keepStandardDescriptorsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (systemCalls.fcntl(fd, F_GETFD, 0) != -1 || errno != EBADF) continue;
    int standIn = systemCalls.open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY, 0);
    if (standIn != -1 && standIn != fd) {
      systemCalls.dup2(standIn, fd);
      systemCalls.close(standIn);
    }
  }
}

void PosixDos::putModesBack(const HostFile& file) {
  setInputTerminalModes(-1, {}, {});
  // Also from the background, which SIGTTOU would otherwise refuse.
  TtouHeld held;
  systemCalls.tcsetattr(file.fd, TCSANOW, &*file.savedModes);
}

template <class T>
DosResult<T> PosixDos::fail(int error) {
  if (error == EIO) {
    extendedError_ = doscode::generalFailure;
    return DosResult<T>::criticalFailure(CriticalError{0x0C, true});
  }
  DosCodes codes = dosCodesForErrno(error);
  extendedError_ = codes.extended;
  return DosResult<T>::failure(codes.code);
}

DosResult<std::string> PosixDos::currentDirectory() {
  std::vector<char> buffer(256);
  while (!systemCalls.getcwd(buffer.data(), buffer.size())) {
    // A current directory that was removed is a path that is not there any more.
    if (errno == ENOENT) return DosResult<std::string>::failure(doscode::pathNotFound);
    if (errno != ERANGE) return DosResult<std::string>::failure(0x0F);  // no such drive
    buffer.resize(buffer.size() * 2);
  }
  return DosResult<std::string>::success(buffer.data());
}

DosResult<uint16_t> PosixDos::adopt(int fd) {
  struct stat st;
  if (systemCalls.fstat(fd, &st) != 0) {
    int error = errno;
    systemCalls.close(fd);
    return fail<uint16_t>(error);
  }
  if (S_ISDIR(st.st_mode)) {  // DOS refuses to open a directory as a file
    systemCalls.close(fd);
    return fail<uint16_t>(EISDIR);
  }
  if (S_ISREG(st.st_mode)) {
    if (reportRoute_.refusesInput(isOpenOn(1, st), isOpenOn(2, st))) {
      systemCalls.close(fd);
      return fail<uint16_t>(EACCES);
    }
  }
  HostFile file;
  file.fd = fd;
  file.kind = S_ISREG(st.st_mode)   ? HostFileKind::diskFile
              : S_ISCHR(st.st_mode) ? HostFileKind::device
                                    : HostFileKind::stream;
  if (file.kind == HostFileKind::diskFile)
    systemCalls.fcntl(fd, F_SETFL, systemCalls.fcntl(fd, F_GETFL, 0) & ~O_NONBLOCK);
  file.awaitsWriter = S_ISFIFO(st.st_mode);
  auto handle = static_cast<uint16_t>(fd);
  keepOpen(handle, std::move(file));
  return DosResult<uint16_t>::success(handle);
}

DosResult<uint16_t> PosixDos::open(const std::string& path, uint8_t) {
  LookupResult found = lookupPath(path);
  if (found.error) return fail<uint16_t>(found.error);
  // Read only, whatever was asked: the program never writes its input. O_NONBLOCK keeps
  // the open from waiting (a FIFO's writer is waited for at its first read, where an end
  // signal can end the wait; a device's carrier never).
  int fd = systemCalls.openat(found.directory.get(), found.name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0);
  if (fd == -1) return fail<uint16_t>(errno);
  return adopt(fd);
}

DosResult<uint16_t> PosixDos::create(const std::string& path) {
  LookupResult place = lookupPath(path);
  // The name is there in some case (a dangling link, or a file made meanwhile): it is opened,
  // never joined by a second file beside it.
  if (place.error == 0) return open(path, 0);
  if (place.error != ENOENT) return fail<uint16_t>(place.error);
  int fd = systemCalls.openat(place.directory.get(), place.name.c_str(),
                              O_RDONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd == -1 && errno == EEXIST) return open(path, 0);  // the name appeared meanwhile
  if (fd == -1) return fail<uint16_t>(errno);
  return adopt(fd);
}

DosResult<Nothing> PosixDos::closeHostFile(HostFile& file) {
  if (file.savedModes) putModesBack(file);
  if (systemCalls.close(file.fd) != 0 && errno != EINTR) return fail<Nothing>(errno);
  return DosResult<Nothing>::success({});
}

bool PosixDos::refillDiskFile(HostFile& file, DosResult<uint16_t>& failure) {
  size_t want = file.buffer.size();
  for (;;) {
    ssize_t got = systemCalls.pread(file.fd, file.buffer.data(), want, static_cast<off_t>(file.position));
    if (got >= 0) {
      file.refilled(static_cast<size_t>(got));
      return got > 0;
    }
    if (errno == EINTR) {
      if (interruptedBy(failure)) return false;
      continue;
    }
    failure = fail<uint16_t>(errno);
    return false;
  }
}

bool PosixDos::interruptedBy(DosResult<uint16_t>& failure) {
  // A read that a signal cut short: a stop is carried out there and then, an end ends it.
  Interruption end = serviceSignals();
  if (end) failure = DosResult<uint16_t>::interruption(end);
  return bool(end);
}

bool PosixDos::refillStream(HostFile& file, DosResult<uint16_t>& failure) {
  for (;;) {
    ssize_t got = systemCalls.read(file.fd, file.buffer.data(), file.buffer.size());
    if (got > 0) {
      file.awaitsWriter = false;
      file.refilled(static_cast<size_t>(got));
      return true;
    }
    if (got == 0 && !file.awaitsWriter) {
      file.streamEnded = true;
      return false;
    }
    if (got == -1 && errno == EINTR) {
      if (interruptedBy(failure)) return false;
      continue;
    }
    if (got == -1 && errno != EAGAIN) {
      failure = fail<uint16_t>(errno);
      return false;
    }
    // Nothing yet (EAGAIN), or a FIFO that no writer has opened yet, which reads as at its
    // end: it is waited for as any reader waits. Once a writer has come, its close is the end.
    file.awaitsWriter = false;
    if (!waitForInput(file, failure)) return false;
  }
}

bool PosixDos::waitForInput(const HostFile& file, DosResult<uint16_t>& failure) {
  // What is listed so far shows first.
  output_.flushBeforeWait();
  tellConsoleOfInputWait();
  // An end that came in while the output was written ends the wait before it begins; one
  // that comes during it cuts the wait short. Either way the run time ends the run. A FIFO
  // with no writer yet is not ready until one comes (and has written, or gone).
  pollfd wait{file.fd, POLLIN, 0};
  Interruption end = pendingEnd();
  if (!end && systemCalls.poll(&wait, 1, -1) < 0 && errno == EINTR) end = serviceSignals();
  if (end) failure = DosResult<uint16_t>::interruption(end);
  return !end;
}

DosResult<uint32_t> PosixDos::skipFailed(const HostFile&) { return fail<uint32_t>(EIO); }

DosResult<uint16_t> PosixDos::deviceInformation(uint16_t handle) {
  auto it = files_.find(handle);
  int fd = it != files_.end() ? it->second.fd : handle;
  bool ok = false;
  uint16_t word = deviceWord(fd, ok);
  if (!ok) return fail<uint16_t>(errno);
  return DosResult<uint16_t>::success(word);
}

DosResult<Nothing> PosixDos::setDeviceInformation(uint16_t handle, uint16_t info) {
  auto it = files_.find(handle);
  if (it == files_.end()) return DosResult<Nothing>::failure(doscode::invalidHandle);
  HostFile& file = it->second;
  if (!(info & devinfo::rawMode) || !isTerminal(file.fd) || file.savedModes) return DosResult<Nothing>::success({});
  termios modes;
  if (systemCalls.tcgetattr(file.fd, &modes) != 0) return fail<Nothing>(errno);
  termios raw = modes;
  cfmakeraw(&raw);
  // Raw for its data bytes, but the signal keys stay: Ctrl-C ends the run as anywhere else.
  raw.c_lflag |= ISIG;
  // A crash or a stop gives the terminal its modes back, and SIGCONT takes them again.
  setInputTerminalModes(file.fd, modes, raw);
  if (systemCalls.tcsetattr(file.fd, TCSANOW, &raw) != 0) {
    int error = errno;
    setInputTerminalModes(-1, {}, {});
    return fail<Nothing>(error);
  }
  file.savedModes = modes;
  return DosResult<Nothing>::success({});
}

DosResult<Nothing> PosixDos::writeAll(int fd, const uint8_t* data, size_t size) {
  // A signal that ends the run also ends a write that waits: what a reader that does not
  // read has not taken is dropped, so that it cannot hold the run for ever. A stop (Ctrl-Z) is
  // carried out inside the write, which goes on after SIGCONT where it was.
  WriteResult put = streamWrite(fd, data, size);
  switch (put.outcome) {
    case WriteResult::Outcome::complete:
      return DosResult<Nothing>::success({});
    case WriteResult::Outcome::endPending:
      // Cut short inside a line on a stream: the reader gets the rest of that line as it
      // takes it, for a while, and so never half a line; one that takes nothing meanwhile
      // keeps the cut line, as a stopped reader would.
      if (put.written > 0 && isStream(fd)) finishCutLine(fd, data, size, put.written, kFinishLineMilliseconds);
      return DosResult<Nothing>::interruption(pendingEnd());
    case WriteResult::Outcome::stopPending:  // carried out inside the write
    case WriteResult::Outcome::failed:
      break;
  }
  // A signal that came with the failure is the end, not the failure: SIGXFSZ, which the kernel
  // sends with EFBIG, ends the run by itself, without a report.
  if (Interruption end = pendingEnd()) return DosResult<Nothing>::interruption(end);
  // Whoever read the output has gone (with SIGPIPE ignored, or it would have ended the
  // process at the write): the run ends as a closed pipe ends a Unix tool.
  if (put.error == EPIPE) return DosResult<Nothing>::interruption(Interruption::bySignal(SIGPIPE));
  // A file at the size limit (SIGXFSZ ignored) can take no more, as a full disk.
  if (put.error == ENOSPC || put.error == EDQUOT || put.error == EFBIG)
    return DosResult<Nothing>::failure(doscode::diskFull);
  return DosResult<Nothing>::failure(doscode::writeFault);
}

void PosixDos::directConsoleOutput(std::span<const uint8_t> bytes) {
  (void)flushStandardOutput();
  if (directOutputHook_ && directOutputHook_(bytes)) return;
  reportRoute_.send([&](int fd) { return writeAll(fd, bytes.data(), bytes.size()); });
}

void PosixDos::waitForKey() {
  // A signal that ends the run ends the wait too; a stop in between is carried out and the
  // wait goes on.
  if (!isTerminal(0)) return;
  waitForOneKey(0, kKeyPromptPauseMilliseconds, [] { return !serviceSignals(); });
}

bool PosixDos::canWaitForKey() { return keyCanBeRead(STDIN_FILENO, STDOUT_FILENO); }

}  // namespace tarnbek
