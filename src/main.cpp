// tarnbek: lists the signatures and jump conditions of a signature file.
#include <signal.h>

#include "listing/command_line.h"
#include "platform/posix_dos.h"
#include "runtime/run.h"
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
  tarnbek::Run run(dos);
  return tarnbek::startProgram(run, tarnbek::runListing);
}
