// The states of the personal video pages: coins, watch history, watch later, follow
// lists, video settings and favourite folders. Loads go through a client that ends with
// the state's scope; writes the user started go on the run's client and only their reply
// is dropped once the page has closed. Messages for the user go through `toast`. GTK-free.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/video/api.h"
#include "app/video/models.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"
#include "shared/common/cursor_pager.h"

namespace video_me {

using Json = video::Json;

// The video client of a state's loads: its calls end with the scope.
struct ScopedApi {
  ScopedApi(const ApiClient& root, const CancelScope& scope) : client(root.within(scope)), api(client) {}
  ApiClient client;
  video::VideoApi api;
};

struct LaterEntry {
  video::VideoCard video;
};

struct FolderItem {
  std::optional<video::WallTime> addedAt;
  video::VideoCard video;
};

// "next_cursor" as text; none on the last page.
std::optional<std::string> nextCursorOf(const Json& reply);

// A pager whose loads run on a client that ends with the pager's own scope: `read` gets
// that client (Scoped) and the cursor.
using Scoped = std::shared_ptr<std::unique_ptr<ScopedApi>>;
template <class T, class Read>
std::shared_ptr<CursorPager<T>> scopedPager(const ApiClient& root, Read read) {
  auto scoped = std::make_shared<std::unique_ptr<ScopedApi>>();
  auto pager = CursorPager<T>::create([scoped, read](std::optional<std::string> cursor) {
    return read(scoped, std::move(cursor));
  });
  *scoped = std::make_unique<ScopedApi>(root, pager->cancelScope());
  return pager;
}

using LedgerPager = CursorPager<Json>;
using HistoryPager = CursorPager<video::HistoryEntry>;
using LaterPager = CursorPager<LaterEntry>;
using PeoplePager = CursorPager<video::VPerson>;
using FolderPager = CursorPager<FolderItem>;

std::shared_ptr<LedgerPager> ledgerPager(const ApiClient& root);
std::shared_ptr<HistoryPager> historyPager(const ApiClient& root);
std::shared_ptr<LaterPager> watchLaterPager(const ApiClient& root);
std::shared_ptr<PeoplePager> peoplePager(const ApiClient& root, int64_t uid, bool fans);
std::shared_ptr<FolderPager> folderPager(const ApiClient& root, int64_t folderId, bool own);

// Base of the states below: the run's client for writes and the page's message sink.
class MeState : public ScreenState {
 public:
  ~MeState() override;
  std::function<void(const std::string&)> toast;
  // The page has closed: its loads end, its list stops notifying.
  void close();

 protected:
  explicit MeState(ApiClient& root) : root_(root), writes_(root) {}
  // The list this state owns, ended with it.
  void own(std::shared_ptr<PagerFace> pager) { owned_ = std::move(pager); }
  // A message for the user while the page is open.
  void say(const std::string& text) const;
  void sayFailure(std::exception_ptr e) const;
  // A load's reply into `data`, its failure into `error`; nothing once the page closed.
  template <class T>
  Task<void> take(Task<T> call, std::optional<T>& data, std::optional<ApiException>& error);
  ApiClient& root_;
  video::VideoApi writes_;

 private:
  std::shared_ptr<PagerFace> owned_;
};

// ---- coins

class CoinsState : public MeState {
 public:
  static std::shared_ptr<CoinsState> create(ApiClient& root);
  explicit CoinsState(ApiClient& root);
  const std::shared_ptr<LedgerPager>& pager() const { return pager_; }
  // The balance and today's claim from the newest reply that carries them; none before
  // the first page.
  std::optional<int64_t> balance() const { return balance_; }
  bool claimed() const { return claimed_; }
  bool claiming() const { return claiming_; }
  Task<void> claim();

 private:
  void follow();
  std::shared_ptr<LedgerPager> pager_;
  std::optional<int64_t> balance_;
  bool claimed_ = false;
  bool claiming_ = false;
};

// ---- watch history and watch later

class HistoryState : public MeState {
 public:
  static std::shared_ptr<HistoryState> create(ApiClient& root);
  explicit HistoryState(ApiClient& root);
  const std::shared_ptr<HistoryPager>& pager() const { return pager_; }
  // The override while one is set, else the server's "paused" of the last reply.
  bool paused() const;
  bool saving() const { return saving_; }
  Task<void> setPaused(bool value);
  // True when the server deleted it; a failure is toasted.
  Task<bool> remove(video::HistoryEntry entry);
  // Removes this entry (its video and watch time) from the list.
  void drop(const video::HistoryEntry& entry);
  Task<void> clear();

 private:
  std::shared_ptr<HistoryPager> pager_;
  std::optional<bool> override_;
  bool saving_ = false;
};

class WatchLaterState : public MeState {
 public:
  static std::shared_ptr<WatchLaterState> create(ApiClient& root);
  explicit WatchLaterState(ApiClient& root);
  const std::shared_ptr<LaterPager>& pager() const { return pager_; }
  // The reply's "max"; 100 when missing or not above 0.
  int64_t max() const;
  // The vids of the invalid entries, in list order.
  std::vector<std::string> invalidVids() const;
  // True when the server removed it; with `drop` the entries of that vid leave the list.
  Task<bool> remove(std::string vid, bool drop);
  // One after the other, stopping at the first failure.
  Task<void> removeAll(std::vector<std::string> vids);

 private:
  std::shared_ptr<LaterPager> pager_;
};

// ---- follow lists and settings

class FollowListState : public MeState {
 public:
  static std::shared_ptr<FollowListState> create(ApiClient& root, int64_t uid, bool fans);
  FollowListState(ApiClient& root, int64_t uid, bool fans);
  const std::shared_ptr<PeoplePager>& pager() const { return pager_; }
  bool isMe() const;
  bool isSelf(int64_t personId) const;
  bool inFlight(int64_t personId) const { return inFlight_.contains(personId); }
  std::string title() const;
  std::string emptyText() const;
  // Sends the change for a person (confirmation and sign-in are the page's).
  Task<void> setFollow(int64_t personId, bool follow);

  const int64_t uid;
  const bool fans;

 private:
  std::shared_ptr<PeoplePager> pager_;
  std::set<int64_t> inFlight_;
};

class SettingsState : public MeState {
 public:
  static std::shared_ptr<SettingsState> create(ApiClient& root);
  explicit SettingsState(ApiClient& root);
  const std::optional<Json>& settings() const { return settings_; }
  const std::optional<ApiException>& error() const { return error_; }
  bool saving() const { return saving_; }
  // On unless "personalize" is false; paused only when "history_paused" is true.
  bool personalize() const;
  bool historyPaused() const;
  Task<void> load();
  Task<void> set(std::optional<bool> personalize, std::optional<bool> historyPaused);
  Task<void> clearHistory();

 private:
  ScopedApi reads_;
  std::optional<Json> settings_;
  std::optional<ApiException> error_;
  bool saving_ = false;
};

// ---- favourite folders

// A folder title's fault, or none: "起个名字" when empty after collapsing white space,
// "收藏夹名字最多 20 个字" above 20 code points.
std::optional<std::string> checkFolderTitle(const std::string& text);
// The text without white space at its ends (what is sent).
std::string trimmedTitle(const std::string& text);
inline constexpr int kFolderTitleMax = 20;
inline constexpr size_t kOwnFolderMax = 50;

class FavoritesState : public MeState {
 public:
  static std::shared_ptr<FavoritesState> create(ApiClient& root);
  explicit FavoritesState(ApiClient& root);
  const std::optional<std::vector<video::FavFolder>>& folders() const { return folders_; }
  const std::optional<ApiException>& error() const { return error_; }
  bool loading() const { return loading_; }
  size_t ownCount() const;
  bool canCreate() const { return folders_ && ownCount() < kOwnFolderMax; }
  Task<void> load();
  // A server call, then a reload and the success text; a failure is toasted, no reload.
  Task<void> act(std::function<Task<Json>(video::VideoApi&)> call, std::string success);
  video::VideoApi& writes() { return writes_; }

 private:
  ScopedApi reads_;
  std::optional<std::vector<video::FavFolder>> folders_;
  std::optional<ApiException> error_;
  bool loading_ = false;
};

class FolderState : public MeState {
 public:
  static std::shared_ptr<FolderState> create(ApiClient& root, int64_t folderId, bool own);
  FolderState(ApiClient& root, int64_t folderId, bool own);
  const std::shared_ptr<FolderPager>& pager() const { return pager_; }
  std::string title() const;
  bool managing() const { return managing_; }
  bool busy() const { return busy_; }
  bool picked(const std::string& vid) const;
  size_t pickedCount() const { return picked_.size(); }
  // Every loaded item picked.
  bool allPicked() const;
  void setManaging(bool on);
  void toggle(const std::string& vid);
  void selectAll();
  // Moves the picked videos (to none: out of the folder); true when done.
  Task<bool> movePicked(std::optional<int64_t> to, std::string success);

  const int64_t folderId;
  const bool own;

 private:
  void follow();
  std::shared_ptr<FolderPager> pager_;
  bool managing_ = false;
  bool busy_ = false;
  std::vector<std::string> picked_;  // in the order picked
  // The newest folder record and the moves made since it arrived.
  std::optional<video::FavFolder> record_;
  int64_t movedSince_ = 0;
};

// The "收藏到" sheet's state: folders, the picked ids seeded with the video's current ones.
class PickerState : public MeState {
 public:
  static std::shared_ptr<PickerState> create(ApiClient& root, std::vector<int64_t> current);
  PickerState(ApiClient& root, std::vector<int64_t> current);
  const std::optional<std::vector<video::FavFolder>>& folders() const { return folders_; }
  const std::optional<ApiException>& error() const { return error_; }
  bool creating() const { return creating_; }
  bool picked(int64_t id) const;
  void toggle(int64_t id);
  std::string buttonLabel() const;
  bool buttonEnabled() const;
  // The picked ids of the loaded folders, in the list's order.
  std::vector<int64_t> result() const;
  Task<void> load();
  Task<void> create(std::string title, bool isPublic);

 private:
  ScopedApi reads_;
  const bool hadAny_;
  std::vector<int64_t> picked_;
  std::optional<std::vector<video::FavFolder>> folders_;
  std::optional<ApiException> error_;
  bool creating_ = false;
};

}  // namespace video_me
