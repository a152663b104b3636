// The message table in its stored form, and the search through it.
#include "runtime/message_table.h"

namespace tarnbek {

namespace {

// Each entry: number, class, the text, 0x00. Adjacent literals keep each escape apart from
// the text that follows it.
constexpr char kStored[] =
    "<<FMSG>>"
    // class 0x10
    "\x02" "\x10" "Syntax error\0"
    "\x03" "\x10" "RETURN without GOSUB\0"
    "\x04" "\x10" "Out of DATA\0"
    "\x05" "\x10" "Illegal function call\0"
    "\x06" "\x10" "Overflow\0"
    "\x07" "\x10" "Out of memory\0"
    "\x09" "\x10" "Subscript out of range\0"
    "\x0A" "\x10" "Duplicate definition\0"
    "\x0B" "\x10" "Division by zero\0"
    "\x0D" "\x10" "Type mismatch\0"
    "\x0E" "\x10" "Out of string space\0"
    "\x10" "\x10" "String formula too complex\0"
    "\x13" "\x10" "No RESUME\0"
    "\x14" "\x10" "RESUME without error\0"
    "\x18" "\x10" "Device timeout\0"
    "\x19" "\x10" "Device fault\0"
    "\x1B" "\x10" "Out of paper\0"
    "\x27" "\x10" "CASE ELSE expected\0"
    "\x28" "\x10" "Variable required\0"
    "\x32" "\x10" "FIELD overflow\0"
    "\x33" "\x10" "Internal error\0"
    "\x34" "\x10" "Bad file name or number\0"
    "\x35" "\x10" "File not found\0"
    "\x36" "\x10" "Bad file mode\0"
    "\x37" "\x10" "File already open\0"
    "\x38" "\x10" "FIELD statement active\0"
    "\x39" "\x10" "Device I/O error\0"
    "\x3A" "\x10" "File already exists\0"
    "\x3B" "\x10" "Bad record length\0"
    "\x3D" "\x10" "Disk full\0"
    "\x3E" "\x10" "Input past end of file\0"
    "\x3F" "\x10" "Bad record number\0"
    "\x40" "\x10" "Bad file name\0"
    "\x43" "\x10" "Too many files\0"
    "\x44" "\x10" "Device unavailable\0"
    "\x45" "\x10" "Communication-buffer overflow\0"
    "\x46" "\x10" "Permission denied\0"
    "\x47" "\x10" "Disk not ready\0"
    "\x48" "\x10" "Disk-media error\0"
    "\x49" "\x10" "Advanced feature unavailable\0"
    "\x4A" "\x10" "Rename across disks\0"
    "\x4B" "\x10" "Path/File access error\0"
    "\x4C" "\x10" "Path not found\0"
    "\xFF" "\x10" "Unprintable error\0"
    // class 0x80
    "\x00" "\x80" "Redo from start\0"
    "\x01" "\x80" "Bytes free\r\0"
    "\x06" "\x80" "Random-number seed (-32768 to 32767)\0"
    "\x07" "\x80" "Hit any key to return to system\0"
    "\x08" "\x80" " in \0"
    "\x09" "\x80" " of \0"
    "\x0A" "\x80" "line \0"
    "\x0B" "\x80" "module \0"
    "\x0C" "\x80" " at address \0"
    "\x0D" "\x80" "*Break*\0"
    // class 0x90
    "\x00" "\x90" "String space corrupt\0"
    "\x05" "\x90" "Error in EXE file\0"
    "\x06" "\x90" "STOP\0"
    "\x07" "\x90" "Out of stack space\0"
    // class 0x94
    "\x00" "\x94" "No line number in \0"
    // class 0x98
    "\x00" "\x98" "Requires DOS 2.10 or later\0"
    "\x01" "\x98" "Error during run-time initialization\0"
    "\x02" "\x98" "Out of memory\0"
    "\x03" "\x98" "DOS memory-arena error\0"
    "\x04" "\x98" "Far heap corrupt\0"
    // class 0x9a
    "\x00" "\x9A" "R6000\r\n- stack overflow\r\n\0"
    "\x02" "\x9A" "R6002\r\n- floating point not loaded\r\n\0"
    "\x03" "\x9A" "R6003\r\n- integer divide by 0\r\n\0"
    "\x08" "\x9A" "R6008\r\n- not enough space for arguments\r\n\0"
    "\x09" "\x9A" "R6009\r\n- not enough space for environment\r\n\0"
    "\x0C" "\x9A" "R6012\r\n- illegal near pointer use\r\n\0"
    "\x0D" "\x9A" "R6013\r\n- illegal far pointer use\r\n\0"
    "\x0E" "\x9A" "R6014\r\n- control-BREAK encountered\r\n\0"
    "\x0F" "\x9A" "R6015\r\n- unexpected interrupt\r\n\0"
    "\xFF" "\x9A" "\r\nrun-time error \0"
    "\xFF\xFF";  // the end marker

// The search uses only the length of this tag, 8 bytes, and never compares its text. It must stay
// as long as the opening of kStored, or the walk would start in the middle of an entry.
constexpr std::string_view kTag = "<<FMSG>>";

}  // namespace

// The view covers static storage, so it stays valid for the whole run, and it includes both the
// tag and the end marker. The length has to come from the array, since the 0x00 after each text
// would end a C string at the first entry.
std::span<const uint8_t> storedMessageTable() {
  // sizeof counts the literal's own closing 0x00, which is not part of the table.
  return {reinterpret_cast<const uint8_t*>(kStored), sizeof kStored - 1};
}

// Walks the entries one after another, as their lengths vary. Class and number are needed
// together: number 0x07 is "Out of memory" in class 0x10 but "Out of stack space" in 0x90. Class 0
// is not turned into 0x10 here, so a caller must do that first. The result points into the table,
// without its 0x00.
std::optional<std::string_view> lookupMessage(uint8_t messageClass, uint8_t number) {
  auto table = storedMessageTable();
  size_t at = kTag.size();
  while (at + 1 < table.size()) {
    uint8_t entryNumber = table[at], entryClass = table[at + 1];
    // Both bytes must be 0xFF, because 0xFF alone is a real number in classes 0x10 and 0x9A.
    if (entryNumber == 0xFF && entryClass == 0xFF) break;
    // For the first entry, at is 8, the text starts at 10, its 12 bytes end at 22, and the next
    // entry begins at 23.
    size_t textStart = at + 2, textEnd = textStart;
    while (textEnd < table.size() && table[textEnd] != 0) ++textEnd;
    if (entryNumber == number && entryClass == messageClass)
      return std::string_view(reinterpret_cast<const char*>(table.data()) + textStart, textEnd - textStart);
    // Steps over exactly one 0x00. Skipping a run of them would swallow the number of entries such
    // as "Redo from start", which is itself 0x00.
    at = textEnd + 1;
  }
  // A gap in the numbers, such as 0x08 in class 0x10, ends here; "Unprintable error" is not put in
  // its place.
  return std::nullopt;
}

}  // namespace tarnbek
