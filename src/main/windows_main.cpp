// tarnbek for Windows: makes the Win32 host and hands it to the start-up of the run.
#include <windows.h>

#include <memory>

#include "listing/program_flow.h"
#include "platform/windows/console_video.h"
#include "platform/windows/win32_dos.h"
#include "platform/windows/windows_signals.h"
#include "runtime/run.h"
#include "runtime/screen_output.h"
#include "runtime/startup.h"

int main() {
  tarnbek::Win32Dos dos(tarnbek::Win32Dos::commandTailOf(GetCommandLineW()));
  tarnbek::WindowsSignals signals;
  tarnbek::Run run(dos);
  run.signals = &signals;

  // Redirection first: the console is written to as a screen only when standard output is
  // its screen buffer. Making these objects changes nothing on it.
  std::unique_ptr<tarnbek::ConsoleVideo> video;
  std::unique_ptr<tarnbek::ScreenOutput> screen;
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(output, &mode)) {
    video = tarnbek::ConsoleVideo::open(output);
    if (video) {
      screen = std::make_unique<tarnbek::ScreenOutput>(*video, dos);
      run.screen = screen.get();
      run.consoleHost = video.get();
      // The fatal report and its prompt go onto the screen, as DOS's console output did.
      dos.onDirectOutput([screenVideo = video.get()](std::span<const uint8_t> bytes) {
        return screenVideo->showDirectOutput(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      });
    } else {
      // A window too small for the screen gets the stream lines with every byte outside
      // printable ASCII as its PC character, written as characters through the console API.
      run.glyphStream = tarnbek::GlyphSet::utf8;
    }
  }
  return tarnbek::runToItsEnd(run, tarnbek::runListing);
}
