// The locale's codeset, looked at without changing the program's own locale.
#include "platform/posix/locale.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <string>

namespace tarnbek {

GlyphSet glyphSetOfLocale() {
  // The environment's character type is looked at and the program's own put back, so that
  // nothing else in the run depends on the locale.
  const char* current = setlocale(LC_CTYPE, nullptr);
  std::string kept = current ? current : "C";
  setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  bool utf8 = codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
  setlocale(LC_CTYPE, kept.c_str());
  return utf8 ? GlyphSet::utf8 : GlyphSet::ascii;
}

}  // namespace tarnbek
