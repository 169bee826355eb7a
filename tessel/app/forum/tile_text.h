// The short texts the post tiles show: count labels. GTK-free.
#pragma once

#include <cstdint>
#include <string>

namespace forum {

// Below 10000 the digits; then tens of thousands with one decimal below 100万, none from
// 100万 on, followed by "万".
std::string fShortCount(int64_t n);

}  // namespace forum
