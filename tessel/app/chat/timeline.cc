#include "app/chat/timeline.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <unordered_set>

namespace chat {

namespace {
// Local messages (seq 0) sort after every server message.
int64_t sortKey(const MessagePtr& m) { return m->seq == 0 ? INT64_MAX : m->seq; }
}  // namespace

bool ChatTimeline::inOrder() const {
  // The same handles in the same places (the bytes of each handle compared at once).
  if (items.size() == ordered_.size() &&
      (items.empty() || std::memcmp(static_cast<const void*>(items.data()), static_cast<const void*>(ordered_.data()),
                                    items.size() * sizeof(MessagePtr)) == 0)) {
    return true;
  }
  ordered_.clear();
  if (!std::is_sorted(items.begin(), items.end(), [](const MessagePtr& a, const MessagePtr& b) { return sortKey(a) < sortKey(b); }))
    return false;
  ordered_ = items;
  return true;
}

std::optional<size_t> ChatTimeline::indexOfSeq(int64_t seq) const {
  bool ordered = false;
  return find(seq, ordered);
}

std::optional<size_t> ChatTimeline::find(int64_t seq, bool& ordered) const {
  // A new message's seq is past the newest: in an ordered window it is none of them.
  if (seq != 0 && !items.empty() && items.back()->seq != 0 && items.back()->seq < seq && inOrder()) {
    ordered = true;
    return std::nullopt;
  }
  int64_t low = 0, high = static_cast<int64_t>(items.size()) - 1;
  while (high >= low) {
    const int64_t mid = (low + high) / 2;
    const int64_t s = items[mid]->seq;
    if (s == 0) {
      high = mid - 1;
    } else if (s == seq) {
      return static_cast<size_t>(mid);
    } else if (s < seq) {
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  // In order, the bisection misses only what is not there.
  ordered = seq != 0 && inOrder();
  if (ordered) return std::nullopt;
  // Right even when the order was broken somewhere.
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i]->seq == seq) return i;
  return std::nullopt;
}

MessagePtr ChatTimeline::bySeq(int64_t seq) const {
  auto i = indexOfSeq(seq);
  return i ? items[*i] : nullptr;
}

void ChatTimeline::upsert(MessagePtr m) {
  if (m->randomId) {
    std::erase_if(items, [&](const MessagePtr& x) {
      return x->localStatus != LocalStatus::sent && x->randomId == m->randomId;
    });
  }
  bool ordered = false;
  if (auto i = find(m->seq, ordered)) {
    // Same seq, same place in the order.
    if (ordered_.size() == items.size() && ordered_[*i] == items[*i]) ordered_[*i] = m;
    items[*i] = std::move(m);
    return;
  }
  auto before = [&](const MessagePtr& x) { return x->seq == 0 || x->seq > m->seq; };
  if (ordered && m->seq > 0) {
    // The first message before which it goes, found by bisection: in order, those it
    // follows all come first.
    const auto at = items.empty() || !before(items.back())
                        ? items.end()
                        : std::partition_point(items.begin(), items.end(), [&](const MessagePtr& x) { return !before(x); });
    ordered_.insert(ordered_.begin() + (at - items.begin()), m);
    items.insert(at, std::move(m));
    return;
  }
  auto at = std::find_if(items.begin(), items.end(), before);
  items.insert(at, std::move(m));
}

void ChatTimeline::clearUpTo(int64_t upto) {
  std::erase_if(items, [&](const MessagePtr& x) { return x->seq >= 1 && x->seq <= upto; });
}

void ChatTimeline::removeSeqs(const std::vector<int64_t>& seqs) {
  if (seqs.empty()) return;
  const std::unordered_set<int64_t> gone(seqs.begin(), seqs.end());
  std::erase_if(items, [&](const MessagePtr& x) { return x->seq >= 1 && gone.contains(x->seq); });
}

MessagePtr ChatTimeline::newestServer() const {
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if ((*it)->seq > 0) return *it;
  return nullptr;
}

}  // namespace chat
