/*
 * Draws bytes from the kernel with getrandom, continuing after short reads, and spells them as
 * hex, high half first.
 */
#include "shared/client/random_hex.h"

#include <sys/random.h>

#include <vector>

namespace random_hex {

std::string make(size_t digits) {
  // Rounds up: 5 digits take 3 bytes, and the last byte's low half goes unused.
  std::vector<unsigned char> raw((digits + 1) / 2);
  size_t got = 0;
  while (got < raw.size()) {
    const ssize_t n = getrandom(raw.data() + got, raw.size() - got, 0);
    if (n <= 0) return "";
    got += static_cast<size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(digits);
  for (unsigned char b : raw) {
    out += hex[b >> 4];
    if (out.size() < digits) out += hex[b & 15];
  }
  return out;
}

}  // namespace random_hex
