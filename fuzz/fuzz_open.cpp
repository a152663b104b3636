// Fuzz target: any bytes as the command text, through the host's own open with its
// case-insensitive lookup, in a scratch folder of mixed-case files and folders on tmpfs that
// stands as the root: names from the root and with ".." reach it, and no name leaves it (the
// system-call table maps the root there and refuses any other absolute path). A hash of the
// input may make one of the lookup's calls fail, as a folder without permission or a device
// error would: the fuzzer runs as root, whom no permission stops. The folder is scanned only
// when inotify tells of a change in it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "listing/program_flow.h"
#include "platform/posix/posix_dos.h"
#include "reference_listing.h"
#include "runtime/message_table.h"
#include "runtime/run.h"
#include "runtime/startup.h"

namespace {

using tarnbek::fuzz::isRunTimeReport;
using tarnbek::fuzz::referenceListing;
using tarnbek::fuzz::streamForm;

std::string gScratch;  // absolute: the run's root; its current directory is /WORK in it
int gChanges = -1;     // inotify on every folder of the scratch

[[noreturn]] void violated(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "fuzz_open: invariant violated: %s %s\n", what, detail.c_str());
  std::abort();
}

struct Entry {
  mode_t type = 0;
  ino_t inode = 0;
  off_t size = 0;       // files only
  int64_t modified = 0; // files only: nanoseconds
};
using Snapshot = std::map<std::string, Entry>;  // path relative to the scratch directory

void scan(const std::string& relative, Snapshot& into) {
  std::string dirPath = gScratch + relative;
  DIR* dir = opendir(dirPath.c_str());
  if (!dir) violated("cannot list", dirPath);
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string rel = relative + "/" + name;
    struct stat st;
    if (lstat((gScratch + rel).c_str(), &st) != 0) violated("cannot stat", rel);
    Entry entry{st.st_mode & S_IFMT, st.st_ino, 0, 0};
    if (S_ISREG(st.st_mode)) {
      entry.size = st.st_size;
      entry.modified = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    }
    into[rel] = entry;
    if (S_ISDIR(st.st_mode)) scan(rel, into);
  }
  closedir(dir);
}

Snapshot gBaseline;
std::set<std::string> gExpectedOutputs;  // every output a run that ends normally may give

void writeFile(const std::string& rel, const std::string& bytes) {
  FILE* f = std::fopen((gScratch + rel).c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
    violated("cannot write", rel);
  gExpectedOutputs.insert(streamForm(referenceListing(bytes), SIZE_MAX));
}

std::string word(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

std::string signatureFile(int16_t id, const std::string& name) {
  std::string bytes = std::string("9g8QP2Va") + word(0) + word(static_cast<uint16_t>(id)) + name;
  bytes += std::string("\0\x02\x01", 3) + word(1) + word(0) + "\x02";
  bytes += word(0x10) + "\x01" + word(7) + std::string(3, '\0');
  bytes += word(0xFFFE) + "\x02" + word(0x1F0) + std::string(3, '\0');
  return bytes;
}

void watch(const std::string& relative) {
  const uint32_t events = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                          IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
  if (inotify_add_watch(gChanges, (gScratch + relative).c_str(), events) < 0) violated("cannot watch", relative);
}

// Whether anything in the scratch changed since the last call: what inotify has queued.
bool scratchChanged() {
  bool changed = false;
  alignas(inotify_event) char buffer[4096];
  while (read(gChanges, buffer, sizeof buffer) > 0) changed = true;
  return changed;
}

void makeScratch() {
  // tmpfs: a create or an unlink costs no disk.
  struct statfs fs;
  const bool shm = statfs("/dev/shm", &fs) == 0 && access("/dev/shm", W_OK) == 0;
  std::string pattern = std::string(shm ? "/dev/shm" : "/tmp") + "/tarnbek-fuzz-open.XXXXXX";
  if (!mkdtemp(pattern.data())) violated("cannot make the scratch directory");
  gScratch = pattern;
  gChanges = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (gChanges < 0) violated("no inotify");
  for (const char* dir : {"/WORK", "/WORK/Docs", "/WORK/Docs/sub", "/WORK/docs", "/WORK/docs2", "/WORK/MiXeD",
                          "/WORK/EMPTYDIR", "/WORK/Loop", "/WORK/Locked"})
    if (mkdir((gScratch + dir).c_str(), 0755) != 0) violated("cannot make", dir);
  writeFile("/Top.Sig", signatureFile(10, "top"));
  writeFile("/WORK/Sig.Dat", signatureFile(1, "MAIN"));
  writeFile("/WORK/lower.sig", signatureFile(-2, "lower"));
  writeFile("/WORK/README.txt", "not a signature file\n");
  writeFile("/WORK/EMPTY", "");
  writeFile("/WORK/Ab", signatureFile(3, "Ab"));  // "AB" finds this one: first in byte order
  writeFile("/WORK/aB", signatureFile(4, "aB"));
  writeFile("/WORK/Docs/Note.SIG", signatureFile(5, "Note"));
  writeFile("/WORK/Docs/sub/deep.sig", signatureFile(6, "deep"));
  writeFile("/WORK/docs/only.sig", signatureFile(9, "only"));  // found past the variant "Docs"
  writeFile("/WORK/Locked/x.sig", signatureFile(11, "locked"));
  // Links back to their own directory: every way down doubles, the search's bound ends it.
  for (const char* link : {"/WORK/Loop/a", "/WORK/Loop/A"})
    if (symlink(".", (gScratch + link).c_str()) != 0) violated("cannot make", link);
  writeFile("/WORK/MiXeD/a b", signatureFile(7, "a b"));
  writeFile("/WORK/MiXeD/\x84\x94.sig", signatureFile(8, "\x84\x94"));
  writeFile("/WORK/short", "9g8Q");
  if (mkfifo((gScratch + "/WORK/Pipe.fifo").c_str(), 0644) != 0) violated("cannot make the FIFO");
  gExpectedOutputs.insert("File is not a signature file\r\n");  // the FIFO, and a created file
  gExpectedOutputs.insert("Usage: tarnbek <inputfile>\r\n");
  scan("", gBaseline);
  watch("");
  for (auto& [path, entry] : gBaseline)
    if (entry.type == S_IFDIR) watch(path);
}

void removeScratch() {
  Snapshot now;
  scan("", now);
  for (auto it = now.rbegin(); it != now.rend(); ++it) {
    std::string path = gScratch + it->first;
    if (it->second.type == S_IFDIR) rmdir(path.c_str());
    else unlink(path.c_str());
  }
  rmdir(gScratch.c_str());
}

// The system calls of a run: the root is the scratch, no other absolute path reaches the
// system but /dev/null's, no openat or fstatat gets more than a component, and the call the
// input chose fails.
struct Injected {
  int call = 0;      // 0: none; 1 open, 2 openat, 3 fstatat
  int ordinal = 0;   // of that call in the run, from 1
  int error = 0;
  int seen = 0;
  bool met = false;
};
Injected gInjected;

bool failsNow(int call) {
  if (gInjected.call != call || ++gInjected.seen != gInjected.ordinal) return false;
  gInjected.met = true;
  errno = gInjected.error;
  return true;
}

void checkComponent(const char* path) {
  if (std::string_view(path).find('/') != std::string_view::npos) violated("more than a component reached the system", path);
}

int scratchOpen(const char* path, int flags, mode_t mode) {
  if (failsNow(1)) return -1;
  if (std::string_view(path) == "/") return ::open(gScratch.c_str(), flags, mode);
  if (std::string_view(path) != "/dev/null") violated("an absolute path reached the system", path);
  return ::open(path, flags, mode);
}
int scratchOpenat(int directory, const char* path, int flags, mode_t mode) {
  checkComponent(path);
  if (failsNow(2)) return -1;
  return ::openat(directory, path, flags, mode);
}
int scratchFstatat(int directory, const char* path, struct stat* st, int flags) {
  checkComponent(path);
  if (failsNow(3)) return -1;
  return ::fstatat(directory, path, st, flags);
}
// A FIFO whose writer never comes: as if one came and went, so that the wait ends.
int noWait(pollfd* fds, nfds_t count, int) {
  for (nfds_t i = 0; i < count; ++i) fds[i].revents = POLLHUP;
  return static_cast<int>(count);
}

Injected injectedFor(const uint8_t* data, size_t size) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  Injected how;
  if ((hash & 3) != 0) return how;
  static constexpr int kErrors[] = {EACCES, EPERM, EIO, ENAMETOOLONG, EMFILE, ELOOP, ENOTDIR, ENOENT};
  how.call = 1 + static_cast<int>((hash >> 2) % 3);
  how.ordinal = 1 + static_cast<int>((hash >> 4) & 7);
  how.error = kErrors[(hash >> 7) & 7];
  return how;
}

// The host's DOS with its output captured and every path it is asked for checked.
class ScratchDos : public tarnbek::PosixDos {
 public:
  explicit ScratchDos(std::string tail) : PosixDos(0, nullptr), tail_(std::move(tail)) { handOnEachWrite(); }

  std::string commandTail() override { return tail_; }
  // The current directory is /WORK of the scratch, which stands as the root.
  tarnbek::DosResult<std::string> currentDirectory() override { return tarnbek::DosResult<std::string>::success("/WORK"); }
  tarnbek::DosResult<uint16_t> create(const std::string& path) override {
    ++creates;
    return PosixDos::create(path);
  }
  tarnbek::DosResult<uint16_t> deviceInformation(uint16_t handle) override {
    if (handle <= 2) return tarnbek::DosResult<uint16_t>::success(0);  // standard handles: disk files
    return PosixDos::deviceInformation(handle);
  }
  tarnbek::DosResult<size_t> writeStandardOutput(std::span<const uint8_t> bytes) override {
    output.append(bytes.begin(), bytes.end());
    return tarnbek::DosResult<size_t>::success(bytes.size());
  }
  tarnbek::DosResult<tarnbek::Nothing> flushStandardOutput() override {
    return tarnbek::DosResult<tarnbek::Nothing>::success({});
  }
  void directConsoleOutput(std::span<const uint8_t> bytes) override { console.append(bytes.begin(), bytes.end()); }
  void waitForKey() override { violated("a key prompt with redirected standard input"); }
  bool canWaitForKey() override { return false; }

  std::string output;
  std::string console;
  int creates = 0;

 private:
  std::string tail_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  makeScratch();
  std::atexit(removeScratch);
  tarnbek::systemCalls.open = scratchOpen;
  tarnbek::systemCalls.openat = scratchOpenat;
  tarnbek::systemCalls.fstatat = scratchFstatat;
  tarnbek::systemCalls.poll = noWait;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string tail(reinterpret_cast<const char*>(data), size);
  gInjected = injectedFor(data, size);

  int status;
  std::string output, console;
  int creates;
  {
    ScratchDos dos(tail);
    tarnbek::Run run(dos);
    status = tarnbek::startProgram(run, tarnbek::runListing);
    output = std::move(dos.output);
    console = std::move(dos.console);
    creates = dos.creates;
  }

  // What is in the scratch directory now, when anything changed: the baseline, and at most
  // one new empty file.
  std::vector<std::string> added;
  if (scratchChanged()) {
    Snapshot now;
    scan("", now);
    for (auto& [path, entry] : now) {
      auto was = gBaseline.find(path);
      if (was == gBaseline.end()) {
        added.push_back(path);
        if (entry.type != S_IFREG || entry.size != 0) violated("something other than an empty file made", path);
        for (char c : path.substr(path.rfind('/') + 1))
          if (c >= 'a' && c <= 'z') violated("a file made with a lower-case name", path);
        continue;
      }
      const Entry& before = was->second;
      if (before.type != entry.type || before.inode != entry.inode || before.size != entry.size ||
          before.modified != entry.modified)
        violated("an existing entry changed", path);
    }
    if (now.size() - added.size() != gBaseline.size()) violated("an entry of the scratch directory went away");
    if (added.size() > 1) violated("more than one file made by one run", added[0] + " " + added[1]);
    if (!added.empty() && creates == 0) violated("a file appeared without a create", added[0]);
    for (auto& path : added) unlink((gScratch + path).c_str());
    (void)scratchChanged();  // the unlinks
  }

  // The result: a listing (status 0), a refusal (1 for a file without the magic, 2 for the
  // usage line), or the report of an open error.
  if (status <= 2) {
    if (!console.empty()) violated("a report on a normal end", console);
    if (!gExpectedOutputs.count(output)) violated("an output no file of the scratch directory gives", output);
    int refusal = output == "File is not a signature file\r\n" ? 1 : output == "Usage: tarnbek <inputfile>\r\n" ? 2 : 0;
    if (status != refusal) violated("a normal end's status that does not fit its output", std::to_string(status));
    if (!added.empty() && refusal != 1) violated("a made file that was listed");
    return 0;
  }
  // A failed call of the lookup's may also end as a device error or with too many files.
  static const std::set<int> kOpenErrors = {52, 53, 54, 64, 68, 70, 75, 76};
  static const std::set<int> kInjectedErrors = {57, 67, 71, 72};
  bool tooLong = status == 14 && size > 20000;
  if (!kOpenErrors.count(status) && !tooLong && !(gInjected.met && kInjectedErrors.count(status)))
    violated("an exit status that is no open error", std::to_string(status));
  auto message = tarnbek::lookupMessage(0x10, static_cast<uint8_t>(status));
  if (!message || !isRunTimeReport(console, *message)) violated("a malformed report", console);
  if (!output.empty()) violated("listing output before an open error", output);
  // A call made to fail after the create leaves the file made, as a failure there would.
  if (!added.empty() && !gInjected.met) violated("a file made by a run that failed", added[0]);
  return 0;
}
