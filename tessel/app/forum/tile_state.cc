#include "app/forum/tile_state.h"

#include <algorithm>

namespace forum {

std::shared_ptr<FTileState> FTileStates::of(const std::string& pid) {
  auto& s = states_[pid];
  if (!s) s = std::make_shared<FTileState>();
  return s;
}

bool& fToggleFlag(FPost& post, FToggleKind kind) {
  switch (kind) {
    case FToggleKind::like: return post.viewer.liked;
    case FToggleKind::repost: return post.viewer.reposted;
    case FToggleKind::bookmark: break;
  }
  return post.viewer.bookmarked;
}

int64_t& fToggleCount(FPost& post, FToggleKind kind) {
  switch (kind) {
    case FToggleKind::like: return post.counts.likes;
    case FToggleKind::repost: return post.counts.reposts;
    case FToggleKind::bookmark: break;
  }
  return post.counts.bookmarks;
}

std::pair<const char*, const char*> fToggleKeys(FToggleKind kind) {
  switch (kind) {
    case FToggleKind::like: return {"liked", "likes"};
    case FToggleKind::repost: return {"reposted", "reposts"};
    case FToggleKind::bookmark: break;
  }
  return {"bookmarked", "bookmarks"};
}

FToggleBefore fToggleApply(FPost& post, FToggleKind kind) {
  bool& flag = fToggleFlag(post, kind);
  int64_t& count = fToggleCount(post, kind);
  const FToggleBefore before{flag, count};
  flag = !flag;
  count = std::clamp<int64_t>(count + (flag ? 1 : -1), 0, kFCountMax);
  return before;
}

void fToggleSettle(FPost& post, FToggleKind kind, const Json& reply) {
  if (!reply.is_object()) return;
  const auto [flagKey, countKey] = fToggleKeys(kind);
  if (auto it = reply.find(flagKey); it != reply.end() && it->is_boolean()) fToggleFlag(post, kind) = it->get<bool>();
  if (auto it = reply.find(countKey); it != reply.end() && it->is_number_integer())
    fToggleCount(post, kind) = std::clamp<int64_t>(it->get<int64_t>(), 0, kFCountMax);
}

void fToggleRollback(FPost& post, FToggleKind kind, FToggleBefore before) {
  fToggleFlag(post, kind) = before.flag;
  fToggleCount(post, kind) = before.count;
}

}  // namespace forum
