// What a post tile keeps across redraws (its busy flag and the poll of its last vote),
// held by the list that shows the tile, keyed by post id: the lazy list rebuilds rows as
// they scroll, and the state must outlive them. And the optimistic toggles of the
// actions row. GTK-free.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/forum/models.h"

namespace forum {

struct FTileState {
  bool busy = false;
  std::optional<FPoll> pollOverride;
};

class FTileStates {
 public:
  // The state of `pid`, made on first use.
  std::shared_ptr<FTileState> of(const std::string& pid);
  size_t size() const { return states_.size(); }

 private:
  std::unordered_map<std::string, std::shared_ptr<FTileState>> states_;
};

enum class FToggleKind { like, repost, bookmark };

inline constexpr int64_t kFCountMax = int64_t{1} << 30;

// Where a toggle writes in a post: its viewer flag and its count.
bool& fToggleFlag(FPost& post, FToggleKind kind);
int64_t& fToggleCount(FPost& post, FToggleKind kind);
// The keys of a toggle's reply: "liked"/"likes", "reposted"/"reposts", "bookmarked"/"bookmarks".
std::pair<const char*, const char*> fToggleKeys(FToggleKind kind);

// Flips the flag and moves the count by one within 0…2^30; what was there before.
struct FToggleBefore {
  bool flag = false;
  int64_t count = 0;
};
FToggleBefore fToggleApply(FPost& post, FToggleKind kind);
// The server's flag and count, each where the reply has one.
void fToggleSettle(FPost& post, FToggleKind kind, const Json& reply);
void fToggleRollback(FPost& post, FToggleKind kind, FToggleBefore before);

// A list row's key with its place: the first row has no divider above it and the last
// has room below, so a row moving to or from either end is built again.
std::string fRowKey(std::string key, size_t i, size_t count);
inline constexpr int kFLastRowRoom = 24;

// A saved edit into the shown record: its text, entities, edited mark and count.
void fTakeEdit(FPost& shown, const FPost& saved);

// The post is the signed-in user's own (never when signed out or without an author).
bool fIsMine(const FPost& post, const std::optional<int64_t>& userId);

// One entry of a tile's more menu.
struct FMenuRow {
  std::string value, label, icon;
  bool destructive = false;
};
// The menu's entries, in order: edit while it may be, its history once edited, pin,
// share, and report for others' posts or appeal and delete for one's own.
std::vector<FMenuRow> fMenuRows(const FPost& post, bool mine);

}  // namespace forum
