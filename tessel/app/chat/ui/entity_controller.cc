/*
 * Keeps formatting entities in step with the text they belong to, turns typed markers into
 * entities and cuts a text into styled stretches for drawing. Offsets and lengths count UTF-16
 * units throughout, and ranges are half open. parseMarkdown() runs its passes over one Work, whose
 * erase() moves text and entities together, so each pass can rely on the entities left by the ones
 * before. The controller holds the entities of an edited text: setValue() compares each new text
 * with lastText_ and shifts them, while the other methods change them directly and count up
 * stylesRevision_.
 */
#include "app/chat/ui/entity_controller.h"

#include <algorithm>
#include <cctype>

namespace entity_controller {

using chat::MsgEntity;

bool isPatternSpace(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Trimming and blank tests also count 0x85 as space, while the marker and link patterns do not, so
// the two functions are not interchangeable.
bool isSpace(char16_t c) { return c == 0x85 || isPatternSpace(c); }

std::u16string trimmed(std::u16string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && isSpace(s[a])) ++a;
  while (b > a && isSpace(s[b - 1])) --b;
  return std::u16string(s.substr(a, b - a));
}

// True for an empty string as well.
bool isBlank(std::u16string_view s) {
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return isSpace(c); });
}

namespace {

MsgEntity moved(const MsgEntity& e, int64_t offset, int64_t length) {
  MsgEntity n = e;  // type, url, user id and language travel along
  n.offset = offset;
  n.length = length;
  return n;
}

// At equal offsets the longer entity comes first, so an enclosing one precedes what it encloses;
// equal ranges keep their order.
void sortOut(Entities& list) {
  std::stable_sort(list.begin(), list.end(), [](const MsgEntity& a, const MsgEntity& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.length > b.length;
  });
}

}  // namespace

// Treats the change as one replaced range between the common start and the common end. From "hello
// world" to "hello big world" p is 6, s is 5 and delta is 4: an entity on "world" moves from 6 to
// 10, one on "hello " stays, and one over the whole text grows from 11 to 15.
Entities shiftEntities(const Entities& entities, std::u16string_view oldText, std::u16string_view newText) {
  if (entities.empty()) return entities;
  const int64_t oldLen = int64_t(oldText.size()), newLen = int64_t(newText.size());
  const int64_t shorter = std::min(oldLen, newLen);
  int64_t p = 0;
  while (p < shorter && oldText[size_t(p)] == newText[size_t(p)]) ++p;
  // The two common parts must not overlap. From "aa" to "aaa" the start already takes 2 units, so
  // s stays 0 and the insertion counts as being at the end.
  int64_t s = 0;
  while (p + s < shorter && oldText[size_t(oldLen - 1 - s)] == newText[size_t(newLen - 1 - s)]) ++s;
  const int64_t oldEnd = oldLen - s, newEnd = newLen - s;
  const int64_t inserted = newEnd - p, delta = newLen - oldLen;
  Entities out;
  out.reserve(entities.size());
  for (const auto& e : entities) {
    const int64_t o = e.offset, end = e.offset + e.length;
    int64_t no = o, ne = end;
    if (end <= p) {
      // before the edit, or ending where it starts: unchanged
    } else if (o >= oldEnd) {
      // Tested before the growing case, so text typed right in front of an entity moves it and
      // does not join it.
      no = o + delta;
      ne = end + delta;
    } else if (o <= p && end >= oldEnd) {
      ne = end + delta;
    } else if (o <= p) {
      // The end was replaced: what lies before the edit is kept. If the entity began exactly at p
      // nothing is left, and the length test below drops it.
      ne = p;
    } else if (end <= oldEnd) {
      // Lay wholly inside the replaced range, so its text is gone.
      continue;
    } else {
      // Starts inside the replaced range: only its surviving tail, after the inserted text.
      no = p + inserted;
      ne = no + (end - oldEnd);
    }
    if (no >= ne || ne > newLen) continue;
    out.push_back(moved(e, no, ne - no));
  }
  return out;
}

// Entities that are empty or reach outside the text are left out of the copy; the caller's list
// keeps them.
Entities outgoingOf(const Entities& entities, int64_t textLength) {
  Entities out;
  for (const auto& e : entities) {
    if (e.length > 0 && e.offset >= 0 && e.offset + e.length <= textLength) out.push_back(e);
  }
  sortOut(out);
  return out;
}

namespace {

// The working copy of parseMarkdown: the text and its entities change together.
struct Work {
  std::u16string text;
  Entities entities;

  // Start and end are moved separately, and a point inside the erased stretch falls back to
  // `start`. Erasing 3 units at 2 turns an entity over 4 to 8 into 2 to 5; one wholly inside
  // shrinks to nothing and is removed.
  void erase(int64_t start, int64_t count) {
    text.erase(size_t(start), size_t(count));
    // The working copy is this function's own: its entities move in place.
    for (auto& e : entities) {
      const int64_t o = e.offset, end = e.offset + e.length;
      const int64_t no = o < start ? o : o < start + count ? start : o - count;
      const int64_t ne = end <= start ? end : end > start + count ? end - count : start;
      e.offset = no;
      e.length = ne - no;
    }
    std::erase_if(entities, [](const MsgEntity& e) { return e.length <= 0; });
  }

  bool overlapsCode(int64_t s, int64_t t) const {
    return std::any_of(entities.begin(), entities.end(), [&](const MsgEntity& e) {
      return (e.type == "code" || e.type == "pre") && e.offset < t && s < e.offset + e.length;
    });
  }

  // At `i`, "https?://" or "www." in any letter case: its length, else 0.
  size_t linkHead(size_t i) const {
    auto at = [&](size_t k, char c) {
      // The range test comes before tolower(), which is defined only for values that fit an
      // unsigned char.
      return i + k < text.size() && text[i + k] < 0x80 && std::tolower(int(text[i + k])) == c;
    };
    if (at(0, 'h') && at(1, 't') && at(2, 't') && at(3, 'p')) {
      size_t k = at(4, 's') ? 5 : 4;
      if (at(k, ':') && at(k + 1, '/') && at(k + 2, '/')) return k + 3;
    }
    if (at(0, 'w') && at(1, 'w') && at(2, 'w') && at(3, '.')) return 4;
    return 0;
  }

  // Some match of "(https?://|www\.)\S+" (any case) meets [s, t). A match runs to the
  // end of its run of non-space units and the scan goes on after it, so each run holds at
  // most one, from its first head: runs that end before s need no look.
  bool overlapsLink(int64_t s, int64_t t) const {
    // The link may begin before `s`, so the scan first goes back to the start of the run of
    // non-space units.
    size_t i = std::min(size_t(std::max<int64_t>(s, 0)), text.size());
    while (i > 0 && !isPatternSpace(text[i - 1])) --i;
    while (i < text.size() && int64_t(i) < t) {
      const size_t head = linkHead(i);
      size_t end = i + head;
      if (head > 0) {
        while (end < text.size() && !isPatternSpace(text[end])) ++end;
      }
      if (head == 0 || end == i + head) {
        ++i;
        continue;
      }
      if (int64_t(i) < t && s < int64_t(end)) return true;
      i = end;
    }
    return false;
  }

  void append(const std::string& type, int64_t offset, int64_t length,
              std::optional<std::string> language = std::nullopt) {
    MsgEntity e;
    e.type = type;
    e.offset = offset;
    e.length = length;
    e.language = std::move(language);
    entities.push_back(std::move(e));
  }
};

bool isLanguageUnit(char16_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '+' ||
         c == '-';
}

bool isAsciiAlnum(char16_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// "```([\s\S]+?)```" from `from`: the match's start and the closing backticks' start.
std::optional<std::pair<size_t, size_t>> findBlock(const std::u16string& t, size_t from) {
  const size_t open = t.find(u"```", from);
  if (open == std::u16string::npos) return std::nullopt;
  // Starting at open + 4 leaves at least one unit between the fences, so six backticks in a row
  // are no block.
  const size_t close = t.find(u"```", open + 4);
  if (close == std::u16string::npos) return std::nullopt;  // no later opening can close either
  return std::pair{open, close};
}

// `open` and `close` count the units to strip at either end. For "```cpp\nx\n```" the name takes 3
// units, so open is 3 + 3 + 1 = 7 and close is 4 with the newline; the text becomes "x" with a pre
// entity of length 1 and language cpp.
void codeBlocks(Work& w) {
  size_t cursor = 0;
  while (auto m = findBlock(w.text, cursor)) {
    const auto [start, closeAt] = *m;
    const size_t matchEnd = closeAt + 3;
    std::u16string inner = w.text.substr(start + 3, closeAt - start - 3);
    std::optional<std::string> language;
    int64_t open = 3, close = 3;
    // Counting may reach 21, which marks the name as too long. Such a word, or one not directly
    // followed by a newline, stays part of the code.
    size_t name = 0;
    while (name < inner.size() && name <= 20 && isLanguageUnit(inner[name])) ++name;
    if (name >= 1 && name <= 20 && name < inner.size() && inner[name] == u'\n') {
      language.emplace();
      for (size_t k = 0; k < name; ++k) language->push_back(char(inner[k]));  // ASCII only
      open = 3 + int64_t(name) + 1;
      inner.erase(0, name + 1);
    } else if (!inner.empty() && inner[0] == u'\n') {
      open = 4;
      inner.erase(0, 1);
    }
    if (inner.size() >= 2 && inner.back() == u'\n') {
      close = 4;
      inner.pop_back();
    }
    // A blank block keeps its backticks, and the search goes on behind it.
    if (isBlank(inner)) {
      cursor = matchEnd;
      continue;
    }
    // The closing end goes first: erasing from the back leaves `start` valid for the second erase.
    w.erase(int64_t(matchEnd) - close, close);
    w.erase(int64_t(start), open);
    w.append("pre", int64_t(start), int64_t(inner.size()), std::move(language));
    // Behind the code, so its content is not searched for fences again.
    cursor = start + inner.size();
  }
}

// Pairs backticks within one line. In "a`b`c" the pair covers 1 to 4, innerLen is 1, and the text
// becomes "abc" with code at 1.
void inlineCode(Work& w) {
  size_t i = 0;
  while (i < w.text.size()) {
    if (w.text[i] != u'`') {
      ++i;
      continue;
    }
    size_t k = i + 1;
    while (k < w.text.size() && w.text[k] != u'`' && w.text[k] != u'\n') ++k;
    if (k == i + 1 || k >= w.text.size() || w.text[k] != u'`') {
      // After an empty pair only one backtick is passed, so the second may still open a pair.
      // Otherwise no closing one came before the line or text ended, and the scan goes on from
      // there.
      i = k == i + 1 ? i + 1 : k;
      continue;
    }
    const int64_t start = int64_t(i), end = int64_t(k + 1), innerLen = end - start - 2;
    // Backticks inside a code block belong to its content and stay.
    if (w.overlapsCode(start, end)) {
      i = size_t(end);
      continue;
    }
    w.erase(end - 1, 1);
    w.erase(start, 1);
    w.append("code", start, innerLen);
    i = size_t(start + innerLen);
  }
}

// M(\S(?:[\s\S]*?\S)?)M at `i`, M being `c` twice: the inner part's end, if it matches.
// The optional group is greedy, so every longer inner part is tried before the single unit.
std::optional<size_t> emphasisAt(const std::u16string& t, size_t i, char16_t c) {
  auto markerAt = [&](size_t k) { return k + 1 < t.size() && t[k] == c && t[k + 1] == c; };
  if (!markerAt(i) || i + 2 >= t.size() || isPatternSpace(t[i + 2])) return std::nullopt;
  // Starts at an inner part of two units. In "**a**b**" the markers at 3 would close a single
  // unit, but the loop finds those at 6 first, so the inner part is "a**b".
  for (size_t e = i + 4; e + 1 < t.size(); ++e) {
    if (!isPatternSpace(t[e - 1]) && markerAt(e)) return e;
  }
  if (markerAt(i + 3)) return i + 3;
  return std::nullopt;
}

void emphasis(Work& w, char16_t c, const std::string& type) {
  size_t cursor = 0;
  while (cursor < w.text.size()) {
    std::optional<size_t> innerEnd;
    size_t start = cursor;
    const std::u16string marker(2, c);
    const size_t last = w.text.rfind(marker);
    for (; start < w.text.size(); ++start) {
      // The nearest closing marker is 3 units after the opening one. Once the last marker in the
      // text is closer than that, no later start can match either.
      if (last == std::u16string::npos || last < start + 3) break;  // nothing left to close a pair
      if ((innerEnd = emphasisAt(w.text, start, c))) break;
    }
    if (!innerEnd) return;
    const int64_t s = int64_t(start), e = int64_t(*innerEnd) + 2, innerLen = e - s - 4;
    // Code and links keep their characters, so a pair that touches one is left as typed.
    bool rejected = w.overlapsCode(s, e) || w.overlapsLink(s, e);
    if (!rejected && c == u'_') {
      // Underscores next to an ASCII letter or digit are part of a name, as in "a__b__c", and do
      // not format. The ends of the text count as spaces.
      const char16_t before = s == 0 ? u' ' : w.text[size_t(s - 1)];
      const char16_t after = size_t(e) >= w.text.size() ? u' ' : w.text[size_t(e)];
      rejected = isAsciiAlnum(before) || isAsciiAlnum(after);
    }
    if (rejected) {
      cursor = start + 1;
      continue;
    }
    w.erase(e - 2, 2);
    w.erase(s, 2);
    w.append(type, s, innerLen);
    // The inner text now begins at `start`, so markers left inside it are looked at again.
    cursor = start;
  }
}

// Trims the text but stops at a code block, whose own leading and trailing space counts. Two
// leading spaces with a block at 1 lose only the first.
void trimEnds(Work& w) {
  int64_t lead = 0;
  while (size_t(lead) < w.text.size() && isSpace(w.text[size_t(lead)])) ++lead;
  for (const auto& e : w.entities) {
    if (e.type == "pre") lead = std::min(lead, e.offset);
  }
  if (lead > 0) w.erase(0, lead);
  // Measured after the front was cut, since that erase moved both the text and the entities.
  int64_t end = int64_t(w.text.size());
  while (end > 0 && isSpace(w.text[size_t(end - 1)])) --end;
  for (const auto& e : w.entities) {
    if (e.type == "pre") end = std::max(end, e.offset + e.length);
  }
  if (end < int64_t(w.text.size())) w.erase(end, int64_t(w.text.size()) - end);
}

}  // namespace

std::pair<std::u16string, Entities> parseMarkdown(std::u16string text, Entities entities) {
  Work w{std::move(text), std::move(entities)};
  // The order matters. Code comes first so that the emphasis passes can see it and leave its
  // markers alone, and blocks come before inline code so that fences are gone when single
  // backticks are paired.
  codeBlocks(w);
  inlineCode(w);
  emphasis(w, u'*', "bold");
  emphasis(w, u'_', "italic");
  emphasis(w, u'~', "strike");
  emphasis(w, u'|', "spoiler");
  trimEnds(w);
  sortOut(w.entities);
  return {std::move(w.text), std::move(w.entities)};
}

// Splits at each entity boundary and lists the styles covering each piece. Bold over 0 to 5 and
// italic over 3 to 8 in 10 units give 0 to 3 bold, 3 to 5 both, 5 to 8 italic and 8 to 10 plain. A
// negative `to` means the end of the text.
std::vector<Segment> segmentsOf(const Entities& entities, int64_t textLength, int64_t from, int64_t to) {
  if (entities.empty()) return {};
  from = std::clamp<int64_t>(from, 0, textLength);
  to = to < 0 ? textLength : std::clamp<int64_t>(to, from, textLength);
  if (from >= to) return {};
  auto inText = [&](const MsgEntity& e) { return e.offset >= 0 && e.offset + e.length <= textLength; };
  // The whole text's segments that meet [from, to) run from lo to hi; only entities
  // meeting those draw there, so a keystroke's stretch looks at a few.
  int64_t lo = 0, hi = textLength;
  for (const auto& e : entities) {
    if (!inText(e)) continue;
    for (const int64_t b : {e.offset, e.offset + e.length}) {
      if (b <= from) lo = std::max(lo, b);
      if (b >= to) hi = std::min(hi, b);
    }
  }
  std::vector<const MsgEntity*> near;
  std::vector<int64_t> bounds{lo, hi};
  for (const auto& e : entities) {
    if (e.offset >= hi || e.offset + e.length <= lo) continue;
    near.push_back(&e);
    if (!inText(e)) continue;
    for (const int64_t b : {e.offset, e.offset + e.length}) {
      if (b > lo && b < hi) bounds.push_back(b);
    }
  }
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  std::vector<Segment> out;
  for (size_t i = 0; i + 1 < bounds.size(); ++i) {
    Segment seg{bounds[i], bounds[i + 1], {}};
    for (const MsgEntity* e : near) {
      // No piece is cut by a boundary, so an entity either covers the whole piece or does not
      // count for it.
      if (e->offset > seg.start || e->offset + e->length < seg.end) continue;
      auto& st = seg.style;
      if (e->type == "bold") st.bold = true;
      else if (e->type == "italic") st.italic = true;
      else if (e->type == "underline") st.decoration = Decoration::underline;
      else if (e->type == "strike") st.decoration = Decoration::strike;
      else if (e->type == "code") st.monospace = true;
      else if (e->type == "spoiler") st.spoiler = true;
      else if (e->type == "text_link" || e->type == "text_mention") st.primary = true;
    }
    // Cut back to the stretch asked for. The boundaries between lo and hi lie strictly inside it,
    // so no piece becomes empty.
    seg.start = std::max(seg.start, from);
    seg.end = std::min(seg.end, to);
    out.push_back(seg);
  }
  return out;
}

}  // namespace entity_controller

namespace chat {

// A change of the selection alone leaves the entities as they are. lastText_ must match the text
// the entities refer to, or the next comparison shifts them wrongly.
void EntityTextController::setValue(EditValue v) {
  if (v.text != lastText_) {
    entities_ = entity_controller::shiftEntities(entities_, lastText_, v.text);
    lastText_ = v.text;
  }
  value_ = std::move(v);
  changed.emit();
}

void EntityTextController::clearAll() {
  ++stylesRevision_;
  entities_.clear();
  // lastText_ is emptied as well, so setValue() sees no change of text and has nothing to shift.
  lastText_.clear();
  setValue(EditValue::collapsed(u"", 0));
}

// Only the listed types are kept; others, such as pre, are dropped.
void EntityTextController::setWith(std::u16string text, const std::vector<MsgEntity>& entities) {
  static const char* const kept[] = {"bold", "italic", "underline", "strike", "spoiler", "code", "text_link",
                                     "text_mention"};
  ++stylesRevision_;
  // Set before setValue(): the given entities already refer to the new text and must not be
  // shifted from the old one.
  lastText_ = text;
  entities_.clear();
  for (const auto& e : entities) {
    if (std::any_of(std::begin(kept), std::end(kept), [&](const char* k) { return e.type == k; })) {
      entities_.push_back(e);
    }
  }
  // Read before the text is moved from.
  const auto end = int64_t(text.size());
  setValue(EditValue::collapsed(std::move(text), end));
}

// An entity of this type over exactly the selection is taken off. Otherwise those of the type that
// overlap it give way to one new entity: with bold at 0 to 5 and 3 to 8 selected, bold is left at
// 3 to 8. Without a selection nothing happens.
void EntityTextController::toggle(const std::string& type, std::optional<std::string> url) {
  const int64_t start = value_.selStart(), end = value_.selEnd();
  if (start < 0 || end < 0 || start == end) return;
  auto exact = [&](const MsgEntity& e) { return e.type == type && e.offset == start && e.length == end - start; };
  std::vector<MsgEntity> next;
  if (std::any_of(entities_.begin(), entities_.end(), exact)) {
    for (const auto& e : entities_) {
      if (!exact(e)) next.push_back(e);
    }
  } else {
    for (const auto& e : entities_) {
      if (e.type == type && e.offset < end && start < e.offset + e.length) continue;
      next.push_back(e);
    }
    MsgEntity n;
    n.type = type;
    n.offset = start;
    n.length = end - start;
    n.url = std::move(url);
    next.push_back(std::move(n));
  }
  entities_ = std::move(next);
  ++stylesRevision_;
  changed.emit();
}

// The range is not checked here; outgoing() leaves out entities that do not fit the text.
void EntityTextController::appendEntity(MsgEntity e) {
  ++stylesRevision_;
  entities_.push_back(std::move(e));
  changed.emit();
}

std::vector<MsgEntity> EntityTextController::outgoing() const {
  return entity_controller::outgoingOf(entities_, int64_t(value_.text.size()));
}

std::vector<entity_controller::Segment> EntityTextController::segments(int64_t from, int64_t to) const {
  return entity_controller::segmentsOf(entities_, int64_t(value_.text.size()), from, to);
}

}  // namespace chat
