// Puts the chat's personal pages into the app: the settings hub and what it opens.
#include "app/chat/pages/settings/blocked_page.h"
#include "app/chat/pages/settings/chat_settings_page.h"
#include "app/chat/pages/settings/export_page.h"
#include "app/chat/pages/settings/folders_page.h"
#include "app/chat/pages/people/my_card_page.h"
#include "app/chat/pages/notices/sanctions_page.h"
#include "app/destinations.h"
#include "shared/kit/page_context.h"

namespace chat_settings_install {

namespace {

void install(Destinations& d) {
  d.chatAdmin.chatSettings = [](const PageContext& ctx) { detach(chat_settings_page::open(ctx)); };
  d.chatAdmin.folders = [](const PageContext& ctx) { detach(folders_page::open(ctx)); };
  d.profile.myCard = [](const PageContext& ctx) { detach(my_card_page::open(ctx)); };
  d.chatAdmin.blocked = [](const PageContext& ctx) { detach(blocked_page::open(ctx)); };
  d.chatAdmin.exportData = [](const PageContext& ctx) { detach(export_page::open(ctx)); };
  // The settings row, and the home screen's sanction notice with its id.
  d.profile.sanctions = [](const PageContext& ctx, std::optional<int64_t> id) { detach(sanctions_page::open(ctx, id)); };
}

}  // namespace

static destinations::Installer installer{&install};

}  // namespace chat_settings_install
