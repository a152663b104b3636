// tarnbek: lists the signatures and jump conditions of a signature file.
#include <signal.h>
#include <unistd.h>

#include <memory>

#include "listing/program_flow.h"
#include "platform/posix/locale.h"
#include "platform/posix/posix_dos.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal_session.h"
#include "platform/posix/terminal_video.h"
#include "runtime/exit_status.h"
#include "runtime/run.h"
#include "runtime/screen_output.h"
#include "runtime/startup.h"

int main(int argc, char** argv) {
  tarnbek::PosixDos::keepStandardDescriptorsOpen();
  // A closed pipe ends the run as it ends any Unix tool, also when SIGPIPE came in ignored.
  signal(SIGPIPE, SIG_DFL);
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipeOnly, nullptr);

  tarnbek::PosixDos dos(argc, argv);
  tarnbek::PosixSignals signals;
  tarnbek::Run run(dos);
  run.signals = &signals;

  // Redirection first: a terminal is written to, read from or changed only when standard
  // output is that terminal. Making these objects touches nothing on it.
  std::unique_ptr<tarnbek::TerminalSession> terminal;
  std::unique_ptr<tarnbek::TerminalVideo> video;
  std::unique_ptr<tarnbek::ScreenOutput> screen;
  if (isatty(STDOUT_FILENO)) {
    tarnbek::GlyphSet glyphs = tarnbek::glyphSetOfLocale();
    terminal = std::make_unique<tarnbek::TerminalSession>(STDOUT_FILENO);
    video = tarnbek::TerminalVideo::open(*terminal, glyphs);
    if (video) {
      screen = std::make_unique<tarnbek::ScreenOutput>(*video, dos);
      run.screen = screen.get();
      run.consoleHost = video.get();
      // Should the terminal shrink below any screen, the rest goes on as stream lines.
      run.glyphStream = glyphs;
      // A read that waits lets other writers reach the terminal: the cursor is asked again.
      dos.onInputWait([screenVideo = video.get()] { screenVideo->noteInputWait(); });
    } else {
      run.consoleHost = terminal.get();
      run.glyphStream = glyphs;
    }
  }

  int status = tarnbek::startProgram(run, tarnbek::runListing);
  // Ended from outside: the process ends by that signal, not by an exit status.
  if (run.end.kind == tarnbek::EndKind::interrupted) signals.endProcess(run.end.by, status);
  return status;
}
