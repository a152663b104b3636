// A real terminal for end-to-end tests: one tmux pane of a chosen size on a private server,
// running an interactive bash, typed into and read back cell by cell.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnbek::e2e {

struct PaneCursor {
  int x = -1;  // 0-based column
  int y = -1;  // 0-based row
  bool visible = false;

  bool operator==(const PaneCursor&) const = default;
};

class TmuxPane {
 public:
  static bool available();

  // A pane of width x height running `bash --norc` with prompt "$ " in `dir`, LC_ALL=C.UTF-8.
  TmuxPane(int width, int height, const std::filesystem::path& dir);
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Types the bytes as they are.
  void type(std::string_view text);
  // Presses keys by tmux name: "Enter", "C-c", "C-z", "Up".
  void press(std::string_view key);
  // Types a command line and Enter.
  void enter(std::string_view commandLine);

  // Every row of the pane, trailing blanks dropped.
  std::vector<std::string> rows();
  // The same with the escape sequences of attributes kept (capture-pane -e).
  std::string rowsWithAttributes();
  PaneCursor cursor();
  int width();
  int height();
  // A tmux format of the pane, expanded: "#{scroll_region_lower}".
  std::string format(const std::string& format);
  // Resizes the window, as a user resizing the terminal does.
  void resize(int width, int height);
  // The rows that the pane's pseudo-terminal itself reports (TIOCGWINSZ): a resize reaches it
  // a little after tmux has made it.
  int terminalRows();

  // Polls until `done` holds; false when `timeout` passes first.
  static bool waitUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Waits until the file exists and is not empty; its contents, or "" on timeout.
  std::string waitForFile(const std::filesystem::path& path,
                          std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  std::string tmux(std::vector<std::string> arguments);
  // Ends the server and removes its socket file.
  void shutDown();

  std::string socket_;      // the server's name (-L)
  std::string socketPath_;  // its socket file
};

}  // namespace tarnbek::e2e
