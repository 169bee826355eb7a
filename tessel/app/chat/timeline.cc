#include "app/chat/timeline.h"

#include <algorithm>
#include <unordered_set>

namespace chat {

std::optional<size_t> ChatTimeline::indexOfSeq(int64_t seq) const {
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
  if (auto i = indexOfSeq(m->seq)) {
    items[*i] = std::move(m);
    return;
  }
  auto at = std::find_if(items.begin(), items.end(), [&](const MessagePtr& x) { return x->seq == 0 || x->seq > m->seq; });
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
