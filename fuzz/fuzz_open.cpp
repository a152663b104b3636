// Fuzz target: any bytes as the command text, through the file-name rules and the host's own
// open with its case-insensitive lookup, in a scratch directory of mixed-case files and folders.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string gScratch;  // absolute; names are taken from here, as from a current directory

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
  gExpectedOutputs.insert(streamForm(referenceListing(bytes).lines, SIZE_MAX));
}

std::string word(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

std::string signatureFile(int16_t id, const std::string& name) {
  std::string bytes = std::string("9g8QP2Va") + word(0) + word(static_cast<uint16_t>(id)) + name;
  bytes += std::string("\0\x02\x01", 3) + word(1) + word(0) + "\x02";
  bytes += word(0x10) + "\x01" + word(7) + std::string(3, '\0');
  bytes += word(0xFFFE) + "\x02" + word(0x1F0) + std::string(3, '\0');
  return bytes;
}

void makeScratch() {
  char pattern[] = "/tmp/tarnbek-fuzz-open.XXXXXX";
  if (!mkdtemp(pattern)) violated("cannot make the scratch directory");
  gScratch = pattern;
  for (const char* dir : {"/Docs", "/Docs/sub", "/docs", "/docs2", "/MiXeD", "/EMPTYDIR", "/Loop"})
    if (mkdir((gScratch + dir).c_str(), 0755) != 0) violated("cannot make", dir);
  writeFile("/Sig.Dat", signatureFile(1, "MAIN"));
  writeFile("/lower.sig", signatureFile(-2, "lower"));
  writeFile("/README.txt", "not a signature file\n");
  writeFile("/EMPTY", "");
  writeFile("/Ab", signatureFile(3, "Ab"));  // "AB" finds this one: first in byte order
  writeFile("/aB", signatureFile(4, "aB"));
  writeFile("/Docs/Note.SIG", signatureFile(5, "Note"));
  writeFile("/Docs/sub/deep.sig", signatureFile(6, "deep"));
  writeFile("/docs/only.sig", signatureFile(9, "only"));  // found past the variant "Docs"
  // Links back to their own directory: every way down doubles, the search's bound ends it.
  for (const char* link : {"/Loop/a", "/Loop/A"})
    if (symlink(".", (gScratch + link).c_str()) != 0) violated("cannot make", link);
  writeFile("/MiXeD/a b", signatureFile(7, "a b"));
  writeFile("/MiXeD/\x84\x94.sig", signatureFile(8, "\x84\x94"));
  writeFile("/short", "9g8Q");
  if (mkfifo((gScratch + "/Pipe.fifo").c_str(), 0644) != 0) violated("cannot make the FIFO");
  gExpectedOutputs.insert("File is not a signature file\r\n");  // the FIFO, and a created file
  gExpectedOutputs.insert("Usage: tarnbek <inputfile>\r\n");
  scan("", gBaseline);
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

// The host's DOS with its output captured and every path it is asked for checked.
class ScratchDos : public tarnbek::PosixDos {
 public:
  explicit ScratchDos(std::string tail) : PosixDos(0, nullptr), tail_(std::move(tail)) { handOnEachWrite(); }

  std::string commandTail() override { return tail_; }
  // The scratch directory stands where the process's current directory would.
  tarnbek::DosResult<std::string> currentDirectory() override {
    return tarnbek::DosResult<std::string>::success(gScratch);
  }
  tarnbek::DosResult<uint16_t> open(const std::string& path, uint8_t accessCode) override {
    checkInside(path);
    return PosixDos::open(path, accessCode);
  }
  tarnbek::DosResult<uint16_t> create(const std::string& path) override {
    checkInside(path);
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
  void checkInside(const std::string& path) {
    if (path.compare(0, gScratch.size() + 1, gScratch + "/") != 0 && path != gScratch)
      violated("a path outside the scratch directory", path);
  }
  std::string tail_;
};

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  makeScratch();
  std::atexit(removeScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string tail(reinterpret_cast<const char*>(data), size);
  // Names that climb out or start at the root belong to the unit tests, not to a run here.
  if (tail.find("..") != std::string::npos) return -1;
  size_t first = tail.find_first_not_of(' ');
  if (first != std::string::npos && isSeparator(tail[first])) return -1;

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

  // What is in the scratch directory now: the baseline, and at most one new empty file.
  Snapshot now;
  scan("", now);
  std::vector<std::string> added;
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
  static const std::set<int> kOpenErrors = {52, 53, 54, 64, 68, 70, 75, 76};
  bool tooLong = status == 14 && size > 20000;
  if (!kOpenErrors.count(status) && !tooLong) violated("an exit status that is no open error", std::to_string(status));
  auto message = tarnbek::lookupMessage(0x10, static_cast<uint8_t>(status));
  if (!message || !isRunTimeReport(console, *message)) violated("a malformed report", console);
  if (!output.empty()) violated("listing output before an open error", output);
  if (!added.empty()) violated("a file made by a run that failed", added[0]);
  return 0;
}
