// Number and text conversions, byte for byte as the listing shows them.
#include "runtime/conversion.h"

#include <string_view>

namespace tarnbek {

Text charText(TextStore& store, int code, CallSite where) {
  if (code < 0 || code > 255) raiseRunTimeError(rte::illegalFunctionCall, where);
  char c = static_cast<char>(code);
  return Text(store, std::string_view(&c, 1), where);
}

}  // namespace tarnbek
