// tmux driven through its command line: a private server per pane (-L), no configuration file.
#include "tmux_pane.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Drives a bash in a detached tmux session by running a tmux process for each operation: keys go
// in through send-keys, and screen text, cursor and sizes come back as captured standard output.
// The tmux method adds the pane's own socket name, so instances never reach each other's server.
// The constructor has to start the session before anything else is asked of it, and shutDown ends
// it. Typing returns without waiting for the shell to react, so callers poll with waitUntil or
// waitForFile before they rely on a result.
extern char** environ;

namespace tarnbek::e2e {

namespace {

// Runs a program with these arguments (no shell), its standard output captured.
std::string runTool(const std::vector<std::string>& arguments, int* status = nullptr) {
  int pipeFds[2];
  // O_CLOEXEC leaves the child only the copy made on descriptor 1, because dup2 clears the flag
  // there.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Unless the parent drops its own write end, the read loop below never sees end of file.
  close(pipeFds[1]);
  std::string out;
  if (spawned == 0) {
    char buffer[4096];
    // Drained before waitpid: a child with more output than the pipe holds would otherwise block,
    // and the wait with it.
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
      if (got < 0) {
        if (errno == EINTR) continue;
        break;
      }
      out.append(buffer, static_cast<size_t>(got));
    }
  }
  close(pipeFds[0]);
  int waitStatus = 0;
  if (spawned == 0) waitpid(pid, &waitStatus, 0);
  // -1 covers both a program that did not start and one ended by a signal.
  if (status) *status = spawned == 0 && WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
  return out;
}

// The pid separates test processes, the counter the panes of one process: process 812 gets
// tarnbek-term-812-0, then tarnbek-term-812-1.
std::string uniqueSocket() {
  static std::atomic<int> count{0};
  return "tarnbek-term-" + std::to_string(getpid()) + "-" + std::to_string(count++);
}

}  // namespace

bool TmuxPane::available() {
  int status = -1;
  runTool({"tmux", "-V"}, &status);
  return status == 0;
}

TmuxPane::TmuxPane(int width, int height, const std::filesystem::path& dir) : socket_(uniqueSocket()) {
  std::filesystem::path config = dir / ".tmux.conf";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // tmux reads it. Without a status line the pane gets the full height.
  std::ofstream(config) << "set -g status off\nset -sg escape-time 0\nset -g history-limit 100\n";
  tmux({"-f", config.string(), "new-session", "-d", "-x", std::to_string(width), "-y", std::to_string(height), "-c",
        dir.string(), "-e", "LC_ALL=C.UTF-8", "env 'PS1=$ ' HISTFILE=/dev/null bash --norc --noprofile"});
  // The server leaves its socket file behind when it is killed; where it is, tmux knows.
  socketPath_ = tmux({"display", "-p", "#{socket_path}"});
  while (!socketPath_.empty() && socketPath_.back() == '\n') socketPath_.pop_back();
  // The prompt shows once bash reads commands.
  if (!waitUntil([&] { return !rows().empty() && rows()[0].starts_with("$"); })) {
    // A constructor that throws gets no destructor call, so the server has to be ended here.
    shutDown();
    throw std::runtime_error("no shell prompt in the tmux pane");
  }
}

TmuxPane::~TmuxPane() { shutDown(); }

void TmuxPane::shutDown() {
  tmux({"kill-server"});
  // Only the file of this pane's own server.
  if (std::filesystem::path(socketPath_).filename() == socket_) unlink(socketPath_.c_str());
}

// Failures are not reported: the exit status is dropped and error text goes to /dev/null, which
// leaves the caller with empty output.
std::string TmuxPane::tmux(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"tmux", "-L", socket_});
  return runTool(arguments);
}

// With -l, "Enter" is typed as five letters; without it, as in press, it is the key.
void TmuxPane::type(std::string_view text) { tmux({"send-keys", "-l", std::string(text)}); }
void TmuxPane::press(std::string_view key) { tmux({"send-keys", std::string(key)}); }
void TmuxPane::enter(std::string_view commandLine) {
  type(commandLine);
  press("Enter");
}

// Missing rows at the bottom are filled in as empty strings, so an index below height() is valid.
std::vector<std::string> TmuxPane::rows() {
  std::vector<std::string> result;
  std::istringstream lines(tmux({"capture-pane", "-p"}));
  for (std::string line; std::getline(lines, line);) result.push_back(line);
  while (static_cast<int>(result.size()) < height()) result.emplace_back();
  return result;
}

std::string TmuxPane::rowsWithAttributes() { return tmux({"capture-pane", "-p", "-e"}); }

// If tmux prints nothing, nothing is extracted and the result stays at -1, -1, hidden.
PaneCursor TmuxPane::cursor() {
  std::istringstream in(tmux({"display", "-p", "#{cursor_x} #{cursor_y} #{cursor_flag}"}));
  PaneCursor c;
  int flag = 0;
  in >> c.x >> c.y >> flag;
  c.visible = flag == 1;
  return c;
}

// stoi stops at the newline tmux adds; on empty output it throws std::invalid_argument.
int TmuxPane::width() { return std::stoi(tmux({"display", "-p", "#{pane_width}"})); }
int TmuxPane::height() { return std::stoi(tmux({"display", "-p", "#{pane_height}"})); }

std::string TmuxPane::format(const std::string& format) {
  std::string expanded = tmux({"display", "-p", format});
  if (!expanded.empty() && expanded.back() == '\n') expanded.pop_back();
  return expanded;
}

void TmuxPane::resize(int width, int height) {
  tmux({"resize-window", "-x", std::to_string(width), "-y", std::to_string(height)});
}

int TmuxPane::terminalRows() {
  int fd = ::open(format("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd == -1) return -1;
  winsize size{};
  int rows = ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_row : -1;
  close(fd);
  return rows;
}

bool TmuxPane::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    // Checked after done(), so the condition is tried at least once, even with a zero timeout.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string TmuxPane::waitForFile(const std::filesystem::path& path, std::chrono::milliseconds timeout) {
  std::string contents;
  waitUntil(
      [&] {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        contents = all.str();
        // The final newline marks a finished write: "ab" keeps the wait going, "ab\n" ends it.
        return !contents.empty() && contents.back() == '\n';
      },
      timeout);
  return contents;
}

}  // namespace tarnbek::e2e
