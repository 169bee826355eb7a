// Puts the chat's own pages into the app: profiles, public names, tags and badges, and the
// pickers the conversation screen and the chat list call.
#include <gtkmm.h>

#include "app/chat/pages/people/contacts_page.h"
#include "app/chat/pages/pickers/forward_page.h"
#include "app/chat/pages/people/new_chat_page.h"
#include "app/chat/pages/pickers/pickers.h"
#include "app/chat/pages/pickers/scheduled_page.h"
#include "app/chat/pages/search/search_page.h"
#include "app/chat/store.h"
#include "app/chat/pages/settings/tags_badges_page.h"
#include "app/chat/pages/people/user_profile_page.h"
#include "app/chat/ui/tags_badges.h"
#include "app/destinations.h"
#include "shared/kit/page_context.h"

namespace chat_pages_install {

namespace {

// The place picker on the chat session's client; none while chat is stopped.
Task<std::optional<Destinations::PlacePick>> pickPlace(PageContext ctx) {
  // The context is taken by value, so the coroutine's own copy lasts until the picking ends, even
  // if the caller's reference does not.
  ApiClient* client = chat::ChatStore::instance().client;
  if (!client) co_return std::nullopt;
  Task<std::optional<Destinations::PlacePick>> picking = pickers::pickLocation(ctx, *client);
  co_return co_await picking;
}

// Fills the slots of the destinations table, so that callers reach these pages through the table
// without including their headers. The lambdas capture nothing and work only from the arguments of
// each call. Those that return a value hand the page's own result back to the caller.
void install(Destinations& d) {
  d.profile.openUserProfile = [](const PageContext& ctx, int64_t userId, bool fromChat) {
    return user_profile_page::openUserProfile(ctx, userId, fromChat);
  };
  d.profile.openUsername = [](const PageContext& ctx, std::string name) { return pickers::openUsername(ctx, std::move(name)); };
  d.chat.tagsBadgesView = [](const PageContext&, const chat::TagsBadges& record, bool centred,
                             std::function<void(std::string)> onTag) -> Gtk::Widget* {
    // The view's tap takes no argument while onTag takes a string, hence the wrapper. It is made
    // only when onTag is set: wrapping an empty function would give a tap that looks set but
    // throws std::bad_function_call when called.
    std::function<void()> tap;
    if (onTag) tap = [onTag] { onTag(""); };
    // The widget is managed, so the container it is added to owns it; the caller must place it in
    // one.
    return Gtk::make_managed<chat::TagsBadgesView>(record, centred, tap);
  };
  d.chat.tagsBadgesPage = [](const PageContext& ctx) { return tags_badges_page::open(ctx); };
  d.chat.openPublicChat = [](const PageContext& ctx, Destinations::Json chat) {
    return pickers::openPublicChat(ctx, std::move(chat));
  };
  d.chatAdmin.confirmClear = [](const PageContext& ctx, Destinations::ChatPtr c) { return pickers::confirmClear(ctx, std::move(c)); };
  d.chatAdmin.leaveOrDelete = [](const PageContext& ctx, Destinations::ChatPtr c) { return pickers::leaveOrDelete(ctx, std::move(c)); };
  d.chatAdmin.pickMuteUntil = [](const PageContext& ctx) { return pickers::pickMuteUntil(ctx); };
  d.chatAdmin.reportChat = [](const PageContext& ctx, Destinations::ChatPtr c) { return pickers::reportChat(ctx, std::move(c)); };
  d.chatAdmin.reportMessages = [](const PageContext& ctx, int64_t chatId, std::vector<int64_t> seqs) {
    return pickers::reportMessages(ctx, chatId, std::move(seqs));
  };
  d.chatAdmin.pickContact = [](const PageContext& ctx) { return pickers::pickContact(ctx); };
  // Goes through pickPlace because the picker needs the session's client, which this slot's caller
  // does not pass.
  d.chatAdmin.pickLocation = [](const PageContext& ctx) { return pickPlace(ctx); };
  d.chatAdmin.pickForwardTargets = [](const PageContext& ctx, std::string title) {
    return forward_page::pickForwardTargets(ctx, std::move(title));
  };
  d.chat.shareCardToChat = [](const PageContext& ctx, std::string id, std::string type) {
    return forward_page::shareCardToChat(ctx, std::move(id), std::move(type));
  };
  d.chatAdmin.pickScheduleTime = [](const PageContext& ctx) { return pickers::pickScheduleTime(ctx); };
  d.chatAdmin.createPoll = [](const PageContext& ctx, bool publicVoting) { return pickers::createPoll(ctx, publicVoting); };
  d.chatAdmin.showPollVoters = [](const PageContext& ctx, int64_t chatId, Destinations::MessagePtr poll) {
    return pickers::showPollVoters(ctx, chatId, std::move(poll));
  };
  d.chatAdmin.showReactors = [](const PageContext& ctx, int64_t chatId, int64_t seq) {
    return pickers::showReactors(ctx, chatId, seq);
  };
  d.chatAdmin.showReaders = [](const PageContext& ctx, int64_t chatId, int64_t seq) {
    return pickers::showReaders(ctx, chatId, seq);
  };
  // From here on the slots detach the page's task: the caller neither waits for the page nor gets
  // a result from it.
  d.chatAdmin.search = [](const PageContext& ctx) { detach(search_page::open(ctx)); };
  d.chatAdmin.scheduled = [](const PageContext& ctx, int64_t chatId) { detach(scheduled_page::open(ctx, chatId)); };
  d.chatAdmin.contacts = [](const PageContext& ctx) { detach(contacts_page::openContacts(ctx)); };
  d.chatAdmin.addContact = [](const PageContext& ctx) { detach(contacts_page::openAddContact(ctx)); };
  // Type and members arrive by value and are moved on, so the detached page does not depend on the
  // caller's variables.
  d.chatAdmin.newChat = [](const PageContext& ctx, std::string type, std::vector<int64_t> members) {
    detach(new_chat_page::open(ctx, std::move(type), std::move(members)));
  };
}

}  // namespace

// Built during static initialisation with the address of install, which nothing else here calls.
// It has internal linkage, so no other source can name it; if this object file sits in a static
// library, the linker may leave it out unless something else pulls it in, and the slots would then
// stay unfilled.
static destinations::Installer installer{&install};

}  // namespace chat_pages_install
