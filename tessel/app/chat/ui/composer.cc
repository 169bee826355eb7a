/*
 * Holds the composer's behavior apart from its widgets, which listen to its signals and call its
 * methods. Each edit in controller_ reaches onChanged, which reports typing, looks for a mention
 * or a bot command, restarts the draft timer and emits `changed`. Messages leave through the
 * callbacks in actions_, while drafts, mutes and member lookups go through the store's api. An
 * object comes from create(), then needs init() to load the draft and start listening, and
 * dispose() to save and stop. Work that outlives a call holds a shared handle or checks disposed_,
 * mounted() or a generation number.
 */
#include "app/chat/ui/composer.h"

#include <algorithm>

#include "app/chat/api.h"
#include "app/chat/pages/pickers/pickers.h"
#include "app/chat/realtime.h"
#include "app/chat/store.h"
#include "app/chat/ui/format.h"
#include "runtime/kv_clock.h"
#include "runtime/text.h"
#include "shared/client/api_errors.h"
#include "shared/models/chat_lenient.h"

namespace composer {

using entity_controller::isPatternSpace;

// Cuts the text into pieces of at most kMaxUnits UTF-16 units that join back into the same text;
// empty text gives no pieces. If the limit were 4, "abc", a two-unit emoji and "d" would be cut at
// 4, inside the emoji, so the cut moves to 3 and the pieces are "abc" and the emoji with "d".
std::vector<std::u16string> splitPieces(const std::u16string& text) {
  std::vector<std::u16string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t cut = std::min(text.size(), at + kMaxUnits);
    // A cut between the halves of a pair moves back one unit: characters stay whole.
    if (cut < text.size() && text[cut] >= 0xDC00 && text[cut] <= 0xDFFF && text[cut - 1] >= 0xD800 &&
        text[cut - 1] <= 0xDBFF) {
      // After this step the piece must still hold at least one unit, or the loop would never
      // advance, so kMaxUnits has to be 2 or more.
      --cut;
    }
    out.push_back(text.substr(at, cut - at));
    at = cut;
  }
  return out;
}

namespace {

// Both ends of each range count. Other letters, such as an accented "é", end the run, so a mention
// stops being recognized there.
bool isMentionUnit(char16_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         (c >= 0x4E00 && c <= 0x9FA5);
}

}  // namespace

// Returns the index of the "@" that opens a mention ending at the cursor. For "hi @bo" with the
// cursor at 6, the run is 2 units, so the index is 6 - 2 - 1 = 3, and the space before it is
// accepted. "a@b" gives nothing, as a letter stands before the "@".
std::optional<size_t> mentionAnchor(std::u16string_view text, size_t cursor) {
  if (cursor > text.size()) return std::nullopt;
  // "(^|\s)@([A-Za-z0-9_一-龥]{0,32})$" on the text before the cursor.
  size_t run = 0;
  while (run < cursor && run <= 32 && isMentionUnit(text[cursor - 1 - run])) ++run;
  // The scan stops at 33, which is enough to know the run is too long. A run that reaches the
  // start of the text leaves no unit for the "@", and the subtraction below would wrap round.
  if (run > 32 || run == cursor) return std::nullopt;
  const size_t at = cursor - run - 1;
  if (text[at] != u'@') return std::nullopt;
  if (at > 0 && !isPatternSpace(text[at - 1])) return std::nullopt;
  return at;
}

bool isLinkUrl(std::string_view url) {
  const std::u16string u = text::toUtf16(url);
  size_t head = 0;
  if (u.starts_with(u"https://")) head = 8;
  else if (u.starts_with(u"http://")) head = 7;
  else return false;
  // [^\s]+ \. [^\s]+ right after the scheme: the run of non-space units holds a dot that
  // is neither its first nor its last unit.
  size_t end = head;
  while (end < u.size() && !isPatternSpace(u[end])) ++end;
  // Starting one past the head and stopping one short of the end leaves out a dot in the first or
  // last place.
  for (size_t i = head + 1; i + 1 < end; ++i) {
    if (u[i] == u'.') return true;
  }
  return false;
}

// Video is tested first, so a file named "x.mp4" is a video even with the type image/gif. Whatever
// matches neither video nor gif counts as a photo.
std::string pickedKind(std::string_view path, std::string_view mime, bool forceVideo) {
  const size_t slash = path.rfind('/');
  // Only the part after the last slash is compared, in lower case, so folder names play no part.
  const std::string lower = text::lower(slash == std::string_view::npos ? path : path.substr(slash + 1));
  const std::string type = text::lower(mime);
  static const char* const videoEnds[] = {".mp4", ".mov", ".m4v", ".webm", ".mkv", ".3gp"};
  const bool videoName = std::any_of(std::begin(videoEnds), std::end(videoEnds),
                                     [&](const char* e) { return lower.ends_with(e); });
  if (forceVideo || type.starts_with("video/") || videoName) return "video";
  if (type == "image/gif" || lower.ends_with(".gif")) return "gif";
  return "photo";
}

std::vector<std::string> attachTiles(const chat::ChatInfo& chat) {
  std::vector<std::string> out;
  const bool media = chat.can("send_media");
  // Private chats offer no poll tile even when the right is there, whereas the saved chat gets one
  // without it.
  const bool polls = chat.can("send_polls") && chat.type != "private";
  if (media) out.insert(out.end(), {"相册", "文件"});
  out.insert(out.end(), {"位置", "名片"});
  if (polls || chat.isSaved()) out.push_back("投票");
  out.push_back("骰子");
  return out;
}

}  // namespace composer

namespace chat {

namespace {

using lenient::at;

// A task that is already done, for a function that returns a Task without being a coroutine
// itself.
Task<void> nothing() { co_return; }

// Draft writes and clears: not awaited, every error ignored.
Task<void> quietPatch(std::shared_ptr<ChatApi> api, int64_t chatId, Json fields) {
  try {
    co_await api->patchDialog(chatId, std::move(fields));
  } catch (const std::exception&) {
  }
}

Task<void> muteCall(std::shared_ptr<ChatApi> api, int64_t chatId, Json fields) {
  try {
    // The chat is stored as the server returns it, so the mute state on screen changes only once
    // the request has succeeded.
    ChatPtr fresh = co_await api->patchDialog(chatId, std::move(fields));
    ChatStore::instance().putChat(fresh);
  } catch (const std::exception&) {
    // a failed mute changes nothing and is not reported
  }
}

std::string utf8(const std::u16string& s) { return text::toUtf8(s); }

// Compares by content, because allCommands() makes new copies each time and their addresses say
// nothing.
bool samePair(const BotCommandPair& a, const BotCommandPair& b) {
  return a.first.name == b.first.name && a.first.username == b.first.username &&
         a.second.command == b.second.command && a.second.description == b.second.description;
}

}  // namespace

// The object must be owned by a shared_ptr from the start: send, join and the other coroutines
// call shared_from_this, which throws without one.
std::shared_ptr<ComposerState> ComposerState::create(ChatPtr chat, std::vector<BotInfo> bots,
                                                     ComposerActions actions, kvembed::Messenger* devices) {
  return std::shared_ptr<ComposerState>(
      new ComposerState(std::move(chat), std::move(bots), std::move(actions), devices));
}

// A null chat becomes an empty ChatInfo and setChat ignores null, so chat_ can be used everywhere
// without a check.
ComposerState::ComposerState(ChatPtr chat, std::vector<BotInfo> bots, ComposerActions actions,
                             kvembed::Messenger* devices)
    : chat_(chat ? std::move(chat) : std::make_shared<ChatInfo>()),
      bots_(std::move(bots)),
      actions_(std::move(actions)),
      devices_(devices),
      recorder_(std::make_shared<VoiceRecorder>(devices)) {}

// The listener captures a bare `this`, so it has to be cut off even if dispose() was never called.
ComposerState::~ComposerState() { listening_.disconnect(); }

// The draft goes into the field before the listener is connected, so loading it neither reports
// typing nor starts the draft timer.
void ComposerState::init() {
  if (const auto& draft = chat_->my.draft; draft && draft->is_object()) {
    const Json& t = at(*draft, "text");
    if (t.is_string() && !t.get<std::string>().empty()) {
      controller_.setWith(text::toUtf16(t.get<std::string>()), lenient::recordsOf<MsgEntity>(at(*draft, "entities")));
    }
  }
  // The loaded text is the baseline: saveDraftNow writes nothing until the field differs from it.
  lastDraft_ = utf8(controller_.text());
  listening_ = controller_.changed.connect([this] { onChanged(); });
}

// The draft must be saved before disposed_ is set, because saveDraftNow returns at once
// afterwards. A second call does nothing.
void ComposerState::dispose() {
  if (disposed_) return;
  saveDraftNow();
  disposed_ = true;
  if (recording_ && ChatStore::instance().api) ChatStore::instance().realtime().typing(chat_->id, "cancel");
  recording_ = locked_ = pressed_ = false;
  // The recorder lives on until its platform side is released.
  detach([](std::shared_ptr<VoiceRecorder> r) -> Task<void> { co_await r->dispose(); }(recorder_));
  draftTimer_.cancel();
  lookupTimer_.cancel();
  listening_.disconnect();
  unmount();
}

void ComposerState::setChat(ChatPtr chat) {
  if (!chat) return;
  chat_ = std::move(chat);
  changed.emit();
}

// Compares handles, not contents. The three flags are taken before the members are overwritten,
// since they need both the old and the new targets.
void ComposerState::setTargets(MessagePtr replyTo, MessagePtr editing) {
  if (replyTo == replyTo_ && editing == editing_) return;
  const bool newEdit = editing && editing != editing_;
  const bool editGone = !editing && editing_;
  const bool newReply = replyTo && replyTo != replyTo_;
  replyTo_ = std::move(replyTo);
  editing_ = std::move(editing);
  if (newEdit) {
    // The edited message's text and formatting replace whatever was in the field; when the edit
    // ends, the field is emptied.
    controller_.setWith(text::toUtf16(editing_->text), editing_->entities);
    wantsFocus.emit();
  } else if (editGone) {
    controller_.clearAll();
  }
  // A new edit has already asked for focus, so a reply arriving with it does not ask twice.
  if (newReply && !newEdit) wantsFocus.emit();
  // Runs after editing_ is set, as commands are not suggested during an edit.
  detectCommand();
  changed.emit();
}

void ComposerState::setBots(std::vector<BotInfo> bots) {
  bots_ = std::move(bots);
  detectCommand();
  changed.emit();
}

// ---- editing from the panel

void ComposerState::insert(std::u16string_view s) {
  // Replaces the selection and puts the caret after the new text. With 1 to 4 selected in "hello",
  // inserting "XY" gives "hXYo" and the caret at 3. `v` refers to the controller's value, so the
  // new text is finished before setValue.
  const EditValue& v = controller_.value();
  const int64_t len = int64_t(v.text.size());
  int64_t a = v.selStart(), b = v.selEnd();
  // A selection that is unset or reaches past the text means inserting at the end.
  if (a < 0 || b > len) a = b = len;
  std::u16string next = v.text.substr(0, size_t(a));
  next += s;
  next += v.text.substr(size_t(b));
  controller_.setValue(EditValue::collapsed(std::move(next), a + int64_t(s.size())));
}

// Removes one whole cluster before the cursor, so an emoji goes in one press. For "a" and a
// two-unit emoji with the cursor at 3, the cluster measures 2 and the text is cut from 1.
void ComposerState::backspace() {
  const EditValue& v = controller_.value();
  const int64_t len = int64_t(v.text.size());
  int64_t cursor = v.selEnd();
  if (cursor < 0 || cursor > len) cursor = len;
  // Past this check there is text before the cursor, so the cluster list has a last element to
  // read.
  if (len == 0 || cursor == 0) return;
  const auto clusters = text::splitClusters(utf8(v.text.substr(0, size_t(cursor))));
  const int64_t start = cursor - int64_t(text::utf16Length(clusters.back()));
  std::u16string next = v.text.substr(0, size_t(start)) + v.text.substr(size_t(cursor));
  controller_.setValue(EditValue::collapsed(std::move(next), start));
}

// ---- sending

bool ComposerState::blank() const { return entity_controller::isBlank(controller_.text()); }

std::pair<std::u16string, std::vector<MsgEntity>> ComposerState::outgoing() const {
  return entity_controller::parseMarkdown(controller_.text(), controller_.outgoing());
}

// Takes a copy of the content, empties the field, then awaits the callbacks. The shared handle
// keeps the object alive if the screen closes in between.
Task<void> ComposerState::send(bool silent) {
  auto self = shared_from_this();
  if (blank()) co_return;
  auto parsed = outgoing();
  if (parsed.first.empty()) co_return;  // only markers and white space: the field keeps them
  // Held locally because editing_ may change while the edit is awaited.
  const MessagePtr editing = editing_;
  // Cleared before the first await, so a second Enter during the request finds a blank field and
  // sends nothing twice.
  controller_.clearAll();
  // Matches the now empty field, so a draft timer that fires later sees no difference and makes no
  // request. The server's draft is cleared on its own below.
  lastDraft_.clear();
  clearMentions();
  if (editing) {
    std::string text = utf8(parsed.first);
    Task<void> edit = actions_.edit(editing, std::move(text), std::move(parsed.second));
    co_await edit;
    co_return;
  }
  if (parsed.first.size() > composer::kMaxUnits) {
    // Pieces go without entities, whose offsets count from the start of the whole text. Each is
    // awaited before the next, which keeps them in order.
    const auto pieces = composer::splitPieces(parsed.first);
    for (const auto& piece : pieces) {
      std::string text = utf8(piece);
      Task<void> one = actions_.sendText(std::move(text), {}, silent);
      co_await one;
    }
  } else {
    std::string text = utf8(parsed.first);
    Task<void> one = actions_.sendText(std::move(text), std::move(parsed.second), silent);
    co_await one;
  }
  clearServerDraft();
}

void ComposerState::clearServerDraft() {
  auto& store = ChatStore::instance();
  if (!store.api) return;
  Json fields = {{"draft", nullptr}};
  detach(quietPatch(store.api, chat_->id, std::move(fields)));
}

void ComposerState::sendSticker(StickerItem sticker) {
  if (actions_.sendSticker) detach(actions_.sendSticker(std::move(sticker)));
}

bool ComposerState::offersSendMenu() const { return !blank() && !editing_; }

Task<void> ComposerState::schedule() {
  auto self = shared_from_this();
  auto parsed = outgoing();
  std::string text = utf8(parsed.first);
  Task<void> call = actions_.schedule(std::move(text), std::move(parsed.second));
  // The screen may close while this waits, hence the check before the field is touched again.
  co_await call;
  // Cleared whether or not a time was picked.
  if (!disposed_) controller_.clearAll();
}

// Called by the timer and by dispose(). During an edit the field holds a message that was already
// sent, which must not become the draft.
void ComposerState::saveDraftNow() {
  if (disposed_ || editing_) return;
  auto& store = ChatStore::instance();
  if (!store.api) return;
  std::string t = utf8(controller_.text());
  if (t == lastDraft_) return;
  // Noted before the request goes out, and quietPatch swallows errors, so a failed write is not
  // tried again until the text changes.
  lastDraft_ = t;
  std::optional<Json> value;
  // A field of only white space leaves `value` empty, which is sent as null and removes the draft.
  if (!blank()) {
    Json entities = Json::array();
    for (const auto& e : controller_.outgoing()) entities.push_back(e.toJson());
    value = Json{{"text", std::move(t)}, {"entities", std::move(entities)}};
  }
  chat_->my.draft = value;
  // The store may hold another object for the same chat. Both get the draft, so views that read
  // from the store agree with this one.
  if (ChatPtr held = store.chat(chat_->id); held && held != chat_) held->my.draft = value;
  store.note(chat_->id, change::draft);
  Json fields = {{"draft", value ? *value : Json(nullptr)}};
  detach(quietPatch(store.api, chat_->id, std::move(fields)));
}

// ---- keys

bool ComposerState::onKey(const ComposerKey& key) {
  // True tells the caller that the key was used up; false leaves it to the field, which is how
  // Shift and Enter can make a new line.
  if (!key.enter) return false;
  if (!key.press) {
    enterDown_ = false;
    return false;
  }
  // GDK 3 marks no repeats: a press with no release since the last one is one.
  if (enterDown_) return false;
  // Set before the checks below, so when Enter confirms input-method text and stays down, its
  // repeats do not go on to send the message.
  enterDown_ = true;
  if (preedit_ || controller_.value().composing()) return false;
  if (key.shift) return false;
  // While suggestions are shown, Enter takes the first one instead of sending.
  if (!mentions_.empty()) {
    pickMention(mentions_.front());
  } else {
    detach(send());
  }
  return true;
}

// ---- the bar

std::string ComposerState::contextTitle() const {
  if (editing_) return "编辑消息";
  if (replyTo_) return "回复 " + ChatStore::instance().nameOf(replyTo_->sender, "");
  return "";
}

std::string ComposerState::contextPreview() const {
  // An edit takes precedence over a reply, as it does in contextTitle and closeContext.
  const MessagePtr& target = editing_ ? editing_ : replyTo_;
  return target ? format::previewOf(*target) : "";
}

void ComposerState::closeContext() {
  if (editing_) {
    if (onCancelEdit) onCancelEdit();
  } else if (onCancelReply) {
    onCancelReply();
  }
}

// The right to write is checked first, then membership. Members who may not write get the mute
// switch in a channel and a notice elsewhere; those outside get subscribe or join.
BlockedBar ComposerState::blocked() const {
  if (chat_->can("send_messages")) return BlockedBar::none;
  if (chat_->can("in_chat")) {
    if (chat_->isChannel()) return chat_->my.muted() ? BlockedBar::unmute : BlockedBar::mute;
    return BlockedBar::silenced;
  }
  return chat_->isChannel() ? BlockedBar::subscribe : BlockedBar::join;
}

Task<void> ComposerState::toggleMute() {
  auto api = ChatStore::instance().api;
  if (!api) return nothing();
  std::optional<WallTime> until;
  // Muting sets an end 315360000 seconds ahead, which is 3650 days; unmuting leaves `until` empty.
  if (!chat_->my.muted()) until = kv_clock::now() + std::chrono::seconds(315360000);
  Json fields = {{"muted_until", pickers::muteParam(until)}};
  return muteCall(std::move(api), chat_->id, std::move(fields));
}

Task<void> ComposerState::join() {
  auto self = shared_from_this();
  auto& store = ChatStore::instance();
  auto api = store.api;
  if (!api) co_return;
  const int64_t id = chat_->id;
  try {
    co_await api->joinPublic(id);
    // The refresh has to follow the join, so that the chat it fetches shows the new membership and
    // blocked() can change.
    co_await store.refreshChat(id);
  } catch (const ApiException& e) {
    if (mounted()) toast.emit(e.message, 2);
  }
}

// ---- the panel and back navigation

void ComposerState::togglePanel() {
  panelOpen_ = !panelOpen_;
  // The panel and the keyboard take turns: opening one gives up the focus, closing it asks for the
  // focus back.
  if (panelOpen_) dropsFocus.emit();
  else wantsFocus.emit();
  changed.emit();
}

void ComposerState::fieldTapped() {
  if (!panelOpen_) return;
  panelOpen_ = false;
  changed.emit();
}

// True means the back press was used here. A recording is ended first and the panel stays as it
// is; only a later press closes it.
bool ComposerState::backGuard() {
  if (recording_) {
    detach(finishRecording(true));
    return true;
  }
  if (!panelOpen_) return false;
  panelOpen_ = false;
  changed.emit();
  return true;
}

// ---- reacting to edits

void ComposerState::onChanged() {
  // Runs on every change of the field, including those made by this class, such as an inserted
  // mention.
  if (disposed_) return;
  auto& store = ChatStore::instance();
  // An emptied field or an edit of an old message does not count as typing.
  if (!controller_.text().empty() && !editing_ && store.api) store.realtime().typing(chat_->id);
  detectMention();
  detectCommand();
  if (!editing_) restartDraftTimer();
  changed.emit();
}

void ComposerState::restartDraftTimer() {
  // Each edit cancels the last timer, so the draft is saved two seconds after the typing stops.
  draftTimer_.cancel();
  draftTimer_ = timer::after(std::chrono::seconds(2), [this] { saveDraftNow(); }, cancelScope());
}

// ---- mentions

void ComposerState::clearMentions() {
  ++lookupGeneration_;  // a reply still on its way no longer counts
  lookupTimer_.cancel();
  // -1 means no open mention, which is what pickMention checks.
  anchor_ = -1;
  mentions_.clear();
}

void ComposerState::detectMention() {
  if (chat_->type == "private" || chat_->type == "saved" || chat_->type == "channel") return;
  const EditValue& v = controller_.value();
  std::optional<size_t> found;
  // Only a plain caret can be inside a mention; a selected range counts as none.
  if (v.selBase == v.selExtent && v.selBase >= 0) found = composer::mentionAnchor(v.text, size_t(v.selBase));
  if (!found) {
    clearMentions();
    return;
  }
  // Every new query makes earlier replies stale, whether still waiting on the timer or already
  // sent. The suggestions on screen stay until the new reply replaces them.
  ++lookupGeneration_;
  lookupTimer_.cancel();
  anchor_ = int64_t(*found);
  // Takes what lies between the "@" and the caret: in "hi @bo" with the caret at 6 and the "@" at
  // 3, that is 2 units from 4, "bo".
  std::string query = utf8(v.text.substr(*found + 1, size_t(v.selBase) - *found - 1));
  const uint64_t generation = lookupGeneration_;
  lookupTimer_ = timer::after(
      std::chrono::milliseconds(200), [this, query, generation] { detach(lookup(query, generation)); },
      cancelScope());
}

Task<void> ComposerState::lookup(std::string query, uint64_t generation) {
  auto self = shared_from_this();
  auto& store = ChatStore::instance();
  auto api = store.api;
  if (!api) co_return;
  const int64_t id = chat_->id;
  std::vector<Json> items;
  try {
    items = co_await api->members(id, query);
  } catch (const std::exception&) {
    co_return;  // the previous suggestions stay
  }
  // During the wait the composer may have closed or the text moved on, so a late reply is dropped
  // before it touches mentions_.
  if (!mounted() || disposed_ || generation != lookupGeneration_) co_return;
  std::vector<Json> shown;
  for (const Json& m : items) {
    // The user's own entry is skipped without counting towards the six that are shown.
    if (lenient::_int(at(at(m, "user"), "id")) == store.myId) continue;
    shown.push_back(m);
    if (shown.size() == 6) break;
  }
  mentions_ = std::move(shown);
  changed.emit();
}

// The member is taken by value because callers pass an element of mentions_, which clearMentions
// empties below.
void ComposerState::pickMention(Json member) {
  if (anchor_ < 0) return;
  const Json& user = at(member, "user");
  const Json& u = at(user, "username");
  const std::optional<std::string> username =
      u.is_string() && !u.get<std::string>().empty() ? std::optional(u.get<std::string>()) : std::nullopt;
  const std::u16string name = text::toUtf16(lenient::_str(at(user, "name")));
  const EditValue& v = controller_.value();
  const int64_t anchor = std::min<int64_t>(anchor_, int64_t(v.text.size()));
  // Keeps the replaced range within the text and never before the "@", even if the caret has moved
  // since the lookup.
  const int64_t cursor = std::clamp<int64_t>(v.selStart(), anchor, int64_t(v.text.size()));
  const std::u16string inserted = username ? std::u16string(u"@").append(text::toUtf16(*username)).append(u" ") : name + u" ";
  // Everything from the "@" to the caret is replaced. In "hi @bo" with the caret at 6, picking
  // "bob" gives "hi @bob " and the caret at 3 + 5 = 8.
  std::u16string next = v.text.substr(0, size_t(anchor)) + inserted + v.text.substr(size_t(cursor));
  clearMentions();
  controller_.setValue(EditValue::collapsed(std::move(next), anchor + int64_t(inserted.size())));
  if (!username) {
    // Without a username the plain name says nothing about who is meant, so an entity carries the
    // user id. It is added after setValue because its offset refers to the new text, and its
    // length leaves out the trailing space.
    MsgEntity e;
    e.type = "text_mention";
    e.offset = anchor;
    e.length = int64_t(name.size());
    e.userId = lenient::_int(at(user, "id"));
    controller_.appendEntity(std::move(e));
  }
  changed.emit();
}

// ---- bot commands

std::vector<BotCommandPair> ComposerState::allCommands() const {
  std::vector<BotCommandPair> out;
  for (const auto& bot : bots_) {
    for (const auto& c : bot.commands) out.emplace_back(bot, c);
  }
  return out;
}

// Suggests commands while the whole field is one word that starts with "/". Any white space ends
// the suggestions.
void ComposerState::detectCommand() {
  std::vector<BotCommandPair> next;
  const std::u16string& t = controller_.text();
  if (!editing_ && !t.empty() && t[0] == u'/' && std::none_of(t.begin(), t.end(), entity_controller::isPatternSpace)) {
    std::string prefix = text::lower(utf8(t));
    // A bot name after "@" is left out of the match, so "/start@somebot" still finds "start".
    if (const auto at = prefix.find('@'); at != std::string::npos) prefix.resize(at);
    for (auto& pair : allCommands()) {
      if (("/" + pair.second.command).starts_with(prefix)) next.push_back(std::move(pair));
    }
  }
  // Equal size plus every new entry found among the old ones counts as unchanged, whatever the
  // order, which spares listeners a needless signal.
  const bool same = next.size() == commands_.size() && std::all_of(next.begin(), next.end(), [&](const auto& n) {
                      return std::any_of(commands_.begin(), commands_.end(),
                                         [&](const auto& c) { return samePair(n, c); });
                    });
  if (same) return;
  commands_ = std::move(next);
  changed.emit();
}

// The first bot with a web app wins over any command list, and its label falls back from the menu
// text to the app name to a fixed word. During an edit the default button is returned.
MenuButton ComposerState::menuButton() const {
  MenuButton out;
  if (editing_) return out;
  for (const auto& bot : bots_) {
    if (bot.menuType == "web_app" && !bot.menuAppId.empty()) {
      out.kind = MenuButton::Kind::miniApp;
      out.label = !bot.menuText.empty() ? bot.menuText : !bot.menuAppName.empty() ? bot.menuAppName : "打开";
      out.bot = bot;
      return out;
    }
  }
  if (!allCommands().empty()) out.kind = MenuButton::Kind::commands;
  return out;
}

Task<void> ComposerState::sendCommand(BotInfo bot, BotCommand command) {
  auto self = shared_from_this();
  std::string text = "/" + command.command;
  // With two or more bots in the chat, the username tells which one is addressed; a lone bot needs
  // none.
  if (bots_.size() >= 2 && bot.username && !bot.username->empty()) text += "@" + *bot.username;
  controller_.clearAll();
  commands_.clear();
  changed.emit();
  Task<void> one = actions_.sendText(std::move(text), {}, false);
  co_await one;
}

}  // namespace chat
