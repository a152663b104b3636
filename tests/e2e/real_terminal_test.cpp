// The PC screen in the terminal emulators users run, beside tmux: xterm, rxvt-unicode and st
// under Xvfb, and GNU screen (in a tmux pane). Each runs a script that runs tarnbek and then
// checks, from the shell inside, that nothing reached the shell's input, the modes are the
// user's and the cursor shows (asked of the terminal where it answers DECRQM); GNU screen's
// own dump shows its rows. A terminal not installed is skipped, naming its package.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/case_name.h"
#include "fixtures/report_format.h"
#include "fixtures/signature_file.h"
#include "fixtures/temp_dir.h"
#include "tarnbek_process.h"
#include "tmux_pane.h"

namespace tarnbek::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program's path in PATH, or none.
std::optional<fs::path> program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    fs::path candidate = fs::path(folder) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

pid_t spawn(const std::vector<std::string>& arguments, const fs::path& dir, const std::vector<std::string>& environment,
            int output = -1) {
  pid_t child = fork();
  if (child != 0) return child;
  if (chdir(dir.c_str()) != 0) _exit(126);
  for (const std::string& variable : environment) putenv(const_cast<char*>(variable.c_str()));
  int null = ::open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(output >= 0 ? output : null, 1);
  dup2(output >= 0 ? output : null, 2);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// Ends a child this test started, by its id, and reaps it.
void endChild(pid_t child) {
  if (child <= 0) return;
  int status = 0;
  if (waitpid(child, &status, WNOHANG) == child) return;
  kill(child, SIGTERM);
  for (int i = 0; i < 50 && waitpid(child, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(20ms);
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
}

// An X server of the test's own, on a free display that it names itself.
class XServer {
 public:
  static XServer& get() {
    static XServer server;
    return server;
  }
  bool running() const { return !display_.empty(); }
  const std::string& display() const { return display_; }
  ~XServer() { endChild(pid_); }

 private:
  XServer() {
    std::optional<fs::path> xvfb = program("Xvfb");
    if (!xvfb) return;
    int named[2];
    if (pipe(named) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(named[0]);
      int null = ::open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      std::string fd = std::to_string(named[1]);
      execl(xvfb->c_str(), "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(named[1]);
    std::string number;
    char c;
    while (::read(named[0], &c, 1) == 1 && c != '\n') number += c;
    close(named[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  pid_t pid_ = -1;
  std::string display_;
};

// The lines of a text, trailing blanks and CRs dropped.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    line.erase(line.find_last_not_of(" \r") + 1);
    result.push_back(line);
  }
  return result;
}

// The sample's listing, as the program writes it to a pipe.
std::string sampleListing() {
  std::string command = std::string("'") + binaryUnderTest() + "' '" + TARNBEK_SAMPLE + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string text;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
  pclose(pipe);
  return text;
}

enum class Emulator { xterm, urxvt, st, screen };

struct TerminalKind {
  std::string name;
  Emulator emulator;
  std::string program;
  std::string package;
};

// How a case ends the run: the sample lists to its end, a fatal report waits for its key, or
// Ctrl-C ends a long listing. The key and the Ctrl-C are typed into the terminal's input by a
// helper (TIOCSTI), as if from the keyboard: the emulator's part under test is its screen
// and its answers.
enum class Ending { sample, fatalWithKey, ctrlC };

struct RealCase {
  std::string name;
  TerminalKind terminal;
  Ending ending;
  std::string status;
};

void PrintTo(const RealCase& c, std::ostream* os) { *os << c.name; }

// The script the terminal runs. The key is typed once the prompt has taken the terminal
// (signal keys off: `-isig`) and its pause has passed; Ctrl-C once the listing has taken it
// (`-icanon`) and drawn a while. Waiting for the modes, not for a time, holds on a slow machine
// (for 10 s at most).
std::string script(Ending ending) {
  const std::string tarnbek = std::string("'") + binaryUnderTest() + "'";
  const std::string type = "perl -e 'ioctl(STDIN, 0x5412, $ARGV[0]) or die' ";
  auto once = [](const std::string& mode) {
    return "i=0; until stty -a < /dev/tty | grep -q -- '" + mode + "' || [ $i -ge 500 ]; do i=$((i+1)); sleep 0.02; done; ";
  };
  std::string run;
  switch (ending) {
    case Ending::sample:
      run = tarnbek + " SAMPLE.SIG";
      break;
    case Ending::fatalWithKey:
      run = "(" + once("-isig") + "sleep 0.8; " + type + "k < /dev/tty && echo typed > TYPED) &\n" + tarnbek +
            " /nowhere/x.sig";
      break;
    case Ending::ctrlC:
      run = "(" + once("-icanon") + "sleep 0.2; " + type + "\"$(printf '\\003')\" < /dev/tty && echo typed > TYPED) &\n" +
            tarnbek + " LONG.SIG";
      break;
  }
  return "trap : INT\n"
         "stty -g > BEFORE\n" +
         run +
         "\n"
         "echo $? > STATUS\n"
         "stty -g > AFTER\n"
         // Whatever reached the shell's input: what is read within half a second.
         "old=$(stty -g); stty -icanon -echo min 0 time 5; dd bs=1 count=4096 of=PENDING 2>/dev/null; stty \"$old\"\n"
         // The cursor's mode, asked of the terminal (DECRQM 25); no answer leaves it empty.
         "old=$(stty -g); stty -icanon -echo min 0 time 10; printf '\\033[?25$p'; "
         "dd bs=1 count=64 of=CURSOR 2>/dev/null; stty \"$old\"\n"
         "echo done > DONE\n"
         // Held until the test has looked, and never past its folder's removal (GNU screen
         // outlives the pane around it, detached).
         "i=0; while [ ! -e RELEASE ] && [ -e CASE.SH ] && [ $i -lt 600 ]; do i=$((i+1)); sleep 0.1; done\n"
         "echo ended > ENDED\n";
}

class RealTerminal : public ::testing::TestWithParam<RealCase> {
 protected:
  void SetUp() override {
    const RealCase& c = GetParam();
    if (!program(c.terminal.program))
      GTEST_SKIP() << c.terminal.program << " is not installed (apt-get install " << c.terminal.package << ")";
    if (!program("perl")) GTEST_SKIP() << "perl is not installed";
    if (c.terminal.emulator == Emulator::screen) {
      if (!TmuxPane::available()) GTEST_SKIP() << "tmux is not installed";
    } else if (!XServer::get().running()) {
      GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb)";
    }
    temp_.emplace("tarnbek-real-terminal");
  }
  void TearDown() override {
    if (temp_) {
      testing::writeFileBytes(dir() / "RELEASE", "");
      // The script ends, and with it the terminal that runs it.
      TmuxPane::waitUntil([&] { return read("ENDED") == "ended\n"; }, 5s);
    }
    endChild(emulator_);
    if (!screenName_.empty()) {
      // A session still there (a case that failed early) is ended by its name, which is ours.
      (void)std::system(("SCREENDIR=\"" + (dir() / "screens").string() + "\" screen -S " + screenName_ +
                         " -X quit > /dev/null 2>&1").c_str());
    }
    pane_.reset();
    temp_.reset();
  }
  fs::path dir() const { return temp_->path(); }
  std::string read(const std::string& name) { return testing::readFileBytes(dir() / name); }

  std::optional<testing::TempDir> temp_;
  pid_t emulator_ = -1;
  std::unique_ptr<TmuxPane> pane_;
  std::string screenName_;  // the GNU screen session the case started
};

TEST_P(RealTerminal, LeavesNothingInTheInputTheModesAsTheyWereAndTheCursorShown) {
  const RealCase& c = GetParam();
  testing::SignatureFile file;
  if (c.ending == Ending::ctrlC) {
    // Long enough that the fastest of them (st) is still listing when Ctrl-C comes.
    for (int i = 0; i < 3000000; ++i) file.record(testing::Record(static_cast<int16_t>(i % 30000), "SIGNATURE", 1, 0));
    testing::writeFileBytes(dir() / "LONG.SIG", file.bytes());
  }
  fs::copy_file(TARNBEK_SAMPLE, dir() / "SAMPLE.SIG");
  testing::writeFileBytes(dir() / "CASE.SH", script(c.ending));
  const std::string path = program(c.terminal.program)->string();
  const std::string screenName = "tarnbek-" + std::to_string(getpid());
  if (c.terminal.emulator == Emulator::screen) screenName_ = screenName;
  switch (c.terminal.emulator) {
    case Emulator::xterm:
      emulator_ = spawn({path, "-geometry", "80x25", "-e", "sh", "CASE.SH"}, dir(), {"DISPLAY=" + XServer::get().display()});
      break;
    case Emulator::urxvt:
      emulator_ = spawn({path, "-geometry", "80x25", "-e", "sh", "CASE.SH"}, dir(), {"DISPLAY=" + XServer::get().display()});
      break;
    case Emulator::st:
      emulator_ = spawn({path, "-g", "80x25", "-e", "sh", "CASE.SH"}, dir(), {"DISPLAY=" + XServer::get().display()});
      break;
    case Emulator::screen: {
      // GNU screen is the terminal; the tmux pane around it only shows what screen draws.
      fs::create_directory(dir() / "screens");
      fs::permissions(dir() / "screens", fs::perms::owner_all);
      pane_ = std::make_unique<TmuxPane>(80, 25, dir());
      pane_->enter("SCREENDIR=\"$PWD/screens\" exec " + path + " -S " + screenName + " -c /dev/null sh CASE.SH");
      break;
    }
  }
  ASSERT_TRUE(TmuxPane::waitUntil([&] { return read("DONE") == "done\n"; }, 60s)) << c.terminal.program << " did not run the case";
  EXPECT_EQ(read("STATUS"), c.status);
  EXPECT_EQ(read("PENDING"), "") << "bytes reached the shell's input";
  EXPECT_EQ(read("AFTER"), read("BEFORE")) << "stty -g differs after the run";
  if (c.ending != Ending::sample) {
    EXPECT_EQ(read("TYPED"), "typed\n") << "the key was not typed";
  }
  const std::string cursor = read("CURSOR");
  if (!cursor.empty()) {
    EXPECT_EQ(cursor, "\x1b[?25;1$y") << "the terminal says the cursor is not shown";
  } else if (pane_) {
    EXPECT_TRUE(pane_->cursor().visible) << "screen hides the cursor";
  }
  if (c.terminal.emulator == Emulator::screen) {
    // screen's own dump of what it shows.
    ASSERT_EQ(std::system(("SCREENDIR=\"" + (dir() / "screens").string() + "\" " + path + " -S " + screenName +
                           " -X hardcopy \"" + (dir() / "HARDCOPY").string() + "\"")
                              .c_str()),
              0);
    ASSERT_TRUE(TmuxPane::waitUntil([&] { return fs::exists(dir() / "HARDCOPY"); }, 5s));
    std::string shown = read("HARDCOPY");
    if (c.ending == Ending::sample) {
      // The sample's 24 lines from row 1: the last line end scrolled the first one out of the
      // text window of 24 rows.
      std::vector<std::string> rows = lines(shown);
      std::vector<std::string> listed = lines(sampleListing());
      ASSERT_EQ(listed.size(), 24u);
      ASSERT_GE(rows.size(), 24u) << shown;
      for (size_t i = 0; i < 23; ++i) EXPECT_EQ(rows[i], listed[i + 1]) << "row " << i + 1;
      EXPECT_EQ(rows[23], "");
    } else if (c.ending == Ending::fatalWithKey) {
      EXPECT_NE(shown.find("\nPath not found in module TARNBEK  at address "), std::string::npos) << shown;
      EXPECT_NE(shown.find("\nHit any key to return to system\n"), std::string::npos) << shown;
    }
  }
}

const TerminalKind kXterm{"Xterm", Emulator::xterm, "xterm", "xterm"};
const TerminalKind kUrxvt{"RxvtUnicode", Emulator::urxvt, "urxvt", "rxvt-unicode"};
const TerminalKind kSt{"St", Emulator::st, "stterm", "stterm"};
const TerminalKind kScreen{"GnuScreen", Emulator::screen, "screen", "screen"};

std::vector<RealCase> realCases() {
  std::vector<RealCase> cases;
  for (const TerminalKind& terminal : {kXterm, kUrxvt, kSt, kScreen}) {
    cases.push_back({terminal.name + "Sample", terminal, Ending::sample, "0\n"});
    cases.push_back({terminal.name + "FatalReportAndItsKey", terminal, Ending::fatalWithKey, "76\n"});
    cases.push_back({terminal.name + "CtrlCMidListing", terminal, Ending::ctrlC, "130\n"});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Emulators, RealTerminal, ::testing::ValuesIn(realCases()), CaseName());

}  // namespace
}  // namespace tarnbek::e2e
