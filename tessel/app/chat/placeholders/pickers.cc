/*
 * Passes each dialog or page request on to a replaceable function in one shared Hooks object. The
 * hook is looked up at the moment of the call, so one set later counts from the next call on; with
 * none set, a picker yields its empty answer and a flow simply ends.
 */
#include "app/chat/placeholders/pickers.h"

namespace chat_placeholders {
// Created on first use, so code that runs during static initialisation can already fill it.
// Callers get the object itself and set its members in place.
Hooks& hooks() {
  static Hooks h;
  return h;
}
}  // namespace chat_placeholders

using chat_placeholders::hooks;

// Each stand-in hands over to its hook when one is set; the hook's task is named before
// it is awaited.
#define KV_PLACEHOLDER_HOOK(name, ...)          \
  if (hooks().name) {                           \
    auto pending = hooks().name(__VA_ARGS__);   \
    co_return co_await pending;                 \
  }

namespace pickers {

// The macro's co_return leaves the function, so the line after it is reached only with an empty
// hook. No value differs from both true and false, which lets the caller tell a dismissal from an
// answer.
Task<std::optional<bool>> confirmClear(Gtk::Widget& context, chat::ChatPtr chat) {
  KV_PLACEHOLDER_HOOK(confirmClear, context, std::move(chat))
  co_return std::nullopt;
}

Task<std::optional<chat::Json>> createPoll(Gtk::Widget& context, bool publicVoting) {
  KV_PLACEHOLDER_HOOK(createPoll, context, publicVoting)
  co_return std::nullopt;
}

// A plain bool has no third state, so the default here is false.
Task<bool> leaveOrDelete(Gtk::Widget& context, chat::ChatPtr chat) {
  KV_PLACEHOLDER_HOOK(leaveOrDelete, context, std::move(chat))
  co_return false;
}

// Needs no closing co_return: the one inside the macro already makes this a coroutine, and a void
// task may run off its end.
Task<void> openUsername(Gtk::Widget& context, std::string username) {
  KV_PLACEHOLDER_HOOK(openUsername, context, std::move(username))
}

Task<std::optional<chat::ChatUser>> pickContact(Gtk::Widget& context) {
  KV_PLACEHOLDER_HOOK(pickContact, context)
  co_return std::nullopt;
}

// The hook receives the context alone; the client is not passed on.
Task<std::optional<PickedPlace>> pickLocation(Gtk::Widget& context, ApiClient&) {
  KV_PLACEHOLDER_HOOK(pickLocation, context)
  co_return std::nullopt;
}

Task<std::optional<chat::WallTime>> pickMuteUntil(Gtk::Widget& context) {
  KV_PLACEHOLDER_HOOK(pickMuteUntil, context)
  co_return std::nullopt;
}

Task<std::optional<chat::WallTime>> pickScheduleTime(Gtk::Widget& context) {
  KV_PLACEHOLDER_HOOK(pickScheduleTime, context)
  co_return std::nullopt;
}

Task<void> reportChat(Gtk::Widget& context, chat::ChatPtr chat) {
  KV_PLACEHOLDER_HOOK(reportChat, context, std::move(chat))
}

Task<void> reportMessages(Gtk::Widget& context, int64_t chatId, std::vector<int64_t> seqs) {
  KV_PLACEHOLDER_HOOK(reportMessages, context, chatId, std::move(seqs))
}

Task<void> showPollVoters(Gtk::Widget& context, int64_t chatId, chat::MessagePtr poll) {
  KV_PLACEHOLDER_HOOK(showPollVoters, context, chatId, std::move(poll))
}

Task<void> showReactors(Gtk::Widget& context, int64_t chatId, int64_t seq) {
  KV_PLACEHOLDER_HOOK(showReactors, context, chatId, seq)
}

Task<void> showReaders(Gtk::Widget& context, int64_t chatId, int64_t seq) {
  KV_PLACEHOLDER_HOOK(showReaders, context, chatId, seq)
}

}  // namespace pickers

namespace chat_admin {
// Title and ids are taken by value, so they live in the coroutine until they are moved into the
// hook. The context is a reference, so its widget has to outlive the hook's use of it.
Task<std::optional<std::vector<int64_t>>> pickContactsMulti(Gtk::Widget& context, std::string title,
                                                            std::vector<int64_t> leaveOut) {
  KV_PLACEHOLDER_HOOK(pickContactsMulti, context, std::move(title), std::move(leaveOut))
  co_return std::nullopt;
}
}  // namespace chat_admin

namespace forward_page {
Task<std::optional<std::vector<int64_t>>> pickForwardTargets(Gtk::Widget& context, std::string title) {
  KV_PLACEHOLDER_HOOK(pickForwardTargets, context, std::move(title))
  co_return std::nullopt;
}
}  // namespace forward_page

namespace user_profile_page {
Task<void> openUserProfile(Gtk::Widget& context, int64_t userId, bool fromChat) {
  KV_PLACEHOLDER_HOOK(openUserProfile, context, userId, fromChat)
}
}  // namespace user_profile_page
