// minimal_reader: the benchmark's yardstick. It lists a signature file to standard output with
// the same bytes as tarnbek, written for speed alone: the file mapped whole, numbers formatted
// by hand, one output buffer. No run time, no errors reported beyond a line on stderr.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kOutputSize = 1 << 20;
char output[kOutputSize];
size_t used = 0;

void flush() {
  size_t done = 0;
  while (done < used) {
    ssize_t put = write(1, output + done, used - done);
    if (put <= 0) _exit(1);
    done += static_cast<size_t>(put);
  }
  used = 0;
}

void room(size_t n) {
  if (used + n > kOutputSize) flush();
}

void put(const char* bytes, size_t n) {
  if (n > kOutputSize) {  // a name longer than the buffer goes out on its own
    flush();
    if (write(1, bytes, n) != static_cast<ssize_t>(n)) _exit(1);
    return;
  }
  room(n);
  std::memcpy(output + used, bytes, n);
  used += n;
}

template <size_t N>
void put(const char (&literal)[N]) {
  put(literal, N - 1);
}

void decimal(int value) {
  char digits[8];
  char* p = digits + sizeof digits;
  unsigned magnitude = value < 0 ? static_cast<unsigned>(-value) : static_cast<unsigned>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (value < 0) *--p = '-';
  put(p, static_cast<size_t>(digits + sizeof digits - p));
}

void hex(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char digits[4];
  char* p = digits + sizeof digits;
  do {
    *--p = kDigits[value & 0xF];
    value >>= 4;
  } while (value);
  put(p, static_cast<size_t>(digits + sizeof digits - p));
}

// The file with the reading rules of the format: bytes past the end read as 0x00, and the
// end shows only after an id read comes up short.
struct Input {
  const uint8_t* data;
  uint64_t size;
  uint64_t at = 0;

  unsigned byte() { return at < size ? data[at++] : 0; }
  // A two-byte read with one byte left takes that byte as its low byte.
  unsigned word() {
    unsigned low = byte();
    return low | byte() << 8;
  }
  void skip(uint64_t n) { at += n; }
};

void name(Input& in) {
  // Stream mode turns CR and LF each into CR LF; the name ends at 0x00 or at the end of the file.
  uint64_t start = in.at;
  while (in.at < in.size && in.data[in.at] != 0) {
    uint8_t c = in.data[in.at];
    if (c == '\r' || c == '\n') {
      // The whole file is mapped, so a stretch of it fits a size_t on any CPU.
      put(reinterpret_cast<const char*>(in.data + start), static_cast<size_t>(in.at - start));
      put("\r\n");
      start = in.at + 1;
    }
    ++in.at;
  }
  put(reinterpret_cast<const char*>(in.data + start), static_cast<size_t>(in.at - start));
  if (in.at < in.size) ++in.at;  // the terminator
}

// False for a file without the magic, which gets its message and exit status 1.
bool list(Input in) {
  if (in.size < 8 || std::memcmp(in.data, "9g8QP2Va", 8) != 0) {
    put("File is not a signature file\r\n");
    return false;
  }
  in.at = 10;
  while (in.at + 2 <= in.size) {
    auto id = static_cast<int16_t>(in.word());
    decimal(id);
    put(", ");
    name(in);
    unsigned minor = in.byte();
    unsigned major = in.byte();
    auto length = static_cast<int16_t>(in.word());
    in.skip(static_cast<uint16_t>(length * 2));  // the data block skip, taken unsigned
    put(", ");
    decimal(static_cast<int>(major));
    put(".");
    decimal(static_cast<int>(minor));
    put(", length = ");
    decimal(length);
    put("\r\n");

    unsigned count = in.byte();
    for (unsigned i = 0; i < count; ++i) {
      unsigned source = in.word();
      unsigned kind = in.byte();
      if (kind == 0) {
        in.skip(5);
      } else if (kind == 1 || kind == 2) {
        unsigned operand = in.word();
        put("  Condition: Jump source offset = 0x");
        hex(source);
        if (kind == 1) {
          put(" dest. function no. = ");
          decimal(static_cast<int16_t>(operand));
        } else {
          put(" dest. offset = 0x");
          hex(operand);
        }
        put("\r\n");
        in.skip(3);
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: minimal_reader FILE\n");
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  Input in{nullptr, static_cast<uint64_t>(st.st_size)};
  if constexpr (sizeof(size_t) < sizeof(uint64_t)) {
    if (in.size > SIZE_MAX) {  // on a 32-bit CPU, a file larger than the address space
      std::fprintf(stderr, "%s: too large to map\n", argv[1]);
      return 1;
    }
  }
  if (st.st_size > 0) {
    void* mapped = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
      std::perror(argv[1]);
      return 1;
    }
    madvise(mapped, static_cast<size_t>(st.st_size), MADV_SEQUENTIAL);
    in.data = static_cast<const uint8_t*>(mapped);
  }
  bool listed = list(in);
  flush();
  return listed ? 0 : 1;
}
