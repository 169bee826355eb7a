/*
 * Drives one open chat: it loads the timeline held by ChatStore, turns its messages into list
 * items and emits changed whenever the view should draw again. start() takes the read marks,
 * subscribes to the store and begins loading, and end() undoes that. Store notifications arrive in
 * onChat, which marks the items dirty, and items() brings them up to date on the next request.
 * User actions go to the API or the outbox, and the host supplies pickers, pages and scrolling.
 * The page can close during any wait, so coroutines hold a reference to this object and look at
 * mounted() before touching the view again.
 */
#include "app/chat/conversation/conversation_state.h"

#include <algorithm>

#include "app/chat/api.h"
#include "app/chat/calls/call_controller.h"
#include "app/chat/outbox.h"
#include "app/chat/pages/pickers/pickers.h"
#include "app/chat/realtime.h"
#include "app/chat/store.h"
#include "app/chat/timeline.h"
#include "app/chat/ui/format.h"
#include "runtime/kv_clock.h"
#include "shared/client/api_errors.h"
#include "shared/models/lenient.h"
#include "shared/start/remote_copy.h"

namespace chat {

namespace {
ChatStore& store() { return ChatStore::instance(); }

// Distance from the newest end that still counts as being at the bottom.
constexpr double kBottomSlack = 80;
// Older messages are requested once less than this is left to scroll, before the end comes into
// view.
constexpr double kOlderDistance = 600;
constexpr size_t kViewsBatch = 100;
const kv_clock::Duration kHighlightFor = std::chrono::milliseconds(1600);
const kv_clock::Duration kViewsDelay = std::chrono::seconds(2);

// For detached work whose failure needs no answer: any exception ends here instead of leaving a
// task that nobody awaits.
template <class T>
Task<void> ignoringFailure(Task<T> work) {
  try {
    co_await work;
  } catch (...) {
  }
}


// Request bodies, built outside coroutines (GCC 12 frees braced temporaries there early).
Json oneField(const char* key, Json value) {
  Json out = Json::object();
  out[key] = std::move(value);
  return out;
}

// Gives {"location": {"lat", "lng", "title", "address"}}, the nested shape that sendStructured
// passes to the outbox.
Json locationFields(const Destinations::Places::Picked& place) {
  Json loc = Json::object();
  loc["lat"] = place.lat;
  loc["lng"] = place.lng;
  loc["title"] = place.title;
  loc["address"] = place.address;
  return oneField("location", std::move(loc));
}

// The preview travels beside the id as a second top-level field, not inside it.
Json stickerFields(const StickerItem& sticker) {
  Json preview = Json::object();
  preview["url"] = sticker.mediaUrl;
  preview["media_id"] = sticker.mediaId;
  Json out = oneField("sticker_id", sticker.id);
  out["sticker_preview"] = std::move(preview);
  return out;
}

// The entities field is present even when there are none, as an empty array.
Json scheduleBody(const std::string& text, const std::vector<MsgEntity>& entities) {
  Json list = Json::array();
  for (const auto& e : entities) list.push_back(e.toJson());
  Json body = oneField("kind", "text");
  body["text"] = text;
  body["entities"] = std::move(list);
  return body;
}

}  // namespace

// Read from the chat's settings; openMediaOf uses it to withhold saving.
bool ConversationState::isProtected(const ChatInfo& c) {
  return ::lenient::flag(c.settings, "protected");
}

// Only stores the ids. Nothing is subscribed or loaded until start().
ConversationState::ConversationState(int64_t id, std::optional<int64_t> jump) : chatId(id), initialJump(jump) {}

// end() also runs from here, where shared_from_this() would throw, so neither it nor what it calls
// may use that.
ConversationState::~ConversationState() { end(); }

ChatPtr ConversationState::chat() const { return store().chat(chatId); }

// The reference belongs to the store. After a wait, ask for the timeline again instead of keeping
// this one.
ChatTimeline& ConversationState::timeline() const { return store().timeline(chatId); }

void ConversationState::start(ConversationHost* host) {
  host_ = host;
  auto& s = store();
  s.setOpenChat(chatId);
  if (s.api) s.realtime().view(chatId);
  if (ChatPtr c = chat()) {
    // Taken before load() marks the chat read. Read later, the mark would already have moved and
    // the divider would lose its place.
    readAtOpen_ = c->my.lastReadSeq;
    lastSeqAtOpen_ = c->lastSeq;
  }
  // These callbacks capture a bare this, which is why end() must disconnect them. They are
  // connected before load() so that changes made during loading are heard.
  storeConn_ = s.listenChat(chatId, [this](uint32_t bits) { onChat(bits); });
  // The bar's status line follows the connection; names come with the contacts.
  statusConn_ = s.listenList([this](const ListChange&) { changedNow(); }, change::status | change::users, false);
  pinsConn_ = s.pinsVersion.listen([this] { detach(loadPins()); });
  detach(load());
}

// Can be reached more than once, since the destructor calls it too; ended_ makes further calls do
// nothing.
void ConversationState::end() {
  if (ended_) return;
  ended_ = true;
  storeConn_.disconnect();
  statusConn_.disconnect();
  pinsConn_.disconnect();
  auto& s = store();
  // Another conversation may have become the open one by now, and its claim must not be cleared.
  if (s.openChatId == chatId) {
    s.setOpenChat(std::nullopt);
    if (s.api) s.realtime().view(std::nullopt);
  }
  // A chat that lacks the in_chat right is dropped from the store along with its timeline. This
  // comes after the disconnects, so the removal does not call back into onChat.
  if (ChatPtr c = chat(); c && !c->can("in_chat")) {
    s.chats.erase(chatId);
    s.timelines.erase(chatId);
  }
  viewsTimer_ = {};
  highlightTimers_.clear();
  host_ = nullptr;
  unmount();
}

// Rebuilds only when dirty, so callers may ask as often as they like. There are two paths: a full
// build the first time or when a read mark moved, and otherwise an update of the existing items in
// place.
const ConvItems& ConversationState::items() {
  if (!itemsDirty_) return items_;
  itemsDirty_ = false;
  ItemsInput in;
  in.messages = &timeline().items;
  in.readAtOpen = readAtOpen_;
  in.lastSeqAtOpen = lastSeqAtOpen_;
  in.isMine = [](const ChatMessage& m) { return store().isMine(m); };
  // The divider stands by the read marks: when they moved, every item is placed again.
  if (!itemsWhole_ || builtReadAt_ != readAtOpen_ || builtLastSeq_ != lastSeqAtOpen_) {
    std::vector<ConvItem> all = buildItems(in);
    items_.assign(std::make_move_iterator(all.begin()), std::make_move_iterator(all.end()));
    // Records which message objects the items were made from, in timeline order. updateItems is
    // given this list as the earlier state to work from.
    itemsFrom_.clear();
    for (const auto& m : *in.messages) itemsFrom_.push_back(m.get());
    itemsWhole_ = true;
    builtReadAt_ = readAtOpen_;
    builtLastSeq_ = lastSeqAtOpen_;
    itemsBuilt_ += items_.size();
    // A full build makes earlier edits meaningless, so the log is replaced by a reset with no
    // edits.
    itemsLog_ = {true, {}};
    return items_;
  }
  const std::optional<ItemsEdit> edit = updateItems(in, itemsFrom_, items_, itemsBuilt_);
  // While a reset is still in the log, single edits are not added, because the reset already means
  // taking the whole list anew.
  if (edit && !itemsLog_.reset) itemsLog_.edits.push_back(*edit);
  return items_;
}

void ConversationState::changedNow() {
  if (mounted()) changed.emit();
}

// The flag is set before the signal goes out, so a listener that calls items() while handling it
// gets the new list.
void ConversationState::timelineChanged() {
  itemsDirty_ = true;
  changedNow();
}

// Replying and editing exclude each other: setting one clears the other. Passing null clears the
// reply alone and leaves an edit in progress untouched.
void ConversationState::setReplyTo(MessagePtr m) {
  replyTo_ = std::move(m);
  if (replyTo_) editing_.reset();
  changedNow();
}

void ConversationState::setEditing(MessagePtr m) {
  editing_ = std::move(m);
  if (editing_) replyTo_.reset();
  changedNow();
}

std::string ConversationState::errorText() const { return opened_.error() ? opened_.error()->message : ""; }

// A client bound to this page's cancel scope, used for loads such as pins, search and views.
// Writes such as edit, vote and unpin use the store's own api instead, so they are not tied to the
// page. Empty when the store has no api.
std::optional<ChatApi> ConversationState::pageApi() {
  std::shared_ptr<ChatApi> api = store().api;
  if (!api) return std::nullopt;
  return ChatApi(api->client().within(cancelScope()));
}

// The keys alone do not decide it: endSelection() leaves them in place, so selecting is checked
// first.
bool ConversationState::isSelected(const std::string& key) const {
  return selecting && std::find(selected.begin(), selected.end(), key) != selected.end();
}

// ---- loading and scrolling

// The timeline lives in the store; the page only waits for it.
Task<bool> ConversationState::openTimeline() {
  // Keeps this object alive while the coroutine is suspended, as the page may let go of it
  // meanwhile. The other coroutines here do the same.
  auto self = shared_from_this();
  auto& s = store();
  if (!initialJump) {
    auto tl = s.timelinePtr(chatId);
    // A timeline that is already loaded and reaches the newest message is reused without a
    // request.
    if (!tl->loaded || tl->detached) co_await s.loadLatest(chatId);
    // The chat record can lag behind the loaded page. If it said 40 and the newest message is 42,
    // the mark becomes 42; it is never lowered here.
    if (MessagePtr newest = timeline().newestServer(); newest && newest->seq > lastSeqAtOpen_)
      lastSeqAtOpen_ = newest->seq;
  } else {
    co_await s.loadAround(chatId, *initialJump);
  }
  itemsDirty_ = true;
  co_return true;
}

Task<void> ConversationState::load() {
  auto self = shared_from_this();
  auto& s = store();
  const bool taken = co_await opened_.load(*this, newGeneration(), openTimeline());
  // Stops when opened_ did not take the result or holds no data. An error stays in opened_, where
  // errorText() reads it, and retry() runs the load again.
  if (!taken || !opened_.data()) co_return;
  if (!initialJump) {
    // Without a jump the list opens at its newest end, so the chat counts as read at once. With a
    // jump this step is skipped, since the newest messages may be out of view.
    s.markRead(chatId);
    timelineChanged();
  } else {
    timelineChanged();
    detach(jumpTo(*initialJump));
  }
  // Detached, so that slow pins or view counts do not hold up the conversation or each other.
  detach(loadPins());
  detach(reportViews());
  if (ChatPtr c = chat(); s.api && c && ((c->type == "private" && c->peer && c->peer->isBot) || c->type == "group")) {
    // The bots arrive through the store's notification; a failed load leaves none.
    detach(ignoringFailure(s.loadBots(chatId)));
  }
}

void ConversationState::retry() { detach(load()); }

// Called for every scroll event, so it acts only when the value flips. Arriving at the bottom also
// marks the chat read.
void ConversationState::setAtBottom(bool v) {
  if (v == atBottom_) return;
  atBottom_ = v;
  changedNow();
  if (v) store().markRead(chatId);
}

void ConversationState::onScroll(bool attached, double offset, double olderRemaining) {
  // With the slack at 80, an offset of 79 is at the bottom and 80 is not. A list that is not
  // attached never counts as being there.
  setAtBottom(attached && offset < kBottomSlack);
  // With 599 left to scroll an older page is requested; with 600 it is not yet.
  if (!attached || olderRemaining >= kOlderDistance) return;
  ChatTimeline& tl = timeline();
  // The loading check keeps the stream of scroll events from requesting the same page repeatedly.
  if (!tl.hasOlder || tl.loadingOlder) return;
  // A failed page is not reported here; the next scroll near the end asks again.
  detach(ignoringFailure(store().loadOlder(chatId)));
}

// A detached timeline does not reach the newest message, so the way down must stay available even
// at the end of the list.
bool ConversationState::showJumpButtons() const { return !atBottom_ || timeline().detached; }

// Loads the messages around seq unless it is already there, then highlights it and scrolls it to
// the middle. A failed load leaves the position and highlight as they were.
Task<void> ConversationState::jumpTo(int64_t seq) {
  auto self = shared_from_this();
  if (!timeline().bySeq(seq)) {
    try {
      co_await store().loadAround(chatId, seq);
    } catch (...) {
      co_return;
    }
  }
  if (!mounted()) co_return;
  highlightSeq_ = seq;
  changedNow();
  // The item holding the seq (an album member too), either way from here; none: stay.
  if (auto index = itemIndexOfSeq(items(), seq); index && host_) host_->scrollToItem(*index, 0.5);
  // The timer gets a weak reference, so a waiting highlight does not keep a closed conversation
  // alive.
  std::weak_ptr<ScreenState> weak = self;
  highlightTimers_.push_back(timer::after(kHighlightFor, [this, weak, seq] {
    // A later jump must keep its own highlight. Jump to 5 and one second later to 9: the first
    // timer fires at 1.6s, sees 9 and does nothing, and the second clears it at 2.6s.
    if (weak.expired() || !mounted() || highlightSeq_ != seq) return;
    highlightSeq_.reset();
    changedNow();
  }));
}

Task<void> ConversationState::toBottom() {
  auto self = shared_from_this();
  // Scrolling alone would stop at the end of the loaded stretch, so the latest messages are
  // fetched first. If that fails, nothing scrolls and nothing is marked read.
  if (timeline().detached) {
    try {
      co_await store().loadLatest(chatId);
    } catch (...) {
      co_return;
    }
    if (!mounted()) co_return;
  }
  if (host_ && host_->listAttached()) host_->scrollToNewest(250);
  store().markRead(chatId);
}

void ConversationState::onChat(uint32_t bits) {
  if (!mounted()) return;
  // The chat has gone from the store, so there is nothing left to show and the host is asked to
  // close.
  if (!chat()) {
    if (host_) host_->requestClose();
    return;
  }
  // Only message changes touch the items. Typing or badge changes redraw the page but leave the
  // built list alone.
  if (bits & change::messages) itemsDirty_ = true;
  // The bar, the jump buttons and the ticks follow the rest.
  changedNow();
  // Someone already at the bottom sees new messages as they come, so they are marked read straight
  // away.
  if (atBottom_ && (bits & (change::messages | change::read | change::badge))) store().markRead(chatId);
  if (bits & (change::added | change::window)) scheduleViews();
}

// True lets the page close. Each back step undoes one mode, selection before search, so with both
// active the third step leaves.
bool ConversationState::backGuard() {
  if (selecting) {
    selecting = false;
    changedNow();
    return false;
  }
  if (searching) {
    endSearch();
    return false;
  }
  return true;
}

// ---- pinned bar

MessagePtr ConversationState::shownPin() const {
  if (pins_.empty()) return nullptr;
  // The modulo keeps the index valid whatever the length of the list; the check above avoids
  // dividing by zero.
  return pins_[pinIndex_ % pins_.size()];
}

std::string ConversationState::pinLabel() const {
  const size_t count = pins_.size();
  if (count < 2) return "置顶消息";
  const size_t i = pinIndex_ % count;
  // Counts down as the index rises: with three pins, index 0 shows 3/3, index 1 shows 2/3 and
  // index 2 shows 1/3.
  return "置顶消息 " + std::to_string(count - i) + "/" + std::to_string(count);
}

Task<void> ConversationState::loadPins() {
  auto self = shared_from_this();
  std::optional<ChatApi> api = pageApi();
  if (!api) co_return;
  try {
    std::vector<MessagePtr> list = co_await api->pins(chatId);
    if (!mounted()) co_return;
    pins_ = std::move(list);
    // The place is kept across a reload if it still exists. At index 2 with only two pins left, it
    // returns to 0.
    if (pinIndex_ >= pins_.size()) pinIndex_ = 0;
    changedNow();
  } catch (...) {
  }
}

void ConversationState::tapPin() {
  if (pins_.empty()) return;
  // Taken before the index moves on, so the tap goes to the pin on display and the bar then offers
  // the next one, wrapping round at the end.
  const MessagePtr shown = shownPin();
  detach(jumpTo(shown->seq));
  pinIndex_ = (pinIndex_ + 1) % pins_.size();
  changedNow();
}

Task<void> ConversationState::closePins() {
  auto self = shared_from_this();
  ChatPtr c = chat();
  MessagePtr shown = shownPin();
  if (!c || !shown) co_return;
  // Without the right to pin, closing only sets a flag on this page and sends nothing. In a
  // private chat, or with the right, the shown pin is removed on the server and the list is loaded
  // again.
  if (!c->can("pin_messages") && c->type != "private") {
    pinsHidden_ = true;
    changedNow();
    co_return;
  }
  std::shared_ptr<ChatApi> api = store().api;
  if (!api) co_return;
  try {
    co_await api->pin(chatId, shown->seq, false);
  } catch (const ApiException& e) {
    toast(e.message);
    co_return;
  }
  if (mounted()) co_await loadPins();
}

// ---- channel views

void ConversationState::scheduleViews() {
  ChatPtr c = chat();
  // One timer at a time: posts that arrive during the two-second wait share a single report.
  if (!c || c->type != "channel" || viewsPending_) return;
  viewsPending_ = true;
  std::weak_ptr<ScreenState> weak = shared_from_this();
  viewsTimer_ = timer::after(kViewsDelay, [this, weak] {
    if (weak.expired()) return;
    // Cleared before reporting, so that later posts can start a new timer.
    viewsPending_ = false;
    if (mounted()) detach(reportViews());
  });
}

// Sends the channel posts not yet reported from this page and writes the returned counts into the
// timeline.
Task<void> ConversationState::reportViews() {
  auto self = shared_from_this();
  ChatPtr c = chat();
  std::optional<ChatApi> api = pageApi();
  if (!c || c->type != "channel" || !api) co_return;
  std::vector<int64_t> seqs;
  // Service messages, messages without a positive seq and those already reported are passed over.
  for (const auto& m : timeline().items)
    if (m->seq > 0 && !m->isService() && !viewedSeqs_.contains(m->seq)) seqs.push_back(m->seq);
  if (seqs.empty()) co_return;
  // Keeps the last 100 in timeline order. Of 250 the first 150 are dropped before being marked as
  // viewed, so a later report can still include them.
  if (seqs.size() > kViewsBatch) seqs.erase(seqs.begin(), seqs.end() - std::ptrdiff_t(kViewsBatch));
  // Marked before the wait, so a second report started in the meantime does not send the same
  // posts.
  viewedSeqs_.insert(seqs.begin(), seqs.end());
  try {
    std::vector<std::pair<int64_t, int64_t>> counts = co_await api->views(chatId, seqs);
    auto tl = store().timelinePtr(chatId);
    bool any = false;
    for (const auto& [seq, count] : counts) {
      auto at = tl->indexOfSeq(seq);
      if (!at) continue;
      // A reference into the items, so it must not be used once upsert has changed them.
      const MessagePtr& m = tl->items[*at];
      if (m->views == count) continue;
      tl->upsert(m->copyWith({.views = count}));
      any = true;
    }
    // The whole batch causes one redraw, and none when every count was already current.
    if (any && mounted()) timelineChanged();
  } catch (...) {
  }
}

// ---- app bar, menu, search, calls

std::string ConversationState::subtitle(const ChatInfo& c) const {
  // The first match wins: connection trouble hides typing, and typing hides the last-seen time or
  // member count.
  auto& s = store();
  if (s.connState == ConnState::connecting) return "连接中…";
  if (s.connState != ConnState::online) return "等待网络…";
  if (auto typing = s.typingLabel(c)) return *typing;
  if (c.type == "private" && c.peer) return c.peer->isBot ? "机器人" : c.peer->lastSeen.label();
  if (c.type == "group") return std::to_string(c.memberCount) + " 位成员";
  if (c.type == "channel") return std::to_string(c.memberCount) + " 位订阅者";
  return "";
}

bool ConversationState::subtitleAccent(const ChatInfo& c) const {
  return store().typingLabel(c).has_value() || (c.type == "private" && c.peer && c.peer->lastSeen.online);
}

// Needs a human peer as well as the remotely controlled calls feature.
bool ConversationState::callButtonShown(const ChatInfo& c) const {
  return c.type == "private" && c.peer && !c.peer->isBot && RemoteCopy::feature("calls");
}

// The first part of each entry is the value that menu() compares against, so the two must change
// together. Saved chats get neither mute nor report.
std::vector<MenuEntry> ConversationState::menuEntries(const ChatInfo& c) {
  std::vector<MenuEntry> out;
  const bool saved = c.type == "saved";
  if (!saved) out.push_back({"mute", c.my.muted() ? "取消免打扰" : "免打扰"});
  out.push_back({"media", "图片、文件和链接"});
  out.push_back({"scheduled", "定时消息"});
  out.push_back({"clear", "清空聊天记录"});
  if (c.type == "private" && c.peer) out.push_back({"block", c.peer->blocked ? "解除拉黑" : "拉黑"});
  if (!saved) out.push_back({"report", "举报"});
  // The chat type is tested before the role: private and saved chats are deleted, an owner
  // dissolves a group or channel, and others leave it.
  const char* leave = c.type == "private" || saved ? "删除聊天" : c.my.role == "owner" ? "解散" : "退出";
  out.push_back({"leave", leave});
  return out;
}

Task<void> ConversationState::menu(std::string value) {
  auto self = shared_from_this();
  ChatPtr c = chat();
  std::shared_ptr<ChatApi> api = store().api;
  if (!c || !api || !host_) co_return;
  if (value == "mute") {
    // Stays a default Json when the chat is muted now, which is what the request carries to
    // unmute. Otherwise the picker supplies the time, and dismissing it changes nothing.
    Json until;
    if (!c->my.muted()) {
      std::optional<WallTime> picked = co_await host_->pickMuteUntil();
      if (!picked || !mounted()) co_return;
      until = pickers::muteParam(picked);
    }
    Json fields = oneField("muted_until", until);
    ChatPtr updated = co_await api->patchDialog(chatId, fields);
    store().putChat(updated);
  } else if (value == "media") {
    co_await host_->openSharedMedia(chatId);
  } else if (value == "scheduled") {
    co_await host_->openScheduled(chatId);
  } else if (value == "clear") {
    std::optional<bool> revoke = co_await host_->confirmClear(c);
    // An empty result means the dialog was dismissed. False is a real answer and is sent on as the
    // revoke flag.
    if (!revoke || !mounted()) co_return;
    try {
      co_await api->clearHistory(chatId, *revoke);
    } catch (const ApiException& e) {
      toast(e.message);
      co_return;
    }
    // The local history is cleared only after the server call succeeded.
    store().clearedHistory(chatId);
  } else if (value == "block") {
    if (!c->peer) co_return;
    // Read before the waits: the refresh may bring a new peer state, but the toast must describe
    // the action that was taken.
    const bool wasBlocked = c->peer->blocked;
    const int64_t peerId = c->peer->id;
    try {
      if (wasBlocked) co_await api->unblock(peerId);
      else co_await api->block(peerId);
      co_await store().refreshChat(chatId);
    } catch (const ApiException& e) {
      toast(e.message);
      co_return;
    }
    toast(wasBlocked ? "已解除拉黑" : "已拉黑,对方不能再给你发消息");
  } else if (value == "report") {
    co_await host_->reportChat(c);
  } else if (value == "leave") {
    const bool left = co_await host_->leaveOrDelete(c);
    // host_ is tested again because end() may have cleared it while the dialog was open.
    if (left && mounted() && host_) host_->requestClose();
  }
}

void ConversationState::startSearch() {
  searching = true;
  changedNow();
}

void ConversationState::endSearch() {
  searching = false;
  searchHits.clear();
  changedNow();
}

std::string ConversationState::searchCounter() const {
  if (searchHits.empty()) return "";
  // The index starts at 0 and the display at 1, so index 0 of 12 hits reads 1/12.
  return std::to_string(searchIndex + 1) + "/" + std::to_string(searchHits.size());
}

Task<void> ConversationState::runSearch() {
  auto self = shared_from_this();
  std::string q = searchText;
  // Trims both ends. For text of blanks only, the first search finds nothing and the erase empties
  // the string; the second then yields npos, and npos + 1 wraps to 0, which is valid on an empty
  // string.
  q.erase(0, q.find_first_not_of(" \t\n\r"));
  q.erase(q.find_last_not_of(" \t\n\r") + 1);
  // A blank query drops the old hits without asking the server.
  if (q.empty()) {
    searchHits.clear();
    searchIndex = 0;
    changedNow();
    co_return;
  }
  std::optional<ChatApi> api = pageApi();
  if (!api) co_return;
  SearchPage page;
  try {
    page = co_await api->searchIn(chatId, q);
  } catch (const ApiException& e) {
    toast(e.message);
    co_return;
  }
  if (!mounted()) co_return;
  searchHits = std::move(page.items);
  // The hits and the index change together, since the counter and the up and down steps index into
  // the hits.
  searchIndex = 0;
  changedNow();
  if (!searchHits.empty()) co_await jumpTo(searchHits.front()->seq);
}

// Up moves to a higher index and down to a lower one, so the counter goes from 1/5 to 2/5 here.
// The enabled check keeps the index within the hits.
void ConversationState::searchUp() {
  if (!searchUpEnabled()) return;
  ++searchIndex;
  changedNow();
  detach(jumpTo(searchHits[searchIndex]->seq));
}

void ConversationState::searchDown() {
  if (!searchDownEnabled()) return;
  --searchIndex;
  changedNow();
  detach(jumpTo(searchHits[searchIndex]->seq));
}

void ConversationState::startHashtagSearch(const std::string& tag) {
  searching = true;
  // Set before runSearch() starts, because that takes its query from searchText.
  searchText = tag;
  changedNow();
  detach(runSearch());
}

// An empty video asks the user for the kind of call first. Permissions come next, and the call
// starts only if the page is still there after both waits.
Task<void> ConversationState::call(std::optional<bool> video) {
  auto self = shared_from_this();
  ChatPtr c = chat();
  if (!c || !c->peer || !host_) co_return;
  if (!video) {
    video = co_await host_->pickCallType();
    if (!video) co_return;
  }
  if (!mounted() || !host_) co_return;
  const bool agreed = co_await host_->ensureCallPermissions(*video);
  if (!agreed || !mounted()) co_return;
  const UserPtr peer = c->peer;
  const bool started = co_await CallController::instance().start(peer->id, peer->displayName(), peer->avatar, *video);
  if (!started) toast("正在通话中,先挂掉这一通");
}

void ConversationState::openInfo() {
  ChatPtr c = chat();
  if (!c || !host_ || c->type == "saved") return;
  // A private chat whose peer is unknown falls through to the general chat info page.
  if (c->type == "private" && c->peer) host_->openUserProfile(c->peer->id, true);
  else host_->openChatInfo(chatId);
}

std::string ConversationState::selectionTitle() const { return "已选 " + std::to_string(selected.size()) + " 条"; }

// Follows timeline order, not the order of selection. Selected messages that are no longer loaded
// or have no positive seq are left out.
std::vector<MessagePtr> ConversationState::selectedMessages() const {
  std::vector<MessagePtr> out;
  for (const auto& m : timeline().items)
    if (m->seq >= 1 && std::find(selected.begin(), selected.end(), messageKey(*m)) != selected.end()) out.push_back(m);
  return out;
}

void ConversationState::endSelection() {
  selecting = false;
  changedNow();
}

// Messages without text leave no gap: "a", an empty one and "b" give "a", a blank line and "b".
std::string ConversationState::copySelection() const {
  std::string out;
  for (const auto& m : selectedMessages()) {
    if (m->text.empty()) continue;
    if (!out.empty()) out += "\n\n";
    out += m->text;
  }
  return out;
}

// ---- action bundles

std::optional<int64_t> ConversationState::takeReply() {
  // The reply is used up by one send. It is cleared before the sending starts, so a second message
  // sent right after does not reply to the same one.
  if (!replyTo_) return std::nullopt;
  const int64_t seq = replyTo_->seq;
  replyTo_.reset();
  changedNow();
  return seq;
}

Task<void> ConversationState::afterSend() {
  // No scroll is started when the list is already at its newest end.
  if (mounted() && host_ && host_->listAttached() && host_->listOffset() > 0) host_->scrollToNewest(200);
  co_return;
}

// The common path for composer sends: the pending reply is taken first, handed to the send
// function, and the list then moves to the new message.
Task<void> ConversationState::runSend(SendFn send) {
  auto self = shared_from_this();
  const std::optional<int64_t> reply = takeReply();
  co_await send(reply);
  co_await afterSend();
}

Task<void> ConversationState::editMessage(MessagePtr m, std::string text, std::vector<MsgEntity> entities) {
  auto self = shared_from_this();
  // Cleared before the request, so the composer leaves edit mode at once. A failure is reported by
  // toast and does not bring the edit back.
  editing_.reset();
  changedNow();
  std::shared_ptr<ChatApi> api = store().api;
  if (!api || !m) co_return;
  try {
    MessagePtr updated = co_await api->edit(chatId, m->seq, std::move(text), std::move(entities));
    store().putMessage(chatId, std::move(updated));
  } catch (const ApiException& e) {
    toast(e.message);
  }
}

Task<void> ConversationState::vote(MessagePtr m, std::vector<int64_t> options) {
  auto self = shared_from_this();
  std::shared_ptr<ChatApi> api = store().api;
  if (!api) co_return;
  try {
    MessagePtr updated = co_await api->vote(chatId, m->seq, std::move(options));
    // The server's copy of the message goes into the store rather than straight to the view, so
    // the votes shown are those the server counted.
    store().putMessage(chatId, std::move(updated));
  } catch (const ApiException& e) {
    toast(e.message);
  }
}

Task<void> ConversationState::closePoll(MessagePtr m) {
  auto self = shared_from_this();
  std::shared_ptr<ChatApi> api = store().api;
  if (!api) co_return;
  try {
    MessagePtr updated = co_await api->closePoll(chatId, m->seq);
    store().putMessage(chatId, std::move(updated));
  } catch (const ApiException& e) {
    toast(e.message);
  }
}

// A location, a contact or a poll, once its picker gave one; a poll never replies.
Task<void> ConversationState::sendPicked(const std::string& kind) {
  auto self = shared_from_this();
  if (!host_) co_return;
  Json fields;
  if (kind == "location") {
    std::optional<Destinations::Places::Picked> place = co_await host_->pickLocation();
    if (!place) co_return;
    fields = locationFields(*place);
  } else if (kind == "contact") {
    std::optional<ChatUser> user = co_await host_->pickContact();
    if (!user) co_return;
    // Nested as {"contact": {"user_id": 7}} for user 7.
    fields = oneField("contact", oneField("user_id", user->id));
  } else {
    ChatPtr c = chat();
    // Public voting is offered everywhere but in a channel; an unknown chat counts as not being
    // one.
    const bool publicVoting = !(c && c->type == "channel");
    std::optional<Json> poll = co_await host_->createPoll(publicVoting);
    if (!poll) co_return;
    fields = oneField("poll", *poll);
  }
  if (!mounted()) co_return;
  const int64_t id = chatId;
  // A poll skips runSend(), which would use up the pending reply. The reply stays set for the next
  // message.
  if (kind == "poll") {
    co_await store().outbox().sendStructured(id, kind, fields, std::nullopt);
    co_await afterSend();
    co_return;
  }
  co_await sendStructured(kind, fields);
}

Task<void> ConversationState::sendStructured(std::string kind, Json fields) {
  auto self = shared_from_this();
  const int64_t id = chatId;
  // Captures values and not this, so the send does not depend on the page.
  SendFn send = [id, kind, fields](std::optional<int64_t> reply) {
    return store().outbox().sendStructured(id, kind, fields, reply);
  };
  co_await runSend(std::move(send));
}

Task<void> ConversationState::scheduleText(std::string text, std::vector<MsgEntity> entities) {
  auto self = shared_from_this();
  std::shared_ptr<ChatApi> api = store().api;
  if (!host_ || !api) co_return;
  // Goes straight to the API, not through the outbox, and leaves a pending reply alone. Dismissing
  // the time picker sends nothing.
  std::optional<WallTime> at = co_await host_->pickScheduleTime();
  if (!at || !mounted()) co_return;
  Json body = scheduleBody(text, entities);
  try {
    co_await api->schedule(chatId, body, *at);
  } catch (const ApiException& e) {
    toast(e.message);
    co_return;
  }
  const std::time_t t = std::chrono::system_clock::to_time_t(*at);
  std::tm local{};
  localtime_r(&t, &local);
  // tm_mon counts from 0, so May is 4 and needs the added 1. The date is given in the device's
  // time zone.
  toast("会在 " + std::to_string(local.tm_mon + 1) + "月" + std::to_string(local.tm_mday) + "日 " + format::hm(*at) +
        " 发出");
}

void ConversationState::openMediaOf(MessagePtr tapped, const Album& album) {
  ChatPtr c = chat();
  if (!c || !host_ || !tapped) return;
  std::vector<MessagePtr> gallery;
  bool inGallery = false;
  for (const auto& m : timeline().items) {
    // Messages without a positive seq stay out of the gallery, so tapping one of them falls back
    // to its album or to itself alone.
    if (m->seq <= 0 || m->media.empty()) continue;
    const std::string& k = m->media.front().kind;
    if (k != "photo" && k != "video" && k != "gif") continue;
    gallery.push_back(m);
    if (m->seq == tapped->seq) inGallery = true;
  }
  // The whole gallery if it holds the tapped message, otherwise the album, otherwise just that
  // message, so the viewer always gets a non-empty list.
  std::vector<MessagePtr> list = inGallery ? gallery : !album.empty() ? album : std::vector<MessagePtr>{tapped};
  host_->openMedia(tapped, std::move(list), !isProtected(*c));
}

void ConversationState::callFromMessage(MessagePtr m) {
  if (!RemoteCopy::feature("calls")) {
    toast("通话功能暂未开放");
    return;
  }
  ChatPtr c = chat();
  if (!c || c->type != "private" || !c->peer) return;
  // A message without call details gives a voice call.
  const bool video = m && m->call && ::lenient::flag(*m->call, "video");
  detach(call(video));
}

// Bubbles may outlive the page, so the handlers hold a weak reference and do nothing once the
// state is gone.
BubbleActions ConversationState::makeActions(bool hasBots) {
  std::weak_ptr<ConversationState> weak = std::static_pointer_cast<ConversationState>(shared_from_this());
  // Wraps a function so that it runs only while the state can be locked; the lock also keeps it
  // alive for the length of the call.
  auto with = [weak](auto fn) {
    return [weak, fn](auto&&... args) {
      if (auto s = weak.lock()) fn(*s, std::forward<decltype(args)>(args)...);
    };
  };
  BubbleActions a;
  a.longPress = with([](ConversationState& s, MessagePtr m) {
    if (s.hooks.longPress) s.hooks.longPress(std::move(m));
  });
  a.jumpTo = with([](ConversationState& s, int64_t seq) { detach(s.jumpTo(seq)); });
  a.react = with([](ConversationState& s, MessagePtr m, const std::string& emoji) {
    if (s.hooks.react) s.hooks.react(std::move(m), emoji);
  });
  a.retryMenu = with([](ConversationState& s, MessagePtr m) {
    if (s.hooks.retryMenu) s.hooks.retryMenu(std::move(m));
  });
  a.openMedia = with([](ConversationState& s, MessagePtr m, const Album& album) { s.openMediaOf(std::move(m), album); });
  a.openUser = with([](ConversationState& s, int64_t id) {
    if (s.host_) s.host_->openUserProfile(id, false);
  });
  a.openLocation = with([](ConversationState& s, const Json& location) {
    if (s.host_) s.host_->openLocation(location);
  });
  a.openFile = with([](ConversationState& s, MessagePtr m, const MediaInfo& media) {
    if (s.host_) s.host_->openFile(std::move(m), media);
  });
  // Written out instead of using the wrapper, which returns nothing, because the caller awaits
  // this task.
  a.vote = [weak](MessagePtr m, std::vector<int64_t> options) -> Task<void> {
    if (auto s = weak.lock()) co_await s->vote(std::move(m), std::move(options));
  };
  a.closePoll = with([](ConversationState& s, MessagePtr m) { detach(s.closePoll(std::move(m))); });
  a.pollVoters = with([](ConversationState& s, MessagePtr m) {
    if (s.host_) s.host_->showPollVoters(std::move(m));
  });
  a.reply = with([](ConversationState& s, MessagePtr m) { s.setReplyTo(std::move(m)); });
  a.toggleSelect = with([](ConversationState& s, MessagePtr m) {
    if (s.hooks.toggleSelect) s.hooks.toggleSelect(std::move(m));
  });
  a.onMarkup = [weak](MessagePtr m, Json button) -> Task<void> {
    auto s = weak.lock();
    if (s && s->hooks.onMarkup) co_await s->hooks.onMarkup(std::move(m), std::move(button));
  };
  a.call = with([](ConversationState& s, MessagePtr m) { s.callFromMessage(std::move(m)); });
  a.textTaps.url = with([](ConversationState& s, const std::string& url) {
    if (s.host_) s.host_->openUrl(url);
  });
  a.textTaps.mention = with([](ConversationState& s, const std::string& name) {
    if (s.host_) s.host_->openUsername(name);
  });
  a.textTaps.textMention = with([](ConversationState& s, int64_t id) {
    if (s.host_) s.host_->openUserProfile(id, false);
  });
  a.textTaps.hashtag = with([](ConversationState& s, const std::string& tag) { s.startHashtagSearch(tag); });
  // Without bots the command handler is left unset.
  if (hasBots) {
    a.textTaps.botCommand = with([](ConversationState& s, const std::string& command) {
      detach(s.composerActions().sendText(command, {}, false));
    });
  }
  return a;
}

// Cached, and built again when the chat gains its first bot or loses its last, as happens when
// loadBots finishes. A rebuild replaces the object behind the returned reference.
const BubbleActions& ConversationState::bubbleActions() {
  const bool hasBots = !store().botsOf(chatId).empty();
  if (!actions_ || hasBots != actionsHaveBots_) {
    actionsHaveBots_ = hasBots;
    actions_ = makeActions(hasBots);
  }
  return *actions_;
}

// Built once and then kept, so the reference stays good for the life of this object. The handlers
// lock a weak reference and hold it through the send.
const ComposerActions& ConversationState::composerActions() {
  if (composerActions_) return *composerActions_;
  std::weak_ptr<ConversationState> weak = std::static_pointer_cast<ConversationState>(shared_from_this());
  const int64_t id = chatId;
  ComposerActions a;
  a.sendText = [weak, id](std::string text, std::vector<MsgEntity> entities, bool silent) -> Task<void> {
    auto s = weak.lock();
    if (!s) co_return;
    // Holds copies of the text and entities; only the reply is missing, and runSend() supplies it.
    SendFn send = [id, text, entities, silent](std::optional<int64_t> reply) {
      return store().outbox().sendText(id, text, entities, reply, silent);
    };
    co_await s->runSend(std::move(send));
  };
  a.sendAttachments = [weak, id](std::vector<LocalAttachment> files, std::string caption,
                                 std::vector<MsgEntity> entities) -> Task<void> {
    auto s = weak.lock();
    if (!s) co_return;
    SendFn send = [id, files, caption, entities](std::optional<int64_t> reply) {
      return store().outbox().sendAttachments(id, files, caption, entities, reply);
    };
    co_await s->runSend(std::move(send));
  };
  a.sendVoice = [weak, id](LocalAttachment voice) -> Task<void> {
    auto s = weak.lock();
    if (!s) co_return;
    SendFn send = [id, voice](std::optional<int64_t> reply) { return store().outbox().sendVoice(id, voice, reply); };
    co_await s->runSend(std::move(send));
  };
  a.edit = [weak](MessagePtr m, std::string text, std::vector<MsgEntity> entities) -> Task<void> {
    auto s = weak.lock();
    if (!s) co_return;
    co_await s->editMessage(std::move(m), std::move(text), std::move(entities));
  };
  a.sendDice = [weak](std::string emoji) -> Task<void> {
    auto s = weak.lock();
    if (!s) co_return;
    std::string kind = "dice";
    // Gives {"dice": {"emoji": ...}}, built through the helper so that no braced temporary lives
    // inside the coroutine.
    Json fields = oneField("dice", oneField("emoji", emoji));
    co_await s->sendStructured(std::move(kind), std::move(fields));
  };
  a.sendSticker = [weak](StickerItem sticker) -> Task<void> {
    auto s = weak.lock();
    if (!s) co_return;
    std::string kind = "sticker";
    Json fields = stickerFields(sticker);
    co_await s->sendStructured(std::move(kind), std::move(fields));
  };
  // Makes one handler per kind; the kind string is what sendPicked() branches on.
  auto picked = [weak](std::string kind) {
    return [weak, kind]() -> Task<void> {
      auto s = weak.lock();
      if (!s) co_return;
      co_await s->sendPicked(kind);
    };
  };
  a.sendLocation = picked("location");
  a.sendContact = picked("contact");
  a.sendPoll = picked("poll");
  a.schedule = [weak](std::string text, std::vector<MsgEntity> entities) -> Task<void> {
    auto s = weak.lock();
    if (!s) co_return;
    co_await s->scheduleText(std::move(text), std::move(entities));
  };
  composerActions_ = std::move(a);
  return *composerActions_;
}

// Silent once the page has closed, so coroutines can call it after a wait without checking first.
void ConversationState::toast(const std::string& text) {
  if (mounted() && host_) host_->toast(text);
}

// Not const, because items() may have to rebuild the list to answer.
bool ConversationState::botChatEmpty() {
  ChatPtr c = chat();
  return c && c->type == "private" && c->peer && c->peer->isBot && items().empty();
}

// Returns a copy, or nothing while the store knows no bots for this chat.
std::optional<BotInfo> ConversationState::firstBot() const {
  auto bots = store().botsOf(chatId);
  if (bots.empty()) return std::nullopt;
  return bots.front();
}

std::string ConversationState::botName() const {
  ChatPtr c = chat();
  if (!c || !c->peer) return "";
  return c->peer->displayName();
}

}  // namespace chat
