// The texts the personal video pages, the creator pages, music and forum share: clock
// and date-time labels, and the text of a failure. GTK-free.
#pragma once

#include <exception>
#include <string>

#include "runtime/kv_clock.h"

namespace common {

// "09:07": the local hour and minute, two digits each.
std::string vHm(kv_clock::WallTime t);
// "3月5日 09:07" in the current local year, "2024年3月5日 09:07" in another.
std::string vDateTime(kv_clock::WallTime t);
// An ApiException's message; anything else gets the fixed unexpected-failure text
// (never an exception's own English what()).
std::string videoErrorText(std::exception_ptr error);

}  // namespace common
