// The names Windows is handed: \\?\ paths for files, shares through UNC, DOS's devices bare;
// and the UTF-16 conversions both ways.
#include "platform/windows/win32_names.h"

#include <gtest/gtest.h>

#include "fixtures/case_name.h"
#include "platform/windows/wide_text.h"

namespace tarnbek {
namespace {

// Checks how slash-separated UTF-8 paths become the wide names Windows is given, and how text
// converts between UTF-8 and UTF-16. Each table row runs as a test of its own, which compares the
// translated name and the device verdict. The conversion tests use no table and call the two
// functions directly.
struct HostNameCase {
  std::string name;
  std::string path;
  std::wstring win32;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside the struct.
void PrintTo(const HostNameCase& c, std::ostream* os) { *os << c.name; }

class Win32NameTest : public ::testing::TestWithParam<HostNameCase> {};

TEST_P(Win32NameTest, NameForTheSystem) {
  const HostNameCase& c = GetParam();
  EXPECT_EQ(win32NameOf(c.path), c.win32);
  const bool device = c.win32.find(L'\\') == std::wstring::npos || c.win32.starts_with(L"\\\\.\\");
  EXPECT_EQ(namesDevice(c.path), device);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Win32NameTest,
    ::testing::Values(
        HostNameCase{"DrivePath", "C:/DIR/X.SIG", L"\\\\?\\C:\\DIR\\X.SIG"},
        HostNameCase{"DriveRoot", "Z:/", L"\\\\?\\Z:\\"},
        HostNameCase{"Share", "//SERVER/SHARE/DIR/X", L"\\\\?\\UNC\\SERVER\\SHARE\\DIR\\X"},
        HostNameCase{"ShareRoot", "//SERVER/SHARE/", L"\\\\?\\UNC\\SERVER\\SHARE\\"},
        HostNameCase{"NulInAnyDirectory", "C:/DIR/NUL", L"NUL"},
        HostNameCase{"DeviceWithAnExtension", "C:/NUL.TXT", L"NUL"},
        HostNameCase{"Console", "D:/CON", L"CON"}, HostNameCase{"Printer", "C:/PRN.SIG", L"PRN"},
        HostNameCase{"Aux", "C:/AUX", L"AUX"}, HostNameCase{"SerialPort9", "C:/COM9", L"COM9"},
        HostNameCase{"ParallelPort1", "C:/LPT1.X.Y", L"LPT1"},
        // Names Windows reserves beyond DOS's: in the device space, never a file of the directory.
        HostNameCase{"SerialPort0", "C:/COM0", L"\\\\.\\COM0"},
        HostNameCase{"ParallelPort0", "C:/DIR/LPT0.TXT", L"\\\\.\\LPT0"},
        HostNameCase{"SuperscriptOne", "C:/COM\xC2\xB9", L"\\\\.\\COM\u00B9"},
        HostNameCase{"SuperscriptThree", "C:/LPT\xC2\xB3.X", L"\\\\.\\LPT\u00B3"},
        HostNameCase{"ConsoleInput", "C:/DIR/CONIN$", L"CONIN$"},
        HostNameCase{"ConsoleOutput", "C:/CONOUT$.TXT", L"CONOUT$"},
        // Blanks between the name and its extension are dropped, as Windows drops them.
        HostNameCase{"NulBlankExtension", "C:/NUL .TXT", L"NUL"},
        HostNameCase{"ConBlankExtension", "C:/DIR/CON .TXT", L"CON"},
        HostNameCase{"PrnBlankExtension", "C:/PRN .TXT", L"PRN"},
        HostNameCase{"AuxBlankExtension", "C:/AUX .TXT", L"AUX"},
        HostNameCase{"NulTwoBlanksExtension", "C:/NUL  .TXT", L"NUL"},
        HostNameCase{"NulTrailingBlank", "C:/NUL ", L"NUL"},
        HostNameCase{"ConsoleInputBlankExtension", "C:/SUB/CONIN$ .TXT", L"CONIN$"},
        HostNameCase{"SuperscriptBlankExtension", "C:/COM\xC2\xB9 .X", L"\\\\.\\COM\u00B9"},
        // Not devices: a blank inside the base name, or before it.
        HostNameCase{"BlankThenMore", "C:/NUL X.TXT", L"\\\\?\\C:\\NUL X.TXT"},
        HostNameCase{"LeadingBlank", "C:/ NUL.TXT", L"\\\\?\\C:\\ NUL.TXT"},
        // Not devices: a second digit, another superscript, a longer name, a device name as a directory.
        HostNameCase{"SuperscriptFour", "C:/COM\xE2\x81\xB4", L"\\\\?\\C:\\COM\u2074"},
        HostNameCase{"SerialPort10", "C:/COM10", L"\\\\?\\C:\\COM10"},
        HostNameCase{"LongerThanADevice", "C:/NULL", L"\\\\?\\C:\\NULL"},
        HostNameCase{"DeviceAsADirectory", "C:/NUL/X", L"\\\\?\\C:\\NUL\\X"},
        HostNameCase{"Utf8Name", "C:/\xC3\x84\xE2\x82\xAC", L"\\\\?\\C:\\\u00C4\u20AC"}),
    CaseName());

TEST(WideText, EveryUtf16StringComesBackUnchanged) {
  const std::wstring cases[] = {L"", L"plain", L"\u00E4\u20AC\U0001F600",
                                std::wstring(1, static_cast<wchar_t>(0xD800)) + L"x",  // lone high surrogate
                                L"x" + std::wstring(1, static_cast<wchar_t>(0xDC00))};
  // The lone surrogates must survive too, so utf8Of cannot turn them into U+FFFD.
  for (const auto& wide : cases) EXPECT_EQ(wideOf(utf8Of(wide)), wide);
  // One four-byte sequence, not three bytes for each half of the surrogate pair.
  EXPECT_EQ(utf8Of(L"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(WideText, BytesThatAreNoUtf8BecomeReplacementCharacters) {
  // The literal is split because the hex escape would otherwise take in the b as another digit.
  EXPECT_EQ(wideOf("a\xFF" "b"), L"a\uFFFDb");
  EXPECT_EQ(wideOf("\xC3"), L"\uFFFD") << "a sequence cut short";
  EXPECT_EQ(wideOf("\xC0\x80"), L"\uFFFD\uFFFD") << "an overlong form";
}

}  // namespace
}  // namespace tarnbek
