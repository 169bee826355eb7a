// Reading links of the service's web origin without opening anything: the link's parts,
// its path segments (split on the raw "/" before decoding, so an encoded slash stays
// inside its segment) and profile references.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <cstdint>

namespace links {

struct LinkParts {
  std::string scheme;  // lower case
  std::optional<std::string> userinfo;
  std::string host;  // lower case
  int port = -1;     // -1 when the link names none
  std::string path, query;  // as written (still encoded)
};

// Parses leniently; none when the text is no URI at all.
std::optional<LinkParts> parseLink(const std::string& text);
// The host is the service's web host, bare or with "www.".
bool isServiceHost(const std::string& host);
// The decoded, non-empty segments of a raw path; none when a segment does not decode.
std::optional<std::vector<std::string>> pathSegments(const std::string& rawPath);
// The value of one query parameter, decoded; none when absent.
std::optional<std::string> queryParam(const std::string& rawQuery, const std::string& name);
// A whole decimal integer (sign allowed), else none.
std::optional<int64_t> parseInteger(const std::string& text);
// "sv" and ten base58 characters.
bool isVideoId(const std::string& text);

// A user's public card: exactly one of the two is set.
struct CardRef {
  std::optional<std::string> publicId, username;
  bool operator==(const CardRef&) const = default;
};
// The card a profile link names, or none.
std::optional<CardRef> cardRefOf(const std::string& text);

}  // namespace links
