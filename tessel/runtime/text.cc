/*
 * Measures, cuts and searches UTF-8 text in the unit each caller counts in. Lengths in UTF-16
 * units or code points and offset conversions walk the bytes through eachChar(), while cluster and
 * regex work converts to an ICU UTF-16 string and back. The cluster functions share one break
 * iterator per thread and must give it their text before each use. Each regex call builds its own
 * matcher over its own copy of the subject, and matchOf() turns the UTF-16 positions it finds into
 * byte offsets with the table from byteOffsets().
 */
#include "runtime/text.h"

#include <algorithm>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace text {

std::string trimmedAscii(std::string_view s) {
  constexpr std::string_view kBlank = " \t\n\r\f\v";
  const auto start = s.find_first_not_of(kBlank);
  if (start == std::string_view::npos) return "";
  // For "  ab " the first kept byte is 2 and the last is 3, so the length is 3 - 2 + 1 = 2.
  return std::string(s.substr(start, s.find_last_not_of(kBlank) - start + 1));
}
namespace {

// Ill-formed bytes become U+FFFD here, so such text does not come back from utf8Of() byte for
// byte.
icu::UnicodeString icuString(std::string_view utf8) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

// U+FEFF lacks the White_Space property, so it is tested separately.
bool blank(UChar32 c) { return u_isUWhiteSpace(c) || c == 0xFEFF; }

std::string utf8Of(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Walks the UTF-8 text one character at a time (an ill-formed sequence is one
// U+FFFD), calling fn(byteStart, byteEnd, utf16Units); fn returns false to stop.
template <typename Fn>
void eachChar(std::string_view utf8, Fn fn) {
  const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
  const int32_t len = static_cast<int32_t>(utf8.size());
  int32_t i = 0;
  while (i < len) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(p, i, len, c);
    // U8_NEXT gives a negative value for an ill-formed sequence. Counting it as one unit matches
    // the single U+FFFD that icuString() puts there, which keeps offsets from both routes aligned.
    const size_t units = c < 0 ? 1 : U16_LENGTH(c);
    if (!fn(static_cast<size_t>(start), static_cast<size_t>(i), units)) return;
  }
}

icu::BreakIterator& graphemes() {
  // The iterator holds a text and a position, so threads cannot share one. It refers to the
  // caller's string rather than owning it: that string must stay alive and unchanged while the
  // iterator is in use. If creation throws, the next call on the thread tries again.
  thread_local std::unique_ptr<icu::BreakIterator> it = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> b(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !b) throw std::runtime_error("text: no grapheme break iterator");
    return b;
  }();
  return *it;
}

}  // namespace

std::string trim(std::string_view s) {
  const icu::UnicodeString u = icuString(s);
  // The front is cut first and the back stops at b, so an all-blank text ends with b == e and
  // gives an empty string. Both ends move by whole code points and cannot cut a surrogate pair.
  int32_t b = 0, e = u.length();
  while (b < e && blank(u.char32At(b))) b = u.moveIndex32(b, 1);
  while (e > b && blank(u.char32At(u.moveIndex32(e, -1)))) e = u.moveIndex32(e, -1);
  // Untouched when nothing was cut: ill-formed bytes stay as they came.
  if (b == 0 && e == u.length()) return std::string(s);
  return utf8Of(u.tempSubStringBetween(b, e));
}

namespace {

// Not interchangeable with blank(): U+0085 is white space there but not here.
bool ecmaSpace(UChar32 c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

}  // namespace

std::vector<std::string> splitOnSpace(std::string_view s) {
  std::vector<std::string> out;
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const int32_t len = static_cast<int32_t>(s.size());
  // `piece` is the first byte of the open piece, or -1 between pieces. In " a  b" it becomes 1,
  // closes at 2 as "a", stays -1 over the second space and becomes 4 for "b", which the line after
  // the loop adds.
  int32_t i = 0, piece = -1;
  while (i < len) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(p, i, len, c);
    // An ill-formed sequence is negative and so never a separator; it stays inside its piece.
    if (c >= 0 && ecmaSpace(c)) {
      if (piece >= 0) out.emplace_back(s.substr(size_t(piece), size_t(start - piece)));
      piece = -1;
    } else if (piece < 0) {
      piece = start;
    }
  }
  if (piece >= 0) out.emplace_back(s.substr(size_t(piece)));
  return out;
}

std::string lower(std::string_view s) {
  // Plain ASCII (most of what is lowered) needs no conversion to UTF-16 and back.
  if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString u = icuString(s);
  // The root locale keeps "I" lowering to "i" even where the user's locale is Turkish.
  u.toLower(icu::Locale::getRoot());
  return utf8Of(u);
}

std::u16string toUtf16(std::string_view utf8) {
  const icu::UnicodeString s = icuString(utf8);
  return std::u16string(s.getBuffer(), static_cast<size_t>(s.length()));
}

std::string toUtf8(std::u16string_view utf16) {
  return utf8Of(icu::UnicodeString(utf16.data(), static_cast<int32_t>(utf16.size())));
}

size_t utf16Length(std::string_view utf8) {
  size_t n = 0;
  eachChar(utf8, [&](size_t, size_t, size_t units) { return n += units, true; });
  return n;
}

size_t codePointLength(std::string_view utf8) {
  size_t n = 0;
  eachChar(utf8, [&](size_t, size_t, size_t) { return ++n, true; });
  return n;
}

size_t graphemeLength(std::string_view utf8) {
  const icu::UnicodeString s = icuString(utf8);
  auto& it = graphemes();
  it.setText(s);
  size_t n = 0;
  // Each boundary after the start closes one cluster; an empty text gives DONE at once and counts
  // 0.
  for (int32_t p = it.next(); p != icu::BreakIterator::DONE; p = it.next()) ++n;
  return n;
}

size_t utf16ToUtf8Offset(std::string_view utf8, size_t u16) {
  size_t n = 0, out = utf8.size();
  eachChar(utf8, [&](size_t start, size_t, size_t units) {
    // In "a😀" offset 2 lies inside the pair: after "a" n is 1, and 2 < 1 + 2 stops the walk at
    // byte 1. Offset 3 is never below n + units, so the preset utf8.size() stands.
    if (u16 < n + units) {
      out = start;
      return false;
    }
    n += units;
    return true;
  });
  return out;
}

size_t utf8ToUtf16Offset(std::string_view utf8, size_t u8) {
  size_t n = 0;
  eachChar(utf8, [&](size_t, size_t end, size_t units) {
    // Comparing with the end stops before the units of the character holding `u8` are added: in
    // "aé" byte 2 is inside "é", so the result is 1.
    if (u8 < end) return false;
    n += units;
    return true;
  });
  return n;
}

std::string takeGraphemes(std::string_view utf8, size_t n) {
  const icu::UnicodeString s = icuString(utf8);
  auto& it = graphemes();
  it.setText(s);
  int32_t end = 0;
  for (size_t i = 0; i < n; ++i) {
    const int32_t p = it.next();
    // With fewer than `n` clusters, `end` stays at the last boundary and the whole text is
    // returned.
    if (p == icu::BreakIterator::DONE) break;
    end = p;
  }
  return utf8Of(s.tempSubStringBetween(0, end));
}

std::vector<std::string> splitClusters(std::string_view utf8) {
  const icu::UnicodeString s = icuString(utf8);
  auto& it = graphemes();
  it.setText(s);
  std::vector<std::string> out;
  int32_t start = it.first();
  for (int32_t p = it.next(); p != icu::BreakIterator::DONE; p = it.next()) {
    out.push_back(utf8Of(s.tempSubStringBetween(start, p)));
    start = p;
  }
  return out;
}

std::string fitClusters(std::string_view before, std::string_view inserted, std::string_view after,
                        size_t limit) {
  const std::vector<std::string> parts = splitClusters(inserted);
  std::vector<size_t> ends{0};  // byte length of the first k clusters
  for (const auto& c : parts) ends.push_back(ends.back() + c.size());
  // The joined text is counted, not the parts, because clusters can merge at the seams: "e"
  // followed by an inserted U+0301 is still one character.
  auto fits = [&](size_t k) {
    std::string whole(before);
    whole.append(inserted.substr(0, ends[k])).append(after);
    return graphemeLength(whole) <= limit;
  };
  if (fits(parts.size())) return std::string(inserted);
  // Adding clusters never lowers the count, so bisection finds the most that fit.
  size_t lo = 0, hi = parts.size();  // fits(lo) or lo == 0; !fits(hi)
  // With "abcde" and room for two, (lo, hi) goes (0, 5), (2, 5), (2, 3) and "ab" is returned. If
  // not even one cluster fits, lo stays 0 and the result is empty.
  while (hi - lo > 1) {
    const size_t mid = (lo + hi) / 2;
    (fits(mid) ? lo : hi) = mid;
  }
  return std::string(inserted.substr(0, ends[lo]));
}

std::string substringUtf16(std::string_view utf8, size_t start, size_t end) {
  const icu::UnicodeString s = icuString(utf8);
  const auto len = static_cast<size_t>(s.length());
  auto splitsPair = [&](size_t at) {
    return at > 0 && at < len && U16_IS_LEAD(s.charAt(at - 1)) && U16_IS_TRAIL(s.charAt(at));
  };
  end = std::min(end, len);
  // `end` is clamped first, so a start beyond it gives an empty range.
  start = std::min(start, end);
  // Both edges move inwards. In "a😀b" the range [2, 4) becomes [3, 4), "b". The range [2, 2)
  // becomes start 3 and end 1, which is why the order is tested only afterwards.
  if (splitsPair(start)) ++start;
  if (splitsPair(end)) --end;
  if (start >= end) return {};
  return utf8Of(s.tempSubStringBetween(static_cast<int32_t>(start), static_cast<int32_t>(end)));
}

std::optional<std::string> Match::group(size_t i) const {
  // A group that matched empty text still gives an empty string, not nullopt.
  if (i >= groups.size() || !groups[i].matched) return std::nullopt;
  return groups[i].text;
}

struct Regex::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

void check(UErrorCode status) {
  if (U_FAILURE(status)) throw RegexError(std::string("regex: ") + u_errorName(status));
}

// The subject and a matcher over it; the matcher points at the subject, so neither moves.
struct Run {
  // Must be declared before `m`: it is then built first and destroyed last, so the matcher never
  // outlives its text.
  icu::UnicodeString subject;
  std::unique_ptr<icu::RegexMatcher> m;
  Run(const icu::RegexPattern& p, std::string_view s) : subject(icuString(s)) {
    UErrorCode status = U_ZERO_ERROR;
    m.reset(p.matcher(subject, status));
    check(status);
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
};

// UTF-8 byte offset of each UTF-16 offset of `s` (size: UTF-16 length + 1).
std::vector<size_t> byteOffsets(std::string_view s) {
  // For "aé😀" the table is {0, 1, 3, 3, 7}: both units of the pair map to its first byte, and the
  // last entry serves a match that ends at the end of the text.
  std::vector<size_t> map;
  eachChar(s, [&](size_t start, size_t, size_t units) {
    map.insert(map.end(), units, start);
    return true;
  });
  map.push_back(s.size());
  return map;
}

Match matchOf(const icu::RegexMatcher& m, const icu::UnicodeString& subject, const std::vector<size_t>& bytes) {
  Match out;
  UErrorCode status = U_ZERO_ERROR;
  const int32_t count = m.groupCount();
  // groupCount() leaves out group 0, the whole match, hence <=.
  for (int32_t g = 0; g <= count; ++g) {
    Group grp;
    const int32_t a = m.start(g, status), b = m.end(g, status);
    check(status);
    if (a >= 0) {
      grp.matched = true;
      grp.start = static_cast<size_t>(a);
      grp.end = static_cast<size_t>(b);
      grp.start8 = bytes[grp.start];
      grp.end8 = bytes[grp.end];
      grp.text = utf8Of(subject.tempSubStringBetween(a, b));
    }
    // A group that took no part (start -1) is added too, so that indices keep matching the
    // pattern's group numbers.
    out.groups.push_back(std::move(grp));
  }
  return out;
}

}  // namespace

Regex::Regex(std::string_view pattern, RegexOptions opts) : impl_(std::make_unique<Impl>()) {
  uint32_t flags = 0;
  if (opts.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
  if (opts.multiLine) flags |= UREGEX_MULTILINE;
  if (opts.dotAll) flags |= UREGEX_DOTALL;
  UParseError pe{};
  UErrorCode status = U_ZERO_ERROR;
  impl_->pattern.reset(icu::RegexPattern::compile(icuString(pattern), flags, pe, status));
  if (U_FAILURE(status)) {
    throw RegexError("bad pattern \"" + std::string(pattern) + "\": " + u_errorName(status) + " at offset " +
                     std::to_string(pe.offset));
  }
}
// The destructor and moves are defined here because unique_ptr needs the complete Impl to delete
// it.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::matches(std::string_view s) const {
  // The search state lives in the Run and not in the pattern, so a replaceAll() callback may use
  // the same Regex again.
  Run r(*impl_->pattern, s);
  UErrorCode status = U_ZERO_ERROR;
  const bool ok = r.m->matches(status);
  check(status);
  return ok;
}

bool Regex::contains(std::string_view s) const { return Run(*impl_->pattern, s).m->find(); }

std::optional<Match> Regex::firstMatch(std::string_view s) const {
  Run r(*impl_->pattern, s);
  if (!r.m->find()) return std::nullopt;
  return matchOf(*r.m, r.subject, byteOffsets(s));
}

std::vector<Match> Regex::findAll(std::string_view s) const {
  Run r(*impl_->pattern, s);
  // Built once for all matches, since each table costs a walk over the whole text.
  const auto bytes = byteOffsets(s);
  std::vector<Match> out;
  while (r.m->find()) out.push_back(matchOf(*r.m, r.subject, bytes));
  return out;
}

std::string Regex::replaceAll(std::string_view s, std::string_view replacement) const {
  return replace(s, replacement, true);
}

std::string Regex::replaceFirst(std::string_view s, std::string_view replacement) const {
  return replace(s, replacement, false);
}

std::string Regex::replace(std::string_view s, std::string_view replacement, bool all) const {
  Run r(*impl_->pattern, s);
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString with = icuString(replacement);
  icu::UnicodeString out = all ? r.m->replaceAll(with, status) : r.m->replaceFirst(with, status);
  // A replacement that names a group the pattern lacks fails here as a RegexError.
  check(status);
  return utf8Of(out);
}

std::string Regex::replaceAll(std::string_view s, const std::function<std::string(const Match&)>& fn) const {
  Run r(*impl_->pattern, s);
  const auto bytes = byteOffsets(s);
  icu::UnicodeString out;
  int32_t last = 0;
  while (r.m->find()) {
    const Match m = matchOf(*r.m, r.subject, bytes);
    // Copies the text between the previous match and this one. Replacing digit runs in "a1b22"
    // with "#" adds "a", "#", "b", "#", with `last` going 0, 2, 5.
    out.append(r.subject, last, static_cast<int32_t>(m.start()) - last);
    // The callback's text goes in literally; $1 has no meaning here.
    out.append(icuString(fn(m)));
    last = static_cast<int32_t>(m.end());
  }
  // Adds the tail, which is the whole subject when nothing matched.
  out.append(r.subject, last, r.subject.length() - last);
  return utf8Of(out);
}

}  // namespace text
