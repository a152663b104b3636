// A signal host for tests: an end staged for the nth service() (one each line), and what
// start-up handed over and gave back recorded.
#pragma once

#include <string>

#include "platform/signal_host.h"

namespace tarnbek {

//   FakeSignalHost signals;
//   signals.endAtService(3, Interruption::bySignal(15));  // SIGTERM before the third line
//   run.signals = &signals;
class FakeSignalHost : public SignalHost {
 public:
  // From the nth call of service() (1-based) on, `end` has come in.
  void endAtService(int nth, Interruption end) {
    endAt_ = nth;
    end_ = end;
  }
  // `end` has come in already, whether or not service() is called.
  void endNow(Interruption end) { endAtService(0, end); }

  void takeOver(const TrapReport& trap, ConsoleHost* host) override {
    trapReport = std::string(trap.report);
    trapStatus = trap.exitStatus;
    console = host;
    takenOver = true;
  }
  void setTrapPrompt(std::string_view prompt, std::string_view) override { trapPrompt = std::string(prompt); }
  Interruption service() override {
    ++services;
    return pending();
  }
  Interruption pending() const override { return services >= endAt_ ? end_ : Interruption{}; }
  void giveBack() override {
    givenBack = true;
    console = nullptr;
  }
  [[noreturn]] void endProcess(Interruption, int) override;

  bool takenOver = false;
  bool givenBack = false;
  std::string trapReport;
  int trapStatus = -1;
  std::string trapPrompt;
  ConsoleHost* console = nullptr;
  int services = 0;

 private:
  int endAt_ = 0;
  Interruption end_;
};

}  // namespace tarnbek
