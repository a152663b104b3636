// Start-up and termination, in the order the original took over its settings and gave them
// back. Steps that have no counterpart on this host are kept as comments where they stood.
#include "runtime/startup.h"

#include <new>

#include "platform/signal_host.h"
#include "runtime/binary_file.h"
#include "runtime/end_from_outside.h"
#include "runtime/exit_status.h"
#include "runtime/fatal_report.h"
#include "runtime/line_output.h"
#include "runtime/message_table.h"
#include "runtime/run.h"
#include "runtime/screen_output.h"

namespace tarnbek {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// The divide-error trap: the report of run-time error 11, written from the signal handler;
// the handler fills in the place of the trap. The console host is what a stop gives back.
void takeOverTraps(Run& run) {
  if (!run.signals) return;
  static const std::string report = reportText(rte::divisionByZero, CodeAddress{});
  run.signals->takeOver(TrapReport{report, exitStatusOf(ProgramEnd::of(EndKind::divideTrap))}, run.consoleHost);
}

// The key prompt the trap shows, when input and output are both the console.
void prepareTrapPrompt(const Run& run) {
  if (!run.signals) return;
  static std::string prompt;
  prompt.clear();
  if (!run.redirection.output && !run.redirection.input) {
    prompt = kCrLf;
    prompt += lookupMessage(msgclass::prompts, msgpiece::hitAnyKey).value_or("");
  }
  run.signals->setTrapPrompt(prompt, kCrLf);
}

// A fatal error's report, then everything given back.
void endByFatalError(Run& run, const RunTimeError& error) {
  // The report comes out at the listing's cursor over a terminal scrolling as a whole.
  if (run.consoleHost) run.consoleHost->releaseScreen();
  reportFatalError(run, error.code, error.where);
}

// Everything start-up took over, in the original's order: the screen, the keyboard and timer
// vectors (none here), the break-checking flag (here the terminal's modes), the handlers.
void giveBack(Run& run) {
  if (run.screen) run.screen->consoleRestore();
  if (run.consoleHost) run.consoleHost->giveBack();
  if (!run.signals) return;
  // A signal that came after the last line still ends the process by that signal.
  if (run.end.kind != EndKind::interrupted)
    if (Interruption late = run.signals->pending()) run.end = ProgramEnd::interruptedBy(late);
  run.signals->giveBack();
}

// An end from outside, once the unwinding reached the frame of the run: what was written
// stays written (a failure to hand it on does not matter any more), every file is closed and
// everything given back. runToItsEnd then ends the process by it.
void carryOutEnd(Run& run, Interruption end) {
  run.end = ProgramEnd::interruptedBy(end);
  (void)run.dos.flushStandardOutput();
  closeEveryFileQuietly(run);
  giveBack(run);
}

}  // namespace

int startProgram(Run& run, Program program) {
  // 1. The DOS version: the platform's. A major version below 2 ends without a word.
  run.dosVersion = run.dos.version();
  if (run.dosVersion.major < 2) return exitStatusOf(run.end);
  // 2. Memory: the host sizes the stack; the text store's capacity is fixed when Run is made.
  // 3. The command tail: the platform keeps it (Dos::commandTail).
  // 4. Start-up's own divide trap: nothing in start-up divides.
  try {
    try {
      // 5. The version check.
      if ((run.dosVersion.major << 8 | run.dosVersion.minor) < 0x020A) raiseFatalCondition(fatal::requiresDos210);
      // 6. The divide-error trap is SIGFPE. Integer overflow does not trap on this host, so
      //    there is no overflow trap. Critical errors come back from the platform's calls
      //    and go to criticalErrorHandler there. The signals that end a run, stop it or
      //    crash it are taken over here too, so that the terminal is always given back.
      takeOverTraps(run);
      // 7. The screen state. The keyboard, timer and spare vectors have no counterpart.
      if (run.screen) run.screen->consoleStart();
      // 8. The data segment check: no counterpart.
      // 9. Redirection, then break checking off: on a terminal, typed keys are not echoed
      //    from here on. Ctrl-C is not DOS's break here: it ends the run, given back.
      detectRedirection(run);
      prepareTrapPrompt(run);
      if (run.consoleHost) run.consoleHost->takeModes();
      // 10. The text store was set up with the Run. 11. The stack is the host's.
      program(run);
      endRun(run);
    } catch (const RunTimeError& error) {
      endByFatalError(run, error);
      giveBack(run);
    } catch (const std::bad_alloc&) {
      // The host's memory ran out where the run time holds no account of it: the nearest the
      // system has to say is that its string space is exhausted.
      endByFatalError(run, RunTimeError{rte::outOfStringSpace, CallSite::current()});
      giveBack(run);
    }
  } catch (const EndFromOutside& end) {
    carryOutEnd(run, end.by);
  }
  return exitStatusOf(run.end);
}

int endRun(Run& run) {
  run.lastError = 0;
  flushOutput(run);
  closeAllFiles(run);
  giveBack(run);
  return exitStatusOf(run.end);
}

int runToItsEnd(Run& run, Program program) {
  int status = startProgram(run, program);
  if (run.end.kind == EndKind::interrupted && run.signals) run.signals->endProcess(run.end.by, status);
  return status;
}

}  // namespace tarnbek
