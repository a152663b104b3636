// The terminal's modes and its cursor position report, on a pseudo-terminal whose other end the
// test plays: answers in time, late or never, with keys typed before, after and in between; and
// where the screen drawn on it starts.
#include "platform/posix/terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_dos.h"
#include "fixtures/case_name.h"
#include "fixtures/emulator.h"
#include "platform/posix/terminal_video.h"
#include "runtime/screen_output.h"

#include "platform/posix/posix_signals.h"
#include "platform/posix/system_calls.h"

namespace tarnbek {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kQuestions = "\x1b[6n\x1b[c";

// Reads what the master side has within `wait`.
std::string drain(int master, std::chrono::milliseconds wait) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return got;
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return got;
    char buffer[256];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return got;
    got.append(buffer, static_cast<size_t>(n));
  }
}

// Reads from the master until `text` has come, or `wait` passes. True when it came.
bool awaitFromProgram(int master, std::string_view text, std::chrono::milliseconds wait = 3s) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + wait;
  while (got.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    got += drain(master, 20ms);
  }
  return true;
}

void send(int master, std::string_view bytes) { ASSERT_EQ(write(master, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }

// The keys waiting in the terminal's input queue, read without waiting for a line.
std::string waitingInput(int fd) {
  termios modes;
  tcgetattr(fd, &modes);
  termios raw = modes;
  cfmakeraw(&raw);
  tcsetattr(fd, TCSANOW, &raw);
  std::string got;
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) break;
    char c;
    if (read(fd, &c, 1) != 1) break;
    got += c;
  }
  tcsetattr(fd, TCSANOW, &modes);
  return got;
}

// The longest wait for replies the session asked of poll since it was set to -1; INT_MAX for
// a wait without end.
int longestWait = -1;
int watchedPoll(pollfd* fds, nfds_t count, int timeout) {
  if (count == 1 && (fds[0].events & POLLIN)) longestWait = std::max(longestWait, timeout < 0 ? INT_MAX : timeout);
  return poll(fds, count, timeout);
}

// TIOCSTI refused, as Linux 6.2 and later refuse it with dev.tty.legacy_tiocsti = 0.
int refusedPushBack(int fd, unsigned long request, void* argument) {
  if (request == TIOCSTI) {
    errno = EIO;
    return -1;
  }
  return ioctl(fd, request, argument);
}

// Runs `program` in a child whose controlling terminal is a new pseudo-terminal (standard
// input and output both), while `terminal` plays the other end. Gives what the child reports.
std::string inTerminal(const std::function<std::string(TerminalSession&)>& program,
                       const std::function<void(int master)>& terminal,
                       decltype(SystemCalls::poll) pollReplies = ::poll,
                       decltype(SystemCalls::ioctl) control = systemCalls.ioctl) {
  int master = -1;
  int slave = -1;
  winsize size{25, 80, 0, 0};
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return "openpty failed";
  int report[2];
  if (pipe(report) != 0) return "pipe failed";
  pid_t child = fork();
  if (child == 0) {
    close(master);
    close(report[0]);
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    if (slave > 1) close(slave);
    std::string result;
    {
      SystemCallOverride watched(systemCalls.poll, pollReplies);
      SystemCallOverride controlled(systemCalls.ioctl, control);
      TerminalSession session(1);
      result = program(session);
    }
    (void)!write(report[1], result.data(), result.size());
    _exit(0);
  }
  close(slave);
  close(report[1]);
  terminal(master);
  std::string result;
  char buffer[256];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<size_t>(n));
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // Keep the master open until the child is gone, so that it never sees a hang-up.
  close(master);
  return result;
}

// Field by field: the struct has padding that tcgetattr leaves alone.
bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         a.c_line == b.c_line && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

std::string describe(const std::optional<CursorReport>& report) {
  return report ? std::to_string(report->row) + "," + std::to_string(report->column) : "none";
}

TEST(CursorReport, TheAnswerIsReadAndKeysTypedMeanwhileGoBackInOrder) {
  TARNBEK_SKIP_WHERE_TIOCSTI_IS_EMULATED_WRONGLY();
  std::string result = inTerminal(
      [](TerminalSession& session) {
        std::string cursor = describe(session.askCursorPosition());
        return cursor + "|" + waitingInput(0);
      },
      [](int master) {
        ASSERT_TRUE(awaitFromProgram(master, kQuestions));
        // Keys typed while the question was on its way, the answers, and a key after them.
        send(master, "ab\x1b[12;34R\x1b[?1;2c" "c");
      });
  EXPECT_EQ(result, "12,34|abc");
}

// xterm's own answer (35 bytes) and one longer still, sent in pieces: nothing of them is a key.
TEST(CursorReport, LongAttributesAnswersAreReadWholeAndNothingGoesBack) {
  for (std::string attributes : {std::string("\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"),
                                 "\x1b[?65;" + std::string(200, '1') + "c"}) {
    std::string result = inTerminal(
        [](TerminalSession& session) {
          std::string cursor = describe(session.askCursorPosition());
          return cursor + "|" + waitingInput(0);
        },
        [&](int master) {
          ASSERT_TRUE(awaitFromProgram(master, kQuestions));
          send(master, "\x1b[12;34R" + attributes.substr(0, 9));
          std::this_thread::sleep_for(50ms);
          send(master, attributes.substr(9));
        });
    EXPECT_EQ(result, "12,34|") << attributes.size() << " bytes";
  }
}

TEST(CursorReport, AnEscapeTypedBeforeTheAnswerIsAKeyLikeAnyOther) {
  TARNBEK_SKIP_WHERE_TIOCSTI_IS_EMULATED_WRONGLY();
  std::string result = inTerminal(
      [](TerminalSession& session) {
        std::string cursor = describe(session.askCursorPosition());
        return cursor + "|" + waitingInput(0);
      },
                                  [](int master) {
                                    ASSERT_TRUE(awaitFromProgram(master, kQuestions));
                                    send(master, "\x1b" "\x1b[A\x1b[3;4R\x1b[?6c");
                                  });
  EXPECT_EQ(result, "3,4|\x1b\x1b[A");
}

TEST(CursorReport, KeysTypedAheadAreLeftAloneAndNothingIsAsked) {
  std::string result = inTerminal(
      [](TerminalSession& session) {
        usleep(200 * 1000);  // the keys arrive first
        auto started = std::chrono::steady_clock::now();
        std::string cursor = describe(session.askCursorPosition());
        auto took = std::chrono::steady_clock::now() - started;
        return cursor + "|" + (took < 100ms ? "at once" : "waited") + "|" + waitingInput(0);
      },
      [](int master) {
        send(master, "ls -l\r");
        std::string seen = drain(master, 600ms);
        EXPECT_EQ(seen.find("\x1b["), std::string::npos) << "a question was asked: " << seen;
      });
  EXPECT_EQ(result, "none|at once|ls -l\n");
}

TEST(CursorReport, ATerminalThatAnswersOnlyTheCursorIsNotWaitedOnLong) {
  std::string result = inTerminal(
      [](TerminalSession& session) {
        auto started = std::chrono::steady_clock::now();
        std::string cursor = describe(session.askCursorPosition());
        auto took = std::chrono::steady_clock::now() - started;
        return cursor + "|" + (took < 400ms ? "soon" : "late") + "|" + (session.replyOutstanding() ? "outstanding" : "done");
      },
      [](int master) {
        ASSERT_TRUE(awaitFromProgram(master, kQuestions));
        send(master, "\x1b[7;1R");
      });
  EXPECT_EQ(result, "7,1|soon|done");
}

// The child waits until this many bytes of the terminal's are in its input queue.
void awaitInput(int fd, int count) {
  for (int i = 0; i < 500; ++i) {
    int waiting = 0;
    if (ioctl(fd, FIONREAD, &waiting) == 0 && waiting >= count) return;
    usleep(10 * 1000);
  }
}

TEST(CursorReport, ATerminalThatNeverAnswersIsWaitedForOnceAndNotAtTheEnd) {
  std::string result = inTerminal(
      [](TerminalSession& session) {
        std::string first = describe(session.askCursorPosition());
        session.takeModes();
        longestWait = -1;
        std::string second = describe(session.askCursorPosition());
        session.giveBack();
        return first + "|" + second + "|" + (longestWait > 0 ? "waited " + std::to_string(longestWait) : "no wait");
      },
      [](int master) {
        ASSERT_TRUE(awaitFromProgram(master, kQuestions));
        // Everything else until the program ends: no second question.
        EXPECT_EQ(drain(master, 10s).find("\x1b[6n"), std::string::npos) << "asked again";
      },
      watchedPoll);
  EXPECT_EQ(result, "none|none|no wait");
}

TEST(CursorReport, ALateAnswerIsDroppedAndNeverTakenForTheNextOne) {
  std::string result = inTerminal(
      [](TerminalSession& session) {
        std::string first = describe(session.askCursorPosition());
        session.takeModes();
        awaitInput(0, 13);  // the late answers are in
        std::string second = describe(session.askCursorPosition());
        session.giveBack();
        return first + "|" + second + "|" + waitingInput(0);
      },
      [](int master) {
        ASSERT_TRUE(awaitFromProgram(master, kQuestions));
        std::this_thread::sleep_for(800ms);
        send(master, "\x1b[5;6R\x1b[?1;2c");
        ASSERT_TRUE(awaitFromProgram(master, kQuestions));
        send(master, "\x1b[8;9R\x1b[?1;2c");
      });
  EXPECT_EQ(result, "none|8,9|");
}

TEST(CursorReport, WhatHasComeOfALateAnswerIsDroppedAtTheEndAndKeysGoBack) {
  TARNBEK_SKIP_WHERE_TIOCSTI_IS_EMULATED_WRONGLY();
  std::string result = inTerminal(
      [](TerminalSession& session) {
        std::string cursor = describe(session.askCursorPosition());
        std::string outstanding = session.replyOutstanding() ? "outstanding" : "done";
        session.takeModes();
        awaitInput(0, 14);
        session.giveBack();
        return cursor + "|" + outstanding + "|" + waitingInput(0);
      },
      [](int master) {
        ASSERT_TRUE(awaitFromProgram(master, kQuestions));
        std::this_thread::sleep_for(800ms);
        send(master, "x\x1b[5;6R\x1b[?1;2c");
      });
  EXPECT_EQ(result, "none|outstanding|x");
}

TEST(CursorReport, WhereTheKernelRefusesPushBackOnlyTheKeysTypedDuringTheQuestionAreLost) {
  std::string result = inTerminal(
      [](TerminalSession& session) {
        termios before, after;
        tcgetattr(1, &before);
        std::string first = describe(session.askCursorPosition());
        session.takeModes();
        std::string second = describe(session.askCursorPosition());
        session.giveBack();
        tcgetattr(1, &after);
        awaitInput(0, 5);
        return first + "|" + second + "|" + waitingInput(0) + "|" + (sameModes(before, after) ? "restored" : "changed");
      },
      [](int master) {
        ASSERT_TRUE(awaitFromProgram(master, kQuestions));
        send(master, "ab\x1b[12;34R\x1b[?1;2c");
        ASSERT_TRUE(awaitFromProgram(master, kQuestions));
        send(master, "\x1b[8;9R\x1b[?1;2c");
        std::this_thread::sleep_for(300ms);
        send(master, "typed");
      },
      ::poll, refusedPushBack);
  EXPECT_EQ(result, "12,34|8,9|typed|restored");
}

// --- Where the screen starts: the terminal's cursor as it is when the first line is drawn.

struct FirstLineCase {
  std::string name;
  bool inputWaited;                  // a read waited between start-up and the first line
  std::vector<std::string> answers;  // "row;column" to each question in turn; "": no answer
  std::string cursorTo;              // the cup that addresses the first cell of the line
};

void PrintTo(const FirstLineCase& c, std::ostream* os) { *os << c.name; }

class FirstLine : public ::testing::TestWithParam<FirstLineCase> {};

TEST_P(FirstLine, IsAddressedFromTheLastAnswer) {
  const FirstLineCase& c = GetParam();
  std::string seen;
  std::string result = inTerminal(
      [&c](TerminalSession& session) {
        setenv("TERM", "xterm", 1);
        std::unique_ptr<TerminalVideo> video = TerminalVideo::open(session, GlyphSet::ascii);
        if (!video) return std::string("no screen");
        FakeDos dos;
        ScreenOutput screen(*video, dos);
        screen.consoleStart();
        if (c.inputWaited) video->inputWaits();
        EXPECT_TRUE(screen.writeScreenLine("FIRST"));
        video->handOn();
        return std::string("drawn");
      },
      [&](int master) {
        for (const std::string& answer : c.answers) {
          ASSERT_TRUE(awaitFromProgram(master, kQuestions));
          if (!answer.empty()) send(master, "\x1b[" + answer + "R\x1b[?1;2c");
        }
        seen = drain(master, 10s);
      });
  EXPECT_EQ(result, "drawn");
  EXPECT_EQ(seen.find("\x1b[6n"), std::string::npos) << "asked once more than expected";
  size_t at = seen.find(c.cursorTo);
  ASSERT_NE(at, std::string::npos) << "first cell not addressed: " << ::testing::PrintToString(seen);
  EXPECT_LT(at, seen.find("FIRST"));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FirstLine,
    ::testing::Values(
        // Nothing waited: one question, and its answer is where the line goes.
        FirstLineCase{"NothingWaited", false, {"3;5"}, "\x1b[3;5H"},
        // A read waited: asked again before the first line, which goes where the cursor is now.
        FirstLineCase{"WaitedAskedAgain", true, {"3;5", "7;1"}, "\x1b[7;1H"},
        // The fit check and the pending scroll of the last row, from the second answer.
        FirstLineCase{"WaitedNoRoomLeftOnTheRow", true, {"3;1", "7;78"}, "\x1b[8;1H"},
        FirstLineCase{"WaitedNowOnTheLastRow", true, {"3;1", "25;1"}, "\x1b[24;1H"},
        // No second answer: the first one stands.
        FirstLineCase{"WaitedNoSecondAnswer", true, {"3;5", ""}, "\x1b[3;5H"}),
    CaseName());

// Whether this kernel lets a process put bytes into its own terminal's input (TIOCSTI).
bool inputInjectionAllowed() {
  std::ifstream setting("/proc/sys/dev/tty/legacy_tiocsti");
  int allowed = 1;
  setting >> allowed;
  return allowed != 0;
}

TEST(EndingWrites, OutputStoppedByCtrlSTakesTheGiveBackAndIsStoppedAgainAfterIt) {
  TARNBEK_SKIP_WHERE_TIOCSTI_IS_EMULATED_WRONGLY();
  std::string result = inTerminal(
      [](TerminalSession& session) {
        session.takeModes();
        // Ctrl-S has come when the terminal takes no more output.
        auto takesOutput = [] {
          pollfd out{1, POLLOUT, 0};
          return poll(&out, 1, 0) > 0;
        };
        for (int i = 0; i < 200 && takesOutput(); ++i) usleep(10 * 1000);
        std::string stoppedBefore = takesOutput() ? "flowing" : "stopped";
        PosixSignals signals;
        signals.takeOver(TrapReport{"\r\n", 11}, nullptr);
        raise(SIGTERM);  // noted, as in a run; the write below must not wait for Ctrl-Q
        session.write("GIVE-BACK");
        session.giveBack();
        std::string stoppedAfter = takesOutput() ? "flowing" : "stopped";
        signals.giveBack();
        return stoppedBefore + "|" + stoppedAfter;
      },
      [](int master) {
        send(master, "\x13");
        if (!awaitFromProgram(master, "GIVE-BACK")) {
          ADD_FAILURE() << "the give-back waited for Ctrl-Q";
          send(master, "\x11");
        }
      });
  EXPECT_EQ(result, inputInjectionAllowed() ? "stopped|stopped" : "stopped|flowing");
}

TEST(TerminalModes, TakenWithoutEchoWithSignalsAndGivenBackExactly) {
  std::string result = inTerminal(
      [](TerminalSession& session) {
        termios before, during, after;
        tcgetattr(1, &before);
        session.takeModes();
        tcgetattr(1, &during);
        session.giveBack();
        tcgetattr(1, &after);
        std::string r;
        r += (during.c_lflag & ECHO) ? "echo " : "no-echo ";
        r += (during.c_lflag & ISIG) ? "signals " : "no-signals ";
        r += (during.c_lflag & ICANON) ? "lines " : "bytes ";
        r += sameModes(before, after) ? "restored" : "changed";
        return r;
      },
      [](int) {});
  EXPECT_EQ(result, "no-echo signals bytes restored");
}

}  // namespace
}  // namespace tarnbek
