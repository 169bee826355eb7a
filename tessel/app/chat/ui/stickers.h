// The signed-in user's sticker state for the run: installed and created sets from the
// last load, and the stickers sent last (kept per user in the preferences). Emptied when
// chat stops, so the next user starts from their own.
#pragma once

#include <optional>
#include <vector>

#include <sigc++/signal.h>

#include <string>

#include "app/chat/models.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"

namespace chat {

class StickerCache {
 public:
  static constexpr size_t kRecentCap = 24;

  // The installed sets; the last load's unless `force` or a change cleared it. Fails
  // (ApiException) while chat is stopped.
  static Task<std::vector<StickerSetInfo>> load(bool force = false);
  static Task<std::vector<StickerItem>> loadRecent();
  // Records a sent sticker: to the front, once, at most 24 kept.
  static Task<void> used(StickerItem sticker);
  static const std::vector<StickerSetInfo>& created();
  static const std::optional<std::vector<StickerSetInfo>>& installed();
  // Every change of the user's sets calls it, so the next load asks the server.
  static void invalidate();
  static void reset();
};

// "我的贴纸": the sets the user made and the others' sets they added.
class StickerSetsState : public ScreenState {
 public:
  static std::shared_ptr<StickerSetsState> create() { return std::shared_ptr<StickerSetsState>(new StickerSetsState()); }

  bool loading() const { return loading_; }
  // The failure of the last load: the server's message, or none (the view's own text).
  const std::optional<std::optional<std::string>>& error() const { return error_; }
  const std::vector<StickerSetInfo>& created() const { return StickerCache::created(); }
  // Installed sets that are neither the user's own nor official, in server order.
  std::vector<StickerSetInfo> added() const;

  Task<void> load();
  // The new set's id; none for a blank title or a refusal (told through `snack`).
  Task<std::optional<int64_t>> create(std::string title);
  // Takes an added set out of the installed ones; a failure changes nothing.
  Task<void> remove(int64_t setId);

  sigc::signal<void(std::string)> snack;

 private:
  StickerSetsState() = default;
  bool loading_ = true;
  std::optional<std::optional<std::string>> error_;
};

// One of the user's own sets: its stickers, uploads into it, renaming and deleting.
class StickerSetEditState : public ScreenState {
 public:
  static constexpr int64_t kLimit = 120;
  static std::shared_ptr<StickerSetEditState> create(int64_t setId) {
    return std::shared_ptr<StickerSetEditState>(new StickerSetEditState(setId));
  }

  int64_t setId() const { return setId_; }
  const std::optional<StickerSetInfo>& set() const { return set_; }
  bool busy() const { return busy_; }
  const std::string& status() const { return status_; }
  // The line under the bar: the batch's progress, else the count and the hint.
  std::string info() const;
  bool showsAddTile() const { return set_ && set_->count < kLimit; }

  Task<void> load();
  // Uploads the pictures one by one with `emoji` and adds them; every refusal is told
  // through `snack`, then the count of those that did not make it.
  Task<void> add(std::vector<std::string> paths, std::string emoji);
  Task<void> removeSticker(int64_t stickerId);
  // True when the server took the new title.
  Task<bool> rename(std::string title);
  // True when the set is gone (the page then closes).
  Task<bool> deleteSet();

  sigc::signal<void(std::string)> snack;

 private:
  explicit StickerSetEditState(int64_t setId) : setId_(setId) {}
  int64_t setId_;
  std::optional<StickerSetInfo> set_;
  bool busy_ = false;
  std::string status_;
};

// The sticker panel's tab after a load (−1: the recent tab): the first set when nothing
// was sent yet and sets exist, and back in range when the selected set went.
int fixStickerTab(int tab, bool recentEmpty, size_t setCount);

// A title as the dialogs give it: trimmed; none when only blanks remain.
std::optional<std::string> titleOf(const std::string& typed);
// The last segment of a picked path: the upload's file name.
std::string fileNameOf(const std::string& path);

}  // namespace chat
