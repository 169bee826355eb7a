#include "app/chat/tab/chat_tab_install.h"

#include "app/chat/placeholders/pickers.h"
#include "app/chat/tab/chat_tab.h"
#include "app/chat/tab/extras.h"
#include "app/home_hooks.h"
#include "shared/kit/page_context.h"

namespace chat_tab_install {

void install(HomeHooks& h) {
  h.chatTab = [](const PageContext& ctx) -> Gtk::Widget* { return Gtk::make_managed<chat::ChatTab>(ctx.api()); };
  h.chatExtrasStart = [](ApiClient& client) { detach(chat::ChatExtras::instance().start(client)); };
  h.chatExtrasStop = [] { chat::ChatExtras::instance().stop(); };
  // The announcements page reloads the notices and marks them seen as it opens.
  auto& pages = chat_placeholders::hooks();
  pages.refreshNotices = [] { return chat::ChatExtras::instance().refreshNotices(); };
  pages.markNoticesSeen = [] { chat::ChatExtras::instance().markNoticesSeen(); };
}

}  // namespace chat_tab_install
