// A second, deliberately plain reading of the signature file format for the fuzz targets:
// what the listing of some bytes must be, worked out without any of the program's code.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnbek::fuzz {

struct ReferenceListing {
  bool signature = false;           // the first 8 bytes are the magic
  std::string text;                 // the lines' bytes one after another, before any translation
  std::vector<size_t> lineEnds;     // where each line ends in text
  std::vector<size_t> recordStarts; // the line number of each record line, in file order
  std::vector<size_t> nameLengths;  // the name length of each record reached, listed or not
  uint64_t bytesRequested = 0;      // what the reads ask for: every field and name byte
  size_t records = 0;               // records begun (an id read that got 2 bytes)

  size_t lineCount() const { return lineEnds.size(); }
  std::string_view line(size_t i) const {
    size_t start = i == 0 ? 0 : lineEnds[i - 1];
    return std::string_view(text).substr(start, lineEnds[i] - start);
  }
};

// Reads the file as a walk over it would, one field at a time; bytes past the end read as
// 00h, and only an id read that comes up short ends the walk. On a character device
// (`skipsMove` false) a move is no move: the data blocks and skipped tails are read as fields.
inline ReferenceListing referenceListing(std::string_view file, bool skipsMove = true) {
  ReferenceListing out;
  uint64_t pos = 0;
  bool shortRead = false;
  auto read = [&](size_t n) {
    uint32_t value = 0;
    size_t got = 0;
    for (size_t i = 0; i < n; ++i) {
      if (pos + i < file.size()) {
        value |= uint32_t{static_cast<uint8_t>(file[pos + i])} << (8 * i);
        ++got;
      }
    }
    out.bytesRequested += n;
    pos += got;
    shortRead = got < n;
    return value;
  };
  auto decimal = [&](long v) {
    char buffer[24];
    out.text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
  };
  auto hex = [&](unsigned long v) {
    char buffer[24];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, v, 16).ptr;
    for (char* c = buffer; c < end; ++c)
      if (*c >= 'a') *c = static_cast<char>(*c - 'a' + 'A');
    out.text.append(buffer, end);
  };
  auto endLine = [&] { out.lineEnds.push_back(out.text.size()); };
  auto signed16 = [](uint32_t v) { return static_cast<long>(static_cast<int16_t>(static_cast<uint16_t>(v))); };

  std::string magic;
  for (size_t i = 0; i < 8; ++i) magic += static_cast<char>(read(1));
  if (magic != "9g8QP2Va") {
    out.text = "File is not a signature file";
    endLine();
    return out;
  }
  out.signature = true;
  read(2);  // header word
  for (;;) {
    uint32_t id = read(2);
    if (shortRead) break;
    ++out.records;
    // The name: its bytes up to a 00h, or up to the end, past which the next read gives 00h.
    std::string_view rest = pos < file.size() ? file.substr(static_cast<size_t>(pos)) : std::string_view();
    const size_t terminator = rest.find('\0');
    const std::string_view name = rest.substr(0, terminator);
    out.bytesRequested += name.size() + 1;
    pos += name.size() + (terminator == std::string_view::npos ? 0 : 1);
    out.nameLengths.push_back(name.size());
    uint32_t minor = read(1);
    uint32_t major = read(1);
    uint32_t length = read(2);
    if (skipsMove) pos += (length * 2) & 0xFFFF;  // the data block, never moving back
    out.recordStarts.push_back(out.lineCount());
    decimal(signed16(id));
    out.text += ", ";
    out.text += name;
    out.text += ", ";
    decimal(major);
    out.text += '.';
    decimal(minor);
    out.text += ", length = ";
    decimal(signed16(length));
    endLine();
    uint32_t count = read(1);
    for (uint32_t entry = 0; entry < count; ++entry) {
      uint32_t source = read(2);
      uint32_t kind = read(1);
      auto lead = [&] {
        out.text += "  Condition: Jump source offset = 0x";
        hex(source);
      };
      const uint64_t skip = skipsMove ? 1 : 0;
      if (kind == 0) {
        pos += 5 * skip;
      } else if (kind == 1) {
        lead();
        out.text += " dest. function no. = ";
        decimal(signed16(read(2)));
        endLine();
        pos += 3 * skip;
      } else if (kind == 2) {
        lead();
        out.text += " dest. offset = 0x";
        hex(read(2));
        endLine();
        pos += 3 * skip;
      }
    }
  }
  return out;
}

// Stream form: 00h dropped, CR and LF each as CR LF, and CR LF after every line.
inline std::string streamForm(const ReferenceListing& listing, size_t count) {
  std::string out;
  for (size_t i = 0; i < count && i < listing.lineCount(); ++i) {
    for (char c : listing.line(i)) {
      if (c == '\0') continue;
      if (c == '\r' || c == '\n') out += "\r\n";
      else out += c;
    }
    out += "\r\n";
  }
  return out;
}

// Whether `report` is the run-time form of the report of `message`: CR LF, the message,
// " in module TARNBEK  at address SSSS:OOOO", CR LF.
inline bool isRunTimeReport(std::string_view report, std::string_view message) {
  std::string head = "\r\n" + std::string(message) + " in module TARNBEK  at address ";
  if (report.size() != head.size() + 11 || report.substr(0, head.size()) != head) return false;
  std::string_view location = report.substr(head.size(), 9);
  for (size_t i = 0; i < 9; ++i) {
    char c = location[i];
    bool ok = i == 4 ? c == ':' : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
    if (!ok) return false;
  }
  return report.substr(head.size() + 9) == "\r\n";
}

}  // namespace tarnbek::fuzz
