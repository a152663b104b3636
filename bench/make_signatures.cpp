// make_signatures: writes well-formed signature files of any size for the benchmark, and the
// small readable sample that the project ships.
//
//   make_signatures --records N --seed S OUT   N generated records, the same bytes for the same S
//   make_signatures --sample OUT               the shipped sample (samples/sample.sig)
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kMagic = "9g8QP2Va";

// splitmix64: small, fast, and the same sequence on every platform and compiler, which the
// standard library's distributions do not promise.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 to bound - 1.
  uint32_t below(uint32_t bound) { return static_cast<uint32_t>(next() % bound); }

 private:
  uint64_t state_;
};

struct Condition {
  uint16_t sourceOffset;
  uint8_t kind;
  uint16_t operand;  // destFunction or destOffset; for kind 0 the first two filler bytes
};

struct Record {
  int16_t id;
  std::string name;
  uint8_t majorVersion;
  uint8_t minorVersion;
  int16_t length;  // words of data block
  std::vector<Condition> conditions;
};

// The file's bytes, little-endian as the format lays them down.
class Writer {
 public:
  explicit Writer(uint16_t headerWord) {
    bytes_.append(kMagic);
    word(headerWord);
  }

  void record(const Record& r, Random& filler) {
    word(static_cast<uint16_t>(r.id));
    bytes_.append(r.name);
    byte(0x00);
    byte(r.minorVersion);  // minor comes first in the file
    byte(r.majorVersion);
    word(static_cast<uint16_t>(r.length));
    for (int i = 0; i < 2 * r.length; ++i) byte(static_cast<uint8_t>(filler.next()));
    byte(static_cast<uint8_t>(r.conditions.size()));
    for (const Condition& c : r.conditions) {
      word(c.sourceOffset);
      byte(c.kind);
      if (c.kind > 2) continue;  // kinds 3 to 255 end with their kind byte
      word(c.operand);
      for (int i = 0; i < 3; ++i) byte(static_cast<uint8_t>(filler.next()));
    }
  }

  std::string& bytes() { return bytes_; }

 private:
  void byte(uint8_t b) { bytes_ += static_cast<char>(b); }
  void word(uint16_t w) {
    byte(static_cast<uint8_t>(w & 0xFF));
    byte(static_cast<uint8_t>(w >> 8));
  }

  std::string bytes_;
};

// One record of the benchmark's mix: 0 to 31 words of data block, 0 to 6 conditions mostly of
// kinds 0 to 2 with a few of 3 to 255, names of 0 to 23 printable characters and now and then
// a longer one.
Record randomRecord(Random& random) {
  Record r;
  r.id = static_cast<int16_t>(random.next());
  size_t nameLength = random.below(64) == 0 ? 24 + random.below(57) : random.below(24);
  for (size_t i = 0; i < nameLength; ++i) r.name += static_cast<char>(0x20 + random.below(0x7F - 0x20));
  r.majorVersion = static_cast<uint8_t>(random.below(16) == 0 ? random.below(256) : random.below(10));
  r.minorVersion = static_cast<uint8_t>(random.below(16) == 0 ? random.below(256) : random.below(100));
  r.length = static_cast<int16_t>(random.below(32));
  uint32_t count = random.below(7);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t pick = random.below(10);
    uint8_t kind = pick < 3 ? 0 : pick < 6 ? 1 : pick < 9 ? 2 : static_cast<uint8_t>(3 + random.below(253));
    r.conditions.push_back({static_cast<uint16_t>(random.next()), kind, static_cast<uint16_t>(random.next())});
  }
  return r;
}

// The shipped sample: every kind of line the listing has, and the cases a reader meets first.
std::vector<Record> sampleRecords() {
  return {
      {1, "MAIN", 1, 2, 3, {{0x0010, 1, 2}, {0x00A4, 0, 0}, {0xFFFE, 2, 0x01F0}}},
      {-2, "", 3, 0, 0, {}},                                   // empty name, negative id
      {3, "InitVideo", 1, 10, 5, {{0x0000, 2, 0xFFFF}}},       // version 1.10; 0x0 and 0xFFFF
      {4, "Read Key (wait)", 2, 0, 0, {{0x0042, 1, 0xFFFF}}},  // destFunction -1
      {7, "Kind7", 1, 0, 1, {{0x0100, 7, 0}, {0x1234, 1, 5}}},  // a 3-byte kind-7 entry, then kind 1
      {8, "OnlySkipped", 1, 1, 2, {{0x0200, 0, 0}, {0x0208, 0, 0}}},
      {9, "OtherKinds", 1, 2, 0, {{0x0300, 3, 0}, {0x0303, 200, 0}, {0x0306, 255, 0}}},
      {-1, "PrintString$", 4, 25, 31, {{0x0007, 2, 0x0123}, {0x000B, 3, 0}, {0x0011, 1, 300}}},
      {32767, "Largest id", 255, 0, 16, {}},  // version 255.0
      {-32768, "Smallest id", 0, 0, 4, {{0xABCD, 1, static_cast<uint16_t>(-32768)}, {0xABD5, 2, 0x0FAB}}},
      {12, "Sort_Table", 2, 3, 8, {{0x0020, 1, 14}, {0x0028, 2, 0x0064}, {0x0030, 0, 0}, {0x0038, 1, 0}}},
      {13, "Done.", 1, 0, 0, {}},
  };
}

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: make_signatures --records N --seed S OUT\n       make_signatures --sample OUT\n");
  std::exit(2);
}

uint64_t number(const char* text) {
  char* end = nullptr;
  errno = 0;
  unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') usage();
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t records = 0, seed = 1;
  bool sample = false, haveRecords = false;
  const char* out = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--records" && i + 1 < argc) {
      records = number(argv[++i]);
      haveRecords = true;
    } else if (arg == "--seed" && i + 1 < argc) {
      seed = number(argv[++i]);
    } else if (arg == "--sample") {
      sample = true;
    } else if (!arg.starts_with("--") && !out) {
      out = argv[i];
    } else {
      usage();
    }
  }
  if (!out || sample == haveRecords) usage();

  FILE* file = std::fopen(out, "wb");
  if (!file) {
    std::fprintf(stderr, "make_signatures: cannot write %s: %s\n", out, std::strerror(errno));
    return 1;
  }
  // Written out a block at a time, so that a file of any size takes little memory.
  bool ok = true;
  auto drain = [&](std::string& bytes) {
    ok = ok && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    bytes.clear();
  };

  Random random(seed);
  Writer writer(sample ? 0 : static_cast<uint16_t>(random.next()));
  if (sample) {
    Random filler(0x5A);  // the sample's data blocks are filler all the same, but fixed
    for (const Record& r : sampleRecords()) writer.record(r, filler);
  } else {
    for (uint64_t i = 0; i < records; ++i) {
      writer.record(randomRecord(random), random);
      if (writer.bytes().size() >= (1u << 20)) drain(writer.bytes());
    }
  }
  drain(writer.bytes());
  if (std::fclose(file) != 0 || !ok) {
    std::fprintf(stderr, "make_signatures: cannot write %s: %s\n", out, std::strerror(errno));
    return 1;
  }
  return 0;
}
