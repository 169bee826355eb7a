// Puts the chat info page and the multi-select people picker into the app's destinations
// (the conversation header, the chat tab's and the home's new group).
#include "app/chat/pages/admin/chat_admin.h"
#include "app/chat/pages/info/chat_info_page.h"
#include "app/destinations.h"
#include "app/home_args.h"
#include "shared/kit/page_context.h"
#include "shared/kit/page_kit.h"

namespace chat_admin_install {

namespace {

void install(Destinations& d) {
  d.chatAdmin.chatInfo = [](const PageContext& ctx, int64_t chatId) {
    detach(ctx.push(page_kit::make<chat_info_page::ChatInfoPage>(ctx, chatId)));
  };
  d.chatAdmin.pickContactsMulti = [](const PageContext& ctx, std::string title, std::vector<int64_t> leaveOut) {
    return chat_admin::pickContactsMulti(ctx, std::move(title), std::move(leaveOut));
  };
}

}  // namespace

static destinations::Installer installer{&install};

}  // namespace chat_admin_install
