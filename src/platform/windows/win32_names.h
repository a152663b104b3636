// The name Windows is handed for a path of the run time's name rules.
#pragma once

#include <string>
#include <string_view>

namespace tarnbek {

// "C:/DIR/X.SIG" becomes \\?\C:\DIR\X.SIG and "//SERVER/SHARE/X" \\?\UNC\SERVER\SHARE\X, so
// that the system neither cuts long names nor reshapes them. A last component that is one of
// DOS's device names (CON, NUL, PRN, AUX, COM1-COM9, LPT1-LPT9, with or without an extension)
// is that device in every directory, as under DOS: its bare name.
std::wstring win32NameOf(std::string_view path);
// Whether win32NameOf gives a device for the path.
bool namesDevice(std::string_view path);

}  // namespace tarnbek
