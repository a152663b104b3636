// The terminal that standard output is, beyond the screen on it: what the run takes over
// from it for its duration and gives back on every way out.
#pragma once

namespace tarnbek {

class ConsoleHost {
 public:
  virtual ~ConsoleHost() = default;

  // Start-up, in the place of switching DOS break checking off: typed keys are not echoed
  // while the listing runs (Ctrl-C still interrupts).
  virtual void takeModes() = 0;
  // Bytes that are not the screen's come next (the fatal error report): the scroll region is
  // the whole terminal again, attributes are normal, the cursor is where the listing left it.
  // Later cursor moves of the screen no longer move the terminal's cursor.
  virtual void releaseScreen() = 0;
  // The end: the screen released, the cursor shown, the modes as found at start.
  virtual void giveBack() = 0;
  // On POSIX, all that comes from outside the run reaches the console from one place,
  // posix_signals.cpp: a stop, SIGCONT, a resize, an input wait.
  // A stop (Ctrl-Z): everything given back before it; on going on, taken again.
  virtual void suspend() = 0;
  virtual void resume() = 0;
  // The terminal changed its size (SIGWINCH): what is given back on the way out fits the new
  // one, and a screen that no longer fits follows it from the next line on.
  virtual void resized() {}
  // A read of the input is about to wait: what is gathered is handed on, and another writer
  // may use the terminal meanwhile.
  virtual void inputWaits() {}
  // A write to the terminal failed (a terminal that hung up): the run ends with a device error.
  virtual bool outputFailed() const { return false; }
};

}  // namespace tarnbek
