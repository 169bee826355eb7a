#include "app/music/lyrics.h"

#include <algorithm>
#include <charconv>

#include "runtime/text.h"

namespace music {

std::string LyricLine::str() const { return std::string("[").append(std::to_string(timeMs)).append("]").append(text); }

int Lyrics::indexAt(int64_t ms) const {
  if (kind != "lrc" || lines.empty() || ms < lines.front().timeMs) return -1;
  int low = 0, high = static_cast<int>(lines.size()) - 1;
  while (low < high) {
    const int mid = (low + high + 1) / 2;
    if (ms < lines[static_cast<size_t>(mid)].timeMs) high = mid - 1;
    else low = mid;
  }
  return low;
}

}  // namespace music

namespace lyrics {
namespace {

int64_t digitsOf(const std::string& s) {
  int64_t n = 0;
  std::from_chars(s.data(), s.data() + s.size(), n);
  return n;
}

// The fraction in ms: 3 digits are ms, 2 hundredths, 1 tenths.
int64_t fractionMs(const std::string& f) {
  const int64_t n = digitsOf(f);
  if (f.size() == 1) return n * 100;
  if (f.size() == 2) return n * 10;
  return n;
}

// An offset value: "+" removed, then a decimal integer, else 0.
int64_t offsetOf(const std::string& value) {
  std::string v;
  for (char c : text::trim(value))
    if (c != '+') v += c;
  int64_t n = 0;
  auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || ec != std::errc() || ptr != v.data() + v.size()) return 0;
  return n;
}

std::vector<std::string_view> splitLines(std::string_view s) {
  std::vector<std::string_view> out;
  size_t from = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\r' && s[i] != '\n') continue;
    out.push_back(s.substr(from, i - from));
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    from = i + 1;
  }
  out.push_back(s.substr(from));
  return out;
}

}  // namespace

const text::Regex& _tag() {
  // ASCII digits only: ICU's \d takes every Unicode digit.
  static const text::Regex re(R"(\[([0-9]{1,3}):([0-9]{1,2})(?:[.:]([0-9]{1,3}))?\])");
  return re;
}

const text::Regex& _meta() {
  static const text::Regex re(R"(^\[([a-zA-Z#]+):(.*)\]$)");
  return re;
}

music::Lyrics parseLyrics(std::string_view input, std::string_view kind) {
  music::Lyrics none;
  if (kind == "none" || text::trim(input).empty()) return none;
  // Every place a tag matches, found in one pass over the whole text: a tag holds no
  // "[", so no match can swallow another's start, and each line then takes those that
  // begin where its text or its previous tag ends.
  const std::vector<text::Match> tags = _tag().findAll(input);
  size_t next = 0;
  std::vector<music::LyricLine> timed;
  std::vector<std::string> plain;
  int64_t offset = 0;
  std::vector<int64_t> times;
  for (std::string_view raw : splitLines(input)) {
    const std::string line = text::trim(raw);
    if (line.empty()) continue;
    times.clear();
    // (A line whose bytes were not well-formed may not be found as it was trimmed: then
    // it has no tags.)
    const size_t lead = raw.find(line);
    const size_t lineStart = static_cast<size_t>(raw.data() - input.data()) + (lead == std::string_view::npos ? 0 : lead);
    size_t at = lineStart;
    while (next < tags.size() && tags[next].groups[0].start8 < at) ++next;
    while (lead != std::string_view::npos && next < tags.size() && tags[next].groups[0].start8 == at) {
      const text::Match& m = tags[next++];
      const int64_t frac = m.group(3) ? fractionMs(*m.group(3)) : 0;
      times.push_back(digitsOf(*m.group(1)) * 60000 + digitsOf(*m.group(2)) * 1000 + frac);
      at = m.groups[0].end8;
    }
    if (!times.empty()) {
      const std::string rest = text::trim(std::string_view(line).substr(at - lineStart));
      for (int64_t t : times) timed.push_back({t, rest});
      continue;
    }
    if (line[0] == '[') {
      if (auto m = _meta().firstMatch(line)) {
        if (text::lower(*m->group(1)) == "offset") offset = offsetOf(*m->group(2));
        continue;
      }
    }
    plain.push_back(line);
  }
  const bool anyText = std::any_of(timed.begin(), timed.end(), [](const auto& l) { return !l.text.empty(); });
  if (anyText) {
    for (auto& l : timed) l.timeMs = std::max<int64_t>(0, l.timeMs - offset);
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.timeMs < b.timeMs; });
    return {"lrc", std::move(timed)};
  }
  if (plain.empty()) return none;
  music::Lyrics out{"plain", {}};
  out.lines.reserve(plain.size());
  for (auto& p : plain) out.lines.push_back({-1, std::move(p)});
  return out;
}

}  // namespace lyrics
