/*
 * Decides what may be done with chat messages and carries it out. The free functions hold the
 * rules: they work out the menu entries, the delete question and the selection keys without
 * touching the screen. MessageActions runs the flows: longPress() shows a menu, runEntry() maps
 * the chosen value to an action, and the action works on the API, the store or the screen. Each
 * flow is a coroutine that keeps this object alive through shared_from_this(); the screen may
 * still go away during a wait, so live() is tested before it is used again.
 */
#include "app/chat/chat_actions/message_actions.h"

#include <algorithm>

#include "app/chat/chat_actions/links.h"
#include "app/chat/outbox.h"
#include "app/chat/store.h"
#include "app/destinations.h"
#include "runtime/channel.h"
#include "runtime/url_launcher.h"
#include "shared/client/api_client.h"
#include "shared/client/api_config.h"
#include "shared/client/api_errors.h"
#include "shared/models/lenient.h"
#include "shared/kit/page_context.h"

namespace chat {

namespace {

// A message posted in the chat's name is not counted as the user's own, even when the sender id
// matches; nor is one without a sender.
bool isMine(const ChatMessage& m, int64_t myId) { return m.sender && m.sender->id == myId && !m.asChat; }

bool editableKind(const std::string& kind) {
  return kind == "text" || kind == "photo" || kind == "video" || kind == "file" || kind == "gif";
}

std::vector<int64_t> seqsOf(const std::vector<MessagePtr>& messages) {
  std::vector<int64_t> out;
  out.reserve(messages.size());
  for (const auto& m : messages) out.push_back(m->seq);
  return out;
}

}  // namespace

const std::vector<std::string>& quickReactions() {
  // The heart carries the selector U+FE0F, which asks for the emoji form. react() compares these
  // strings exactly, so the selector is part of the reaction's identity.
  static const std::vector<std::string> row{"👍", "\u2764\uFE0F", "😁", "🔥", "🥰", "👏", "🤔", "😢", "🎉", "🙏"};
  return row;
}

// Takes the time as an argument, so the result depends on the inputs alone. Each value added here
// must have a matching branch in runEntry(), or choosing the entry does nothing.
ActionSheet actionSheetFor(const ChatMessage& m, const ChatInfo& chat, int64_t myId, WallTime now) {
  const bool mine = isMine(m, myId);
  const bool service = m.isService();
  // The user's own photo can be edited at 47 hours but not at exactly 48. The channel right has no
  // time limit and does not ask who sent the message, but covers text only.
  const bool editAllowed = (mine && !service && now - m.createdAt < std::chrono::hours(48) && editableKind(m.kind)) ||
                           (chat.isChannel() && chat.can("edit_others") && m.kind == "text");
  const bool pinAllowed = chat.can("pin_messages") || chat.type == "private" || chat.isSaved();
  const bool isProtected = ::lenient::flag(chat.settings, "protected");

  ActionSheet sheet;
  if (!chat.isSaved() && !service) sheet.emoji = quickReactions();
  // Entries keep the order of the calls below, so moving a call moves the entry in the sheet.
  auto add = [&sheet](bool shown, std::string value, std::string label, std::string icon, bool danger = false) {
    if (shown) sheet.entries.push_back({std::move(value), std::move(label), std::move(icon), danger});
  };
  add(!service, "reply", "回复", "reply");
  add(!service && !m.text.empty() && !isProtected, "copy", "复制", "content_copy");
  add(!service && !isProtected, "forward", "转发", "forward");
  add(!service && !isProtected && !chat.isSaved(), "save", "存到收藏夹", "bookmark_border");
  add(!service && editAllowed, "edit", "编辑", "edit");
  // Label and icon name the state the tap leads to, matching togglePin(), which sends the opposite
  // of the present state.
  add(!service && pinAllowed, "pin", m.pinned ? "取消置顶" : "置顶", m.pinned ? "push_pin" : "push_pin_outlined");
  // The limit is inclusive: a group of 100 still offers the readers, one of 101 does not.
  add(!service && chat.isGroup() && mine && chat.memberCount <= 100, "readers", "已读名单", "done_all");
  add(!service && !m.reactions.empty() && !chat.isChannel(), "reactors", "谁回应了", "emoji_emotions");
  add(!service && chat.username && !chat.username->empty(), "link", "复制消息链接", "link");
  add(!service, "select", "多选", "check_circle_outline");
  // The one entry without a service test, so it is all that a service message offers.
  add(true, "delete", "删除", "delete_outline", true);
  add(!mine && !service, "report", "举报", "outlined_flag");
  return sheet;
}

DeletePrompt deletePromptFor(const std::vector<MessagePtr>& messages, const ChatInfo& chat, int64_t myId) {
  // One message from somebody else makes this false, and in a group the choice to delete for
  // everyone then depends on the delete_others right. An empty list would give true, but
  // deleteMessages() returns before asking in that case.
  const bool allMine = std::all_of(messages.begin(), messages.end(), [myId](const MessagePtr& m) { return isMine(*m, myId); });
  const bool forEveryone = chat.type == "private" || chat.isSaved() ||
                           (chat.isGroup() && (allMine || chat.can("delete_others"))) ||
                           (chat.isChannel() && chat.can("delete_others"));
  DeletePrompt p;
  p.title = messages.size() == 1 ? "删除这条消息?" : "删除 " + std::to_string(messages.size()) + " 条消息?";
  // Without a checkbox text there is no choice to make, and deleteMessages() then sends revoke as
  // false. Saved messages end up here too, though forEveryone is true for them.
  if (forEveryone && !chat.isSaved()) {
    const bool priv = chat.type == "private";
    p.checkbox = priv ? "同时为 " + chat.title + " 删除" : "为所有人删除";
    p.checkedAtStart = priv;
  }
  return p;
}

std::string messageLink(const std::string& username, int64_t seq) {
  const auto origin = links::parseLink(api_config::webOrigin());
  // For the name ada and number 57 the path is /@ada/57, the form that openChatRoute() reads back
  // as a message link.
  return "https://" + (origin ? origin->host : std::string()) + "/@" + username + "/" + std::to_string(seq);
}

std::string selectionKey(const ChatMessage& m) {
  // Built by appending: a literal put in front of a temporary trips a GCC 12 false warning.
  std::string key = m.seq >= 1 ? "s" : "r";
  return key.append(m.seq >= 1 ? std::to_string(m.seq) : m.randomId.value_or(""));
}

bool mayLeaveApp(const std::string& scheme) {
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

MessageActions::MessageActions(ActionScreen& screen, ActionDialogs& dialogs) : screen_(&screen), dialogs_(dialogs) {}

Task<void> MessageActions::longPress(MessagePtr message) {
  auto self = shared_from_this();
  auto& store = ChatStore::instance();
  // Tested before the first use of screen_, which may be gone by the time this runs.
  if (!live()) co_return;
  ChatPtr chat = store.chat(screen_->screenChatId());
  if (!chat || screen_->selectingFlag()) co_return;
  // No haptic click on this desktop.
  if (message->localStatus == LocalStatus::sending) co_return;
  // A failed message never reached the normal menu's server actions, so it gets the retry menu
  // instead.
  if (message->localStatus == LocalStatus::failed) {
    co_await retryMenu(message);
    co_return;
  }
  const ActionSheet sheet = actionSheetFor(*message, *chat, store.myId, kv_clock::now());
  auto shown = dialogs_.actionSheet(screen_->screenContext(), sheet);
  const std::optional<std::string> value = co_await shown;
  // No value means the sheet was closed without a choice.
  if (!value || !live()) co_return;
  co_await runEntry(*value, message, chat);
}

Task<void> MessageActions::runEntry(std::string value, MessagePtr message, ChatPtr chat) {
  auto self = shared_from_this();
  const PageContext ctx = screen_->screenContext();
  const int64_t chatId = screen_->screenChatId();
  if (value.starts_with("react:")) {
    // Cuts off the six characters of "react:" and leaves the emoji.
    co_await react(message, value.substr(6));
  } else if (value == "reply") {
    screen_->setReplyTo(message);
  } else if (value == "copy") {
    dialogs_.copy(message->text);
    screen_->toast("已复制");
  } else if (value == "forward") {
    std::vector<MessagePtr> one{message};
    co_await forward(std::move(one));
  } else if (value == "save") {
    co_await saveToFavourites(message);
  } else if (value == "edit") {
    screen_->setEditing(message);
  } else if (value == "pin") {
    co_await togglePin(message);
  } else if (value == "readers") {
    co_await ctx.dest().chatAdmin.showReaders(ctx, chatId, message->seq);
  } else if (value == "reactors") {
    co_await ctx.dest().chatAdmin.showReactors(ctx, chatId, message->seq);
  } else if (value == "link") {
    dialogs_.copy(messageLink(chat->username.value_or(""), message->seq));
    screen_->toast("链接已复制");
  } else if (value == "select") {
    screen_->selectingFlag() = true;
    // assign() drops keys left from an earlier selection, so the new one starts with just this
    // message. The screen is told last, once flag and keys agree.
    screen_->selectedKeys().assign({selectionKey(*message)});
    screen_->selectionChanged();
  } else if (value == "delete") {
    std::vector<MessagePtr> one{message};
    co_await deleteMessages(std::move(one));
  } else if (value == "report") {
    std::vector<int64_t> seqs{message->seq};
    co_await ctx.dest().chatAdmin.reportMessages(ctx, chatId, std::move(seqs));
  }
}

Task<void> MessageActions::saveToFavourites(MessagePtr message) {
  auto self = shared_from_this();
  auto& store = ChatStore::instance();
  auto api = store.api;
  if (!api) co_return;
  const int64_t chatId = screen_->screenChatId();
  try {
    // Saving is a forward of one message into the saved chat, whose id has to be fetched first.
    const ChatPtr saved = co_await store.openSaved();
    std::vector<int64_t> seqs{message->seq}, to{saved->id};
    co_await api->forward(chatId, std::move(seqs), std::move(to));
    if (live()) screen_->toast("已存到收藏夹");
  } catch (const ApiException& e) {
    if (live()) screen_->toast(e.message);
  }
}

Task<void> MessageActions::togglePin(MessagePtr message) {
  auto self = shared_from_this();
  auto api = ChatStore::instance().api;
  if (!api) co_return;
  try {
    // The API takes the wanted state, not a toggle. The message is not changed here; after success
    // the screen loads its pins anew.
    co_await api->pin(screen_->screenChatId(), message->seq, !message->pinned);
  } catch (const ApiException& e) {
    if (live()) screen_->toast(e.message);
    co_return;
  }
  if (live()) co_await screen_->loadPins();
}

void MessageActions::toggleSelect(const ChatMessage& message) {
  if (!live()) return;
  auto& keys = screen_->selectedKeys();
  const std::string key = selectionKey(message);
  if (auto it = std::find(keys.begin(), keys.end(), key); it != keys.end()) keys.erase(it);
  else keys.push_back(key);
  // Removing the last key also leaves the selection mode.
  if (keys.empty()) screen_->selectingFlag() = false;
  screen_->selectionChanged();
}

std::vector<MessagePtr> MessageActions::selectedMessages() const {
  std::vector<MessagePtr> out;
  if (screen_ == nullptr) return out;
  const auto& keys = screen_->selectedKeys();
  // Walks the timeline and not the keys, so the result follows the timeline's order whatever the
  // order of tapping. Messages without a server number are left out, since forwarding and deleting
  // address messages by it.
  for (const auto& m : ChatStore::instance().timeline(screen_->screenChatId()).items) {
    if (m->seq >= 1 && std::find(keys.begin(), keys.end(), selectionKey(*m)) != keys.end()) out.push_back(m);
  }
  return out;
}

void MessageActions::endSelection() {
  if (!live() || !screen_->selectingFlag()) return;
  // The keys are not cleared here; runEntry() replaces them when it starts a selection.
  screen_->selectingFlag() = false;
  screen_->selectionChanged();
}

Task<void> MessageActions::deleteMessages(std::vector<MessagePtr> messages) {
  auto self = shared_from_this();
  auto& store = ChatStore::instance();
  if (messages.empty() || !live()) co_return;
  const int64_t chatId = screen_->screenChatId();
  ChatPtr chat = store.chat(chatId);
  auto api = store.api;
  if (!chat || !api) co_return;
  const DeletePrompt prompt = deletePromptFor(messages, *chat, store.myId);
  auto asked = dialogs_.confirmDelete(screen_->screenContext(), prompt);
  const std::optional<bool> answer = co_await asked;
  // No value means the question was dismissed. A value of false is still a confirmation, with the
  // box unticked, and goes on to delete without revoking.
  if (!answer || !live()) co_return;
  const bool revoke = prompt.checkbox ? *answer : false;
  std::vector<int64_t> gone;
  try {
    gone = co_await api->deleteMessages(chatId, seqsOf(messages), revoke);
  } catch (const ApiException& e) {
    if (live()) screen_->toast(e.message);
    co_return;
  }
  // Only what the server deleted leaves the window; refused messages stay.
  store.timeline(chatId).removeSeqs(gone);
  // The store is brought up to date even if the screen has gone; the change is noted before the
  // listeners are notified. endSelection() does its own live() test.
  store.note(chatId, change::deleted);
  store.notify();
  endSelection();
}

Task<void> MessageActions::forward(std::vector<MessagePtr> messages) {
  auto self = shared_from_this();
  auto api = ChatStore::instance().api;
  if (messages.empty() || !live() || !api) co_return;
  const int64_t chatId = screen_->screenChatId();
  // Copied before the wait, so the picker's context does not depend on the screen staying alive.
  const PageContext ctx = screen_->screenContext();
  auto picking = ctx.dest().chatAdmin.pickForwardTargets(ctx, "转发到");
  const std::optional<std::vector<int64_t>> targets = co_await picking;
  // Closing the picker and choosing nobody both end quietly and leave the selection as it was, as
  // does a failed request below.
  if (!targets || targets->empty()) co_return;
  try {
    co_await api->forward(chatId, seqsOf(messages), *targets);
  } catch (const ApiException& e) {
    if (live()) screen_->toast(e.message);
    co_return;
  }
  if (!live()) co_return;
  screen_->toast(targets->size() == 1 ? "已转发" : "已转发到 " + std::to_string(targets->size()) + " 个会话");
  endSelection();
}

Task<void> MessageActions::react(MessagePtr message, std::string emoji) {
  auto self = shared_from_this();
  auto& store = ChatStore::instance();
  auto api = store.api;
  // Only messages on the server carry reactions.
  if (!api || !live() || message->seq < 1) co_return;
  const int64_t chatId = screen_->screenChatId();
  // Only the user's own reaction with the same emoji counts, so a second tap takes it back while
  // joining somebody else's reaction adds one.
  const bool already = std::any_of(message->reactions.begin(), message->reactions.end(),
                                   [&emoji](const ReactionCount& r) { return r.emoji == emoji && r.me; });
  try {
    MessagePtr updated = co_await api->react(chatId, message->seq, emoji, !already);
    // The server's version of the message replaces the local one, with no need for the screen to
    // be alive.
    store.putMessage(chatId, std::move(updated));
  } catch (const ApiException& e) {
    if (live()) screen_->toast(e.message);
  }
}

Task<void> MessageActions::retryMenu(MessagePtr message) {
  auto self = shared_from_this();
  if (!live()) co_return;
  auto shown = dialogs_.retrySheet(screen_->screenContext(), message->localError.value_or(""));
  const std::optional<std::string> choice = co_await shown;
  // The outbox is addressed by the random id, so a message without one can be neither retried nor
  // dropped.
  if (!choice || !message->randomId) co_return;
  auto& store = ChatStore::instance();
  if (!store.api) co_return;
  if (*choice == "retry") co_await store.outbox().retry(*message->randomId);
  else if (*choice == "drop") co_await store.outbox().discard(*message->randomId);
}

Task<void> MessageActions::onMarkup(MessagePtr message, Json button) {
  auto self = shared_from_this();
  if (!live() || !button.is_object()) co_return;
  // A button does one thing: a url comes before a web app, and a web app before callback data. A
  // null url or app_id counts as absent and lets the next kind have its turn.
  if (button.contains("url") && !button["url"].is_null()) {
    co_await openUrl(lenient::_str(button["url"]));
    co_return;
  }
  const Json& webApp = lenient::at(button, "web_app");
  if (webApp.is_object() && webApp.contains("app_id") && !webApp["app_id"].is_null()) {
    const PageContext& ctx = screen_->screenContext();
    if (ChatStore::instance().api)
      ctx.dest().miniApps.openMiniApp(ctx, lenient::_str(webApp["app_id"]), std::nullopt, std::nullopt, false);
    co_return;
  }
  // The callback names the message by its server number, so one that is not on the server yet does
  // nothing.
  if (button.contains("callback_data") && message->seq >= 1) {
    co_await botCallback(message, lenient::_str(button["callback_data"]));
  }
}

Task<void> MessageActions::botCallback(MessagePtr message, std::string data) {
  auto self = shared_from_this();
  auto api = ChatStore::instance().api;
  if (!api) co_return;
  Json answer;
  try {
    answer = co_await api->botCallback(screen_->screenChatId(), message->seq, data);
  } catch (const ApiException& e) {
    if (live()) screen_->toast(e.message);
    co_return;
  }
  // Only the boolean true counts as answered; a missing field ends the flow without a word.
  if (!live() || lenient::at(answer, "answered") != Json(true)) co_return;
  const std::string text = lenient::_str(lenient::at(answer, "text"));
  if (!text.empty()) {
    if (lenient::at(answer, "show_alert") == Json(true)) {
      auto shown = dialogs_.alert(screen_->screenContext(), text);
      // Waits until the alert is closed, so a url in the same answer opens after it and not over
      // it.
      const std::optional<std::string> closed = co_await shown;
      if (closed == "copy") {
        dialogs_.copy(text);
        if (live()) screen_->toast("已复制");
      }
    } else {
      screen_->toast(text);
    }
  }
  const Json& url = lenient::at(answer, "url");
  if (url.is_string() && !url.get<std::string>().empty() && live()) co_await openUrl(url.get<std::string>());
}

Task<void> MessageActions::openUrl(std::string text) {
  auto self = shared_from_this();
  if (!live()) co_return;
  if (text.find("://") == std::string::npos) text = "https://" + text;
  const auto link = links::parseLink(text);
  // A sender's link leaves only as http, https, mailto or tel; any other scheme (file:,
  // smb: ...) is dropped like a link that does not parse.
  if (!link || !mayLeaveApp(link->scheme)) co_return;
  // The app's own screens get the first try. A failure already shown to the user also comes back
  // as handled, so the browser question does not follow it.
  auto inside = links::openAppLink(screen_->screenContext(), text);
  const bool handled = co_await inside;
  if (handled || !live()) co_return;
  auto asked = dialogs_.confirmBrowser(screen_->screenContext(), link->host);
  const bool open = co_await asked;
  if (!open) co_return;
  try {
    auto launch = url_launcher::openLink(text);
    co_await launch;
  } catch (const channel::PlatformError&) {
    // The launcher's answer is not examined.
  }
}

}  // namespace chat
