// The fake signal host's one call that a test cannot survive.
#include "fakes/fake_signal_host.h"

#include <cstdio>
#include <cstdlib>

namespace tarnbek {

void FakeSignalHost::endProcess(Interruption, int) {
  std::fputs("FakeSignalHost::endProcess: only main ends the process\n", stderr);
  std::abort();
}

}  // namespace tarnbek
