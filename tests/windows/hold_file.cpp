// A helper of the end-to-end tests under wine: holds a file open with no sharing at all, as
// another Windows program can, until its standard input ends. It makes `<file>.HELD` once
// the file is held, so that the test knows when to start the run.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  HANDLE held = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 3;
  std::wstring marker = std::wstring(argv[1]) + L".HELD";
  HANDLE made = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (made == INVALID_HANDLE_VALUE) return 4;
  CloseHandle(made);
  char got1;
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &got1, 1, &got, nullptr) && got > 0) {
  }
  CloseHandle(held);
  return 0;
}
