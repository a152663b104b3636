// The answers to the screen's questions, read by the grammar of control sequences (ECMA-48).
#include "platform/posix/terminal_reply.h"

namespace tarnbek {

namespace {

constexpr char kEscape = '\x1b';
constexpr int kLargest = 1 << 20;

bool isParameter(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool isIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool isFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number of one or more digits at `at`, moved past; -1 when there is none.
int number(std::string_view text, size_t& at) {
  if (at >= text.size() || !isDigit(text[at])) return -1;
  int value = 0;
  for (; at < text.size() && isDigit(text[at]); ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > kLargest) value = kLargest;
  }
  return value;
}

// A whole control sequence: ours, or keys.
TerminalReply classify(std::string_view parameters, std::string_view intermediates, char final, size_t length) {
  TerminalReply reply{TerminalReply::Kind::keys, length};
  if (!intermediates.empty()) return reply;
  if (final == 'R') {
    size_t at = 0;
    int row = number(parameters, at);
    if (at >= parameters.size() || parameters[at] != ';') return reply;
    ++at;
    int column = number(parameters, at);
    if (at != parameters.size() || row < 1 || column < 1) return reply;
    reply.kind = TerminalReply::Kind::cursorReport;
    reply.row = row;
    reply.column = column;
  } else if (final == 'c' && !parameters.empty() && (parameters[0] == '?' || parameters[0] == '>')) {
    reply.kind = TerminalReply::Kind::attributes;
  }
  return reply;
}

}  // namespace

TerminalReply parseTerminalReply(std::string_view bytes) {
  if (bytes.empty()) return {};
  if (bytes[0] != kEscape) {
    size_t keys = bytes.find(kEscape);
    return {TerminalReply::Kind::keys, keys == std::string_view::npos ? bytes.size() : keys};
  }
  if (bytes.size() == 1) return {};
  // An escape not followed by [ starts no control sequence: it is a key on its own.
  if (bytes[1] != '[') return {TerminalReply::Kind::keys, 1};
  size_t at = 2;
  const size_t end = bytes.size() < kLongestReply ? bytes.size() : kLongestReply;
  while (at < end && isParameter(static_cast<unsigned char>(bytes[at]))) ++at;
  const size_t parametersEnd = at;
  while (at < end && isIntermediate(static_cast<unsigned char>(bytes[at]))) ++at;
  if (at == end) {
    if (end == bytes.size() && end < kLongestReply) return {};
    return {TerminalReply::Kind::keys, at};  // longer than any answer
  }
  if (!isFinal(static_cast<unsigned char>(bytes[at]))) return {TerminalReply::Kind::keys, at};
  return classify(bytes.substr(2, parametersEnd - 2), bytes.substr(parametersEnd, at - parametersEnd), bytes[at],
                  at + 1);
}

}  // namespace tarnbek
