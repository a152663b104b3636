// make_corpus: writes the seed inputs of the fuzz targets, built from readable parts.
//
//   make_corpus DIR   makes DIR/listing, DIR/open and DIR/screen and fills them
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/signature_file.h"

namespace {

using tarnbek::testing::Record;
using tarnbek::testing::SignatureFile;

std::string gDir;
int gWritten = 0;

void write(const std::string& sub, const std::string& name, const std::string& bytes) {
  std::string path = gDir + "/" + sub + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "make_corpus: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    std::exit(1);
  }
  ++gWritten;
}

// One record of each kind of condition, and of the kinds that end with their kind byte.
Record everyKind() {
  return Record(7, "EVERY", 2, 10)
      .length(2)
      .destFunction(0x0000, -1)
      .skip(0x00A4)
      .destOffset(0xFFFF, 0xFFFF)
      .condition(0x1234, 3)
      .condition(0x4321, 7)
      .condition(0x0001, 255)
      .destFunction(0x1234, 5);
}

void listingSeeds() {
  const std::string worked = tarnbek::testing::workedExample();
  write("listing", "worked-example", worked);
  write("listing", "empty", "");
  write("listing", "magic-only", "9g8QP2Va");
  write("listing", "header-only", SignatureFile().bytes());
  write("listing", "header-ffff", SignatureFile().headerWord(0xFFFF).record(Record(1, "A", 1, 0)).bytes());
  write("listing", "magic-upper-case", SignatureFile().magic("9G8QP2VA").record(Record(1, "A", 1, 0)).bytes());
  write("listing", "magic-short", "9g8QP2V");
  write("listing", "every-kind", SignatureFile().record(everyKind()).record(Record(-32768, "", 255, 0)).bytes());

  // Cut at every byte: every field of every kind of entry ends short somewhere.
  const std::string whole = SignatureFile().record(everyKind()).record(Record(-2, "AB", 0, 0)).bytes();
  for (size_t cut = 0; cut < whole.size(); ++cut) write("listing", "cut-" + std::to_string(cut), whole.substr(0, cut));
  write("listing", "stray-byte", whole + "\x05");
  write("listing", "stray-id", whole + std::string("\x05\x00", 2));

  // Counts at their ends, and entries all skipped.
  Record many(9, "MANY", 1, 1);
  for (int i = 0; i < 255; ++i) many.condition(static_cast<uint16_t>(i), static_cast<uint8_t>(i % 5));
  write("listing", "count-255", SignatureFile().record(many).bytes());
  // More than an output block of lines (256 KB) from a file of 51 KB: its blocks are handed on.
  SignatureFile blocks;
  for (int r = 0; r < 25; ++r) {
    Record lines(static_cast<int16_t>(r), "LINES", 1, 0);
    for (int i = 0; i < 255; ++i) lines.destFunction(static_cast<uint16_t>(i * 257), static_cast<int16_t>(-i));
    blocks.record(lines);
  }
  // The run's host is picked by a hash of the file: a stray byte at the end (a cut id, where
  // the walk ends) gives the same listing on other hosts.
  for (int stray = 0; stray < 8; ++stray)
    write("listing", "output-blocks-" + std::to_string(stray), blocks.bytes() + static_cast<char>(stray));
  write("listing", "count-255-short", SignatureFile().record(Record(9, "X", 1, 1).conditionCount(255)).bytes());
  write("listing", "count-0", SignatureFile().record(Record(3, "Z", 0, 0).conditionCount(0)).record(Record(4, "Y", 0, 0)).bytes());

  // Lengths outside 0 to 16383, each followed by a count and a further record.
  for (int length : {16383, 16384, 32767, -1, -16384, -16385, -32768, 0x5555}) {
    Record r = Record(11, "LEN", 1, 0).length(static_cast<int16_t>(length)).destOffset(0x10, 0x20);
    write("listing", "length-" + std::to_string(length),
          SignatureFile().record(r).raw(std::string(64, '\x01')).record(Record(12, "NEXT", 1, 0)).bytes());
  }
  write("listing", "length-16383-data",
        SignatureFile().record(Record(1, "D", 1, 0).length(16383).data(std::string(32766, '\xAA'))).bytes());

  // Names near what the text store can hold, and names of bytes a screen would act on.
  for (size_t n : {15999u, 16000u, 20700u, 20800u, 21000u, 31231u, 31232u, 32767u}) {
    write("listing", "name-" + std::to_string(n),
          SignatureFile()
              .record(Record(1, "SHORT", 1, 0))
              .record(Record(2, std::string(n, 'N'), 1, 0).destFunction(1, 2).destOffset(0xABCD, 0x1F0))
              .bytes());
  }
  write("listing", "name-unterminated", SignatureFile().raw(std::string("\x07\x00" "AB", 4)).bytes());
  write("listing", "name-controls",
        SignatureFile().record(Record(1, "\r\n\x07\x08\x09\x0B\x0C\x1B\x1C\x1D\x1E\x1F\x7F\xFF", 1, 0)).bytes());
  std::string allBytes;
  for (int b = 1; b < 256; ++b) allBytes += static_cast<char>(b);
  write("listing", "name-all-bytes", SignatureFile().record(Record(1, allBytes, 1, 0)).bytes());
}

void openSeeds() {
  const std::vector<std::string> names = {
      "sig.dat", "  Sig.Dat  ", "SIG.DAT", "lower.sig", "ab", "AB", "aB", "readme.txt", "empty", "short",
      "docs/note.sig", "DOCS\\SUB\\DEEP.SIG", "docs//note.sig", "./sig.dat", "docs/./note.sig",
      "docs/sub/", "docs", "emptydir", "docs2/x", "mixed/a b", std::string("mixed/\x84\x94.sig"),
      "pipe.fifo", "missing.sig", "docs/missing", "nodir/x.sig", "sig.dat/x", "\tsig.dat", "a*b", "x?",
      "bad\"name", "a+b", "a,b", "c:sig.dat", "x;y", "[x]", "a|b", "x<y", "a=b",
      "COM1:", "com1:9600,n,8,1", "COM2:1200,X", "com1:,,,,cs1000,rs", "LPT1:", "lpt3:x", "KYBD:", "SCRN:",
      "CONS:", "PIPE:", "LPT4:", "sig.dat\r trailing", std::string("sig.dat\0rest", 12), "sig.dat two words",
      std::string(300, 'L'), "docs/" + std::string(300, 'L'), "",
  };
  int i = 0;
  for (const std::string& n : names) write("open", "name-" + std::to_string(i++), n);
  // From the root and climbing, and through the links that lead back into their own folder:
  // the last ones go past the search's bound.
  const std::vector<std::string> climbing = {
      "/WORK/Sig.Dat", "/top.sig", "../top.sig", "docs/../Sig.Dat", "..", "../..", "/", "/work/", "../WORK/docs/only.sig",
      "loop/a/sig.dat", "LOOP/A/A/Sig.Dat", "loop/a/a/a/a/a/a/a/a/x", "loop/A/a/A/a/A/a/A/a/A/a/sig.dat",
      "loop/a/a/a/a/a/a/a/a/a/a/a/a/missing", "locked/x.sig", "docs/sub/../../Sig.Dat",
  };
  for (const std::string& n : climbing) write("open", "name-" + std::to_string(i++), n);
  // The name rules alone see the same names, those of a host with drives, and tails up to and
  // past what the text store holds.
  for (const std::string& n : names) write("names", "name-" + std::to_string(i++), n);
  for (const std::string& n : climbing) write("names", "name-" + std::to_string(i++), n);
  const std::vector<std::string> drives = {
      "c:sig.dat", "D:\\TOP.SIG", "\\\\server\\share\\top.sig", "//SERVER/SHARE", "\\\\.\\x", "\\\\?\\c:\\x",
      "E:x", "CON", "nul.txt", "docs/COM1", "LPT1.SIG", "CONIN$", "conout$.x", "COM\xC2\xB9", "aux.", "x. ", "c:..",
  };
  for (const std::string& n : drives) write("names", "name-" + std::to_string(i++), n);
  for (size_t n : {16000u, 31000u, 32767u, 32768u, 62000u, 66000u})
    write("names", "long-" + std::to_string(n), std::string(n, 'A'));
  std::string deep;
  while (deep.size() < 40000) deep += "docs/";
  write("names", "deep", deep + "note.sig");
}

// A screen seed: the lines, each ended by "\|" (FuzzedDataProvider's string end), then the
// display setup read from the back: adapter, mode, columns, rows, page, cursor, shape.
std::string screenSeed(const std::vector<std::string>& lines, int adapter, int mode, int columnsIndex, int rows,
                       int cursorRow, int cursorColumn, int page = 0, uint16_t shape = 0x0607) {
  std::string out;
  for (const std::string& line : lines) {
    for (char c : line) {
      out += c;
      if (c == '\\') out += '\\';
    }
    out += "\\|";
  }
  const int fromBack[] = {adapter, 0, mode, columnsIndex, rows - 1, page, cursorRow, cursorColumn, shape >> 8, shape & 0xFF};
  for (int i = 9; i >= 0; --i) out += static_cast<char>(fromBack[i]);
  return out;
}

// The lines of a stream listing, without their CR LF.
std::vector<std::string> linesOf(std::string_view listing) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = listing.find("\r\n", at)) != std::string_view::npos; at = end + 2)
    lines.emplace_back(listing.substr(at, end - at));
  return lines;
}

void screenSeeds() {
  const std::string controls = "a\x07" "b\x09" "c\x0A" "d\x0B" "e\x0C" "f\x0D" "g\x1C" "h\x1D" "i\x1E" "j\x1F" "k";
  const std::vector<std::string> listing = linesOf(tarnbek::testing::kWorkedExampleListing);
  std::vector<std::string> wraps = {std::string(100, 'W'), std::string(80, 'X'), "", std::string(40, 'Y'), "\t\tT"};
  enum { cga, ega, vga, mcga, monochrome, hercules };
  write("screen", "vga-80x25", screenSeed(listing, vga, 3, 0, 25, 3, 0));
  write("screen", "vga-last-row", screenSeed(listing, vga, 3, 0, 25, 24, 0));
  write("screen", "vga-past-column-1", screenSeed(wraps, vga, 3, 0, 25, 5, 70));
  write("screen", "vga-controls", screenSeed({controls, controls + controls, std::string(79, '-') + "\x1C\x1C"}, vga, 3, 0, 25, 0, 0));
  write("screen", "cga-40", screenSeed(wraps, cga, 1, 1, 25, 10, 39));
  write("screen", "mono", screenSeed(listing, monochrome, 7, 0, 25, 24, 79));
  write("screen", "hercules-graphics", screenSeed(listing, hercules, 0x12, 0, 25, 2, 2));
  write("screen", "ega-43", screenSeed(wraps, ega, 3, 0, 43, 42, 0, 1));
  write("screen", "vga-50-page-3", screenSeed(listing, vga, 3, 0, 50, 49, 10, 3, 0x2000));
  write("screen", "vga-3-rows", screenSeed({"a", "b\x1E\x1E" "c", "d\x0B"}, vga, 3, 0, 3, 2, 0));
  write("screen", "vga-2-rows", screenSeed({"too few rows"}, vga, 3, 0, 2, 1, 0));
  write("screen", "vga-132", screenSeed(wraps, vga, 3, 3, 25, 0, 0));
  write("screen", "mcga-graphics", screenSeed({"\x0C" "after clear"}, mcga, 0x13, 1, 25, 0, 0));
  std::vector<std::string> scrolling;
  for (int i = 0; i < 30; ++i) scrolling.push_back("line " + std::to_string(i));
  write("screen", "vga-scrolls", screenSeed(scrolling, vga, 3, 0, 25, 20, 0));
}

// A terminal seed: the lines as for the screen, then from the back: TERM's index (xterm,
// linux, screen, tmux-256color, vt100, dumb), UTF-8 or not, the rows, the columns' index
// (80, 81, 132, 40, 41, 79, 39, 20), a fatal end, a key that can be read, and whether the first
// string is the terminal's answers rather than a line.
std::string terminalSeed(const std::vector<std::string>& lines, int term, bool utf8, int rows, int columnsIndex,
                         bool fatal, bool key, bool replies = false) {
  std::string out = screenSeed(lines, 0, 0, 0, 1, 0, 0);
  out.resize(out.size() - 10);  // the screen's setup
  // rows: 24, 25 and 258 are picked from a table, the rest from 1 to 60
  const int table = rows == 24 ? 0 : rows == 25 ? 1 : rows == 258 ? 2 : -1;
  std::vector<int> fromBack = {term, utf8 ? 1 : 0, table >= 0 ? 1 : 0, table >= 0 ? table : rows - 1, columnsIndex,
                               fatal ? 1 : 0, key ? 1 : 0, replies ? 1 : 0};
  for (auto it = fromBack.rbegin(); it != fromBack.rend(); ++it) out += static_cast<char>(*it);
  return out;
}

void terminalSeeds() {
  // What a name could do to a terminal if its bytes reached it: set the title, change screens,
  // colours and modes, ask questions, reset it; in 7-bit, 8-bit and UTF-8 forms.
  const std::vector<std::string> hostile = {
      "\x1b]0;title\x07 after", "\x1b]2;title\x1b\\", "\x1b[?1049h alternate", "\x1b[31;1mred bold",
      "\x1b[6n\x1b[c\x1b[>c questions", "\x1b" "c reset", "\x1b[2J\x1b[H cleared", "\x9b" "31m C1",
      "\xc2\x9b" "31m UTF-8 C1", "\x1b[?25l hidden", "\x1bP+q544e\x1b\\ DCS", "\x0e shifted out \x0f",
      "\x1b(0 line drawing \x1b(B", "\x1b[1;10r region", "\x08\x08 back", "\x7f del",
  };
  const std::string controls = "a\x07" "b\x09" "c\x0A" "d\x0B" "e\x0C" "f\x0D" "g\x1C" "h\x1D" "i\x1E" "j\x1F" "k";
  const std::vector<std::string> listing = linesOf(tarnbek::testing::kWorkedExampleListing);
  std::vector<std::string> wraps = {std::string(100, 'W'), std::string(80, 'X'), "", std::string(40, 'Y'), controls};
  std::string allBytes;
  for (int b = 1; b < 256; ++b) allBytes += static_cast<char>(b);
  const char* terms[] = {"xterm", "linux", "screen", "tmux", "vt100", "dumb"};
  for (int term = 0; term < 6; ++term) {
    const std::string t = terms[term];
    write("terminal", t + "-hostile", terminalSeed(hostile, term, true, 25, 0, false, false));
    write("terminal", t + "-hostile-ascii-fatal", terminalSeed(hostile, term, false, 24, 3, true, true));
    write("terminal", t + "-listing", terminalSeed(listing, term, true, 24, 0, false, false));
  }
  write("terminal", "xterm-all-bytes", terminalSeed({allBytes, allBytes.substr(100)}, 0, true, 25, 0, false, false));
  write("terminal", "xterm-wraps-40", terminalSeed(wraps, 0, true, 12, 4, true, false));
  write("terminal", "xterm-132x60", terminalSeed(wraps, 0, true, 60, 2, false, false));
  write("terminal", "xterm-258-rows", terminalSeed(listing, 0, true, 258, 0, true, true));
  write("terminal", "xterm-3-rows", terminalSeed(listing, 0, true, 3, 0, false, false));
  write("terminal", "xterm-too-narrow", terminalSeed(hostile, 0, true, 25, 7, true, true));
  write("terminal", "linux-2-rows", terminalSeed(hostile, 1, false, 2, 0, false, false));
  // Answers as terminals give them (xterm, the Linux console, tmux, a slow link cut in the
  // middle), with keys typed before, between and after them.
  const std::vector<std::string> answers = {
      "\x1b[24;1R\x1b[?62;22c", "ab\x1b[3;7R\x1b[?6c\x1b[A", "\x1b[>0;276;0c\x1b[1;1R", "\x1bOA\x1b[12;80R\x1b[?1;2c",
      "\x1b[24;", "\x1b[?64;1;2;6;9;15;18;21;22c" + std::string(40, 'k'), "\x1b[" + std::string(600, '1') + "R",
      "\x1b[99999999;0R\x1b[;5R\x1b[5;R\x1b[1;2;3R\x1b[ R\x1b[c\x1b[?c",
  };
  for (size_t i = 0; i < answers.size(); ++i)
    write("terminal", "answers-" + std::to_string(i), terminalSeed({answers[i], "after the answers"}, 0, true, 25, 0, false, false, true));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus DIR\n");
    return 2;
  }
  gDir = argv[1];
  for (const char* sub : {"", "/listing", "/names", "/open", "/screen", "/terminal"}) {
    std::string path = gDir + sub;
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
      std::fprintf(stderr, "make_corpus: cannot make %s: %s\n", path.c_str(), std::strerror(errno));
      return 1;
    }
  }
  listingSeeds();
  openSeeds();
  screenSeeds();
  terminalSeeds();
  std::printf("make_corpus: %d seeds in %s\n", gWritten, gDir.c_str());
  return 0;
}
