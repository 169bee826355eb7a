/*
 * Applies the sending rules to a post draft and edits the @ or # query at the caret. Checks are
 * worked out from the current fields on each call, so there is no stored verdict to keep in step.
 * An error function returns the first obstacle it meets, which makes the order of its tests the
 * order in which the user hears of them. For suggestions, composeMentionQuery reports where the
 * trigger stands, and composeApplySuggestion can replace from that position.
 */
#include "app/forum/compose_form.h"

#include <algorithm>
#include <set>

#include "app/forum/entities.h"
#include "runtime/text.h"

namespace forum {

std::vector<std::string> ComposePoll::filled() const {
  std::vector<std::string> out;
  for (const auto& o : options)
    if (std::string t = text::trim(o); !t.empty()) out.push_back(std::move(t));
  return out;
}

std::optional<std::string> ComposePoll::error() const {
  // The tests see trimmed, non-empty options: "a", " " and "b " count as two, while "a" and "a "
  // count as the same option twice.
  const std::vector<std::string> f = filled();
  if (f.size() < 2) return "投票至少要 2 项";
  if (f.size() > 4) return "投票最多 4 项";
  for (const auto& o : f)
    if (text::codePointLength(o) > 25) return "每一项最多 25 字";
  if (std::set<std::string>(f.begin(), f.end()).size() != f.size()) return "有两项写得一样";
  if (minutes < 5) return "投票最短 5 分钟";
  // 7 × 24 × 60 = 10080, and both the shortest and the longest duration are themselves allowed.
  if (minutes > 10080) return "投票最长 7 天";
  return std::nullopt;
}

ComposeDraft ComposeDraft::start(std::optional<Json> card, std::optional<std::string> quotePid,
                                 std::optional<std::string> replyToPid, const FPost* edit) {
  ComposeDraft d;
  d.card = std::move(card);
  d.quotePid = std::move(quotePid);
  d.replyToPid = std::move(replyToPid);
  if (edit) {
    d.editing = true;
    d.text = edit->text;
    // With a url and an empty error, the post's existing media count as uploaded.
    for (const FMedia& m : edit->media) d.images.push_back(ComposeImage{m.url, ""});
  }
  return d;
}

size_t ComposeDraft::length() const { return forumTextLength(text); }

// Both sides are made signed first: 503 code points give -3, where size_t would wrap to a huge
// number.
int64_t ComposeDraft::remaining() const { return static_cast<int64_t>(kForumTextLimit) - static_cast<int64_t>(length()); }

bool ComposeDraft::uploading() const {
  return std::any_of(images.begin(), images.end(), [](const ComposeImage& i) { return i.uploading(); });
}

std::vector<std::string> ComposeDraft::mediaUrls() const {
  std::vector<std::string> out;
  for (const auto& i : images)
    if (!i.url.empty()) out.push_back(i.url);
  return out;
}

std::optional<std::string> ComposeDraft::error() const {
  // Image and poll checks apply to new posts only; an edit is judged by the text rule alone. A
  // running upload is reported before a failed one.
  if (!editing) {
    if (images.size() > 4) return "最多 4 张图";
    if (uploading()) return "图片还在上传";
    if (std::any_of(images.begin(), images.end(), [](const ComposeImage& i) { return i.failed(); }))
      return "有图片没传上去,删掉再发";
    if (poll)
      if (auto e = poll->error()) return e;
  }
  return forumTextError(text, card.has_value(), !images.empty(), poll.has_value());
}

bool ComposeDraft::dirty() const {
  // White space alone does not count, and neither does a quote or reply target without content.
  return !text::trim(text).empty() || !images.empty() || poll.has_value() || card.has_value();
}

namespace {
bool isGap(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; }
}  // namespace

std::optional<MentionQuery> composeMentionQuery(const std::string& s, int64_t cursor) {
  const std::u16string t = text::toUtf16(s);
  if (cursor < 0 || static_cast<size_t>(cursor) > t.size()) return std::nullopt;
  const size_t end = static_cast<size_t>(cursor);
  // The test comes before the decrement, so `i` goes from end - 1 down to 0 without wrapping, and
  // a caret at 0 finds nothing. In "hi @bo" with the caret at 6, the walk passes "o" and "b",
  // meets "@" at 3 after a space, and returns "@", "bo", 3.
  for (size_t i = end; i-- > 0;) {
    const char16_t c = t[i];
    if (isGap(c)) return std::nullopt;
    if (c != u'@' && c != u'#') continue;
    // A trigger inside a word ("a@b") is no mention.
    if (i > 0 && !isGap(t[i - 1])) return std::nullopt;
    if (end - i - 1 > kMentionQueryLimit) return std::nullopt;
    // A tag ends at its first boundary ("#周末，" is past the tag): the caret has left it.
    if (c == u'#' && std::any_of(t.begin() + static_cast<std::ptrdiff_t>(i) + 1, t.begin() + static_cast<std::ptrdiff_t>(end),
                                 fIsTagBoundary))
      return std::nullopt;
    return MentionQuery{c == u'@' ? "@" : "#", text::toUtf8(std::u16string_view(t).substr(i + 1, end - i - 1)), i};
  }
  return std::nullopt;
}

std::pair<size_t, std::string> composeApplySuggestion(const std::string& s, size_t start, size_t end,
                                                      const std::string& trigger, const std::string& value) {
  const std::u16string t = text::toUtf16(s);
  const std::u16string insertion = text::toUtf16(trigger + value + " ");
  start = std::min(start, t.size());
  // `start` is bounded first because clamp needs its low end no higher than its high end. An `end`
  // before `start` then means a plain insertion.
  end = std::clamp(end, start, t.size());
  const std::u16string out = t.substr(0, start) + insertion + t.substr(end);
  // The cursor lands after the added space: replacing 3 to 6 of "hi @bo" with "@" and "bob" gives
  // "hi @bob " and 3 + 5 = 8.
  return {start + insertion.size(), text::toUtf8(out)};
}

std::string composeCardTypeName(const Json& card) { return FCard::fromJson(card).typeName(); }

}  // namespace forum
