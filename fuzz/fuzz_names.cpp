// Fuzz target: any bytes as the command text, through the run time's name rules
// (file_name.cpp) and the whole run over the in-memory DOS, on a host without drives (as
// POSIX) or with them (as Windows: drives, shares, and the names Windows is then handed,
// win32_names.cpp). Tails go up to and past what the text store holds. A hash of the input
// picks the host, so that the input's bytes stay the command text.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <variant>

#include "fakes/fake_dos.h"
#include "listing/program_flow.h"
#include "platform/windows/win32_names.h"
#include "runtime/file_name.h"
#include "runtime/message_table.h"
#include "runtime/run.h"
#include "runtime/run_time_error.h"
#include "runtime/startup.h"

namespace {

[[noreturn]] void violated(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "fuzz_names: invariant violated: %s %s\n", what, detail.c_str());
  std::abort();
}

// The in-memory DOS as a host with drives: C: the current one, D: a second one, a share.
class DrivesDos : public tarnbek::FakeDos {
 public:
  std::string currentDrive() override { return "C:"; }
  tarnbek::DosResult<std::string> driveDirectory(const std::string& drive) override {
    if (drive == "C:") return tarnbek::DosResult<std::string>::success("/WORK");
    if (drive == "D:" || drive == "//SERVER/SHARE") return tarnbek::DosResult<std::string>::success("/");
    return tarnbek::DosResult<std::string>::failure(0x0F);
  }
};

// The files both hosts' runs find: prefix "" or a drive.
void addFiles(tarnbek::FakeDos& dos, const std::string& prefix) {
  const std::string sig = std::string("9g8QP2Va\0\0\x01\0MAIN\0\x02\x01\0\0\0", 20);
  dos.addFile(prefix + "/WORK/SIG.DAT", sig);
  dos.addFile(prefix + "/WORK/DOCS/NOTE.SIG", sig);
  dos.addFile(prefix + "/WORK/README.TXT", "not a signature file");
  dos.addFile(prefix + "/WORK/LOCKED.SIG", sig, true);
  dos.addFile(prefix + "/TOP.SIG", sig);
  dos.addDirectory(prefix + "/WORK/EMPTYDIR");
  dos.addDevice(prefix + "/WORK/NUL", tarnbek::FakeDos::kNullDevice);
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// What nameToPath gives must be a name the hosts can be handed: a device of the run time's,
// or a path of upper-case components that are neither "." nor "..", none empty, none with a
// byte the rules refuse; on a host with drives, after its drive or share.
void checkName(tarnbek::FakeDos& dos, std::string_view name, bool drives) {
  tarnbek::NamedFile named;
  try {
    named = tarnbek::nameToPath(dos, name);
  } catch (const tarnbek::RunTimeError& error) {
    static const std::set<int> kRefusals = {tarnbek::rte::badFileName, tarnbek::rte::deviceUnavailable,
                                            tarnbek::rte::pathNotFound};
    if (!kRefusals.count(error.code)) violated("a name refused with an error of no name", std::to_string(error.code));
    return;
  }
  if (auto* device = std::get_if<tarnbek::RunTimeDevice>(&named)) {
    if (device->device.size() != 4 || name.size() < 5 || name[4] != ':') violated("a device without its colon");
    return;
  }
  const std::string& path = std::get<tarnbek::HostPath>(named).path;
  std::string_view rest = path;
  if (drives) {
    if (rest.size() >= 2 && rest[1] == ':' && rest[0] >= 'A' && rest[0] <= 'Z') {
      rest.remove_prefix(2);
    } else if (rest.substr(0, 2) == "//") {
      size_t share = rest.find('/', 2);
      share = share == std::string_view::npos ? share : rest.find('/', share + 1);
      rest = share == std::string_view::npos ? std::string_view("/") : rest.substr(share);
    } else {
      violated("a path without its drive", path);
    }
  }
  if (rest.empty() || rest[0] != '/') violated("a path that does not start at a root", path);
  if (rest == "/") return;
  size_t at = 1;
  while (at <= rest.size()) {
    size_t end = rest.find('/', at);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view part = rest.substr(at, end - at);
    if (part.empty() || part == "." || part == "..") violated("a path with an empty, . or .. component", path);
    for (char c : part) {
      auto byte = static_cast<unsigned char>(c);
      if ((c >= 'a' && c <= 'z') || byte < 0x20 || isSeparator(c) || std::string_view("\"+,:;<=>[]|").find(c) != std::string_view::npos)
        violated("a path component with a byte the rules refuse", path);
    }
    at = end + 1;
  }
  if (!drives) return;
  // The name Windows is handed: a \\?\ path, or a device.
  const std::wstring windows = tarnbek::win32NameOf(path);
  const bool device = tarnbek::namesDevice(path);
  const bool long_ = windows.rfind(L"\\\\?\\", 0) == 0;
  // A device is its bare name, or that name in the device space: no folder in it.
  const std::wstring deviceBase = windows.rfind(L"\\\\.\\", 0) == 0 ? windows.substr(4) : windows;
  const bool deviceName = !deviceBase.empty() && deviceBase.find(L'\\') == std::wstring::npos &&
                          deviceBase.find(L'.') == std::wstring::npos;
  if (device ? !deviceName : !long_) violated("a Windows name of the wrong form", path);
  if (windows.find(L'/') != std::wstring::npos) violated("a Windows name with a forward slash", path);
  if (!device) {
    const std::wstring directory = tarnbek::win32DirectoryOf(path);
    if (windows.compare(0, directory.size(), directory) != 0) violated("a Windows name outside its own directory", path);
  }
}

bool isRunTimeReport(std::string_view report, int status) {
  auto message = tarnbek::lookupMessage(0x10, static_cast<uint8_t>(status));
  if (!message) return false;
  std::string head = "\r\n" + std::string(*message) + " in module TARNBEK  at address ";
  return report.size() == head.size() + 11 && report.substr(0, head.size()) == head &&
         report.substr(report.size() - 2) == "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string tail(reinterpret_cast<const char*>(data), size);
  uint32_t hash = 2166136261u;  // FNV-1a
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  const bool drives = (hash & 1) != 0;

  std::unique_ptr<tarnbek::FakeDos> dos = drives ? std::make_unique<DrivesDos>() : std::make_unique<tarnbek::FakeDos>();
  dos->recordCalls = false;
  addFiles(*dos, drives ? "C:" : "");
  if (drives) {
    addFiles(*dos, "D:");
    addFiles(*dos, "//SERVER/SHARE");
  }
  if (size < 4096) checkName(*dos, tail, drives);

  dos->tail = tail;
  int status;
  {
    tarnbek::Run run(*dos);
    status = tarnbek::startProgram(run, tarnbek::runListing);
    if (run.texts.used() != 0) violated("text store bytes still charged after the run");
  }
  if (dos->callCount(tarnbek::FakeDos::Call::create) > 1) violated("more than one create");
  if (!dos->openHandles().empty()) violated("a file left open");
  if (status <= 2) {
    if (!dos->console.empty()) violated("a report on a normal end", dos->console);
    return 0;
  }
  // The open's errors, and Out of string space for a tail the text store cannot hold.
  static const std::set<int> kOpenErrors = {14, 52, 53, 54, 64, 68, 70, 75, 76};
  if (!kOpenErrors.count(status)) violated("an exit status that is no open error", std::to_string(status));
  if (status == 14 && size < 16000) violated("Out of string space for a short tail", std::to_string(size));
  if (!isRunTimeReport(dos->console, status)) violated("a malformed report", dos->console);
  if (!dos->output.empty()) violated("listing output before an open error", dos->output);
  return 0;
}
