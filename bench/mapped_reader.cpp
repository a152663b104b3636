// mapped_reader: the second yardstick, a plain C lister: the file mapped whole, each record
// parsed with a local pointer, its lines put straight into a 1 MB output block. The same
// listing as tarnbek, no run time, no errors reported beyond a line on stderr.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kBlock = size_t{1} << 20;
// Past the block, room for the longest line besides its name (and a name of up to 4 KB, made
// twice as long by its line breaks): a line is put in place and the block goes once it is full.
constexpr size_t kSlack = 16 << 10;
constexpr size_t kLongName = 4 << 10;
char block[kBlock + kSlack];
char* out = block;

void writeOut(const char* from, size_t n) {
  while (n > 0) {
    ssize_t put = write(1, from, n);
    if (put <= 0) _exit(1);
    from += put;
    n -= static_cast<size_t>(put);
  }
}
void flush() {
  writeOut(block, static_cast<size_t>(out - block));
  out = block;
}
void flushIfFull() {
  if (out >= block + kBlock) flush();
}

// Digits made from the right, one at a time, as a plain C program makes them.
char* putDecimal(char* to, int value) {
  char digits[8];
  char* p = digits + sizeof digits;
  unsigned v = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  if (value < 0) *--p = '-';
  auto n = static_cast<size_t>(digits + sizeof digits - p);
  std::memcpy(to, p, n);
  return to + n;
}
char* putHex(char* to, unsigned v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char digits[4];
  char* p = digits + sizeof digits;
  do {
    *--p = kDigits[v & 0xF];
    v >>= 4;
  } while (v);
  auto n = static_cast<size_t>(digits + sizeof digits - p);
  std::memcpy(to, p, n);
  return to + n;
}
template <size_t N>
char* putText(char* to, const char (&literal)[N]) {
  std::memcpy(to, literal, N - 1);
  return to + N - 1;
}

// A name as stream mode writes it: CR and LF each become CR LF. A long one goes out in pieces.
char* putName(char* to, const uint8_t* name, size_t n, bool breaks) {
  if (n > kLongName) {
    out = to;
    flush();
    to = out;
    for (size_t done = 0; done < n; done += kLongName) {
      to = putName(to, name + done, n - done < kLongName ? n - done : kLongName, breaks);
      out = to;
      flushIfFull();
      to = out;
    }
    return to;
  }
  if (!breaks) {
    std::memcpy(to, name, n);
    return to + n;
  }
  for (size_t i = 0; i < n; ++i) {
    if (name[i] == '\r' || name[i] == '\n') to = putText(to, "\r\n");
    else *to++ = static_cast<char>(name[i]);
  }
  return to;
}

// The reading rules of the format: bytes past the end read as 0x00. Unchecked, the record's
// fields are known to lie inside the file, every one of them. Offsets, so that no pointer is
// formed past the file's bytes.
template <bool Checked>
struct Fields {
  const uint8_t* data;
  size_t size;
  size_t at;
  unsigned byte() {
    if (Checked && at >= size) return ++at, 0;
    return data[at++];
  }
  unsigned word() {
    if (Checked) {
      unsigned low = byte();
      return low | byte() << 8;
    }
    unsigned w = static_cast<unsigned>(data[at] | data[at + 1] << 8);
    at += 2;
    return w;
  }
};

// One record's fields after its name, and its lines; returns where the next record starts.
template <bool Checked>
size_t restOfRecord(const uint8_t* data, size_t size, size_t at, char* o) {
  Fields<Checked> in{data, size, at};
  unsigned minor = in.byte();
  unsigned major = in.byte();
  auto length = static_cast<int16_t>(in.word());
  in.at += static_cast<uint16_t>(length * 2);  // the data block skip, taken unsigned
  o = putText(o, ", ");
  o = putDecimal(o, static_cast<int>(major));
  *o++ = '.';
  o = putDecimal(o, static_cast<int>(minor));
  o = putText(o, ", length = ");
  o = putDecimal(o, length);
  o = putText(o, "\r\n");
  out = o;
  flushIfFull();
  o = out;

  unsigned count = in.byte();
  for (unsigned i = 0; i < count; ++i) {
    unsigned source = in.word();
    unsigned kind = in.byte();
    if (kind == 0) {
      in.at += 5;
    } else if (kind <= 2) {
      unsigned operand = in.word();
      o = putText(o, "  Condition: Jump source offset = 0x");
      o = putHex(o, source);
      if (kind == 1) {
        o = putText(o, " dest. function no. = ");
        o = putDecimal(o, static_cast<int16_t>(operand));
      } else {
        o = putText(o, " dest. offset = 0x");
        o = putHex(o, operand);
      }
      o = putText(o, "\r\n");
      out = o;
      flushIfFull();
      o = out;
      in.at += 3;
    }
  }
  out = o;
  return in.at;
}

// The most bytes a record holds after its name: versions, length, data block, count, entries.
constexpr size_t kLongestTail = 4 + 0xFFFF + 1 + 255 * 8;

bool list(const uint8_t* data, size_t size) {
  if (size < 8 || std::memcmp(data, "9g8QP2Va", 8) != 0) {
    out = putText(out, "File is not a signature file\r\n");
    return false;
  }
  size_t at = 10;
  while (size >= 2 && at <= size - 2) {  // an id read that comes up short ends the listing
    char* o = putDecimal(out, static_cast<int16_t>(data[at] | data[at + 1] << 8));
    o = putText(o, ", ");
    const uint8_t* name = data + at + 2;
    size_t left = size - at - 2;
    const auto* zero = static_cast<const uint8_t*>(std::memchr(name, 0, left));
    size_t n = zero ? static_cast<size_t>(zero - name) : left;
    bool breaks = std::memchr(name, '\r', n) || std::memchr(name, '\n', n);
    o = putName(o, name, n, breaks);
    if (!zero) {  // the end cuts the name off: every field after it reads as 0x00
      out = putText(o, ", 0.0, length = 0\r\n");
      break;
    }
    size_t rest = at + 2 + n + 1;
    at = size - rest >= kLongestTail ? restOfRecord<false>(data, size, rest, o) : restOfRecord<true>(data, size, rest, o);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mapped_reader FILE\n");
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  if constexpr (sizeof(size_t) < sizeof(uint64_t)) {
    if (static_cast<uint64_t>(st.st_size) > SIZE_MAX) {  // on a 32-bit CPU, past the address space
      std::fprintf(stderr, "%s: too large to map\n", argv[1]);
      return 1;
    }
  }
  const auto size = static_cast<size_t>(st.st_size);
  const uint8_t* data = nullptr;
  if (size > 0) {
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
      std::perror(argv[1]);
      return 1;
    }
    madvise(mapped, size, MADV_SEQUENTIAL);
    data = static_cast<const uint8_t*>(mapped);
  }
  static const uint8_t kNone[1] = {};
  bool listed = list(data ? data : kNone, size);
  flush();
  return listed ? 0 : 1;
}
