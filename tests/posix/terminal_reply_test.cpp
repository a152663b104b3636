// The answers real terminals give to ESC [ 6 n and ESC [ c, told from keys typed meanwhile.
// Each row says where its bytes come from: "captured" rows are what the emulator Debian 12
// packages sent back when asked in a raw terminal (xterm 379 and urxvt, st, pterm, mlterm,
// kitty, alacritty and sakura under Xvfb; GNU screen and tmux in a pty); the others are taken
// from the terminal's own source or manual, as named.
#include "platform/posix/terminal_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/case_name.h"

namespace tarnbek {
namespace {

using Kind = TerminalReply::Kind;

struct ReplyCase {
  std::string name;
  std::string source;
  std::string bytes;
  Kind kind;
  size_t length;  // of the first result; 0 with notFinished
  int row = 0;
  int column = 0;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name << " (" << c.source << ")"; }

class Reply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(Reply, IsToldByItsGrammar) {
  const ReplyCase& c = GetParam();
  TerminalReply got = parseTerminalReply(c.bytes);
  EXPECT_EQ(got.kind, c.kind);
  EXPECT_EQ(got.length, c.length);
  if (c.kind == Kind::cursorReport) {
    EXPECT_EQ(got.row, c.row);
    EXPECT_EQ(got.column, c.column);
  }
  // Every answer is ours however it is cut: each shorter start of it waits for more.
  if (c.kind == Kind::cursorReport || c.kind == Kind::attributes) {
    for (size_t cut = 1; cut < c.length; ++cut)
      EXPECT_EQ(parseTerminalReply(std::string_view(c.bytes).substr(0, cut)).kind, Kind::notFinished) << cut;
  }
}

ReplyCase attributes(std::string name, std::string source, std::string bytes) {
  size_t length = bytes.size();
  return {std::move(name), std::move(source), std::move(bytes), Kind::attributes, length};
}
ReplyCase keys(std::string name, std::string source, std::string bytes, size_t length) {
  return {std::move(name), std::move(source), std::move(bytes), Kind::keys, length};
}
ReplyCase cursor(std::string name, std::string source, std::string bytes, int row, int column) {
  size_t length = bytes.size();
  return {std::move(name), std::move(source), std::move(bytes), Kind::cursorReport, length, row, column};
}

// ESC [ c, primary device attributes.
INSTANTIATE_TEST_SUITE_P(
    PrimaryAttributes, Reply,
    ::testing::Values(
        attributes("XtermDefaultVT420", "captured, xterm 379", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"),
        attributes("XtermVT100", "captured, xterm -ti vt100", "\x1b[?1;2c"),
        attributes("XtermVT102", "captured, xterm -ti vt102", "\x1b[?6c"),
        attributes("XtermVT220", "captured, xterm -ti vt220", "\x1b[?62;1;2;6;9;15;16;22;28c"),
        attributes("XtermVT240", "captured, xterm -ti vt240", "\x1b[?62;1;2;4;6;9;15;16;22;28c"),
        attributes("XtermVT320", "captured, xterm -ti vt320", "\x1b[?63;1;2;6;9;15;16;22;28c"),
        attributes("XtermVT340", "captured, xterm -ti vt340", "\x1b[?63;1;2;4;6;9;15;16;22;28c"),
        attributes("XtermVT510To525", "captured, xterm -ti vt510, vt520 and vt525 alike",
                   "\x1b[?65;1;2;6;9;15;16;17;18;21;22;28c"),
        attributes("VteSakura", "captured, sakura on libvte-2.91 0.70.6", "\x1b[?65;1;9c"),
        attributes("KonsoleOld", "Konsole's Vt102Emulation::reportTerminalType, before 22.x", "\x1b[?1;2c"),
        attributes("KonsoleNew", "Konsole's Vt102Emulation::reportTerminalType, with sixel", "\x1b[?62;1;4c"),
        attributes("Kitty", "captured, kitty 0.26.5", "\x1b[?62;c"),
        attributes("Alacritty", "captured, alacritty 0.11.0", "\x1b[?6c"),
        attributes("Foot", "foot 1.13's binary and foot-ctlseqs(7): a VT220 with sixel and ANSI colour",
                   "\x1b[?62;4;22c"),
        attributes("RxvtUnicode", "captured, rxvt-unicode 9.30", "\x1b[?1;2c"),
        attributes("St", "captured, stterm 0.9", "\x1b[?6c"),
        attributes("Mlterm", "captured, mlterm 3.9.0", "\x1b[?63;1;2;3;4;6;7;15;18;22;29c"),
        attributes("LinuxConsole", "Linux drivers/tty/vt/vt.c, VT102ID", "\x1b[?6c"),
        attributes("GnuScreen", "captured, screen 4.9.0", "\x1b[?1;2c"),
        attributes("Tmux", "captured, tmux 3.3a", "\x1b[?1;2c"),
        attributes("WindowsConsole", "conhost's AdaptDispatch::DeviceAttributes (microsoft/terminal)", "\x1b[?1;0c"),
        attributes("PuTTY", "captured, pterm 0.78 (PuTTY's terminal)", "\x1b[?6c")),
    CaseName());

// ESC [ > c, secondary device attributes: never asked, but ours should a terminal add one.
INSTANTIATE_TEST_SUITE_P(
    SecondaryAttributes, Reply,
    ::testing::Values(attributes("Xterm", "captured, xterm 379", "\x1b[>41;379;0c"),
                      attributes("RxvtUnicode", "captured, rxvt-unicode 9.30", "\x1b[>85;95;0c"),
                      attributes("Vte", "captured, sakura on libvte-2.91 0.70.6", "\x1b[>65;7006;1c"),
                      attributes("Screen", "captured, screen 4.9.0", "\x1b[>83;40900;0c"),
                      attributes("Tmux", "captured, tmux 3.3a", "\x1b[>84;0;0c")),
    CaseName());

// ESC [ 6 n: every terminal above answers CSI row ; column R (captured, and Linux's
// vt.c, Konsole's reportCursorPosition, conhost's CursorPositionReport); what varies is the size.
INSTANTIATE_TEST_SUITE_P(
    CursorReports, Reply,
    ::testing::Values(cursor("Home", "captured, every emulator above", "\x1b[1;1R", 1, 1),
                      cursor("LastRowOfA25RowScreen", "xterm, tmux", "\x1b[25;80R", 25, 80),
                      cursor("TallAndWide", "a terminal of 300 rows and 400 columns", "\x1b[300;400R", 300, 400),
                      cursor("LeadingZeros", "ECMA-48 numbers", "\x1b[007;01R", 7, 1),
                      cursor("HugeStaysHuge", "no screen is this big", "\x1b[99999999999;5R", 1 << 20, 5)),
    CaseName());

// What is not ours: keys, and sequences of other shapes, each ends where the grammar ends it.
INSTANTIATE_TEST_SUITE_P(
    Keys, Reply,
    ::testing::Values(keys("PlainTyping", "keys", "ls -l\r\x1b[1;1R", 6),
                      keys("Arrow", "xterm's cursor keys", "\x1b[A", 3),
                      keys("FunctionKey", "xterm's F5", "\x1b[15~", 5),
                      keys("ShiftedArrow", "xterm's Shift-Up", "\x1b[1;2A", 6),
                      keys("ApplicationKeypad", "ESC O is no control sequence: the ESC alone", "\x1bOP", 1),
                      keys("AltX", "Meta sends ESC first", "\x1bx", 1),
                      keys("EscapeTwice", "the first ESC starts nothing", "\x1b\x1b[A", 1),
                      keys("MouseReport", "xterm's SGR mouse", "\x1b[<0;10;5M", 10),
                      keys("PasteStart", "bracketed paste", "\x1b[200~hello", 6),
                      keys("ExtendedCursorReport", "DECXCPR, never asked", "\x1b[?5;6;1R", 9),
                      keys("CursorAtRowZero", "no row 0", "\x1b[0;5R", 6),
                      keys("CursorWithoutColumn", "one number only", "\x1b[5R", 4),
                      keys("CursorWithThreeNumbers", "not the report's shape", "\x1b[1;2;3R", 8),
                      keys("AttributesWithoutPrefix", "the question itself, echoed back", "\x1b[c", 3),
                      keys("AttributesWithIntermediate", "an intermediate byte", "\x1b[?1$c", 6),
                      keys("ControlByteInside", "a control byte ends the sequence before it", "\x1b[12\x03;1R", 4),
                      keys("ParameterAfterIntermediate", "out of the grammar's order", "\x1b[1 2R", 4),
                      keys("LongerThanAnyAnswer", "past the bound",
                           "\x1b[?" + std::string(kLongestReply, '1') + "c", kLongestReply)),
    CaseName());

// Still coming: wait for more.
INSTANTIATE_TEST_SUITE_P(
    NotFinished, Reply,
    ::testing::Values(ReplyCase{"Nothing", "", "", Kind::notFinished, 0},
                      ReplyCase{"EscapeAlone", "", "\x1b", Kind::notFinished, 0},
                      ReplyCase{"HalfOfXtermsAnswer", "xterm 379, cut", "\x1b[?64;1;2;6;9;15;16;", Kind::notFinished, 0},
                      ReplyCase{"JustUnderTheBound", "",
                                "\x1b[" + std::string(kLongestReply - 3, '1'), Kind::notFinished, 0}),
    CaseName());

// A reply of the longest length the bound allows is still an answer.
TEST(ReplyBound, AnAnswerOfTheBoundsLengthIsOurs) {
  std::string longest = "\x1b[?" + std::string(kLongestReply - 4, '1') + "c";
  ASSERT_EQ(longest.size(), kLongestReply);
  EXPECT_EQ(parseTerminalReply(longest).kind, Kind::attributes);
}

// Both answers in one read, as every terminal above sent them: two results, one after the other.
TEST(ReplyStream, BothAnswersInOneReadAreTakenInTurn) {
  std::string bytes = "\x1b[24;1R\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c" "x";
  std::vector<Kind> kinds;
  for (std::string_view rest = bytes; !rest.empty();) {
    TerminalReply got = parseTerminalReply(rest);
    ASSERT_NE(got.kind, Kind::notFinished);
    kinds.push_back(got.kind);
    rest.remove_prefix(got.length);
  }
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::cursorReport, Kind::attributes, Kind::keys}));
}

}  // namespace
}  // namespace tarnbek
