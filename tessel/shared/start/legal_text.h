// The service's two legal documents, built in (never fetched), and how their web
// addresses are found for the reader to tap.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace legal {

struct Document {
  std::string title;  // the page's app bar
  std::string body;   // the whole text, lines separated by "\n"
};

const Document& terms();
const Document& privacy();

// The site's ICP filing line for the sign-in page's foot.
const char* icpFiling();

// A web address runs from "http://" or "https://" up to white space or one of ; , 、 。 ) ）.
inline constexpr const char* kUrlPattern = "https?://[^\\s;,、。)）]+";

struct Span {
  std::string text;
  bool link = false;
  bool operator==(const Span&) const = default;
};
// The body cut into plain parts and links, in order; no empty parts.
std::vector<Span> spans(std::string_view body);

}  // namespace legal
