// Raising run-time errors, and the code address shown for a call site.
#include "runtime/run_time_error.h"

#include <string_view>

namespace tarnbek {

CodeAddress codeAddressOf(const CallSite& where) {
  // The segment stands for the module: a 16-bit FNV-1a hash of the source file's base name,
  // so it does not depend on where the tree was checked out. The offset is the line
  // times 64 plus the column (mod 64), so calls on one line still differ.
  std::string_view file = where.file_name();
  if (auto slash = file.find_last_of("/\\"); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  uint32_t hash = 2166136261u;
  for (char c : file) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  auto segment = static_cast<uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
  auto offset = static_cast<uint16_t>((where.line() << 6) | (where.column() & 0x3F));
  return {segment, offset};
}

void raiseRunTimeError(uint8_t number, CallSite where) { throw RunTimeError{number, where}; }

void raiseFatalCondition(uint16_t code, CallSite where) { throw RunTimeError{code, where}; }

}  // namespace tarnbek
