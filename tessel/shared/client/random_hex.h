// Lower-case hexadecimal text from the system's secure source (device ids of the reports).
#pragma once

#include <cstddef>
#include <string>

namespace random_hex {

// `digits` characters, each uniform over "0123456789abcdef"; "" when the source fails.
std::string make(size_t digits);

}  // namespace random_hex
