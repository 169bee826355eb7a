/*
 * Turns ids and option values into URL text: an allow-list decides which bytes stay, and
 * percentEncode escapes the rest. Converting a text to Segment already runs segment(), so path()
 * only joins checked, encoded pieces; query() sends its keys and values through appendBareOrPair.
 */
#include "shared/client/url_build.h"

#include "runtime/num_format.h"

namespace url_build {
namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

template <class Keep>
std::string percentEncode(std::string_view text, Keep keep) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (keep(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High nibble first, then low: byte 0xE4 becomes "%E4". The unsigned loop variable keeps
      // both indexes within 0 to 15.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

void appendBareOrPair(std::string& out, const std::string& key, const std::string* value) {
  if (!out.empty()) out += '&';
  out += encodeComponent(key);
  if (value && !value->empty()) {
    out += '=';
    out += encodeComponent(*value);
  }
}

}  // namespace

std::string encodeComponent(std::string_view text) { return percentEncode(text, unreserved); }

std::string escapeLoose(std::string_view url) {
  // '%' passes this test, so "%20" survives here, while encodeComponent would make it "%2520".
  return percentEncode(url, [](unsigned char c) { return c > 0x20 && c < 0x7f; });
}

std::string segment(std::string_view text) {
  if (text.empty() || text == "." || text == "..") {
    throw BadSegment("unusable path segment");
  }
  return encodeComponent(text);
}

Segment::Segment(std::string_view text) : encoded_(segment(text)) {}

std::string path(std::initializer_list<Segment> segments) {
  std::string out;
  for (const auto& s : segments) {
    out += '/';
    out += s.encoded();
  }
  // No segments give the root "/" rather than an empty path.
  return out.empty() ? "/" : out;
}

std::string number(double v) { return num_format::shortest(v); }

std::string query(const Query& q) {
  std::string out;
  for (const auto& [key, value] : q) {
    if (const auto* text = std::get_if<std::string>(&value)) {
      appendBareOrPair(out, key, text);
    } else if (const auto* list = std::get_if<std::vector<std::string>>(&value)) {
      // An empty list writes nothing, not even the bare key.
      for (const auto& item : *list) appendBareOrPair(out, key, &item);
    } else {
      appendBareOrPair(out, key, nullptr);
    }
  }
  return out;
}

}  // namespace url_build
