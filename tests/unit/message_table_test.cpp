// The message table: its stored form, every entry in stored order, and the search.
#include "runtime/message_table.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace tarnbek {
namespace {

using Entry = std::tuple<int, int, std::string>;  // class, number, text

// Reads the stored form as the run time would: the tag, entries up to the end marker.
std::vector<Entry> parseStored(std::span<const uint8_t> stored, size_t& endOfMarker) {
  std::vector<Entry> entries;
  // Entries start right after the 8-byte tag, whose content the calling test checks itself.
  size_t at = 8;
  // The marker is looked for only where an entry would start, and both bytes must be 0xFF. Number
  // 255 of class 0x10 is stored as FF 10 and so does not end the loop. The bound on at + 1 keeps
  // the two-byte look inside the span when the marker is missing.
  while (at + 1 < stored.size() && !(stored[at] == 0xFF && stored[at + 1] == 0xFF)) {
    // The number is stored before the class, the reverse of the order in Entry and in
    // lookupMessage's arguments.
    int number = stored[at], messageClass = stored[at + 1];
    size_t end = at + 2;
    while (end < stored.size() && stored[end] != 0) ++end;
    // The failure is recorded but parsing goes on: the text takes the remaining bytes, and the
    // next position lies past the end, which stops the loop.
    if (end == stored.size()) ADD_FAILURE() << "entry at " << at << " has no 0x00";
    auto text = stored.subspan(at + 2, end - at - 2);
    entries.emplace_back(messageClass, number, std::string(text.begin(), text.end()));
    // Steps over the 0x00 as well. "STOP" takes 7 bytes: number, class, four letters and the
    // terminator.
    at = end + 1;
  }
  // This equals the table's size only if the marker is its last two bytes. When the loop ran off
  // the end instead, the result is larger than the size, so the caller's comparison fails.
  endOfMarker = at + 2;
  return entries;
}

TEST(MessageTable, StoredFormIsTagEntriesAndEndMarker) {
  auto stored = storedMessageTable();
  // The tag and the marker alone take 8 + 2 bytes. This has to be an ASSERT, because the lines
  // below index the span without checking.
  ASSERT_GE(stored.size(), 10u);
  EXPECT_EQ(std::string(stored.begin(), stored.begin() + 8), "<<FMSG>>");
  size_t endOfMarker = 0;
  auto entries = parseStored(stored, endOfMarker);
  EXPECT_EQ(endOfMarker, stored.size()) << "the end marker FF FF closes the table, nothing after it";
  EXPECT_EQ(stored[stored.size() - 2], 0xFF);
  EXPECT_EQ(stored[stored.size() - 1], 0xFF);

  // The order matters as much as the texts, since the vectors are compared element by element; a
  // new message needs its row here at the place where it is stored. Numbers have gaps and repeat
  // between classes: 7 occurs under 0x10, 0x80 and 0x90. Control bytes and outer blanks belong to
  // the text, as in "Bytes free\r" and " in ".
  const std::vector<Entry> expected = {
      {0x10, 2, "Syntax error"},
      {0x10, 3, "RETURN without GOSUB"},
      {0x10, 4, "Out of DATA"},
      {0x10, 5, "Illegal function call"},
      {0x10, 6, "Overflow"},
      {0x10, 7, "Out of memory"},
      {0x10, 9, "Subscript out of range"},
      {0x10, 10, "Duplicate definition"},
      {0x10, 11, "Division by zero"},
      {0x10, 13, "Type mismatch"},
      {0x10, 14, "Out of string space"},
      {0x10, 16, "String formula too complex"},
      {0x10, 19, "No RESUME"},
      {0x10, 20, "RESUME without error"},
      {0x10, 24, "Device timeout"},
      {0x10, 25, "Device fault"},
      {0x10, 27, "Out of paper"},
      {0x10, 39, "CASE ELSE expected"},
      {0x10, 40, "Variable required"},
      {0x10, 50, "FIELD overflow"},
      {0x10, 51, "Internal error"},
      {0x10, 52, "Bad file name or number"},
      {0x10, 53, "File not found"},
      {0x10, 54, "Bad file mode"},
      {0x10, 55, "File already open"},
      {0x10, 56, "FIELD statement active"},
      {0x10, 57, "Device I/O error"},
      {0x10, 58, "File already exists"},
      {0x10, 59, "Bad record length"},
      {0x10, 61, "Disk full"},
      {0x10, 62, "Input past end of file"},
      {0x10, 63, "Bad record number"},
      {0x10, 64, "Bad file name"},
      {0x10, 67, "Too many files"},
      {0x10, 68, "Device unavailable"},
      {0x10, 69, "Communication-buffer overflow"},
      {0x10, 70, "Permission denied"},
      {0x10, 71, "Disk not ready"},
      {0x10, 72, "Disk-media error"},
      {0x10, 73, "Advanced feature unavailable"},
      {0x10, 74, "Rename across disks"},
      {0x10, 75, "Path/File access error"},
      {0x10, 76, "Path not found"},
      {0x10, 255, "Unprintable error"},
      {0x80, 0, "Redo from start"},
      {0x80, 1, "Bytes free\r"},
      {0x80, 6, "Random-number seed (-32768 to 32767)"},
      {0x80, 7, "Hit any key to return to system"},
      {0x80, 8, " in "},
      {0x80, 9, " of "},
      {0x80, 10, "line "},
      {0x80, 11, "module "},
      {0x80, 12, " at address "},
      {0x80, 13, "*Break*"},
      {0x90, 0, "String space corrupt"},
      {0x90, 5, "Error in EXE file"},
      {0x90, 6, "STOP"},
      {0x90, 7, "Out of stack space"},
      {0x94, 0, "No line number in "},
      {0x98, 0, "Requires DOS 2.10 or later"},
      {0x98, 1, "Error during run-time initialization"},
      {0x98, 2, "Out of memory"},
      {0x98, 3, "DOS memory-arena error"},
      {0x98, 4, "Far heap corrupt"},
      {0x9A, 0, "R6000\r\n- stack overflow\r\n"},
      {0x9A, 2, "R6002\r\n- floating point not loaded\r\n"},
      {0x9A, 3, "R6003\r\n- integer divide by 0\r\n"},
      {0x9A, 8, "R6008\r\n- not enough space for arguments\r\n"},
      {0x9A, 9, "R6009\r\n- not enough space for environment\r\n"},
      {0x9A, 12, "R6012\r\n- illegal near pointer use\r\n"},
      {0x9A, 13, "R6013\r\n- illegal far pointer use\r\n"},
      {0x9A, 14, "R6014\r\n- control-BREAK encountered\r\n"},
      {0x9A, 15, "R6015\r\n- unexpected interrupt\r\n"},
      {0x9A, 255, "\r\nrun-time error "},
  };
  EXPECT_EQ(entries, expected);
}

// Neither key is enough alone. Number 7 has three different texts in three classes, and "Out of
// memory" is stored twice, as 7 of class 0x10 and 2 of class 0x98. The last two lookups check that
// blanks and line ends come back untrimmed and that a number of 255 is not taken for the end
// marker.
TEST(MessageTable, LookupFindsClassAndNumberTogether) {
  EXPECT_EQ(lookupMessage(0x10, 53), "File not found");
  EXPECT_EQ(lookupMessage(0x10, 7), "Out of memory");
  EXPECT_EQ(lookupMessage(0x98, 2), "Out of memory");
  EXPECT_EQ(lookupMessage(0x80, 12), " at address ");
  EXPECT_EQ(lookupMessage(0x9A, 255), "\r\nrun-time error ");
}

// Most of these keys are half right: number 1 exists under class 0x80 but not 0x10, and class 0x98
// stops at 4 although 5 exists elsewhere. A search that compared before testing for the end would
// match FF FF and return whatever follows the table.
TEST(MessageTable, LookupWithoutAnEntryFindsNothing) {
  EXPECT_EQ(lookupMessage(0x10, 1), std::nullopt);
  EXPECT_EQ(lookupMessage(0x10, 100), std::nullopt);
  EXPECT_EQ(lookupMessage(0x00, 53), std::nullopt) << "class byte 0 is the report's reading, not the table's";
  EXPECT_EQ(lookupMessage(0x98, 5), std::nullopt);
  EXPECT_EQ(lookupMessage(0xFF, 0xFF), std::nullopt) << "the end marker is no entry";
}

}  // namespace
}  // namespace tarnbek
