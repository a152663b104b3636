// A console host for tests: every call recorded in order, with how much direct console
// output (the report) had been written by then.
#pragma once

#include <string>
#include <vector>

#include "platform/console_host.h"

namespace tarnbek {

//   FakeConsoleHost console(f.dos.console);
//   f.run.consoleHost = &console;
//   ... start the program ...
//   EXPECT_EQ(console.calls, (std::vector<std::string>{"takeModes", "giveBack"}));
class FakeConsoleHost : public ConsoleHost {
 public:
  // `consoleOutput`: the direct console output to measure at each call (FakeDos::console).
  explicit FakeConsoleHost(const std::string& consoleOutput) : consoleOutput_(consoleOutput) {}

  void takeModes() override { note("takeModes"); }
  void releaseScreen() override { note("releaseScreen"); }
  void giveBack() override { note("giveBack"); }
  void suspend() override { note("suspend"); }
  void resume() override { note("resume"); }
  void resized() override { note("resized"); }

  std::vector<std::string> calls;
  std::vector<size_t> consoleAt;  // consoleOutput.size() at each call

 private:
  void note(const char* call) {
    calls.emplace_back(call);
    consoleAt.push_back(consoleOutput_.size());
  }

  const std::string& consoleOutput_;
};

}  // namespace tarnbek
