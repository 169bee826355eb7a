/*
 * Keeps the user's sticker lists in memory and runs the actions of the pages that manage sticker
 * sets. The cache is one process-wide state: sets come from the chat API, recent stickers from the
 * preferences. A page action awaits the API, invalidates the cache after a change, and then
 * reloads or reports through its signals if the page is still mounted. Failed requests end as a
 * message, a log line or a false result.
 */
#include "app/chat/ui/stickers.h"

#include <glib.h>

#include <algorithm>

#include "app/chat/api.h"
#include "app/chat/store.h"
#include "runtime/prefs.h"
#include "runtime/temp_folder.h"
#include "runtime/text.h"
#include "shared/client/api_client.h"
#include "shared/client/api_errors.h"
#include "shared/models/chat_lenient.h"

namespace chat {

namespace {

struct State {
  // Empty optional means not loaded or invalidated; an empty list means loaded, with no sets
  // installed.
  std::optional<std::vector<StickerSetInfo>> installed;
  std::vector<StickerSetInfo> created;
  std::vector<StickerItem> recent;
  bool recentLoaded = false;
};

State& state() {
  static State s;
  return s;
}


// The id in the key keeps a separate saved list for each account.
std::string recentKey() { return "chat_recent_stickers_" + std::to_string(ChatStore::instance().myId); }

}  // namespace

Task<std::vector<StickerSetInfo>> StickerCache::load(bool force) {
  State& s = state();
  if (s.installed && !force) co_return *s.installed;
  // The local pointer keeps the API object alive while the request is awaited.
  std::shared_ptr<ChatApi> api = ChatStore::instance().api;
  if (!api) throw ApiException(0, api_errors::kOther);
  StickerSets sets = co_await api->stickerSets();
  // Assigned only after the reply, so a failed request leaves the previous lists in place. The
  // installed list is copied here because it is moved out to the caller below.
  s.installed = sets.installed;
  s.created = std::move(sets.created);
  co_return std::move(sets.installed);
}

Task<std::vector<StickerItem>> StickerCache::loadRecent() {
  State& s = state();
  if (!s.recentLoaded) {
    try {
      if (auto text = prefs::instance().getString(recentKey())) {
        const Json list = Json::parse(*text);
        if (!list.is_array()) throw std::invalid_argument("not a list");
        // Filled apart from the state, so one bad entry rejects the saved list as a whole instead
        // of leaving half of it.
        std::vector<StickerItem> items;
        for (const Json& item : list) {
          if (!item.is_object()) throw std::invalid_argument("not a sticker");
          items.push_back(StickerItem::fromJson(item));
        }
        s.recent = std::move(items);
      }
    } catch (const std::exception& e) {
      g_debug("stickers: recent list unreadable: %s", e.what());
    }
    // Set after a failed or empty read as well, so the preferences are read once until reset().
    s.recentLoaded = true;
  }
  co_return s.recent;
}

// Moves the sticker to the front and drops its older entry: with 1, 2, 3 stored, using 3 gives 3,
// 1, 2. The new sticker counts towards the cap, so the oldest falls off a full list. Saving
// replaces the stored list with the one in memory, so loadRecent has to run first for earlier
// entries to be kept.
Task<void> StickerCache::used(StickerItem sticker) {
  State& s = state();
  std::vector<StickerItem> next{sticker};
  for (const StickerItem& r : s.recent)
    if (r.id != sticker.id && next.size() < kRecentCap) next.push_back(r);
  s.recent = std::move(next);
  Json list = Json::array();
  for (const StickerItem& r : s.recent) list.push_back(r.toJson());
  // The replace handler swaps invalid UTF-8 for a substitute character, where the default would
  // throw. If saving fails, the new order still holds in memory.
  if (!prefs::instance().setString(recentKey(), list.dump(-1, ' ', false, Json::error_handler_t::replace)))
    g_debug("stickers: recent list not saved");
  co_return;
}

const std::vector<StickerSetInfo>& StickerCache::created() { return state().created; }
const std::optional<std::vector<StickerSetInfo>>& StickerCache::installed() { return state().installed; }

// Makes the next load() fetch even without force. The created and recent lists stay as they are
// until then.
void StickerCache::invalidate() { state().installed.reset(); }

// Recent stickers in memory aren't tied to an account, so this has to run when the account
// changes.
void StickerCache::reset() { state() = State{}; }

}  // namespace chat

namespace chat {

namespace {

// The running session's client and chat API; ApiException while chat is stopped.
std::shared_ptr<ChatApi> chatApi() {
  std::shared_ptr<ChatApi> api = ChatStore::instance().api;
  if (!api) throw ApiException(0, api_errors::kOther);
  return api;
}

}  // namespace

// Tab -1 is the recent list, 0 and up are sets. With three sets, -1 moves to 0 if nothing is
// recent, and 5 falls back to 0; with no sets the result is -1.
int fixStickerTab(int tab, bool recentEmpty, size_t setCount) {
  if (tab == -1 && recentEmpty && setCount > 0) tab = 0;
  if (tab >= static_cast<int>(setCount)) tab = setCount == 0 ? -1 : 0;
  return tab;
}

std::optional<std::string> titleOf(const std::string& typed) {
  std::string t = text::trim(typed);
  // A title of nothing but blanks counts as none, and callers then send no request.
  if (t.empty()) return std::nullopt;
  return t;
}

std::string fileNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---------------------------------------------------------------- sets page

std::vector<StickerSetInfo> StickerSetsState::added() const {
  std::vector<StickerSetInfo> out;
  // Before the first load, or after an invalidation, there is nothing to filter and the result is
  // empty.
  if (const auto& installed = StickerCache::installed())
    for (const StickerSetInfo& s : *installed)
      if (!s.isMine && !s.isOfficial) out.push_back(s);
  return out;
}

Task<void> StickerSetsState::load() {
  // Holds the object across the await, since the page may drop it meanwhile; the object must
  // therefore be owned by a shared_ptr. mounted() is checked again after the wait for the same
  // reason.
  auto self = shared_from_this();
  try {
    co_await StickerCache::load(true);
    if (!mounted()) co_return;
    error_.reset();
  } catch (const ApiException& e) {
    if (!mounted()) co_return;
    error_ = std::optional<std::string>(e.message);
  }
  // Reached after success and failure alike, so the loading state ends either way.
  loading_ = false;
  changed.emit();
}

Task<std::optional<int64_t>> StickerSetsState::create(std::string typed) {
  auto self = shared_from_this();
  const std::optional<std::string> title = titleOf(typed);
  if (!title || !mounted()) co_return std::nullopt;
  try {
    const StickerSetInfo made = co_await chatApi()->createStickerSet(*title);
    // Comes before the mounted check: the set exists now, and the shared cache is out of date even
    // if this page is gone.
    StickerCache::invalidate();
    if (!mounted()) co_return std::nullopt;
    co_return made.id;
  } catch (const ApiException& e) {
    if (mounted()) snack.emit(e.message);
  }
  co_return std::nullopt;
}

Task<void> StickerSetsState::remove(int64_t setId) {
  auto self = shared_from_this();
  try {
    co_await chatApi()->uninstallStickerSet(setId);
  } catch (const ApiException& e) {
    g_debug("stickers: removal failed: %s", e.message.c_str());
    // The list on screen is still right, as nothing was removed.
    co_return;
  }
  StickerCache::invalidate();
  if (mounted()) co_await load();
}

// ---------------------------------------------------------------- edit page

std::string StickerSetEditState::info() const {
  if (busy_) return status_;
  // Shows 0 until the set has loaded.
  const int64_t count = set_ ? set_->count : 0;
  return std::to_string(count) + "/120 张 · 长按一张删掉。别人在聊天里点你的贴纸就能添加整包。";
}

Task<void> StickerSetEditState::load() {
  auto self = shared_from_this();
  try {
    StickerSetInfo loaded = co_await chatApi()->stickerSet(setId_);
    if (!mounted()) co_return;
    set_ = std::move(loaded);
    changed.emit();
  } catch (const ApiException& e) {
    if (mounted()) snack.emit(e.message);
  }
}

// Uploads the pictures one after another and adds each to the set. A failure is counted and the
// loop goes on, also after the page is closed; only the signals depend on mounted().
Task<void> StickerSetEditState::add(std::vector<std::string> paths, std::string emoji) {
  auto self = shared_from_this();
  if (paths.empty() || !mounted()) co_return;
  busy_ = true;
  int done = 0, failed = 0;
  for (const std::string& path : paths) {
    // Counts failures as well: with one done and one failed out of five, it shows 3/5.
    status_ = "上传中 " + std::to_string(done + failed + 1) + "/" + std::to_string(paths.size());
    if (mounted()) changed.emit();
    try {
      std::optional<ApiClient::Bytes> bytes = temp_folder::readFile(path);
      // Ends in the second handler, which counts and logs it without a message of its own.
      if (!bytes) throw std::runtime_error("unreadable picture");
      // Looked up for each picture, as the session may stop during an earlier wait.
      ApiClient* client = ChatStore::instance().client;
      if (client == nullptr) throw ApiException(0, api_errors::kOther);
      Task<Json> upload = client->uploadMediaBytes(std::move(*bytes), fileNameOf(path), "sticker", "sticker");
      const Json reply = co_await upload;
      const Json& id = lenient::at(reply, "id");
      // Without a whole-number id there is no upload to refer to, so the picture counts as failed.
      if (!id.is_number_integer()) throw ApiException(0, api_errors::kOther);
      co_await chatApi()->addSticker(setId_, id.get<int64_t>(), emoji);
      ++done;
    } catch (const ApiException& e) {
      ++failed;
      if (mounted()) snack.emit(e.message);
    } catch (const std::exception& e) {
      // A picture that cannot be read is one not added; the rest still go.
      g_debug("stickers: picture not added: %s", e.what());
      ++failed;
    }
  }
  StickerCache::invalidate();
  // Cleared before the signal, so that info() gives the count again and not the last upload
  // status.
  busy_ = false;
  status_.clear();
  if (!mounted()) co_return;
  if (failed > 0) snack.emit("加了 " + std::to_string(done) + " 张," + std::to_string(failed) + " 张没加上");
  changed.emit();
  co_await load();
}

Task<void> StickerSetEditState::removeSticker(int64_t stickerId) {
  auto self = shared_from_this();
  try {
    co_await chatApi()->removeSticker(setId_, stickerId);
  } catch (const ApiException& e) {
    g_debug("stickers: sticker not removed: %s", e.message.c_str());
    co_return;
  }
  // The reload below brings the new count, which is not adjusted here.
  StickerCache::invalidate();
  if (mounted()) co_await load();
}

Task<bool> StickerSetEditState::rename(std::string typed) {
  auto self = shared_from_this();
  const std::optional<std::string> title = titleOf(typed);
  if (!title) co_return false;
  try {
    const StickerSetInfo renamed = co_await chatApi()->renameStickerSet(setId_, *title);
    StickerCache::invalidate();
    // The rename went through, so the answer is true even though there is no page to update.
    if (!mounted()) co_return true;
    // Takes the title from the reply, which may differ from what was typed.
    if (set_) set_->title = renamed.title;
    changed.emit();
    co_return true;
  } catch (const ApiException& e) {
    if (mounted()) snack.emit(e.message);
  }
  co_return false;
}

Task<bool> StickerSetEditState::deleteSet() {
  auto self = shared_from_this();
  try {
    co_await chatApi()->deleteStickerSet(setId_);
  } catch (const ApiException& e) {
    g_debug("stickers: set not deleted: %s", e.message.c_str());
    co_return false;
  }
  // No reload here, since the set is gone; the caller learns the outcome from the result.
  StickerCache::invalidate();
  co_return true;
}

}  // namespace chat
