/*
 * Rounds on decimal text: digitsOf() gives the shortest digits of a double, and fixed() lays them
 * out and carries by hand. compactCount() and wanLabel() only scale the number and choose how many
 * decimals to ask fixed() for, so their results round the same way. NaN and the infinities leave
 * through special() before any digit work.
 */
#include "runtime/num_format.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

namespace num_format {
namespace {

std::optional<std::string> special(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  return std::nullopt;
}

// Shortest digits and decimal exponent of |v|: |v| = 0.d1d2d3... × 10^point.
struct Digits {
  std::string digits;
  int point = 0;
};

// With no precision given, to_chars writes the fewest digits that read back as |v|. 2.675 comes
// out as "2.675e+00", so digits is "2675" and point is 1; 0.05 gives "5" and -1. v must be finite,
// since "inf" has no exponent to split at.
Digits digitsOf(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string_view s(buf, r.ptr - buf);  // "d.ddde±XX"
  const size_t e = s.find('e');
  Digits d;
  for (char c : s.substr(0, e))
    if (c != '.') d.digits.push_back(c);
  int exp = 0;
  std::string_view es = s.substr(e + 1);
  // from_chars does not accept a leading plus sign.
  if (!es.empty() && es.front() == '+') es.remove_prefix(1);
  std::from_chars(es.data(), es.data() + es.size(), exp);
  d.point = exp + 1;
  return d;
}

// Adds one to the last digit of a digit string, carrying leftwards.
void incrementDigits(std::string& s) {
  for (size_t i = s.size(); i-- > 0;) {
    if (s[i] == '9') {
      s[i] = '0';
    } else {
      ++s[i];
      return;
    }
  }
  // Reached only when all digits were 9: "99" has become "00" and now turns into "100".
  s.insert(s.begin(), '1');
}

}  // namespace

std::string shortest(double v) {
  if (auto s = special(v)) return *s;
  char buf[400];
  const double a = std::fabs(v);
  const bool exponent = a != 0 && (a >= 1e21 || a < 1e-6);
  auto r = std::to_chars(buf, buf + sizeof buf, v, exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string s(buf, r.ptr - buf);
  if (exponent) {
    // "1.5e-07" → "1.5e-7"
    const size_t e = s.find('e');
    // Starts after the sign and stops at the last digit, so the exponent keeps at least one.
    size_t i = e + 2;
    while (i + 1 < s.size() && s[i] == '0') ++i;
    s.erase(e + 2, i - (e + 2));
  } else if (s.find('.') == std::string::npos) {
    s += ".0";
  }
  return s;
}

std::string twoDigits(int n) {
  // Appended, not prefixed: a literal put in front of a temporary trips a GCC 12 false warning.
  std::string out = n >= 0 && n < 10 ? "0" : "";
  return out.append(std::to_string(n));
}

std::string fixed(double v, int decimals) {
  if (auto s = special(v)) return *s;
  if (decimals < 0) decimals = 0;
  const Digits d = digitsOf(v);
  // Whole and fractional digits of the shortest text.
  std::string whole, frac;
  if (d.point <= 0) {
    whole = "0";
    frac = std::string(-d.point, '0') + d.digits;
  } else if (static_cast<size_t>(d.point) >= d.digits.size()) {
    whole = d.digits + std::string(d.point - d.digits.size(), '0');
  } else {
    whole = d.digits.substr(0, d.point);
    frac = d.digits.substr(d.point);
  }
  const size_t keep = static_cast<size_t>(decimals);
  const bool up = frac.size() > keep && frac[keep] >= '5';
  frac.resize(keep, '0');
  std::string all = whole + frac;
  if (up) incrementDigits(all);
  // Counted from the right, because a carry can lengthen the whole part: 9.96 to one decimal goes
  // "99", "100", then "10.0".
  const size_t wholeLen = all.size() - keep;
  std::string out = all.substr(0, wholeLen);
  if (keep > 0) out += "." + all.substr(wholeLen);
  const bool zero = all.find_first_not_of('0') == std::string::npos;
  if (std::signbit(v) && !zero) out.insert(out.begin(), '-');
  return out;
}

std::string compactCount(int64_t n, CountStyle style) {
  if (n < 10000) return std::to_string(n);
  const std::string sep(style.sep);
  // Without `yi` large counts stay in 万: 123456789 gives "12346万".
  if (style.yi && n > 99'999'999) return fixed(static_cast<double>(n) / 1e8, 1) + sep + "亿";
  const double x = static_cast<double>(n) / 1e4;
  return fixed(x, x < 100 ? 1 : 0) + sep + "万";
}

std::string wanLabel(double n) {
  // Wholeness is tested before rounding, so 20001 gives "2.0万" and not "2万".
  auto plain = [](double x) { return fixed(x, x == std::floor(x) ? 0 : 1); };
  if (n >= 10000) return plain(n / 1e4) + "万";
  return plain(n);
}

}  // namespace num_format
