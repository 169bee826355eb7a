// Building URL paths and queries. Every id, code or name that goes into a path is one
// percent-encoded segment ("." and ".." are refused, so a value can never walk the
// path); every query is written by query() below.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace url_build {

// A value that cannot be used as a path segment ("", "." or ".."). The API client
// reports it as malformed content, like any other URL it cannot build.
class BadSegment : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// One path segment: texts are percent-encoded (everything but A-Z a-z 0-9 - . _ ~),
// integers are written in plain decimal.
class Segment {
 public:
  Segment(std::string_view text);  // NOLINT: implicit on purpose
  Segment(const char* text) : Segment(std::string_view(text)) {}
  Segment(const std::string& text) : Segment(std::string_view(text)) {}
  Segment(int v) : encoded_(std::to_string(v)) {}
  Segment(long v) : encoded_(std::to_string(v)) {}
  Segment(long long v) : encoded_(std::to_string(v)) {}
  const std::string& encoded() const { return encoded_; }

 private:
  std::string encoded_;
};

// "/" + the segments joined by "/": path({"auth", "qr", "sessions", sid, "cancel"}).
std::string path(std::initializer_list<Segment> segments);

// The percent-encoded form of one segment (throws BadSegment for "", "." and "..").
std::string segment(std::string_view text);

// A double as it is written into a path or query: shortest round-trip text, whole
// values with ".0" (30 → "30.0").
std::string number(double v);

// A query value: null (written as the bare key), a text (empty also gives the bare
// key), or a list (one repeated parameter per element, in order).
using QueryValue = std::variant<std::monostate, std::string, std::vector<std::string>>;
// Entries in the order they are written.
using Query = std::vector<std::pair<std::string, QueryValue>>;

// "a=1&b&c=x&c=y" (no leading "?"); keys and values are percent-encoded, a space as %20.
std::string query(const Query& q);

// Percent-encodes one query key or value.
std::string encodeComponent(std::string_view text);

// A URL as written with bytes outside printable ASCII (and spaces) percent-encoded;
// everything else is kept, so an already encoded URL comes back unchanged.
std::string escapeLoose(std::string_view url);

}  // namespace url_build
