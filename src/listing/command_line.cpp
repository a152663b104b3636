// The command text: the tail the program was started with, shaped as the original shaped it.
#include "listing/command_line.h"

#include "platform/pc/ascii.h"

namespace tarnbek {

Text commandText(Run& run, CallSite where) {
  // The raw tail is held in the text store as the program segment prefix held it in memory.
  // It is bytes, not a text value: only the store's room limits it, so a tail too long for
  // the store is error 14, never the 5 of a text over 32767 bytes.
  std::string tail = run.dos.commandTail();
  run.texts.charge(tail.size(), where);
  struct Held {
    TextStore& store;
    size_t size;
    ~Held() { store.release(size); }
  } held{run.texts, tail.size()};
  std::string_view raw = tail;
  size_t start = raw.find_first_not_of(' ');
  if (start == std::string_view::npos) start = raw.size();
  size_t end = raw.find_first_of(std::string_view("\r\0", 2), start);
  if (end == std::string_view::npos) end = raw.size();

  std::string shaped(raw.substr(start, end - start));
  for (char& c : shaped) c = asciiUpper(c);
  return Text(run.texts, shaped, where);
}

}  // namespace tarnbek
