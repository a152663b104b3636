// tarnbek for Windows: makes the Win32 host and hands it to the start-up of the run.
#include <windows.h>

#include "listing/program_flow.h"
#include "platform/windows/win32_dos.h"
#include "platform/windows/windows_signals.h"
#include "runtime/exit_status.h"
#include "runtime/run.h"
#include "runtime/startup.h"

int main() {
  tarnbek::Win32Dos dos(tarnbek::Win32Dos::commandTailOf(GetCommandLineW()));
  tarnbek::WindowsSignals signals;
  tarnbek::Run run(dos);
  run.signals = &signals;
  // A console gets the stream lines with every byte outside printable ASCII as its PC
  // character, written as characters through the console API.
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) run.glyphStream = tarnbek::GlyphSet::utf8;
  int status = tarnbek::startProgram(run, tarnbek::runListing);
  // Ended from outside (Ctrl-C, a close, a reader gone): the status the table gives it.
  if (run.end.kind == tarnbek::EndKind::interrupted) signals.endProcess(run.end.by, status);
  return status;
}
