// The name Windows is handed for a path of the run time's name rules.
#pragma once

#include <string>
#include <string_view>

namespace tarnbek {

// "C:/DIR/X.SIG" becomes \\?\C:\DIR\X.SIG and "//SERVER/SHARE/X" \\?\UNC\SERVER\SHARE\X, so
// that the system neither cuts long names nor reshapes them. A last component that is one of
// the names Windows reserves for devices (CON, NUL, PRN, AUX, COM0-COM9, LPT0-LPT9, COM and
// LPT with a superscript 1, 2 or 3, CONIN$, CONOUT$; with or without an extension, and with
// or without blanks before it or at the end) is that
// device in every directory, as under DOS: DOS's own names bare, the others as \\.\NAME, so
// that a file of that name in the current directory is never taken for the device.
std::wstring win32NameOf(std::string_view path);
// Whether win32NameOf gives a device for the path.
bool namesDevice(std::string_view path);
// The directory the last component stands in, as a \\?\ name ("C:/DIR/NUL" gives \\?\C:\DIR\);
// empty for a name without one.
std::wstring win32DirectoryOf(std::string_view path);

}  // namespace tarnbek
