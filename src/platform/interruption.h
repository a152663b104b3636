// An end of the run that came from outside it: what a host's signal seam notes and what a
// DOS call that it cut short reports.
#pragma once

#include <cstdint>

namespace tarnbek {

struct Interruption {
  enum class Source : uint8_t {
    none,
    signal,          // a POSIX signal; `number` is its number
    consoleControl,  // a Windows console control event (Ctrl-C, Ctrl-Break, close); `number` is the event
    readerGone,      // the reader of standard output went away, where no signal tells of it (Windows)
  };
  Source source = Source::none;
  uint8_t number = 0;  // one byte keeps DosResult small: signal numbers and events fit

  static Interruption bySignal(int signalNumber) { return {Source::signal, static_cast<uint8_t>(signalNumber)}; }
  static Interruption byConsoleEvent(unsigned long event) { return {Source::consoleControl, static_cast<uint8_t>(event)}; }
  static Interruption byReaderGone() { return {Source::readerGone, 0}; }
  explicit operator bool() const { return source != Source::none; }
  bool operator==(const Interruption&) const = default;
};

}  // namespace tarnbek
