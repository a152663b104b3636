// End to end: the listing, the usage line, the message for other files, and how a name on
// the command line finds its file on a host whose file names tell case apart.
#include <sys/stat.h>

#include "../fixtures/signature_file.h"
#include "e2e_fixture.h"

namespace tarnbek::e2e {
namespace {

using testing::Record;
using testing::SignatureFile;
using testing::workedExample;

const std::string kJunk = "not a signature file at all";

class ListingTest : public E2eTest {};

TEST_F(ListingTest, WorkedExampleGivesItsFourLines) {
  putInput("EXAMPLE.SIG", workedExample());
  Outcome piped = run({"EXAMPLE.SIG"});
  EXPECT_EQ(piped.out, kWorkedExampleListing);
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.exitStatus, 0);

  Invocation toFile = invocation({"EXAMPLE.SIG"});
  toFile.stdoutTo = StdoutTo::file;
  toFile.stdoutFile = path("listing.txt");
  EXPECT_EQ(runTarnbek(toFile).exitStatus, 0);
  EXPECT_EQ(readFileBytes(path("listing.txt")), kWorkedExampleListing);
}

TEST_F(ListingTest, NoArgumentOrOnlyBlanksGivesTheUsageLine) {
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{{}, {""}, {"   "}, {" ", "  "}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Outcome result = run(args);
    EXPECT_EQ(result.out, kUsageLine);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_TRUE(entries().empty()) << "the usage line touches no file";
  }
}

// Hostile lengths: the data block skip never moves the position backwards, and the line
// shows the length as read.
TEST_F(ListingTest, LengthOutsideTheFormatStillWalksForward) {
  putInput("ODD.SIG", SignatureFile()
                          .record(Record(1, "A", 1, 0).length(16384).data(std::string(32768, '\x11')))
                          .record(Record(2, "B", 2, 0).length(-1).data(std::string(65534, '\x22')))
                          .record(Record(3, "C", 3, 0).length(-32768))  // 16-bit product 0: no block
                          .record(Record(4, "D", 4, 0).length(-16384))
                          .bytes());
  Outcome result = run({"odd.sig"});
  EXPECT_EQ(result.out,
            "1, A, 1.0, length = 16384\r\n"
            "2, B, 2.0, length = -1\r\n"
            "3, C, 3.0, length = -32768\r\n"
            "4, D, 4.0, length = -16384\r\n");
  EXPECT_EQ(result.exitStatus, 0);
}

TEST_F(ListingTest, FilesWithoutTheMagic) {
  const std::string magic = testing::kSignatureMagic;
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"seven bytes of the magic", magic.substr(0, 7)},
      {"the magic in upper case", "9G8QP2VA" + std::string(20, '\0')},
      {"one byte off", "9g8QP2Vb" + SignatureFile().bytes().substr(8)},
      {"text", kJunk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    putInput("IN.SIG", c.bytes);
    Outcome result = run({"in.sig"});
    EXPECT_EQ(result.out, kNotASignatureFile);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 1);
  }
}

TEST_F(ListingTest, MagicAloneOrWithHeaderListsNothing) {
  for (size_t size : {8u, 10u}) {
    putInput("HEAD.SIG", SignatureFile().bytes().substr(0, size));
    Outcome result = run({"head.sig"});
    EXPECT_EQ(result.out, "") << size;
    EXPECT_EQ(result.exitStatus, 0) << size;
  }
}

// A name is upper-cased, then each component is matched against its directory: an exact
// match wins, else the first match without regard to case, in byte order.
TEST_F(ListingTest, NameFindsItsFileWhateverTheCase) {
  if (hostUnderTest() == Host::windows) GTEST_SKIP() << "on Windows the file system finds names without regard to case itself";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // path, contents
    std::vector<std::string> args;
    std::string_view expected;
  } cases[] = {
      {"upper-cased", {{"X.SIG", workedExample()}}, {"x.sig"}, kWorkedExampleListing},
      {"blanks around", {{"DATA.SIG", workedExample()}}, {"  data.sig  "}, kWorkedExampleListing},
      {"lower case on disk", {{"main.sig", workedExample()}}, {"main.sig"}, kWorkedExampleListing},
      {"exact match wins",
       {{"Main.sig", kJunk}, {"MAIN.SIG", workedExample()}, {"main.sig", kJunk}},
       {"main.sig"},
       kWorkedExampleListing},
      {"first in byte order", {{"Main.Sig", workedExample()}, {"mAIN.SIG", kJunk}, {"main.sig", kJunk}},
       {"main.sig"},
       kWorkedExampleListing},
      {"first in byte order, the other way", {{"Main.Sig", kJunk}, {"main.sig", workedExample()}},
       {"main.sig"},
       kNotASignatureFile},
      {"directories too", {{"Sub/Dir/x.Sig", workedExample()}}, {"sub/dir/X.sig"}, kWorkedExampleListing},
      {"backslashes separate", {{"Sub/Dir/x.Sig", workedExample()}}, {"sub\\dir\\x.sig"}, kWorkedExampleListing},
      {"dot and dot-dot", {{"sub/a.sig", workedExample()}}, {"./sub/../SUB/./a.sig"}, kWorkedExampleListing},
      {"the name ends at a carriage return", {{"X.SIG", workedExample()}}, {"x.sig\rjunk"}, kWorkedExampleListing},
      // Only a to z fold: bytes from 0x80 up are matched as they are.
      {"non-ASCII bytes kept", {{"\xC3\xA9.sig", workedExample()}}, {"\xC3\xA9.sig"}, kWorkedExampleListing},
      {"non-ASCII bytes do not fold", {{"\xC3\x89.SIG", workedExample()}}, {"\xC3\xA9.sig"}, kNotASignatureFile},
      {"arguments joined by one blank", {{"TWO WORDS.SIG", workedExample()}}, {"two", "words.sig"},
       kWorkedExampleListing},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string place = "case" + std::to_string(number++);
    for (const auto& [name, bytes] : c.files) {
      std::filesystem::create_directories(path(place + "/" + name).parent_path());
      putInput(place + "/" + name, bytes);
    }
    Invocation how = invocation(c.args);
    how.dir = path(place);
    Outcome result = runTarnbek(how);
    EXPECT_EQ(result.out, c.expected);
    EXPECT_EQ(result.exitStatus, c.expected == kNotASignatureFile ? 1 : 0);
  }
}

TEST_F(ListingTest, AbsoluteNameStartsAtTheRoot) {
  putInput("ABS.SIG", workedExample());
  EXPECT_EQ(run({path("abs.sig").string()}).out, kWorkedExampleListing);
}

TEST_F(ListingTest, CharacterDevicesReadAsTheirBytes) {
  for (const char* device : {"/dev/null", "/dev/zero"}) {
    Outcome result = run({device});
    EXPECT_EQ(result.out, kNotASignatureFile) << device;
    EXPECT_EQ(result.exitStatus, 1) << device;
  }
}

// DOS creates a missing file when it is opened; the empty file stays behind.
TEST_F(ListingTest, MissingNameIsCreatedEmptyInUpperCase) {
  std::filesystem::create_directory(path("Sub"));
  for (int repeat = 0; repeat < 2; ++repeat) {
    Outcome result = run({"new.sig"});
    EXPECT_EQ(result.out, kNotASignatureFile);
    EXPECT_EQ(result.exitStatus, 1);
  }
  EXPECT_EQ(entries(), (std::vector<std::string>{"NEW.SIG", "Sub"}));
  EXPECT_EQ(std::filesystem::file_size(path("NEW.SIG")), 0u);

  EXPECT_EQ(run({"sub/other.sig"}).out, kNotASignatureFile);
  EXPECT_EQ(entries("Sub"), std::vector<std::string>{"OTHER.SIG"});
}

TEST_F(ListingTest, ReadOnlyFileOpens) {
  putInput("RO.SIG", workedExample());
  chmod(path("RO.SIG").c_str(), 0444);
  Outcome result = run({"ro.sig"});
  EXPECT_EQ(result.out, kWorkedExampleListing);
  EXPECT_EQ(result.exitStatus, 0);
}

TEST_F(ListingTest, NamesOfSixteenThousandBytesList) {
  std::string name(16000, 'N');
  putInput("LONG.SIG", SignatureFile().record(Record(7, name, 1, 0).destOffset(1, 2)).bytes());
  Outcome result = run({"long.sig"});
  EXPECT_EQ(result.out,
            "7, " + name + ", 1.0, length = 0\r\n  Condition: Jump source offset = 0x1 dest. offset = 0x2\r\n");
  EXPECT_EQ(result.exitStatus, 0);
}

// Decimal numbers of every width and sign, at both ends of their ranges, in every place a
// record line has one.
TEST_F(ListingTest, NumbersOfEveryWidthAndSign) {
  SignatureFile file;
  std::string listing;
  const int16_t ids[] = {0, 7, 10, 99, 100, 999, 1000, 9999, 10000, 32767, -1, -9, -10, -99, -100, -999, -1000, -9999, -10000, -32768};
  const uint8_t versions[] = {0, 9, 10, 99, 100, 255};
  for (size_t i = 0; i < std::size(ids); ++i) {
    uint8_t major = versions[i % std::size(versions)], minor = versions[(i + 1) % std::size(versions)];
    // Lengths a data block of zeros follows; -32768 passes over none.
    const int16_t lengths[] = {0, 7, 10, 99, 100, 999, 1000, 9999, 10000, 16383, -32768};
    int16_t length = lengths[i % std::size(lengths)];
    file.record(Record(ids[i], "N", major, minor).length(length));
    listing += std::to_string(ids[i]) + ", N, " + std::to_string(major) + "." + std::to_string(minor) +
               ", length = " + std::to_string(length) + "\r\n";
  }
  putInput("NUMBERS.SIG", file.bytes());
  Outcome result = run({"numbers.sig"});
  EXPECT_EQ(result.out, listing);
  EXPECT_EQ(result.exitStatus, 0);
}

// Each CR or LF in a name becomes CR LF, wherever it stands: in the first bytes, in a later
// block of the name, at its end, and on either side of the end of the host's first 64 KB.
TEST_F(ListingTest, LineBreaksInNamesBecomeLineEnds) {
  const std::string wide(37, 'W');
  // Before the second record's name: 8 bytes of magic, the header word, a first record of
  // 65,516 bytes and the id. Its name starts 8 bytes before the first block's end.
  auto acrossTheBlockEnd = [](std::string name) {
    return SignatureFile().record(Record(1, "AB", 1, 0).data(std::string(65506, '\x11'))).record(Record(2, name, 1, 0)).bytes();
  };
  const std::string firstLine = "1, AB, 1.0, length = 32753\r\n";
  struct Case {
    std::string label;
    std::string file;
    std::string listing;
  };
  for (const Case& c : std::vector<Case>{
           {"short name", SignatureFile().record(Record(1, "A\rB\nC", 1, 0)).bytes(), "1, A\r\nB\r\nC, 1.0, length = 0\r\n"},
           {"first and last byte", SignatureFile().record(Record(1, "\r" + wide + "\n", 1, 0)).bytes(),
            "1, \r\n" + wide + "\r\n, 1.0, length = 0\r\n"},
           {"a later block", SignatureFile().record(Record(1, wide + "\r\n" + wide, 1, 0)).bytes(),
            "1, " + wide + "\r\n\r\n" + wide + ", 1.0, length = 0\r\n"},
           {"a plain name after one with a break",
            SignatureFile().record(Record(1, "X\rY", 1, 0)).record(Record(2, wide, 1, 0)).bytes(),
            "1, X\r\nY, 1.0, length = 0\r\n2, " + wide + ", 1.0, length = 0\r\n"},
           {"first byte of the next block", acrossTheBlockEnd("ABCDEFGH\rIJ"), firstLine + "2, ABCDEFGH\r\nIJ, 1.0, length = 0\r\n"},
           {"within the next block", acrossTheBlockEnd("ABCDEFGHI\nJ"), firstLine + "2, ABCDEFGHI\r\nJ, 1.0, length = 0\r\n"},
           {"last byte of the first block", acrossTheBlockEnd("ABCDEFG\rHIJ"), firstLine + "2, ABCDEFG\r\nHIJ, 1.0, length = 0\r\n"},
       }) {
    SCOPED_TRACE(c.label);
    putInput("BREAKS.SIG", c.file);
    Outcome result = run({"breaks.sig"});
    EXPECT_EQ(result.out, c.listing);
    EXPECT_EQ(result.exitStatus, 0);
  }
}

}  // namespace
}  // namespace tarnbek::e2e
