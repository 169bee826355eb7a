/*
 * Merges a freshly read post into the live record of the same id and announces the change, so
 * holders can redraw.
 */
#include "app/forum/post_store.h"

namespace forum {

FPostPtr FPostStore::intern(FPostPtr fresh) {
  if (!fresh || fresh->pid.empty()) return fresh;
  std::weak_ptr<FPost>& slot = posts_[fresh->pid];
  FPostPtr shown = slot.lock();
  if (!shown) {
    slot = fresh;
    if (posts_.size() >= sweepAt_) sweep();
    return fresh;
  }
  // Interning the record already held is no change: it must not be moved onto itself, and nobody
  // is told.
  if (shown != fresh) {
    *shown = std::move(*fresh);
    touch(shown->pid);
  }
  return shown;
}

void FPostStore::sweep() {
  std::erase_if(posts_, [](const auto& kv) { return kv.second.expired(); });
  // Doubling keeps sweeps rare as the map grows: 100 live posts put the next one at 200 entries.
  sweepAt_ = std::max<size_t>(64, posts_.size() * 2);
}

void internPosts(FPostStore& store, VPage<FTimelineItem>& page) {
  for (FTimelineItem& item : page.items) item.post = store.intern(std::move(item.post));
}

void internPosts(FPostStore& store, VPage<FPostPtr>& page) {
  for (FPostPtr& post : page.items) post = store.intern(std::move(post));
}

void internPosts(FPostStore& store, FProfile& profile) { profile.pinned = store.intern(std::move(profile.pinned)); }

void internPosts(FPostStore& store, FPostPtr& post) { post = store.intern(std::move(post)); }

}  // namespace forum
