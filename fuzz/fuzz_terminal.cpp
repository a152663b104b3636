// Fuzz target: lines of any bytes through the real terminal code (TerminalVideo drawing the PC
// screen with terminfo, TerminalSession writing to a socket that stands for the terminal, the
// glyph lines of a terminal that cannot host the screen, the fatal report and its key prompt),
// the bytes read back into a terminal emulator (libvterm) and checked: every cell it shows is
// the cell the PC screen holds, as the in-memory display has it after the same lines; nothing
// is drawn outside the offered screen; and no byte of a line reaches the terminal raw: no
// mode, colour, title or question comes of one. The session's question about the cursor is
// answered with bytes of the input (none, or answers and keys of any shape), through the
// system-call table; what is not an answer must go back to the input queue in order. The
// reading of answers is also fed bytes of the input's directly (checkReplies).
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_dos.h"
#include "fakes/fake_video.h"
#include "memory_dos.h"
#include "platform/pc/glyphs.h"
#include "platform/posix/terminal_reply.h"
#include "platform/posix/system_calls.h"
#include "platform/posix/terminal_session.h"
#include "platform/posix/terminal_video.h"
#include "runtime/line_output.h"
#include "runtime/run.h"
#include "runtime/run_time_error.h"
#include "runtime/screen_output.h"
#include "runtime/startup.h"

namespace {

using tarnbek::GlyphSet;

[[noreturn]] void violated(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "fuzz_terminal: invariant violated: %s %s\n", what, detail.c_str());
  std::abort();
}

// The terminal: what the run wrote to it, fed into the emulator.
struct Emulator {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  int rows = 0;
  int columns = 0;
  std::string bytes;        // everything the run wrote, in order
  std::string answers;      // what the emulator would have answered: a question reached it
  std::vector<int> props;   // the terminal properties set
  bool cursorVisible = true;

  Emulator(int terminalRows, int terminalColumns, bool utf8) : rows(terminalRows), columns(terminalColumns) {
    vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, utf8);
    vterm_output_set_callback(
        vt, [](const char* s, size_t len, void* user) { static_cast<Emulator*>(user)->answers.append(s, len); }, this);
    screen = vterm_obtain_screen(vt);
    static const VTermScreenCallbacks callbacks = {
        nullptr, nullptr, nullptr,
        [](VTermProp prop, VTermValue* value, void* user) {
          auto* self = static_cast<Emulator*>(user);
          self->props.push_back(prop);
          if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = value->boolean;
          return 1;
        },
        nullptr, nullptr, nullptr, nullptr};
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_reset(screen, 1);
    props.clear();
  }
  ~Emulator() { vterm_free(vt); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // libvterm (0.1.4) shows U+FFFD for a UTF-8 character split between two of its input
  // writes, which a terminal joins: the bytes of one that has not ended yet wait for the next.
  void feed(std::string_view more) {
    bytes += more;
    unfinished += more;
    size_t whole = unfinished.size();
    for (size_t back = 1; back <= 3 && back <= unfinished.size(); ++back) {
      auto byte = static_cast<uint8_t>(unfinished[unfinished.size() - back]);
      if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
      const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      if (length > back) whole = unfinished.size() - back;
      break;
    }
    vterm_input_write(vt, unfinished.data(), whole);
    unfinished.erase(0, whole);
  }
  std::string unfinished;  // the start of a UTF-8 character still to come
  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen, VTermPos{row, column}, &c);
    return c;
  }
};

// The terminal: a socket pair, made once. The run has `terminal`, which reads and writes as a
// terminal does (and the stand-ins below make it one to tcgetattr and tcgetpgrp); the harness
// reads what was written from `screen` and writes the terminal's answers there.
struct Line {
  int terminal = -1;
  int screen = -1;
  std::string answers;     // sent once, when the session asks its question
  bool asked = false;
  std::string pushedBack;  // bytes the session gave back to the input queue (TIOCSTI)
  Line() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) violated("no socket pair");
    terminal = fds[0];
    screen = fds[1];
    int size = 4 << 20;
    setsockopt(screen, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    setsockopt(terminal, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    fcntl(screen, F_SETFL, O_NONBLOCK);
  }
  void drainInto(Emulator& emulator) const {
    char buffer[65536];
    for (;;) {
      ssize_t got = ::read(screen, buffer, sizeof buffer);
      if (got <= 0) return;
      emulator.feed(std::string_view(buffer, static_cast<size_t>(got)));
    }
  }
  // What is still in the terminal's input queue, taken out.
  std::string unread() const {
    std::string bytes;
    char buffer[4096];
    for (;;) {
      ssize_t got = recv(terminal, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got <= 0) return bytes;
      bytes.append(buffer, static_cast<size_t>(got));
    }
  }
};

Line& theLine() {
  static Line line;
  return line;
}

// The system calls the session makes on the terminal, as a terminal in the run's foreground
// answers them. Its question is not shown: the answers come instead. Its waits for answers
// never wait: whatever has come is there at once.
int terminalGetAttributes(int fd, termios* modes) {
  if (fd != theLine().terminal) return ::tcgetattr(fd, modes);
  *modes = termios{};
  modes->c_lflag = ECHO | ICANON | ISIG;
  return 0;
}
pid_t terminalGroup(int fd) { return fd == theLine().terminal ? getpgrp() : ::tcgetpgrp(fd); }
ssize_t terminalWrite(int fd, const void* from, size_t size) {
  Line& line = theLine();
  if (fd == line.terminal && std::string_view(static_cast<const char*>(from), size) == "\x1b[6n\x1b[c") {
    if (!line.asked && !line.answers.empty() &&
        ::write(line.screen, line.answers.data(), line.answers.size()) != static_cast<ssize_t>(line.answers.size()))
      violated("the answers did not fit the socket");
    line.asked = true;
    return static_cast<ssize_t>(size);
  }
  return ::write(fd, from, size);
}
int terminalPoll(pollfd* fds, nfds_t count, int timeout) {
  const bool answers = count == 1 && fds[0].fd == theLine().terminal && (fds[0].events & POLLIN);
  return ::poll(fds, count, answers ? 0 : timeout);
}
int terminalIoctl(int fd, unsigned long request, void* argument) {
  if (fd == theLine().terminal && request == TIOCSTI) {
    theLine().pushedBack += *static_cast<const char*>(argument);
    return 0;
  }
  return ::ioctl(fd, request, argument);
}

// What a terminal's answers leave in the input queue once the session has read them: all of
// it but the first cursor report before the attributes answer and that answer itself; an
// unfinished sequence at the end, when no answer came, may be held back as the start of one.
// Gives the kept bytes, the row reported (0: none), and the tail that may be held.
struct AnswersRead {
  std::string kept;
  std::string unfinished;
  int row = 0;
};
AnswersRead answersRead(std::string_view bytes) {
  using tarnbek::TerminalReply;
  AnswersRead out;
  bool attributes = false;
  size_t at = 0;
  while (at < bytes.size()) {
    std::string_view rest = bytes.substr(at);
    TerminalReply reply = tarnbek::parseTerminalReply(rest);
    if (attributes) {
      out.kept += rest;
      break;
    }
    if (reply.kind == TerminalReply::Kind::notFinished) {
      out.unfinished = rest;
      break;
    }
    if (reply.kind == TerminalReply::Kind::attributes) attributes = true;
    else if (reply.kind == TerminalReply::Kind::cursorReport && out.row == 0) out.row = reply.row;
    else out.kept += rest.substr(0, reply.length);
    at += reply.length;
  }
  if (attributes || out.row != 0) {
    out.kept += out.unfinished;
    out.unfinished.clear();
  }
  return out;
}

// The first code point of a glyph's UTF-8 (or ASCII) bytes.
uint32_t codePoint(std::string_view glyph) {
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(glyph[i])); };
  if (glyph.empty()) return 0;
  if (b(0) < 0x80) return b(0);
  if (b(0) < 0xE0) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  if (b(0) < 0xF0) return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

bool plainCell(const VTermScreenCell& c) {
  return !c.attrs.bold && !c.attrs.underline && !c.attrs.italic && !c.attrs.blink && !c.attrs.reverse &&
         !c.attrs.strike && !c.attrs.font && VTERM_COLOR_IS_DEFAULT_FG(&c.fg) && VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
}

uint32_t shown(const VTermScreenCell& c) { return c.chars[0] == 0 ? ' ' : c.chars[0]; }

// What one input runs: its lines, and how the run ends.
struct Case {
  std::vector<std::string> lines;
  bool fatal = false;
  // The check of the screen, made by the program after its lines, before the run's end.
  std::function<void()> afterLines;
};
Case* gCase = nullptr;

void program(tarnbek::Run& run) {
  for (const std::string& line : gCase->lines) tarnbek::writeLine(run, line);
  gCase->afterLines();
  if (gCase->fatal) tarnbek::raiseRunTimeError(tarnbek::rte::deviceIoError);
}

// The same lines over the in-memory display of the same size and cursor.
std::unique_ptr<tarnbek::FakeVideo> screenOfLines(tarnbek::Video& terminal, const std::vector<std::string>& lines) {
  tarnbek::FakeVideoSetup setup;
  setup.adapter = terminal.adapter();
  tarnbek::VideoMode mode = terminal.videoMode();
  setup.mode = mode.mode;
  setup.columns = mode.columns;
  setup.rows = terminal.rows().value_or(25);
  tarnbek::CursorState cursor = terminal.cursor(0);
  setup.cursorRow = cursor.row;
  setup.cursorColumn = cursor.column;
  setup.cursorShape = cursor.shape;
  auto video = std::make_unique<tarnbek::FakeVideo>(setup);
  video->recordCalls = false;
  tarnbek::FakeDos dos;
  dos.recordCalls = false;
  tarnbek::ScreenOutput screen(*video, dos);
  screen.consoleStart();
  for (const std::string& line : lines)
    if (!screen.writeScreenLine(line)) violated("the in-memory display refused a line");
  return video;
}

// The PC screen, where it stands on the terminal, cell for cell; blanks around it.
// The screen's first row on the terminal: where the session's report put it (or, with none,
// as if the cursor stood on the terminal's last row): among the first rows when the cursor
// is among them, else the last.
int screenOffset(int terminalRows, int screenRows, int reportedRow) {
  const int row = reportedRow ? reportedRow : terminalRows;
  return row > screenRows ? std::clamp(terminalRows - screenRows, 0, row - 1) : 0;
}

void compareScreen(const Emulator& emulator, const tarnbek::FakeVideo& pc, GlyphSet glyphs, int offset) {
  for (int row = 0; row < emulator.rows; ++row) {
    for (int column = 0; column < emulator.columns; ++column) {
      const VTermScreenCell c = emulator.cell(row, column);
      const int pcRow = row - offset;
      uint32_t expected = ' ';
      if (pcRow >= 0 && pcRow < pc.screenRows() - 1 && column < pc.screenColumns())
        expected = codePoint(tarnbek::glyphOf(pc.cell(pcRow, column).character, glyphs));
      if (shown(c) != expected || c.width != 1)
        violated("a cell differs from the PC screen's",
                 std::to_string(row) + "," + std::to_string(column) + ": " + std::to_string(shown(c)) + " for " +
                     std::to_string(expected));
      if (!plainCell(c)) violated("a cell with an attribute other than the normal one");
    }
  }
}

// Stream lines at a terminal: every byte outside printable ASCII as its PC character.
std::string glyphLines(const std::vector<std::string>& lines, GlyphSet glyphs) {
  std::string out;
  for (const std::string& line : lines) {
    for (char ch : line) {
      auto byte = static_cast<uint8_t>(ch);
      if (byte == 0) continue;
      if (byte == '\r' || byte == '\n') out += "\r\n";
      else if (byte >= 0x20 && byte < 0x7F) out += ch;
      else out += tarnbek::glyphOf(byte, glyphs);
    }
    out += "\r\n";
  }
  return out;
}

// The reading of a terminal's answers (parseTerminalReply) over bytes as they might come,
// piece by piece as the session reads them: each result covers bytes that are there, and an
// answer of ours is what its bytes say, whatever comes after it; bytes that are not finished
// stay not finished however they were cut.
void checkReplies(std::string_view bytes) {
  using tarnbek::TerminalReply;
  auto digitsOf = [](std::string_view digits, int& value) {
    if (digits.empty()) return false;
    value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      value = std::min(value * 10 + (c - '0'), 1 << 20);
    }
    return true;
  };
  size_t at = 0;
  while (at < bytes.size()) {
    std::string_view rest = bytes.substr(at);
    const TerminalReply reply = tarnbek::parseTerminalReply(rest);
    if (reply.kind == TerminalReply::Kind::notFinished) {
      if (reply.length != 0) violated("an unfinished reply that covers bytes");
      if (rest.size() >= tarnbek::kLongestReply) violated("a reply longer than any answer is not finished");
      if (rest[0] != '\x1b') violated("keys wait for more bytes");
      for (size_t cut = 1; cut < rest.size(); ++cut)
        if (tarnbek::parseTerminalReply(rest.substr(0, cut)).kind != TerminalReply::Kind::notFinished)
          violated("a start of an unfinished reply that is finished");
      return;
    }
    if (reply.length == 0 || reply.length > rest.size()) violated("a reply's length outside its bytes", std::to_string(reply.length));
    const std::string_view covered = rest.substr(0, reply.length);
    if (reply.kind == TerminalReply::Kind::keys) {
      if (covered.find('\x1b', 1) != std::string_view::npos) violated("keys that run into an escape");
    } else {
      // CSI row ; column R, or CSI ? ... c or CSI > ... c; and so whatever follows.
      if (covered.substr(0, 2) != "\x1b[") violated("an answer that is no control sequence");
      std::string_view parameters = covered.substr(2, covered.size() - 3);
      if (reply.kind == TerminalReply::Kind::cursorReport) {
        const size_t semicolon = parameters.find(';');
        int row = 0, column = 0;
        if (covered.back() != 'R' || semicolon == std::string_view::npos || !digitsOf(parameters.substr(0, semicolon), row) ||
            !digitsOf(parameters.substr(semicolon + 1), column) || row != reply.row || column != reply.column ||
            row < 1 || column < 1)
          violated("a cursor report that its bytes do not say");
      } else if (covered.back() != 'c' || parameters.empty() || (parameters[0] != '?' && parameters[0] != '>')) {
        violated("a device attributes answer that its bytes do not say");
      }
      for (char c : parameters)
        if (c < 0x30 || c > 0x3F) violated("an answer with a byte outside its parameters");
      const TerminalReply again = tarnbek::parseTerminalReply(std::string(covered) + "\x1b[0n");
      if (again.kind != reply.kind || again.length != reply.length || again.row != reply.row || again.column != reply.column)
        violated("an answer read otherwise when more bytes follow");
    }
    at += reply.length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tarnbek::systemCalls.tcgetattr = terminalGetAttributes;
  tarnbek::systemCalls.tcgetpgrp = terminalGroup;
  tarnbek::systemCalls.write = terminalWrite;
  tarnbek::systemCalls.poll = terminalPoll;
  tarnbek::systemCalls.ioctl = terminalIoctl;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  static constexpr const char* kTerms[] = {"xterm", "linux", "screen", "tmux-256color", "vt100", "dumb"};
  const char* term = input.PickValueInArray(kTerms);
  const GlyphSet glyphs = input.ConsumeBool() ? GlyphSet::utf8 : GlyphSet::ascii;
  const int rows = input.ConsumeBool() ? input.PickValueInArray({24, 25, 258}) : input.ConsumeIntegralInRange(1, 60);
  const int columns = input.PickValueInArray({80, 81, 132, 40, 41, 79, 39, 20});
  Case run;
  run.fatal = input.ConsumeBool();
  const bool keyWaitable = input.ConsumeBool();
  // The terminal's answers, as it might send them to the screen's questions: checked alone,
  // and sent to the session when it asks.
  std::string answers;
  if (input.ConsumeBool()) {
    answers = input.ConsumeRandomLengthString(2 * tarnbek::kLongestReply);
    checkReplies(answers);
  }
  while (input.remaining_bytes() > 0 && run.lines.size() < 48)
    run.lines.push_back(input.ConsumeRandomLengthString(static_cast<size_t>(4 * 80)));
  gCase = &run;

  // The terminal's kind and size, as terminfo reads them for a terminal that does not say
  // its size itself.
  setenv("TERM", term, 1);
  setenv("LINES", std::to_string(rows).c_str(), 1);
  setenv("COLUMNS", std::to_string(columns).c_str(), 1);

  Line& line = theLine();
  line.answers = answers;
  line.asked = false;
  line.pushedBack.clear();
  Emulator emulator(rows, columns, glyphs == GlyphSet::utf8);
  tarnbek::fuzz::MemoryHostShape shape;
  shape.outputIsConsole = true;
  shape.keyWaitable = keyWaitable;
  shape.terminalFd = line.terminal;
  tarnbek::fuzz::MemoryDos dos({}, "/WORK/NONE", "", shape);

  // As the POSIX entry point sets a run up at a terminal.
  tarnbek::TerminalSession session(line.terminal);
  std::unique_ptr<tarnbek::TerminalVideo> video = tarnbek::TerminalVideo::open(session, glyphs);
  // vt100 has no cursor hiding (civis, cnorm), dumb no cursor addressing: glyph lines both.
  const std::string_view kind = term;
  const bool hosts = tarnbek::windowTakesScreen(columns, rows) && kind != "dumb" && kind != "vt100";
  if (static_cast<bool>(video) != hosts) violated("a terminal that should host the screen does not, or the reverse", term);
  std::unique_ptr<tarnbek::FakeVideo> pc;
  if (video) pc = screenOfLines(*video, run.lines);
  std::unique_ptr<tarnbek::ScreenOutput> screen;
  tarnbek::Run state(dos);
  if (video) {
    screen = std::make_unique<tarnbek::ScreenOutput>(*video, dos);
    state.screen = screen.get();
    state.consoleHost = video.get();
    // The fatal report and its prompt go onto the screen.
    dos.directOutputHook = [&video](std::span<const uint8_t> bytes) {
      return video->showDirectOutput(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    };
  } else {
    state.consoleHost = &session;
  }
  state.glyphStream = glyphs;

  size_t linesEnd = 0;
  run.afterLines = [&] {
    if (video) video->handOn();
    line.drainInto(emulator);
    linesEnd = emulator.bytes.size();
    if (pc) {
      compareScreen(emulator, *pc, glyphs, screenOffset(rows, pc->screenRows(), line.asked ? answersRead(answers).row : 0));
    } else if (emulator.bytes != glyphLines(run.lines, glyphs)) {
      violated("the glyph lines differ from the lines");
    }
  };
  const int status = tarnbek::startProgram(state, program);
  line.drainInto(emulator);
  gCase = nullptr;

  // The question is asked only of a terminal that hosts the screen, once; what came that
  // was not an answer is back in the input queue (or was never taken from it), in order.
  if (line.asked != static_cast<bool>(video)) violated("the cursor question asked without a screen, or not with one");
  const AnswersRead read = answersRead(line.asked ? answers : std::string());
  const std::string left = line.pushedBack + line.unread();
  if (left != read.kept && left != read.kept + read.unfinished)
    violated("the keys that came with the answers are not all back in order", "[" + left + "] for [" + read.kept + "]");

  if (!emulator.answers.empty()) violated("the terminal was asked something", emulator.answers);
  for (int prop : emulator.props)
    if (prop != VTERM_PROP_CURSORVISIBLE && prop != VTERM_PROP_CURSORBLINK && prop != VTERM_PROP_CURSORSHAPE)
      violated("a terminal property changed", std::to_string(prop));
  if (!emulator.cursorVisible) violated("the cursor is left hidden");
  if (linesEnd == 0 && !run.lines.empty()) violated("no line reached the terminal");

  if (!run.fatal) {
    if (status != 0) violated("a run of lines that did not end with 0", std::to_string(status));
    if (!video && !dos.console.empty()) violated("direct console output without a screen", dos.console);
    return 0;
  }
  if (status != tarnbek::rte::deviceIoError) violated("the fatal end's status", std::to_string(status));
  // The report, then the prompt where a key can be read: written on the screen, wrapped at its
  // width (read back row after row of it, where a screen of a few rows still holds them), or
  // after the glyph lines as they are.
  const std::string report = "Device I/O error in module TARNBEK  at address ";
  const std::string prompt = "Hit any key to return to system";
  std::string shownAfter;
  if (pc) {
    if (pc->screenRows() >= 6) {
      const int offset = screenOffset(rows, pc->screenRows(), line.asked ? answersRead(answers).row : 0);
      for (int row = offset; row < offset + pc->screenRows() && row < rows; ++row)
        for (int column = 0; column < pc->screenColumns(); ++column) {
          uint32_t c = shown(emulator.cell(row, column));
          shownAfter += c < 0x80 ? static_cast<char>(c) : '?';
        }
    } else {
      shownAfter = report + (keyWaitable ? prompt : "");  // too few rows to hold both
    }
  } else {
    shownAfter = emulator.bytes.substr(linesEnd);
  }
  if (shownAfter.find(report) == std::string::npos) violated("the report did not reach the terminal", shownAfter);
  if (keyWaitable && shownAfter.find(prompt) == std::string::npos) violated("no key prompt where a key can be read", shownAfter);
  if (dos.keyWaits != (keyWaitable ? 1u : 0u)) violated("a wait for a key without its prompt");
  return 0;
}
