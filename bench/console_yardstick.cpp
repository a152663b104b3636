// The yardstick of the console benchmark, a Windows program: draws the lines of a text file
// on the console's window as plainly as the console API allows, and times tarnbek.exe against
// it in the same console.
//
//   console_yardstick.exe --draw LINES
//       for each line: the window's rows above its last scrolled up by one
//       (ScrollConsoleScreenBufferW), the line written on the row above the last
//       (WriteConsoleOutputW), at most 80 columns. Two console calls a line, nothing else.
//   console_yardstick.exe --rounds N [--buffer ROWS] TIMES LINES TARNBEK SIGNATURES
//       N interleaved rounds of `TARNBEK SIGNATURES` and `--draw LINES`, each a child process
//       on this console; one line "TARNBEK_SECONDS YARDSTICK_SECONDS" a round appended to
//       TIMES. With --buffer the console's buffer is made ROWS tall first (the window at its
//       top), so that a listing longer than the buffer meets the buffer's end.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> readLines(const wchar_t* name) {
  std::vector<std::string> lines;
  FILE* file = _wfopen(name, L"rb");
  if (!file) return lines;
  std::string line;
  for (int c; (c = std::fgetc(file)) != EOF;) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  std::fclose(file);
  return lines;
}

int draw(const wchar_t* linesFile) {
  const std::vector<std::string> lines = readLines(linesFile);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(out, &info)) return 2;
  const SMALL_RECT window = info.srWindow;
  const SHORT bottom = static_cast<SHORT>(window.Bottom - 1);  // the row above the window's last
  const SHORT right = static_cast<SHORT>(window.Left + 79);
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = info.wAttributes;
  std::vector<CHAR_INFO> row(80, blank);
  for (const std::string& line : lines) {
    const SMALL_RECT moved{window.Left, static_cast<SHORT>(window.Top + 1), right, bottom};
    const SMALL_RECT clip{window.Left, window.Top, right, bottom};
    ScrollConsoleScreenBufferW(out, &moved, &clip, COORD{window.Left, window.Top}, &blank);
    for (size_t i = 0; i < row.size(); ++i)
      row[i].Char.UnicodeChar = i < line.size() ? static_cast<unsigned char>(line[i]) : L' ';
    SMALL_RECT at{window.Left, bottom, right, bottom};
    WriteConsoleOutputW(out, row.data(), COORD{80, 1}, COORD{0, 0}, &at);
  }
  return 0;
}

double runChild(const std::wstring& commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring line = commandLine;
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return -1;
  WaitForSingleObject(process.hProcess, INFINITE);
  QueryPerformanceCounter(&end);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::wstring quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"--draw") return draw(argv[2]);
  int at = 1;
  if (argc < 3 || std::wstring(argv[at]) != L"--rounds") {
    std::fwprintf(stderr, L"usage: console_yardstick --draw LINES | --rounds N [--buffer ROWS] TIMES LINES TARNBEK SIGNATURES\n");
    return 2;
  }
  const int rounds = _wtoi(argv[at + 1]);
  at += 2;
  if (at + 1 < argc && std::wstring(argv[at]) == L"--buffer") {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(out, &info);
    SetConsoleScreenBufferSize(out, COORD{info.dwSize.X, static_cast<SHORT>(_wtoi(argv[at + 1]))});
    at += 2;
  }
  if (argc - at != 4) return 2;
  const std::wstring times = argv[at], lines = argv[at + 1], tarnbek = argv[at + 2], signatures = argv[at + 3];
  const std::wstring self = argv[0];
  for (int round = 0; round < rounds; ++round) {
    const double listing = runChild(quoted(tarnbek) + L" " + quoted(signatures));
    const double yardstick = runChild(quoted(self) + L" --draw " + quoted(lines));
    FILE* file = _wfopen(times.c_str(), L"a");
    if (!file) return 1;
    std::fprintf(file, "%.4f %.4f\n", listing, yardstick);
    std::fclose(file);
  }
  return 0;
}
