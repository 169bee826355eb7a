/*
 * Keeps per-post tile state and edits post records in place, without touching widgets. A toggle
 * runs in two steps: fToggleApply changes the record at once and returns the old values, then
 * either fToggleSettle writes the server's reply over it or fToggleRollback puts those values
 * back. The remaining functions derive row keys, ownership and menu entries from a post.
 */
#include "app/forum/tile_state.h"

#include <algorithm>

#include "shared/models/chat_lenient.h"

namespace forum {

// Rows with the same pid receive the same object, so a post listed twice shares its busy flag and
// poll.
std::shared_ptr<FTileState> FTileStates::of(const std::string& pid) {
  auto& s = states_[pid];
  if (!s) s = std::make_shared<FTileState>();
  return s;
}

// Returns a reference into the post, so callers both read and write through it; it is valid only
// as long as the post.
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

// For example, liked=false with 7 likes becomes true with 8. The clamp can swallow a step:
// liked=true with 0 likes becomes false and stays at 0.
FToggleBefore fToggleApply(FPost& post, FToggleKind kind) {
  bool& flag = fToggleFlag(post, kind);
  int64_t& count = fToggleCount(post, kind);
  const FToggleBefore before{flag, count};
  flag = !flag;
  // Bookmarks are counted by the server alone.
  if (kind != FToggleKind::bookmark) count = std::clamp<int64_t>(count + (flag ? 1 : -1), 0, kFCountMax);
  return before;
}

// A missing or non-boolean flag reads as false and a missing count as 0. For bookmarks the count
// in the reply is ignored.
void fToggleSettle(FPost& post, FToggleKind kind, const Json& reply) {
  // Not an object reads as an empty one: the flag false, the count 0.
  static const Json kEmpty = Json::object();
  const Json& r = reply.is_object() ? reply : kEmpty;
  const auto [flagKey, countKey] = fToggleKeys(kind);
  const auto flag = r.find(flagKey);
  fToggleFlag(post, kind) = flag != r.end() && flag->is_boolean() && flag->get<bool>();
  if (kind == FToggleKind::bookmark) return;
  const auto count = r.find(countKey);
  fToggleCount(post, kind) = std::clamp<int64_t>(count != r.end() ? chat::lenient::_int(*count, 0) : 0, 0, kFCountMax);
}

// Restores the saved values instead of toggling again, because a clamped step cannot be reversed:
// 0 would come back as 1.
void fToggleRollback(FPost& post, FToggleKind kind, FToggleBefore before) {
  fToggleFlag(post, kind) = before.flag;
  fToggleCount(post, kind) = before.count;
}

// A sole row gets both marks, "k:first:last". Comparing i + 1 with count avoids the unsigned wrap
// of count - 1 when count is 0.
std::string fRowKey(std::string key, size_t i, size_t count) {
  if (i == 0) key += ":first";
  if (i + 1 == count) key += ":last";
  return key;
}

// Counts and viewer flags keep their shown values.
void fTakeEdit(FPost& shown, const FPost& saved) {
  shown.text = saved.text;
  shown.entities = saved.entities;
  shown.edited = saved.edited;
  shown.editCount = saved.editCount;
}

bool fIsMine(const FPost& post, const std::optional<int64_t>& userId) {
  return userId && post.author && post.author->id == *userId;
}

// Someone else's unedited post gives share and report; one's own edited post that can no longer be
// edited gives edits, pin, share, appeal, delete.
std::vector<FMenuRow> fMenuRows(const FPost& post, bool mine) {
  std::vector<FMenuRow> rows;
  if (mine && fCanEdit(post)) rows.push_back({"edit", "编辑", "edit"});
  if (post.edited) rows.push_back({"edits", "编辑历史", "history"});
  if (mine) rows.push_back({"pin", post.pinned ? "取消置顶" : "置顶到主页", "push_pin"});
  rows.push_back({"share", "分享", "share"});
  if (!mine) rows.push_back({"report", "举报", "flag"});
  if (mine) {
    rows.push_back({"appeal", "对下架申诉", "gavel"});
    rows.push_back({"delete", "删除", "delete", true});
  }
  return rows;
}

}  // namespace forum
