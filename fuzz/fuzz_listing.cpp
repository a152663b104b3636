// Fuzz target: the whole run over an in-memory file of any bytes, its listing and report
// checked against a plain second reading of the format. The input also picks the host's
// read buffer and output room, so the held-bytes and in-room paths that hosts take are run.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fakes/fake_dos.h"
#include "listing/program_flow.h"
#include "reference_listing.h"
#include "runtime/run.h"
#include "runtime/startup.h"

namespace {

using tarnbek::fuzz::isRunTimeReport;
using tarnbek::fuzz::referenceListing;
using tarnbek::fuzz::streamForm;

constexpr char kPath[] = "/WORK/FUZZ.SIG";
constexpr size_t kLongestListedName = 16000;  // names up to here always list
constexpr size_t kNameNeverHeld = 0xF400 / 2;  // a name the text store cannot hold twice

// What a host offers the run time: a read buffer of this many bytes (0: every read a call)
// and room for lines in its output block (0: none). Picked by a hash of the input, so that
// the file's bytes stay the file and a mutation may land on another shape.
struct HostShape {
  size_t readBuffer;
  size_t outputRoom;
};

HostShape shapeFor(const uint8_t* data, size_t size) {
  static constexpr size_t kBuffers[] = {0, 3, 64, 65536};
  static constexpr size_t kRooms[] = {0, 64, 4096, 65536};
  uint32_t hash = 2166136261u;  // FNV-1a
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return {kBuffers[hash & 3], kRooms[(hash >> 2) & 3]};
}

[[noreturn]] void violated(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "fuzz_listing: invariant violated: %s %s\n", what, detail.c_str());
  std::abort();
}

// Counts what the reads ask for, and stops a walk that reads more than any file of this
// size can make it read: a walk that does not end is found here, not by a timeout.
class CountingDos : public tarnbek::FakeDos {
 public:
  explicit CountingDos(size_t fileSize) : budget_(4 * fileSize + 1300 * (fileSize / 8 + 2) + 64) {}

  tarnbek::DosResult<uint16_t> read(uint16_t handle, std::span<uint8_t> into) override {
    requested += into.size();
    if (requested > budget_) violated("the reads ask for more than the file's bound", std::to_string(requested));
    return FakeDos::read(handle, into);
  }

  uint64_t requested = 0;

 private:
  uint64_t budget_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  CountingDos dos(size);
  dos.recordCalls = false;
  dos.tail = "fuzz.sig";
  dos.addFile(kPath, file);
  const HostShape shape = shapeFor(data, size);
  dos.readBuffer = shape.readBuffer;
  if (shape.outputRoom != 0) dos.offerOutputRoom(shape.outputRoom);

  int status;
  {
    tarnbek::Run run(dos);
    status = tarnbek::startProgram(run, tarnbek::runListing);
    if (run.texts.used() != 0) violated("text store bytes still charged after the run", std::to_string(run.texts.used()));
    if (run.temps.inUse() != 0) violated("temporary slots still held after the run");
  }

  // The input is never written, and nothing else is made.
  if (!dos.exists(kPath) || dos.contents(kPath) != file) violated("the input file changed");
  if (dos.callCount(tarnbek::FakeDos::Call::create) != 0) violated("a create for an existing file");
  if (!dos.openHandles().empty()) violated("a file left open at the end of the run");

  const auto expected = referenceListing(file);
  if (expected.records > size / 8 + 1) violated("more records than the file can hold");
  if (expected.bytesRequested > 2 * size + 1290 * (expected.records + 1) + 10) violated("the reference reads unbounded");

  // A normal end: 0 after a listing, 1 after "File is not a signature file".
  if (status == 0 || status == 1) {
    if (status != (expected.signature ? 0 : 1))
      violated("a normal end's status that does not fit the magic", std::to_string(status));
    if (!dos.console.empty()) violated("a report on a normal end", dos.console);
    if (dos.output != streamForm(expected.lines, expected.lines.size())) violated("the listing differs from the reference");
    // Without a buffer every field is a read of its own; with one, held bytes are copied
    // without a read, so the reads ask for no more than the fields.
    if (shape.readBuffer == 0 ? dos.requested != expected.bytesRequested : dos.requested > expected.bytesRequested)
      violated("the reads differ from the fields");
    for (size_t n : expected.nameLengths)
      if (n >= kNameNeverHeld) violated("a name longer than the text store can hold was listed", std::to_string(n));
    return 0;
  }
  if (status != 14) violated("an exit status other than 0, 1 or 14", std::to_string(status));
  if (!isRunTimeReport(dos.console, "Out of string space")) violated("a malformed report", dos.console);
  if (dos.requested > expected.bytesRequested) violated("more read than the fields");
  // Out of string space comes at a long name, before its record line, and only there.
  for (size_t k = 0; k < expected.nameLengths.size(); ++k) {
    size_t n = expected.nameLengths[k];
    if (n < kLongestListedName) continue;
    if (dos.output == streamForm(expected.lines, expected.recordStarts[k])) return 0;
    if (n >= kNameNeverHeld) break;
  }
  violated("Out of string space without a long name to cause it");
}
