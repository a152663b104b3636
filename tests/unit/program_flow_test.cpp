// The three ways of a run: the usage line, a file of another kind, and the listing, with
// what each opens, writes and closes.
#include "listing/program_flow.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fixtures/signature_file.h"
#include "listing_support.h"

namespace tarnbek {
namespace {

using namespace std::string_literals;

// A tail of blanks counts as no argument. The run must stop before it asks even for the current
// directory, and status 2 sets this case apart from the 1 of a wrong file. The usage line goes to
// standard output, not to the console where run-time reports appear.
TEST(RunListing, NoArgumentWritesTheUsageLine) {
  for (const char* tail : {"", "   "}) {
    ListingRun listing(tail);
    listing.run();
    EXPECT_EQ(listing.status, 2);
    EXPECT_EQ(listing.output(), "Usage: tarnbek <inputfile>\r\n");
    EXPECT_FALSE(listing.touchedFiles());
    EXPECT_EQ(listing.f.dos.console, "");
  }
}

// The file is stored under the fixed path /WORK/DATA.SIG, so the run finds it only after trimming,
// upper-casing and adding the current directory. The output is empty because the file has no
// records.
TEST(RunListing, BlanksAroundTheNameAreTrimmedAndTheNameUpperCased) {
  ListingRun listing("  data.sig  ");
  listing.file(testing::SignatureFile().bytes()).run();
  EXPECT_EQ(listing.status, 0);
  EXPECT_EQ(listing.f.dos.callsOf("open"), std::vector<std::string>{"open /WORK/DATA.SIG 2"});
  EXPECT_EQ(listing.output(), "");
}

// No such file exists, so the run creates it, and the create call shows the full name that was
// built.
TEST(RunListing, BlanksInsideTheNameStay) {
  ListingRun listing("my file");
  listing.run();
  EXPECT_EQ(listing.f.dos.callsOf("create"), std::vector<std::string>{"create /WORK/MY FILE"});
}

TEST(RunListing, FileOfAnotherKindGetsTheMessageAndIsClosed) {
  // Near misses of the magic: nothing at all, one byte short, one letter in the other case, a
  // wrong last byte before an otherwise complete record, and a blank in front. The s suffix keeps
  // the 0x00 bytes in the texts that have them.
  const std::string others[] = {
      "",
      "9g8QP2V",
      "9G8QP2VA\0\0"s,
      "9g8QP2Vb\0\0\x01\x00\x41\x00\x01\x01\x00\x00\x00"s,
      " 9g8QP2Va",
  };
  for (const std::string& bytes : others) {
    ListingRun listing;
    listing.file(bytes).run();
    EXPECT_EQ(listing.status, 1);
    EXPECT_EQ(listing.output(), "File is not a signature file\r\n");
    // The handle is 5 and the read asks for 8 bytes, even when the file is empty or shorter.
    // Nothing past the magic is read before the file is refused.
    EXPECT_EQ(listing.f.dos.callsOf("read"), std::vector<std::string>{"read 5 8"}) << "one read of the magic";
    EXPECT_EQ(listing.f.dos.callsOf("close"), std::vector<std::string>{"close 5"});
    EXPECT_EQ(listing.f.dos.console, "");
  }
}

// Opening a missing name creates it, and the empty file then fails the magic check like any other
// wrong file. The run does not remove it, so a mistyped name leaves an empty file behind.
TEST(RunListing, MissingNameIsCreatedEmptyAndStays) {
  ListingRun listing("new.sig");
  listing.run();
  EXPECT_EQ(listing.status, 1);
  EXPECT_EQ(listing.output(), "File is not a signature file\r\n");
  ASSERT_TRUE(listing.f.dos.exists("/WORK/NEW.SIG"));
  EXPECT_EQ(listing.f.dos.contents("/WORK/NEW.SIG"), "");
}

TEST(RunListing, HeaderOnlyOrMagicOnlyListsNothing) {
  // The first file ends right after the magic, without a header word; the second has a header word
  // of 0xFFFF and no records. Both count as signature files, so the header word's absence or value
  // does not cause a refusal.
  for (const std::string& bytes : {std::string("9g8QP2Va"), testing::SignatureFile().headerWord(0xFFFF).bytes()}) {
    ListingRun listing;
    listing.file(bytes).run();
    EXPECT_EQ(listing.status, 0);
    EXPECT_EQ(listing.output(), "");
    EXPECT_EQ(listing.f.dos.console, "");
    EXPECT_TRUE(listing.f.dos.openHandles().empty()) << "the normal end closes the file";
  }
}

// A refusal's line that cannot be handed on ends with the failure's own status.
TEST(RunListing, ARefusalWhoseLineIsLostEndsWithTheWritesError) {
  // The empty tail takes the usage path and the other the wrong-file path. They would end with 2
  // and 1, but the failed flush replaces both with the disk-full error.
  for (const char* tail : {"", "data.sig"}) {
    ListingRun listing(tail);
    listing.file("not a signature file");
    listing.f.dos.stage(FakeDos::Call::flushStandardOutput, 1, FakeDos::Fault::error(doscode::diskFull));
    listing.run();
    EXPECT_EQ(listing.status, rte::diskFull) << tail;
    EXPECT_EQ(listing.report(), runTimeReport("Disk full")) << tail;
  }
}

TEST(RunListing, RefusedOpenEndsWithItsReport) {
  // The status is the run-time error's number, the same one its text has under class 0x10 in the
  // message table. A leading tab is not trimmed as blanks are, so it makes the name bad.
  const std::pair<std::string, std::pair<int, std::string>> cases[] = {
      {"\tdata.sig", {64, "Bad file name"}},
      {"lpt1:", {54, "Bad file mode"}},
      {"pipe:", {68, "Device unavailable"}},
      {"nodir/x", {76, "Path not found"}},
  };
  for (const auto& [tail, expected] : cases) {
    ListingRun listing(tail);
    listing.run();
    EXPECT_EQ(listing.status, expected.first) << tail;
    EXPECT_EQ(listing.report(), runTimeReport(expected.second)) << tail;
    EXPECT_EQ(listing.output(), "");
  }
}

TEST(RunListing, TheWorkedExample) {
  std::string bytes = testing::workedExample();
  // Fixes the size of the shared example first, so that a changed fixture shows up here and not as
  // a puzzling difference in the listing.
  ASSERT_EQ(bytes.size(), 60u);
  ListingRun listing;
  listing.file(bytes).run();
  EXPECT_EQ(listing.status, 0);
  EXPECT_EQ(listing.output(), testing::kWorkedExampleListing);
  EXPECT_EQ(listing.f.dos.console, "");
  // The normal end has to close the file after records were listed too, not just when there were
  // none.
  EXPECT_TRUE(listing.f.dos.openHandles().empty());
}

}  // namespace
}  // namespace tarnbek
