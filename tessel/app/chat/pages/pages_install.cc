// Puts the chat's own pages into the app: profiles, public names, tags and badges, and the
// pickers the conversation screen and the chat list call.
#include <gtkmm.h>

#include "app/chat/pages/pickers.h"
#include "app/chat/pages/tags_badges_page.h"
#include "app/chat/pages/user_profile_page.h"
#include "app/chat/ui/tags_badges.h"
#include "app/destinations.h"
#include "shared/kit/page_context.h"

namespace chat_pages_install {

namespace {

// Fills the hooks through which other screens reach these pages, so callers need only Destinations
// and not the page headers. Most entries forward to a free function and move their by-value
// arguments on.
void install(Destinations& d, HomeHooks&) {
  d.profile.openUserProfile = [](const PageContext& ctx, int64_t userId, bool fromChat) {
    return user_profile_page::openUserProfile(ctx, userId, fromChat);
  };
  d.profile.openUsername = [](const PageContext& ctx, std::string name) { return pickers::openUsername(ctx, std::move(name)); };
  d.chat.tagsBadgesView = [](const PageContext&, const chat::TagsBadges& record, bool centred,
                             std::function<void(std::string)> onTag) -> Gtk::Widget* {
    // Stays empty when the caller gave no onTag, so the view receives an empty function rather
    // than one that would call an empty onTag and throw. The tap carries no particular tag, hence
    // the empty string.
    std::function<void()> tap;
    if (onTag) tap = [onTag] { onTag(""); };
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
}

}  // namespace

// Constructed during static initialisation, which hands install to the registry by address;
// nothing in this file calls it directly. The Destinations it fills is whatever the registry
// passes in.
static destinations::Installer installer{&install};

}  // namespace chat_pages_install
