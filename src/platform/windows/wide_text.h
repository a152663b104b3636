// UTF-16 as the system gives it and the UTF-8 that the run time holds, both ways without loss:
// an unpaired surrogate, which Windows names may hold, is carried as its own three bytes.
#pragma once

#include <string>
#include <string_view>

namespace tarnbek {

std::string utf8Of(std::wstring_view wide);
// Bytes that are no UTF-8 sequence become U+FFFD each.
std::wstring wideOf(std::string_view bytes);

}  // namespace tarnbek
