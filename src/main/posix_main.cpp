// tarnbek for POSIX systems: makes the POSIX host and hands it to the start-up of the run.
// tarnbek lists the signatures and jump conditions of a signature file.
#include <unistd.h>

#include <memory>

#include "listing/program_flow.h"
#include "platform/posix/locale.h"
#include "platform/posix/posix_dos.h"
#include "platform/posix/posix_signals.h"
#include "platform/posix/system_calls.h"
#include "platform/posix/terminal_session.h"
#include "platform/posix/terminal_video.h"
#include "runtime/run.h"
#include "runtime/screen_output.h"
#include "runtime/startup.h"

int main(int argc, char** argv) {
  tarnbek::PosixDos::keepStandardDescriptorsOpen();
  tarnbek::PosixSignals::letClosedPipeEnd();

  tarnbek::PosixDos dos(argc, argv);
  tarnbek::PosixSignals signals;
  tarnbek::Run run(dos);
  run.signals = &signals;

  // Redirection first: a terminal is written to, read from or changed only when standard
  // output is that terminal. Making these objects touches nothing on it.
  std::unique_ptr<tarnbek::TerminalSession> terminal;
  std::unique_ptr<tarnbek::TerminalVideo> video;
  std::unique_ptr<tarnbek::ScreenOutput> screen;
  if (tarnbek::systemCalls.isatty(STDOUT_FILENO)) {
    tarnbek::GlyphSet glyphs = tarnbek::glyphSetOfLocale();
    terminal = std::make_unique<tarnbek::TerminalSession>(STDOUT_FILENO);
    video = tarnbek::TerminalVideo::open(*terminal, glyphs);
    if (video) {
      screen = std::make_unique<tarnbek::ScreenOutput>(*video, dos);
      run.screen = screen.get();
      run.consoleHost = video.get();
      // Should the terminal shrink below any screen, the rest goes on as stream lines.
      run.glyphStream = glyphs;
      // The fatal report and its prompt go onto the screen, as DOS's console output did.
      dos.onDirectOutput([screenVideo = video.get()](std::span<const uint8_t> bytes) {
        return screenVideo->showDirectOutput(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      });
    } else {
      run.consoleHost = terminal.get();
      run.glyphStream = glyphs;
    }
  }

  return tarnbek::runToItsEnd(run, tarnbek::runListing);
}
