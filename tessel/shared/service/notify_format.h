// The interaction inbox's pure logic: the seven kinds, an item's time, headline, target
// and faces, the badge sum, and the merge of per-kind pages into one newest-first list
// that never shows an item before a newer one still unloaded.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shared/models/notify_item.h"

namespace notify_format {

struct NotifyKind {
  const char* kind;
  const char* label;
};
// Every per-kind loop of the inbox runs in this order.
const std::vector<NotifyKind>& notifyKinds();
// The seven kinds alone, in that order.
const std::vector<std::string>& notifyKindNames();

video::WallTime notifyTime(const video::NotifyItem& item);
// Later time first; on equal times the larger id.
bool _newerFirst(const video::NotifyItem& a, const video::NotifyItem& b);
// "video", "post", "track", "release" by the first present sub-map, else "".
std::string targetKind(const video::NotifyItem& item);
std::string notifyTargetWord(const video::NotifyItem& item);
std::string notifyHeadline(const video::NotifyItem& item);
// The actor, then the others, each id once, at most three.
std::vector<video::VPerson> notifyAvatars(const video::NotifyItem& item);
int64_t notifyBadgeCount(const std::map<std::string, int64_t>& unread, const std::set<std::string>& kinds);
std::vector<std::string> activeNotifyKinds(const std::optional<std::map<std::string, int64_t>>& unread);
std::string systemActionLabel(const std::string& action);
bool systemActionBad(const std::string& action);

// Items are shared, so a visible list costs pointers, not copies, and outlives a later put.
using NotifyRef = std::shared_ptr<const video::NotifyItem>;

class NotifyMerge {
 public:
  explicit NotifyMerge(std::vector<std::string> kinds = notifyKindNames());

  // One page of one kind; a first page of a known kind (a refresh) keeps its paging place.
  void put(const std::string& kind, std::vector<video::NotifyItem> items, std::optional<std::string> cursor,
           bool older = false);
  // What may be shown now, newest first (worked out on every call).
  std::vector<NotifyRef> visible() const;
  std::optional<std::string> nextKind() const;
  bool hasMore() const { return nextKind().has_value(); }
  std::optional<std::string> cursorOf(const std::string& kind) const;
  std::optional<video::WallTime> _watermark() const;
  const std::vector<std::string>& kinds() const { return kinds_; }

 private:
  // Each kind put so far, in the order first put: its items (newest first), its cursor
  // and, once known, whether the server has further pages.
  struct Kind {
    std::string kind;
    std::vector<NotifyRef> items;  // newest first
    std::optional<std::string> cursor;
    std::optional<bool> more;
  };
  const Kind* find(const std::string& kind) const;
  Kind* find(const std::string& kind) {
    return const_cast<Kind*>(static_cast<const NotifyMerge&>(*this).find(kind));
  }
  std::vector<std::string> kinds_;
  std::vector<Kind> put_;
};

}  // namespace notify_format
