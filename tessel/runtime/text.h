// Text helpers on ICU: lengths in the unit a rule names, UTF-16 ↔ UTF-8 offsets (Pango
// wants UTF-8 bytes; rules count UTF-16 units), and regular expressions with UTF-16
// semantics. Inputs are UTF-8; ill-formed bytes count as U+FFFD, one unit each.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// `s` without the ASCII white space (space, tab, newlines, form feed, vertical tab) at its ends.
std::string trimmedAscii(std::string_view s);
// `s` without white space at its ends: Unicode White_Space (the ideographic space of a
// Chinese input method included) and U+FEFF.
std::string trim(std::string_view s);
// The pieces of `s` between runs of ECMAScript's \s (tab to carriage return, space,
// U+00A0, U+1680, U+2000–U+200A, U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF; not
// U+0085): no empty piece, ill-formed bytes kept as they came.
std::vector<std::string> splitOnSpace(std::string_view s);

// `s` in lower case by Unicode's full case mapping, independent of the locale ("ÄB" → "äb").
std::string lower(std::string_view s);

std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

size_t utf16Length(std::string_view utf8);
size_t codePointLength(std::string_view utf8);
// User-perceived characters (extended grapheme clusters): "👨‍👩‍👧" is one.
size_t graphemeLength(std::string_view utf8);

// Byte offset in `utf8` of UTF-16 offset `u16`. An offset inside a surrogate pair maps
// to the start of that character; offsets past the end map to utf8.size().
size_t utf16ToUtf8Offset(std::string_view utf8, size_t u16);
// UTF-16 offset of byte offset `u8`. A byte inside a character maps to that
// character's start; offsets past the end map to the UTF-16 length.
size_t utf8ToUtf16Offset(std::string_view utf8, size_t u8);

// The first `n` user-perceived characters.
std::string takeGraphemes(std::string_view utf8, size_t n);
// The user-perceived characters of `utf8`, in order.
std::vector<std::string> splitClusters(std::string_view utf8);
// The most whole clusters from the start of `inserted` that, put between `before` and
// `after`, keep the text within `limit` user-perceived characters: what a limited field
// lets through of a typed or pasted text.
std::string fitClusters(std::string_view before, std::string_view inserted, std::string_view after,
                        size_t limit);
// Units [start, end) in UTF-16 units, clamped, never splitting a surrogate pair
// (a half pair at either edge is left out).
std::string substringUtf16(std::string_view utf8, size_t start, size_t end = std::u16string::npos);

class RegexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Group {
  bool matched = false;
  std::string text;
  size_t start = 0, end = 0;      // UTF-16 units
  size_t start8 = 0, end8 = 0;    // UTF-8 bytes
};

struct Match {
  std::vector<Group> groups;  // [0] is the whole match
  const std::string& str() const { return groups[0].text; }
  size_t start() const { return groups[0].start; }
  size_t end() const { return groups[0].end; }
  // The text of group `i`, or nothing when it took no part in the match.
  std::optional<std::string> group(size_t i) const;
};

struct RegexOptions {
  bool caseInsensitive = false;
  bool multiLine = false;  // ^ and $ at line ends
  bool dotAll = false;
};

// A compiled pattern (ICU syntax: lookbehind, \p{...}, UTF-16 semantics).
class Regex {
 public:
  // Throws RegexError for a bad pattern.
  explicit Regex(std::string_view pattern, RegexOptions opts = {});
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;

  // The whole text matches.
  bool matches(std::string_view s) const;
  // Some part of the text matches.
  bool contains(std::string_view s) const;
  std::optional<Match> firstMatch(std::string_view s) const;
  // Every non-overlapping match, left to right.
  std::vector<Match> findAll(std::string_view s) const;
  // `replacement` may use $1 and ${name}; a literal $ is written \$.
  std::string replaceAll(std::string_view s, std::string_view replacement) const;
  std::string replaceFirst(std::string_view s, std::string_view replacement) const;
  std::string replaceAll(std::string_view s, const std::function<std::string(const Match&)>& fn) const;

  struct Impl;

 private:
  std::string replace(std::string_view s, std::string_view replacement, bool all) const;
  std::unique_ptr<Impl> impl_;
};

}  // namespace text
