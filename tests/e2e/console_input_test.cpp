// The terminal named as the input file (CON on Windows, /dev/tty here), in a real terminal:
// read in raw mode, and Ctrl-C typed there still ends the run, without a report. Output goes
// to a file, so that only the input is the terminal's.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "e2e_fixture.h"
#include "tmux_pane.h"

namespace tarnbek::e2e {
namespace {

using namespace std::chrono_literals;

class ConsoleInputTest : public E2eTest {
 protected:
  void SetUp() override {
    if (!TmuxPane::available()) GTEST_SKIP() << "tmux is not installed";
    E2eTest::SetUp();
  }
};

TEST_F(ConsoleInputTest, CtrlCEndsARunReadingTheTerminal) {
  bool windows = hostUnderTest() == Host::windows;
  TmuxPane pane(80, 25, dir_);
  // The status is asked for afterwards: bash drops the rest of a command line whose job
  // ended by SIGINT.
  pane.enter(std::string("sh -c 'echo $$ > PID; exec \"") + binaryUnderTest() + "\" " + (windows ? "CON" : "/dev/tty") +
             " > OUT.TXT 2> ERR.TXT'");
  std::string pid = pane.waitForFile(dir_ / "PID");
  ASSERT_FALSE(pid.empty());
  // The magic, typed: read as bytes, not as a line, the run waits for the rest.
  std::this_thread::sleep_for(windows ? 2s : 500ms);
  pane.type("9g8QP2Va");
  std::this_thread::sleep_for(300ms);
  pane.press("C-c");
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return kill(std::stoi(pid), 0) == -1 && errno == ESRCH; }))
      << "Ctrl-C did not end the run";
  pane.enter("echo $? > STATUS");
  std::string status = pane.waitForFile(dir_ / "STATUS");
  // Under wine only the low byte of STATUS_CONTROL_C_EXIT comes through.
  EXPECT_EQ(status, windows ? std::to_string(0xC000013A & 0xFF) + "\n" : "130\n");
  EXPECT_EQ(readFileBytes(path("OUT.TXT")), "") << "no report";
  EXPECT_EQ(readFileBytes(path("ERR.TXT")), "");
}

}  // namespace
}  // namespace tarnbek::e2e
