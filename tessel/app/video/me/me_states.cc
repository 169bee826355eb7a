/*
 * Loads and changes a user's video data: coin ledger, history, watch later, follow lists, settings
 * and favourite folders. The read functions turn server replies into pager pages, and the
 * factories below bind them to pagers that the list states own and listen to. Settings, the folder
 * list and the picker load through MeState::take instead. Writes follow a common path: set a flag
 * or show the new value, emit `changed`, await the server, check mounted(), then settle the result
 * and emit again. Each coroutine that touches members after an await first takes `self`, which
 * keeps the state alive until it ends.
 */
#include "app/video/me/me_states.h"

#include <algorithm>
#include <utility>

#include "runtime/text.h"
#include "shared/client/api_errors.h"
#include "shared/common/common_text.h"

namespace video_me {

using chat::lenient::_bool;
using chat::lenient::_int;
using chat::lenient::_map;
using chat::lenient::at;

std::optional<std::string> nextCursorOf(const Json& reply) {
  const Json& c = at(reply, "next_cursor");
  if (c.is_string()) return c.get<std::string>();
  // A numeric cursor becomes its JSON text, so 42 gives "42"; null, a missing key and other types
  // end up as no cursor.
  if (c.is_number()) return c.dump();
  return std::nullopt;
}

namespace {

// `s` is held by value, so the client lives until the reply is in. The whole reply object goes
// into `extra`, where CoinsState::follow finds the balance and the claim beside the items.
Task<LedgerPager::Reply> readLedger(Scoped s, std::optional<std::string> cursor) {
  Task<Json> call = (*s)->api.coins(std::move(cursor));
  Json r = co_await std::move(call);
  LedgerPager::Reply out;
  const Json& items = at(r, "items");
  if (items.is_array())
    for (const Json& e : items) out.items.push_back(_map(e));
  out.next = nextCursorOf(r);
  out.extra = r.is_object() ? r : Json::object();
  co_return out;
}

Task<HistoryPager::Reply> readHistory(Scoped s, std::optional<std::string> cursor) {
  Task<Json> call = (*s)->api.history(std::move(cursor));
  Json r = co_await std::move(call);
  HistoryPager::Reply out;
  out.items = chat::lenient::recordsOf<video::HistoryEntry>(at(r, "items"));
  out.next = nextCursorOf(r);
  // HistoryState::paused reads its flag from here; a reply that is no object leaves an empty one,
  // so lookups still have an object to work on.
  out.extra = r.is_object() ? r : Json::object();
  co_return out;
}

Task<LaterPager::Reply> readLater(Scoped s, std::optional<std::string>) {
  Task<Json> call = (*s)->api.watchLater();
  Json r = co_await std::move(call);
  LaterPager::Reply out;
  const Json& items = at(r, "items");
  if (items.is_array())
    for (const Json& e : items) out.items.push_back({video::VideoCard::fromJson(at(e, "video"))});
  // Carries the "max" that WatchLaterState::max reads.
  out.extra = r.is_object() ? r : Json::object();
  co_return out;  // the whole list in one reply: no next page
}

Task<PeoplePager::Reply> readPeople(Scoped s, int64_t uid, bool fans, std::optional<std::string> cursor) {
  video::VideoApi& api = (*s)->api;
  // Just one branch of the conditional runs, so the cursor is moved from once.
  Task<video::VPage<video::VPerson>> call = fans ? api.fans(uid, std::move(cursor)) : api.followingOf(uid, std::move(cursor));
  video::VPage<video::VPerson> page = co_await std::move(call);
  PeoplePager::Reply out;
  out.items = std::move(page.items);
  out.next = page.nextCursor;
  co_return out;
}

Task<FolderPager::Reply> readFolder(Scoped s, int64_t id, bool own, std::optional<std::string> cursor) {
  video::VideoApi& api = (*s)->api;
  Task<Json> call = own ? api.folder(id, std::move(cursor)) : api.publicFolder(id, std::move(cursor));
  Json r = co_await std::move(call);
  FolderPager::Reply out;
  const Json& items = at(r, "items");
  if (items.is_array())
    for (const Json& e : items) {
      const Json& added = at(e, "added_at");
      // Strings and null go to the time parser as they are; another type is first turned into its
      // JSON text, so the number 17 arrives as "17".
      out.items.push_back({chat::lenient::_time(added.is_string() || added.is_null() ? added : Json(added.dump())),
                           video::VideoCard::fromJson(at(e, "video"))});
    }
  out.next = nextCursorOf(r);
  out.extra = r.is_object() ? r : Json::object();
  co_return out;
}

}  // namespace

std::shared_ptr<LedgerPager> ledgerPager(const ApiClient& root) {
  return scopedPager<Json>(root, [](Scoped s, std::optional<std::string> c) { return readLedger(std::move(s), std::move(c)); });
}

std::shared_ptr<HistoryPager> historyPager(const ApiClient& root) {
  return scopedPager<video::HistoryEntry>(
      root, [](Scoped s, std::optional<std::string> c) { return readHistory(std::move(s), std::move(c)); });
}

std::shared_ptr<LaterPager> watchLaterPager(const ApiClient& root) {
  return scopedPager<LaterEntry>(root, [](Scoped s, std::optional<std::string> c) { return readLater(std::move(s), std::move(c)); });
}

std::shared_ptr<PeoplePager> peoplePager(const ApiClient& root, int64_t uid, bool fans) {
  // uid and fans are captured by value because the pager calls this reader for later pages, long
  // after peoplePager has returned.
  return scopedPager<video::VPerson>(root, [uid, fans](Scoped s, std::optional<std::string> c) {
    return readPeople(std::move(s), uid, fans, std::move(c));
  });
}

std::shared_ptr<FolderPager> folderPager(const ApiClient& root, int64_t folderId, bool own) {
  return scopedPager<FolderItem>(root, [folderId, own](Scoped s, std::optional<std::string> c) {
    return readFolder(std::move(s), folderId, own, std::move(c));
  });
}

// ---------------------------------------------------------------- base

MeState::~MeState() { close(); }

// Unmounting comes first, so replies that arrive during the disposal already find mounted() false.
// A page that calls close() runs this again through the destructor, so both steps must bear a
// second call.
void MeState::close() {
  unmount();
  if (owned_) owned_->dispose();
}

void MeState::say(const std::string& text) const {
  // With no toast set the message is dropped; calling an empty std::function would throw.
  if (mounted() && toast) toast(text);
}

void MeState::sayFailure(std::exception_ptr e) const { say(common::videoErrorText(e)); }

// `data` and `error` refer to members of the state, and `self` keeps them valid across the await.
// Success replaces the data and clears the error; failure sets the error beside the older data. A
// cancelled load leaves both alone and emits nothing. Being a template defined here, it can't be
// instantiated from other source files.
template <class T>
Task<void> MeState::take(Task<T> call, std::optional<T>& data, std::optional<ApiException>& error) {
  auto self = shared_from_this();
  try {
    T reply = co_await std::move(call);
    if (!mounted()) co_return;
    data = std::move(reply);
    error.reset();
  } catch (const Cancelled&) {
    co_return;
  } catch (...) {
    if (!mounted()) co_return;
    error = api_errors::friendly(std::current_exception());  // what loaded before stays
  }
  changed.emit();
}

// ---------------------------------------------------------------- coins

std::shared_ptr<CoinsState> CoinsState::create(ApiClient& root) { return std::make_shared<CoinsState>(root); }

CoinsState::CoinsState(ApiClient& root) : MeState(root), pager_(ledgerPager(root)) {
  own(pager_);
  // The slot holds a plain `this`: shared_from_this doesn't work in a constructor, and a shared
  // pointer here would tie state and pager into a cycle.
  pager_->changed.connect([this] { follow(); });
}

void CoinsState::follow() {
  // Only a reply that carries them changes the card; a later page without them keeps it.
  const Json& extra = pager_->extra();
  if (!pager_->loaded()) return;
  // The contains test must come first, as operator[] on a const Json may not meet a missing key.
  // The fallback to 0 applies just when no reply has brought a balance yet: a balance of 7 stays
  // 7.
  if (extra.contains("coins")) balance_ = _int(extra["coins"]);
  else if (!balance_) balance_ = 0;
  if (extra.contains("today_claimed")) claimed_ = _bool(extra["today_claimed"]);
  changed.emit();
}

// claiming_ turns a second tap away while the first is on its way. The reply decides the message
// alone; the new balance comes with the refresh, through follow, and the message waits for that.
Task<void> CoinsState::claim() {
  if (claiming_) co_return;
  auto self = shared_from_this();
  claiming_ = true;
  changed.emit();
  try {
    Task<Json> call = writes_.claimDailyCoin();
    const Json reply = co_await std::move(call);
    if (mounted()) {
      Task<void> reload = pager_->refresh();
      co_await std::move(reload);
    }
    say(_bool(at(reply, "granted")) ? "领到 1 枚硬币" : "今天已经领过了");
  } catch (...) {
    sayFailure(std::current_exception());
  }
  if (!mounted()) co_return;
  claiming_ = false;
  changed.emit();
}

// ---------------------------------------------------------------- history

std::shared_ptr<HistoryState> HistoryState::create(ApiClient& root) { return std::make_shared<HistoryState>(root); }

HistoryState::HistoryState(ApiClient& root) : MeState(root), pager_(historyPager(root)) {
  own(pager_);
  pager_->changed.connect([this] { changed.emit(); });
}

bool HistoryState::paused() const {
  // Once setPaused has run, the override outranks the "paused" of later replies for the rest of
  // this state's life.
  if (override_) return *override_;
  return _bool(at(pager_->extra(), "paused"));
}

// The switch shows the new value at once and then takes the value the server reports. If
// setPaused(true) fails, the override becomes false. saving_ is cleared on both paths, unless the
// page has closed.
Task<void> HistoryState::setPaused(bool value) {
  auto self = shared_from_this();
  override_ = value;
  saving_ = true;
  changed.emit();
  try {
    Task<Json> call = writes_.patchSettings(value, std::nullopt);
    const Json reply = co_await std::move(call);
    if (!mounted()) co_return;
    override_ = _bool(at(reply, "history_paused"));
  } catch (...) {
    if (!mounted()) co_return;
    override_ = !value;  // back to where the switch was
    sayFailure(std::current_exception());
  }
  saving_ = false;
  changed.emit();
}

// Asks the server only and leaves the list alone; taking the entry out is drop's part, so the
// caller chooses the moment. The entry is taken by value because the coroutine may outlive the
// caller's copy.
Task<bool> HistoryState::remove(video::HistoryEntry entry) {
  auto self = shared_from_this();
  try {
    Task<Json> call = writes_.deleteHistory(entry.video.vid);
    co_await std::move(call);
    co_return true;
  } catch (...) {
    sayFailure(std::current_exception());
  }
  co_return false;
}

void HistoryState::drop(const video::HistoryEntry& entry) {
  // The same video may be listed at several watch times, so both fields must match. They are
  // copied into the predicate because `entry` may refer to an element of the very list that is
  // being changed.
  pager_->removeWhere([vid = entry.video.vid, at = entry.watchedAt](const video::HistoryEntry& e) {
    return e.video.vid == vid && e.watchedAt == at;
  });
}

Task<void> HistoryState::clear() {
  auto self = shared_from_this();
  try {
    Task<Json> call = writes_.clearHistory();
    co_await std::move(call);
    if (!mounted()) co_return;
    // The list isn't emptied by hand: the refresh brings its new content and the message follows.
    // If the deletion fails, the catch skips both.
    Task<void> reload = pager_->refresh();
    co_await std::move(reload);
    say("观看历史已清空");
  } catch (...) {
    sayFailure(std::current_exception());
  }
}

// ---------------------------------------------------------------- watch later

std::shared_ptr<WatchLaterState> WatchLaterState::create(ApiClient& root) { return std::make_shared<WatchLaterState>(root); }

WatchLaterState::WatchLaterState(ApiClient& root) : MeState(root), pager_(watchLaterPager(root)) {
  own(pager_);
  pager_->changed.connect([this] { changed.emit(); });
}

int64_t WatchLaterState::max() const {
  const int64_t m = _int(at(pager_->extra(), "max"));
  // 250 stays 250, while 0 or -1 gives 100.
  return m > 0 ? m : 100;
}

std::vector<std::string> WatchLaterState::invalidVids() const {
  std::vector<std::string> out;
  for (const LaterEntry& e : pager_->items())
    if (e.video.invalid) out.push_back(e.video.vid);
  return out;
}

// Without `drop` the caller has to take the entry out itself. The result tells what the server
// did: it is true even if the page closed meanwhile, and then the list isn't touched.
Task<bool> WatchLaterState::remove(std::string vid, bool drop) {
  auto self = shared_from_this();
  try {
    Task<Json> call = writes_.removeWatchLater(vid);
    co_await std::move(call);
  } catch (...) {
    sayFailure(std::current_exception());
    co_return false;
  }
  if (drop && mounted()) pager_->removeWhere([vid](const LaterEntry& e) { return e.video.vid == vid; });
  co_return true;
}

// `vids` is the coroutine's own copy, so the loop isn't disturbed when remove takes entries out of
// the pager.
Task<void> WatchLaterState::removeAll(std::vector<std::string> vids) {
  auto self = shared_from_this();
  for (const std::string& vid : vids) {
    Task<bool> one = remove(vid, true);
    // remove has already shown the failure, so the loop just stops. It also stops when the page
    // closes, and the vids not yet sent then stay on the server.
    if (!co_await std::move(one) || !mounted()) co_return;
  }
}

// ---------------------------------------------------------------- follow lists

std::shared_ptr<FollowListState> FollowListState::create(ApiClient& root, int64_t uid, bool fans) {
  return std::make_shared<FollowListState>(root, uid, fans);
}

FollowListState::FollowListState(ApiClient& root, int64_t id, bool f)
    : MeState(root), uid(id), fans(f), pager_(peoplePager(root, id, f)) {
  own(pager_);
  pager_->changed.connect([this] { changed.emit(); });
}

bool FollowListState::isMe() const { return isSelf(uid); }

// While nobody is signed in userId() is empty, so no person counts as oneself; the test also
// guards the dereference.
bool FollowListState::isSelf(int64_t personId) const { return root_.userId() && *root_.userId() == personId; }

std::string FollowListState::title() const {
  if (isMe()) return fans ? "我的粉丝" : "我的关注";
  return fans ? "TA 的粉丝" : "TA 的关注";
}

std::string FollowListState::emptyText() const {
  if (fans) return isMe() ? "还没有粉丝\n发视频、认真回评论,慢慢就有了" : "还没有粉丝";
  return isMe() ? "还没有关注的人\n在视频页点 UP 主旁边的「关注」" : "还没有关注的人";
}

// The in-flight mark is kept per person: a second change for the same one is ignored until the
// first ends, while other people can be changed meanwhile.
Task<void> FollowListState::setFollow(int64_t personId, bool follow) {
  if (inFlight_.contains(personId)) co_return;
  auto self = shared_from_this();
  inFlight_.insert(personId);
  changed.emit();
  try {
    Task<Json> call = writes_.follow(personId, follow);
    const Json reply = co_await std::move(call);
    if (mounted()) {
      const bool followed = _bool(at(reply, "followed"));
      for (const video::VPerson& p : pager_->items())
        if (p.id == personId) {
          // The break below is needed because upsert changes the list that is being walked. Going
          // through a match first also means that a person who has left the list isn't added
          // again. The value stored is the server's "followed", not the one asked for.
          pager_->upsert([personId](const video::VPerson& x) { return x.id == personId; }, p.copyWith(followed));
          break;
        }
    }
  } catch (...) {
    sayFailure(std::current_exception());
  }
  if (!mounted()) co_return;
  inFlight_.erase(personId);
  changed.emit();
}

// ---------------------------------------------------------------- settings

std::shared_ptr<SettingsState> SettingsState::create(ApiClient& root) { return std::make_shared<SettingsState>(root); }

SettingsState::SettingsState(ApiClient& root) : MeState(root), reads_(root, cancelScope()) {}

bool SettingsState::personalize() const {
  if (!settings_) return true;
  const Json& v = at(*settings_, "personalize");
  // The type is tested before get<bool>, which throws on other types. So the text "false" or the
  // number 0 still reads as on, as does null.
  return !(v.is_boolean() && !v.get<bool>());
}

bool SettingsState::historyPaused() const { return settings_ && _bool(at(*settings_, "history_paused")); }

Task<void> SettingsState::load() {
  auto self = shared_from_this();
  // Cleared and announced before the request, so a retry doesn't keep showing the old error;
  // settings loaded earlier stay visible meanwhile.
  error_.reset();
  changed.emit();
  Task<void> run = take(reads_.api.settings(), settings_, error_);
  co_await std::move(run);
}

// Needs loaded settings and allows one save at a time, so `before` holds no unconfirmed change
// from another save. An empty argument leaves its switch alone: set(nullopt, true) touches
// "history_paused" only.
Task<void> SettingsState::set(std::optional<bool> personalize, std::optional<bool> historyPaused) {
  if (!settings_ || saving_) co_return;
  auto self = shared_from_this();
  const Json before = *settings_;
  if (personalize) (*settings_)["personalize"] = *personalize;
  if (historyPaused) (*settings_)["history_paused"] = *historyPaused;
  saving_ = true;
  changed.emit();
  try {
    // patchSettings takes the history flag first, the reverse of this method's order. Both have
    // the same type, so swapping them would compile unnoticed.
    Task<Json> call = writes_.patchSettings(historyPaused, personalize);
    Json reply = co_await std::move(call);
    if (!mounted()) co_return;
    // The reply replaces the whole object, so the server's values win over those shown in advance.
    settings_ = std::move(reply);
  } catch (...) {
    if (!mounted()) co_return;
    settings_ = before;  // both switches back to the last confirmed state
    sayFailure(std::current_exception());
  }
  saving_ = false;
  changed.emit();
}

// This state holds no history list, so there is nothing to reload after the deletion.
Task<void> SettingsState::clearHistory() {
  auto self = shared_from_this();
  try {
    Task<Json> call = writes_.clearHistory();
    co_await std::move(call);
    say("观看历史已清空");
  } catch (...) {
    sayFailure(std::current_exception());
  }
}

// ---------------------------------------------------------------- favourites

std::optional<std::string> checkFolderTitle(const std::string& text) {
  // Counted collapsed: runs of white space as one space, none at the ends.
  const std::vector<std::string> words = text::splitOnSpace(text);
  if (words.empty()) return "起个名字";
  // Starts with the single spaces between words: "a  bc" has two words, so 1 + 1 + 2 = 4. The
  // empty check above also keeps this unsigned subtraction from wrapping round.
  size_t points = words.size() - 1;
  for (const std::string& w : words) points += text::codePointLength(w);
  if (points > size_t(kFolderTitleMax)) return "收藏夹名字最多 20 个字";
  return std::nullopt;
}

// White space inside the title stays as typed, unlike in the collapsed count of checkFolderTitle.
std::string trimmedTitle(const std::string& text) { return text::trim(text); }

std::shared_ptr<FavoritesState> FavoritesState::create(ApiClient& root) { return std::make_shared<FavoritesState>(root); }

FavoritesState::FavoritesState(ApiClient& root) : MeState(root), reads_(root, cancelScope()) {}

// The default folder doesn't use up the limit: with it and 49 others canCreate is true, with it
// and 50 others false. The 0 before the first load doesn't permit creation, since canCreate also
// asks for folders_.
size_t FavoritesState::ownCount() const {
  if (!folders_) return 0;
  return size_t(std::count_if(folders_->begin(), folders_->end(), [](const video::FavFolder& f) { return !f.isDefault; }));
}

// take emits while loading_ is still true, so listeners first see the result and then, with the
// last emit, the end of loading.
Task<void> FavoritesState::load() {
  auto self = shared_from_this();
  loading_ = true;
  changed.emit();
  Task<void> run = take(reads_.api.folders(), folders_, error_);  // a failure shows only before the first list
  co_await std::move(run);
  if (!mounted()) co_return;
  loading_ = false;
  changed.emit();
}

// `call` stays in this coroutine's frame, so the captures of a lambda passed in live as long as
// the task it made. A failing reload doesn't throw: take puts it into error_, and the success text
// still follows, because the action itself worked. An empty `success` shows nothing.
Task<void> FavoritesState::act(std::function<Task<Json>(video::VideoApi&)> call, std::string success) {
  auto self = shared_from_this();
  try {
    Task<Json> run = call(writes_);
    co_await std::move(run);
  } catch (...) {
    sayFailure(std::current_exception());
    co_return;
  }
  if (!mounted()) co_return;
  Task<void> reload = load();
  co_await std::move(reload);
  if (!success.empty()) say(success);
}

std::shared_ptr<FolderState> FolderState::create(ApiClient& root, int64_t folderId, bool own) {
  return std::make_shared<FolderState>(root, folderId, own);
}

FolderState::FolderState(ApiClient& root, int64_t id, bool o)
    : MeState(root), folderId(id), own(o), pager_(folderPager(root, id, o)) {
  // Qualified because the member `own`, a bool, hides the base method of that name.
  MeState::own(pager_);
  pager_->changed.connect([this] { follow(); });
}

// movedSince_ bridges the time until the server's count catches up. With a record of 12 and 3
// videos moved, the title shows 9; a later record still saying 12 keeps the 3, while one saying 9
// resets it to 0, and the title stays at 9.
void FolderState::follow() {
  const Json& extra = pager_->extra();
  if (pager_->loaded() && extra.contains("folder")) {
    const video::FavFolder next = video::FavFolder::fromJson(extra["folder"]);
    // A record whose count moved already holds this page's earlier moves.
    if (!record_ || record_->id != next.id || record_->count != next.count) movedSince_ = 0;
    record_ = next;
  }
  changed.emit();
}

std::string FolderState::title() const {
  if (managing_) return "已选 " + std::to_string(picked_.size()) + " 个";
  if (!record_) return "收藏夹";
  // The floor of 0 covers more moves than the record counted.
  return record_->title + "(" + std::to_string(std::max<int64_t>(0, record_->count - movedSince_)) + ")";
}

bool FolderState::picked(const std::string& vid) const {
  return std::find(picked_.begin(), picked_.end(), vid) != picked_.end();
}

// Compares sizes, not members, which relies on picked_ holding unique vids of loaded items. The
// set counts a vid listed twice once, and an empty list is not "all picked".
bool FolderState::allPicked() const {
  std::set<std::string> loaded;
  for (const FolderItem& i : pager_->items()) loaded.insert(i.video.vid);
  return !loaded.empty() && picked_.size() == loaded.size();
}

void FolderState::setManaging(bool on) {
  managing_ = on;
  // Picks are dropped on entering as well as on leaving, so each round of managing starts from
  // none.
  picked_.clear();
  changed.emit();
}

void FolderState::toggle(const std::string& vid) {
  auto it = std::find(picked_.begin(), picked_.end(), vid);
  // Adding only what is absent keeps picked_ free of duplicates, which the size comparisons in
  // allPicked and selectAll depend on.
  if (it == picked_.end()) picked_.push_back(vid);
  else picked_.erase(it);
  changed.emit();
}

void FolderState::selectAll() {
  std::vector<std::string> all;
  std::set<std::string> seen;
  for (const FolderItem& i : pager_->items())
    if (seen.insert(i.video.vid).second) all.push_back(i.video.vid);
  // Works as a switch: with 5 videos loaded and 2 picked it picks all 5 in list order, and the
  // next call clears them. If 2 more have loaded in between, that call picks all 7 instead.
  if (picked_.size() == all.size()) picked_.clear();
  else picked_ = std::move(all);
  changed.emit();
}

Task<bool> FolderState::movePicked(std::optional<int64_t> to, std::string success) {
  if (picked_.empty() || busy_) co_return false;
  auto self = shared_from_this();
  // A copy, because toggle can still change picked_ during the await; the request, the count and
  // the removal must all use the same vids.
  const std::vector<std::string> vids = picked_;
  busy_ = true;
  changed.emit();
  bool done = false;
  try {
    Task<Json> call = writes_.moveFavorites(folderId, vids, to);
    co_await std::move(call);
    done = true;
  } catch (...) {
    sayFailure(std::current_exception());
  }
  // After closing, the caller still learns whether the server made the move, but nothing of the
  // page is updated.
  if (!mounted()) co_return done;
  if (done) {
    const std::set<std::string> gone(vids.begin(), vids.end());
    // Counted before the rows go, so that if removeWhere notifies, title() already has the lower
    // count.
    movedSince_ += int64_t(vids.size());
    picked_.clear();
    managing_ = false;
    pager_->removeWhere([&gone](const FolderItem& i) { return gone.contains(i.video.vid); });
    say(success);
  }
  busy_ = false;
  changed.emit();
  co_return done;
}

std::shared_ptr<PickerState> PickerState::create(ApiClient& root, std::vector<int64_t> current) {
  return std::make_shared<PickerState>(root, std::move(current));
}

PickerState::PickerState(ApiClient& root, std::vector<int64_t> current)
    : MeState(root), reads_(root, cancelScope()), hadAny_(!current.empty()) {
  // Repeated ids are dropped, so 3, 5, 3 seeds 3, 5; otherwise toggle would remove one copy and
  // leave the other picked.
  for (int64_t id : current)
    if (!picked(id)) picked_.push_back(id);
}

bool PickerState::picked(int64_t id) const { return std::find(picked_.begin(), picked_.end(), id) != picked_.end(); }

void PickerState::toggle(int64_t id) {
  auto it = std::find(picked_.begin(), picked_.end(), id);
  if (it == picked_.end()) picked_.push_back(id);
  else picked_.erase(it);
  changed.emit();
}

std::string PickerState::buttonLabel() const {
  // hadAny_ keeps what was true at the start: with picks at first, an empty choice means taking
  // the video out of its folders, otherwise it means nothing has been chosen yet.
  if (picked_.empty()) return hadAny_ ? "取消收藏" : "选一个收藏夹";
  return "确定(" + std::to_string(picked_.size()) + " 个收藏夹)";
}

// Until the folders are loaded result() is empty whatever is picked, so the button waits for them.
bool PickerState::buttonEnabled() const { return folders_ && (!picked_.empty() || hadAny_); }

// Picks that are not among the loaded folders are left out: folders 1, 2, 3 with picks 3, 9, 1
// give 1, 3.
std::vector<int64_t> PickerState::result() const {
  std::vector<int64_t> out;
  if (folders_)
    for (const video::FavFolder& f : *folders_)
      if (picked(f.id)) out.push_back(f.id);
  return out;
}

// Leaves the picks alone, so a retry after a failure keeps the user's choice.
Task<void> PickerState::load() {
  auto self = shared_from_this();
  error_.reset();
  changed.emit();
  Task<void> run = take(reads_.api.folders(), folders_, error_);
  co_await std::move(run);
}

Task<void> PickerState::create(std::string title, bool isPublic) {
  auto self = shared_from_this();
  creating_ = true;
  changed.emit();
  try {
    Task<video::FavFolder> call = writes_.createFolder(title, isPublic);
    video::FavFolder made = co_await std::move(call);
    if (!mounted()) co_return;
    // The new folder is added and picked without a reload. If the list hasn't loaded yet, just the
    // pick is stored, and result() returns it once a loaded list contains that folder.
    if (folders_) folders_->push_back(made);
    if (!picked(made.id)) picked_.push_back(made.id);
  } catch (...) {
    sayFailure(std::current_exception());
  }
  if (!mounted()) co_return;
  creating_ = false;
  changed.emit();
}

}  // namespace video_me
