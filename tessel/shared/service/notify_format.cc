/*
 * Turns notification items into what the lists show: headlines, avatars, badge sums, tab kinds and
 * labels for moderation outcomes. The order in notifyKinds() carries through to the badge and tab
 * functions. NotifyMerge keeps one sorted list and one paging cursor per kind, and visible() joins
 * them into a single timeline. That timeline stops at a watermark, below which an unfetched page
 * could still insert items; nextKind() names the kind to page next so that the mark moves down,
 * and put() takes in the result.
 */
#include "shared/service/notify_format.h"

#include <algorithm>
#include <unordered_set>

#include "shared/models/chat_lenient.h"

namespace notify_format {

using video::NotifyItem;
using video::VPerson;
using video::WallTime;

const std::vector<NotifyKind>& notifyKinds() {
  static const std::vector<NotifyKind> k{{"reply", "回复我的"}, {"at", "@我的"},  {"like", "收到的赞"},
                                         {"follow", "新增关注"}, {"repost", "转发"}, {"quote", "引用"},
                                         {"system", "系统通知"}};
  return k;
}

const std::vector<std::string>& notifyKindNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& k : notifyKinds()) out.push_back(k.kind);
    return out;
  }();
  return names;
}

// The update time wins over the creation time, so an item that was updated moves up in the order.
WallTime notifyTime(const NotifyItem& item) {
  if (item.updatedAt) return *item.updatedAt;
  if (item.createdAt) return *item.createdAt;
  return WallTime{};
}

// A strict order, as sorting needs: newer first, and at equal times the larger id first, so 9
// comes before 7. Two items equal in both are not before each other.
bool _newerFirst(const NotifyItem& a, const NotifyItem& b) {
  const WallTime ta = notifyTime(a), tb = notifyTime(b);
  if (ta != tb) return ta > tb;
  return a.id > b.id;
}

// The first one set wins, in this order; an item with none of them gives an empty string.
std::string targetKind(const NotifyItem& item) {
  if (item.video) return "video";
  if (item.post) return "post";
  if (item.track) return "track";
  if (item.release) return "release";
  return "";
}

namespace {
std::string dataText(const NotifyItem& item, const char* key) {
  return chat::lenient::_str(chat::lenient::at(item.data, key));
}
}  // namespace

// A "video" target in the data outranks the attached objects. A post counts only without a
// comment, since with one the comment is what was acted on.
std::string notifyTargetWord(const NotifyItem& item) {
  if (dataText(item, "target") == "video") return "视频";
  if (!item.post || item.comment) return "评论";
  return "帖子";
}

// A title from the item is used as it stands. Otherwise the name comes from actor, then the first
// of actors, then "有人". With name "A" and kind "like" on a post, count 1 gives "A 赞了你的帖子" and
// count 5 gives "A等 5 人赞了你的帖子". An unknown kind yields the bare name.
std::string notifyHeadline(const NotifyItem& item) {
  if (!item.title.empty()) return item.title;
  std::string who = "有人";
  if (item.actor && !item.actor->name.empty()) who = item.actor->name;
  else if (!item.actors.empty() && !item.actors.front().name.empty()) who = item.actors.front().name;
  const std::string lead = item.count < 2 ? who + " " : who + "等 " + std::to_string(item.count) + " 人";
  const std::string& k = item.kind;
  if (k == "like") return lead + "赞了你的" + notifyTargetWord(item);
  // Mentions, replies and quotes use the name without the group count, unlike likes, follows and
  // reposts.
  if (k == "at") return who + (item.post ? " 在帖子里 @ 了你" : " 在评论里 @ 了你");
  if (k == "reply") {
    if (item.post) return who + " 回复了你的帖子";
    const std::string target = dataText(item, "target");
    if (!item.track && target == "video") return who + " 评论了你的视频";
    if (item.track && target == "track") return who + " 评论了你的歌";
    return who + " 回复了你的评论";
  }
  if (k == "follow") return lead + "关注了你";
  if (k == "repost") return lead + "转发了你的帖子";
  if (k == "quote") return who + " 引用了你的帖子";
  if (k == "system") {
    const std::string title = dataText(item, "title");
    return title.empty() ? "系统通知" : title;
  }
  return who;
}

std::vector<VPerson> notifyAvatars(const NotifyItem& item) {
  std::vector<VPerson> out;
  std::unordered_set<int64_t> seen;
  auto take = [&](const VPerson& p) {
    // The size test comes first, so ids are no longer recorded once three are taken. Actor 5 with
    // actors 5, 6, 7, 8 gives 5, 6, 7.
    if (out.size() < 3 && seen.insert(p.id).second) out.push_back(p);
  };
  if (item.actor) take(*item.actor);
  for (const VPerson& p : item.actors) take(p);
  return out;
}

// Walks the known kinds, so an unknown name in `kinds` adds nothing, and neither does a kind
// missing from `unread`.
int64_t notifyBadgeCount(const std::map<std::string, int64_t>& unread, const std::set<std::string>& kinds) {
  int64_t sum = 0;
  for (const std::string& k : notifyKindNames()) {
    if (!kinds.contains(k)) continue;
    if (auto it = unread.find(k); it != unread.end()) sum += it->second;
  }
  return sum;
}

// Presence of the key decides, not its count: {"follow": 3, "like": 0} gives like, follow, in
// table order. No map, an empty one or one with only unknown kinds falls back to the fixed four.
std::vector<std::string> activeNotifyKinds(const std::optional<std::map<std::string, int64_t>>& unread) {
  if (unread && !unread->empty()) {
    std::vector<std::string> out;
    for (const std::string& k : notifyKindNames())
      if (unread->contains(k)) out.push_back(k);
    if (!out.empty()) return out;
  }
  return {"reply", "at", "like", "system"};
}

std::string systemActionLabel(const std::string& action) {
  static const std::map<std::string, std::string> labels{
      {"approve", "审核通过"},      {"reject", "未通过"},          {"approve_changes", "改动已通过"},
      {"reject_changes", "改动未通过"}, {"remove", "已下架"},          {"appeal_overturned", "申诉成立"},
      {"appeal_upheld", "申诉未成立"},  {"published", "已发布"},       {"failed", "转码失败"}};
  auto it = labels.find(action);
  // An unknown action has an empty label.
  return it == labels.end() ? "" : it->second;
}

bool systemActionBad(const std::string& action) {
  return action == "reject" || action == "reject_changes" || action == "remove" || action == "appeal_upheld" ||
         action == "failed";
}

// ---------- merge ----------

NotifyMerge::NotifyMerge(std::vector<std::string> kinds) : kinds_(std::move(kinds)) {}

const NotifyMerge::Kind* NotifyMerge::find(const std::string& kind) const {
  for (const Kind& k : put_)
    if (k.kind == kind) return &k;
  return nullptr;
}

// Merges a page into its kind: an incoming item replaces the held one with the same id, then the
// list is sorted again. Held 5, 4, 3 and incoming 6, 5 of matching age give 6, 5, 4, 3.
void NotifyMerge::put(const std::string& kind, std::vector<NotifyItem> items, std::optional<std::string> cursor,
                      bool older) {
  Kind* k = find(kind);
  if (k == nullptr) k = &put_.emplace_back(Kind{kind, {}, std::nullopt, std::nullopt});
  // Read before the update: whether this kind has had its paging state set by an earlier put.
  const bool known = k->more.has_value();
  std::unordered_set<int64_t> incoming;
  // Ids are collected first because the items are moved from further down.
  for (const NotifyItem& i : items) incoming.insert(i.id);
  std::vector<NotifyRef> list;
  for (NotifyRef& held : k->items)
    if (!incoming.contains(held->id)) list.push_back(std::move(held));
  for (NotifyItem& i : items) list.push_back(std::make_shared<const NotifyItem>(std::move(i)));
  std::stable_sort(list.begin(), list.end(), [](const NotifyRef& a, const NotifyRef& b) { return _newerFirst(*a, *b); });
  k->items = std::move(list);
  // A refresh of the newest page must not touch the cursor, or paging would start over from the
  // top. Only the first put or an older page sets it, and a page without a cursor marks the kind
  // as finished.
  if (older || !known) {
    k->more = cursor.has_value();
    k->cursor = std::move(cursor);
  }
}

// The latest among the oldest held times of the kinds that have more pages. If likes reach back to
// 10:00 and mentions to 9:00, it is 10:00, since an unfetched like could still fall just below.
// Kinds that are finished, empty or not yet put set no mark.
std::optional<WallTime> NotifyMerge::_watermark() const {
  std::optional<WallTime> mark;
  for (const std::string& kind : kinds_) {
    const Kind* k = find(kind);
    if (k == nullptr || k->more != true || k->items.empty()) continue;
    const WallTime t = notifyTime(*k->items.back());
    if (!mark || t > *mark) mark = t;
  }
  return mark;
}

std::vector<NotifyRef> NotifyMerge::visible() const {
  // Each kind's list is sorted already: merge them by their heads, in the order kinds were
  // first put on ties of the comparison (which a larger id always breaks).
  const std::optional<WallTime> mark = _watermark();
  std::vector<size_t> at(put_.size(), 0);
  size_t total = 0;
  for (const Kind& k : put_) total += k.items.size();
  std::vector<NotifyRef> out;
  out.reserve(total);
  while (true) {
    const Kind* best = nullptr;
    size_t bestIndex = 0;
    for (size_t i = 0; i < put_.size(); ++i) {
      const Kind& k = put_[i];
      if (at[i] >= k.items.size()) continue;
      // `at` holds the next unread position in each list, so only the heads are compared.
      if (best == nullptr || _newerFirst(*k.items[at[i]], *best->items[at[bestIndex]])) {
        best = &k;
        bestIndex = i;
      }
    }
    if (best == nullptr) break;
    const NotifyRef& next = best->items[at[bestIndex]++];
    // Below the watermark every later item is older still.
    if (mark && notifyTime(*next) < *mark) break;
    out.push_back(next);
  }
  return out;
}

// Picks the unfinished kind whose oldest held item is the latest, the one holding the watermark
// up. With likes back to 10:00 and mentions to 9:00 that is likes; on a tie the earlier of kinds_
// stays. None means there is nothing left to fetch.
std::optional<std::string> NotifyMerge::nextKind() const {
  std::optional<std::string> best;
  std::optional<WallTime> bestTime;
  for (const std::string& kind : kinds_) {
    const Kind* k = find(kind);
    if (k == nullptr || k->more != true) continue;
    std::optional<WallTime> t;
    if (!k->items.empty()) t = notifyTime(*k->items.back());
    // The first candidate is taken even without a time, and gives way to any later one that holds
    // items.
    if (!best || (t && (!bestTime || *bestTime < *t))) {
      best = kind;
      bestTime = t;
    }
  }
  return best;
}

// No cursor is returned both for a kind not yet put and for a finished one; the two look alike to
// the caller.
std::optional<std::string> NotifyMerge::cursorOf(const std::string& kind) const {
  const Kind* k = find(kind);
  return k ? k->cursor : std::nullopt;
}

}  // namespace notify_format
