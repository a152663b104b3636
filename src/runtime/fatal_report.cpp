// The fatal error report and the prompt, written through direct console output.
#include "runtime/fatal_report.h"

#include "platform/pc/hex_digits.h"
#include "runtime/binary_file.h"
#include "runtime/exit_status.h"
#include "runtime/message_table.h"
#include "runtime/run.h"

namespace tarnbek {

namespace {

constexpr std::string_view kModuleName = "TARNBEK ";  // eight bytes, blank-padded
constexpr std::string_view kCrLf = "\r\n";

std::string_view piece(uint8_t number) { return lookupMessage(msgclass::prompts, number).value_or(""); }

void appendHex4(std::string& out, uint16_t value) {
  char digits[4];
  writeHex4(digits, value);
  out.append(digits, sizeof digits);
}

void writeConsole(Run& run, std::string_view bytes) {
  run.dos.directConsoleOutput(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace

std::string reportText(uint16_t code, CodeAddress address) {
  uint8_t messageClass = static_cast<uint8_t>(code >> 8);
  if (messageClass == 0) messageClass = msgclass::runTime;
  auto message = lookupMessage(messageClass, static_cast<uint8_t>(code & 0xFF));
  if (!message) message = lookupMessage(msgclass::runTime, 255);

  std::string out(kCrLf);
  out += *message;
  if (code < 0x9800) {
    if (code < 0x9400 || code > 0x97FF) out += piece(msgpiece::in);
    out += piece(msgpiece::module);
    out += kModuleName;
    out += piece(msgpiece::atAddress);
    appendHex4(out, address.segment);
    out += ':';
    appendHex4(out, address.offset);
  }
  out += kCrLf;
  return out;
}

int reportFatalError(Run& run, uint16_t code, const CallSite& where) {
  run.lastError = code;
  // Lines held back by the host come before the report; if they cannot be written, the
  // report of this error matters more than a second one.
  (void)run.dos.flushStandardOutput();
  writeConsole(run, reportText(code, codeAddressOf(where)));
  run.end = ProgramEnd::fatalError(code);
  // The run is ending with its first error: a file that will not close does not keep the
  // others open, nor does it make a second report.
  closeEveryFileQuietly(run);
  // Whether a key can be read is asked only now: the run may have gone to the background,
  // or have stood on another terminal than its input from the start.
  if (code < 0x9800 && !run.redirection.output && !run.redirection.input && run.dos.canWaitForKey())
    promptBeforeExit(run);
  return exitStatusOf(run.end);
}

void promptBeforeExit(Run& run) {
  writeConsole(run, kCrLf);
  writeConsole(run, piece(msgpiece::hitAnyKey));
  run.dos.waitForKey();
  writeConsole(run, kCrLf);
}

}  // namespace tarnbek
