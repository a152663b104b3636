// Fuzz target: the whole run over any bytes as the input file, read through the hosts' own
// read path and output block (memory_dos.h), its listing and report checked against a plain
// second reading of the format. A hash of the input picks the host it meets: the file as a
// disk file, a pipe or a device, a read or a block write failing at some ordinal, the output a
// file, a pipe (blocks that end at a line end) or a terminal that shows glyph lines; so that
// the file's bytes stay the file and a mutation may land on another shape.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "listing/program_flow.h"
#include "memory_dos.h"
#include "platform/pc/glyphs.h"
#include "reference_listing.h"
#include "runtime/exit_status.h"
#include "runtime/run.h"
#include "runtime/startup.h"

namespace {

using tarnbek::HostFileKind;
using tarnbek::fuzz::HostFailure;
using tarnbek::fuzz::MemoryDos;
using tarnbek::fuzz::MemoryHostShape;

constexpr char kPath[] = "/WORK/FUZZ.SIG";
constexpr size_t kLongestListedName = 16000;  // names up to here always list
constexpr size_t kNameNeverHeld = 0xF400 / 2;  // a name the text store cannot hold twice

[[noreturn]] void violated(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "fuzz_listing: invariant violated: %s %s\n", what, detail.c_str());
  std::abort();
}

struct Shape {
  MemoryHostShape host;
  std::optional<tarnbek::GlyphSet> glyphs;  // standard output a terminal showing glyph lines
};

// Bits of a 64-bit FNV-1a hash of the input, taken a few at a time.
class Bits {
 public:
  Bits(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) hash_ = (hash_ ^ data[i]) * 0x100000001B3u;
  }
  unsigned take(unsigned count) {
    auto value = static_cast<unsigned>(hash_ & ((1u << count) - 1));
    hash_ >>= count;
    return value;
  }

 private:
  uint64_t hash_ = 0xCBF29CE484222325u;
};

HostFailure failureFrom(Bits& bits, bool reading) {
  static constexpr uint16_t kReadCodes[] = {0x1E, 0x05, 0x1F, 0x20, 0x21, 0x06, 0x19, 0x0F};
  static constexpr uint16_t kWriteCodes[] = {0x27, 0x1D, 0x1F, 0x05, 0x06, 0x27, 0x1D, 0x13};
  static constexpr uint8_t kCritical[] = {0x0C, 0x02, 0x00, 0x09, 0x0A, 0x0B, 0x0D, 0x05};
  HostFailure how;
  switch (bits.take(2)) {
    case 0:
    case 1:
      how.kind = HostFailure::Kind::error;
      how.code = (reading ? kReadCodes : kWriteCodes)[bits.take(3)];
      break;
    case 2:
      how.kind = HostFailure::Kind::critical;
      how.code = kCritical[bits.take(3)];
      how.onDiskDrive = bits.take(1);
      break;
    default:
      how.kind = HostFailure::Kind::interruption;
  }
  return how;
}

Shape shapeFor(const uint8_t* data, size_t size) {
  Bits bits(data, size);
  // Most runs read a disk file; a pipe or a device, which a byte at a time makes the slowest,
  // comes up in a few. A pipe's reads give it in chunks of these sizes (0: a buffer's worth).
  const unsigned kind = bits.take(4);
  static constexpr size_t kChunks[] = {0, 0, 1, 7, 64, 512, 4096, 4096};
  Shape shape;
  shape.host.kind = kind < 10 ? HostFileKind::diskFile : kind < 15 ? HostFileKind::stream : HostFileKind::device;
  shape.host.streamChunk = kChunks[bits.take(3)];
  if (bits.take(2) == 0) {
    shape.host.failingRefill = 1 + bits.take(4);
    shape.host.refillFailure = failureFrom(bits, true);
  }
  if (bits.take(2) == 0) {
    shape.host.failingHandOn = 1 + bits.take(3);
    shape.host.handOnFailure = failureFrom(bits, false);
  }
  switch (bits.take(3)) {
    case 0: shape.glyphs = tarnbek::GlyphSet::utf8; break;
    case 1: shape.glyphs = tarnbek::GlyphSet::ascii; break;
    default: break;
  }
  shape.host.outputIsConsole = shape.glyphs.has_value();
  shape.host.outputIsPipe = !shape.glyphs && bits.take(1);
  return shape;
}

// How the output stands to the bytes the lines become on the way out: stream form (00h
// dropped, CR and LF each as CR LF, CR LF after every line), and at a terminal that shows glyph
// lines every byte outside printable ASCII as its PC character. Compared piece by piece, so
// that the form is never built.
struct OutputMatch {
  bool prefix = true;     // the output is the start of the form (or all of it)
  bool atLineEnd = true;  // ... and ends where a line does
  size_t lines = 0;       // the whole lines it holds
  bool whole = false;     // it is the whole form
};

OutputMatch matchOutput(std::string_view output, const tarnbek::fuzz::ReferenceListing& listing,
                        std::optional<tarnbek::GlyphSet> glyphs) {
  OutputMatch match;
  size_t at = 0;
  // False once the output has ended or differs.
  auto piece = [&](std::string_view bytes) {
    size_t n = std::min(bytes.size(), output.size() - at);
    if (output.compare(at, n, bytes.substr(0, n)) != 0) {
      match.prefix = false;
      return false;
    }
    at += n;
    if (n < bytes.size()) {
      match.atLineEnd = false;
      return false;
    }
    return true;
  };
  for (size_t i = 0; i < listing.lineCount(); ++i) {
    if (at == output.size()) return match;
    const std::string_view line = listing.line(i);
    if (!glyphs && line.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos) {
      if (!piece(line)) return match;  // the usual line: its bytes as they are
    } else {
      for (char c : line) {
        auto byte = static_cast<uint8_t>(c);
        if (byte == 0) continue;
        bool more = byte == '\r' || byte == '\n'                         ? piece("\r\n")
                    : !glyphs || (byte >= 0x20 && byte < 0x7F) ? piece(std::string_view(&c, 1))
                                                                : piece(tarnbek::glyphOf(byte, *glyphs));
        if (!more) return match;
      }
    }
    if (!piece("\r\n")) return match;
    ++match.lines;
  }
  match.whole = at == output.size();
  match.prefix = match.whole;
  return match;
}

// The size of the run-time report the console output begins with: CR LF, a message of
// printable bytes, " in module TARNBEK  at address SSSS:OOOO", CR LF; 0 if it does not.
size_t reportSize(std::string_view console) {
  if (console.substr(0, 2) != "\r\n") return 0;
  size_t end = console.find("\r\n", 2);
  if (end == std::string_view::npos) return 0;
  std::string_view line = console.substr(2, end - 2);
  constexpr std::string_view kTail = " in module TARNBEK  at address ";
  if (line.size() < kTail.size() + 9 + 1) return 0;
  std::string_view message = line.substr(0, line.size() - kTail.size() - 9);
  for (char c : message)
    if (c < 0x20 || c > 0x7E) return 0;
  if (line.substr(message.size(), kTail.size()) != kTail) return 0;
  std::string_view location = line.substr(line.size() - 9);
  for (size_t i = 0; i < 9; ++i) {
    char c = location[i];
    bool ok = i == 4 ? c == ':' : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
    if (!ok) return 0;
  }
  return end + 2;
}

// The report, then the key prompt when input and output are the console.
void checkReport(const MemoryDos& dos, const Shape& shape, std::string_view message = {}) {
  size_t size = reportSize(dos.console);
  if (size == 0) violated("a malformed report", dos.console);
  if (!message.empty() && !tarnbek::fuzz::isRunTimeReport(dos.console.substr(0, size), message))
    violated("a report of another error", dos.console);
  const std::string_view prompt = "\r\nHit any key to return to system\r\n";
  std::string_view rest = std::string_view(dos.console).substr(size);
  if (shape.host.outputIsConsole ? (rest != prompt || dos.keyWaits != 1) : (!rest.empty() || dos.keyWaits != 0))
    violated("the key prompt is not where input and output are the console", dos.console);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  const Shape shape = shapeFor(data, size);
  const bool device = shape.host.kind == HostFileKind::device;
  MemoryDos dos(file, kPath, "fuzz.sig", shape.host);
  // Stops a walk that reads more than any file of this size can make it read: a walk that
  // does not end is found here, not by a timeout.
  dos.readBudget = 4 * uint64_t{size} + 1300 * (size / 8 + 2) + 64;

  int status;
  {
    tarnbek::Run run(dos);
    run.glyphStream = shape.glyphs;
    status = tarnbek::startProgram(run, tarnbek::runListing);
    if (run.texts.used() != 0) violated("text store bytes still charged after the run", std::to_string(run.texts.used()));
    if (run.temps.inUse() != 0) violated("temporary slots still held after the run");
  }

  // Nothing else is made, and nothing is left open. (The input is only ever read: the host
  // holds it as a view of the fuzzer's constant bytes.)
  if (dos.creates != 0) violated("a create for an existing file");
  if (dos.openFiles() != 0) violated("a file left open at the end of the run");

  const auto expected = tarnbek::fuzz::referenceListing(file, !device);
  if (expected.records > size / 8 + 1) violated("more records than the file can hold");
  if (expected.bytesRequested > 2 * size + 1290 * (expected.records + 1) + 10) violated("the reference reads unbounded");
  const OutputMatch listed = matchOutput(dos.output, expected, shape.glyphs);
  if (dos.requested > expected.bytesRequested)
    violated("the reads ask for more than the fields", std::to_string(dos.requested) + " for " + std::to_string(expected.bytesRequested));

  if (dos.refillFailed || dos.handOnFailed) {
    // A failure of the host's never ends as a listing: it is reported (or, cut short by an
    // end of the run, ends it), and what was written before it stays written.
    if (status == 0 || status == 1) violated("a failed read or write ended as success", std::to_string(status));
    const int interrupted = tarnbek::exitStatusOf(tarnbek::ProgramEnd::interruptedBy(tarnbek::Interruption::bySignal(2)));
    if (status == interrupted) {
      if (!dos.console.empty()) violated("a report after an end from outside", dos.console);
    } else {
      if (status < 3 || status > 255) violated("an exit status that is no run-time error", std::to_string(status));
      checkReport(dos, shape);
    }
    if (!listed.prefix) violated("the output is not the start of the listing");
    if (!dos.handOnFailed && !listed.atLineEnd) violated("the output before a failed read is not whole lines of the listing");
    return 0;
  }

  // A normal end: 0 after a listing, 1 after "File is not a signature file".
  if (status == 0 || status == 1) {
    if (status != (expected.signature ? 0 : 1))
      violated("a normal end's status that does not fit the magic", std::to_string(status));
    if (!dos.console.empty()) violated("a report on a normal end", dos.console);
    if (!listed.whole) violated("the listing differs from the reference");
    // A device's bytes are taken by the read that gets them, so none are held: every field is
    // a read of its own. Elsewhere held bytes are copied without a read.
    if (device && dos.requested != expected.bytesRequested) violated("a device's reads differ from the fields");
    for (size_t n : expected.nameLengths)
      if (n >= kNameNeverHeld) violated("a name longer than the text store can hold was listed", std::to_string(n));
    return 0;
  }
  if (status != 14) violated("an exit status other than 0, 1 or 14", std::to_string(status));
  checkReport(dos, shape, "Out of string space");
  // Out of string space comes at a long name, before its record line, and only there.
  for (size_t k = 0; k < expected.nameLengths.size(); ++k) {
    size_t n = expected.nameLengths[k];
    if (n < kLongestListedName) continue;
    if (listed.prefix && listed.atLineEnd && listed.lines == expected.recordStarts[k]) return 0;
    if (n >= kNameNeverHeld) break;
  }
  violated("Out of string space without a long name to cause it");
}
