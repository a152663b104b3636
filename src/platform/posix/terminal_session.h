// The terminal that standard output is: its modes, taken for the run and given back, whether
// the run is in its foreground, writing to it, and asking it where its cursor stands.
#pragma once

#include <poll.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console_host.h"
#include "platform/posix/write_all.h"

namespace tarnbek {

struct CursorReport {
  int row = 1;  // both from 1, as the terminal reports them
  int column = 1;
};

class TerminalSession : public ConsoleHost {
 public:
  // Keeps the modes found; changes nothing and writes nothing. Replies are waited for, read
  // and keys given back through systemCalls.
  explicit TerminalSession(int outputFd);
  ~TerminalSession() override;
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  int outputFd() const { return out_; }
  // The run's process group owns the terminal: only then are its modes changed or replies read.
  bool inForeground() const;
  // All of it, in as few write(2) calls as the terminal takes. Once an end signal is pending
  // it never waits long: see writeWhileEnding. A write that fails (a terminal that hung up)
  // is noted, and nothing more is written. False: an end that came during the write cut it
  // short, and the rest was dropped.
  bool write(std::string_view bytes);
  // A write to the terminal failed: the run ends with a device error.
  bool outputFailed() const override { return failed_; }

  // The cursor position report (ESC [ 6 n), read from the terminal itself. None when the run
  // is not in the foreground, keys are waiting to be read (they are left for the shell), no
  // answer comes within the timeout, or an earlier question is still unanswered (a terminal
  // that did not answer once is not asked again).
  std::optional<CursorReport> askCursorPosition();
  // An answer that came too late for askCursorPosition is read and dropped when it arrives;
  // `wait` is how long to wait for it at most.
  void dropLateReply(std::chrono::milliseconds wait);
  bool replyOutstanding() const { return replyOutstanding_; }

  void takeModes() override;
  void releaseScreen() override {}
  void giveBack() override;
  void suspend() override { giveBack(); }
  void resume() override { takeModes(); }

 private:
  // What came from the terminal: the answers to our questions, and everything else, which is
  // given back to the input queue in the order it came.
  struct Replies {
    std::optional<CursorReport> cursor;
    bool attributesSeen = false;  // the answer to ESC [ c, which comes after the other
    std::string pending;          // the start of what may be an answer: more is to come
    std::string other;
  };
  // Sorts what has come: answers taken, keys set aside, an unfinished sequence kept pending.
  // Stops after the attributes answer, leaving what follows it pending.
  static void sortReplies(Replies& replies);
  // Reads what the terminal sent until the attributes answer or the deadline.
  void readReplies(Replies& replies, std::chrono::steady_clock::time_point deadline);
  void giveBackInput(const std::string& bytes);
  void applyModes(const termios& modes);
  // A stop cut a write short: see write().
  void stopInWrite();

  int out_;
  int in_ = -1;  // where replies are read: standard output itself, or the same terminal opened
  bool ownIn_ = false;
  termios found_{};
  bool haveFound_ = false;
  bool taken_ = false;
  bool replyOutstanding_ = false;
  EndingWrite ending_;    // the writes of an end that a signal brought
  bool failed_ = false;   // a write failed: nothing more is written
  Replies late_;
  bool pushBackRefused_ = false;  // TIOCSTI refused once: the input queue is left alone
};

}  // namespace tarnbek
