// What the unit tests share: a run over the fake DOS, and the error a call raises.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fakes/fake_dos.h"
#include "runtime/run.h"
#include "runtime/run_time_error.h"
#include "runtime/text.h"

namespace tarnbek {

// A fresh run over a fresh fake, as start-up leaves it for the program.
struct FakeRun {
  explicit FakeRun(size_t textCapacity = TextStore::kDefaultCapacity) : run(dos, textCapacity) {
    run.dosVersion = dos.dosVersion;
  }
  void useDos(uint8_t major, uint8_t minor) {
    dos.dosVersion = {major, minor};
    run.dosVersion = dos.dosVersion;
  }
  Text text(std::string_view bytes) { return Text(run.texts, bytes); }

  FakeDos dos;
  Run run;
};

// The code of the run-time error that `action` raises, or nothing when it returns.
template <class Action>
std::optional<uint16_t> raisedBy(Action&& action) {
  try {
    action();
  } catch (const RunTimeError& error) {
    return error.code;
  }
  return std::nullopt;
}

}  // namespace tarnbek
