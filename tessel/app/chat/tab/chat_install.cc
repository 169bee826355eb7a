// Puts the chat into the app: the tab's body, the chat store and extras following the
// sign-in, the store's notices for the home, and the avatars' picture resolver.
#include "app/chat/chat_actions/links.h"
#include "app/chat/conversation/chat_page.h"
#include "app/chat/outbox.h"
#include "app/chat/store.h"
#include "app/chat/tab/chat_tab.h"
#include "app/chat/tab/extras.h"
#include "app/chat/ui/stickers.h"
#include "app/destinations.h"
#include "app/home_hooks.h"
#include "shared/kit/avatar_url.h"
#include "shared/kit/page_context.h"

namespace chat_install {

namespace {

// Another area's share card into chats the user picks, through the outbox.
Task<int> shareCardToChat(PageContext ctx, std::string id, std::string type) {
  auto& store = chat::ChatStore::instance();
  if (store.myId == 0) {
    ctx.snack("先登录才能分享到聊天", 4000);
    co_return 0;
  }
  Task<std::optional<std::vector<int64_t>>> picking = ctx.dest().chatAdmin.pickForwardTargets(ctx, "分享到");
  const std::optional<std::vector<int64_t>> picked = co_await std::move(picking);
  if (!picked || picked->empty()) co_return 0;
  for (int64_t chatId : *picked) {
    const nlohmann::json fields = {{"card", {{"type", type}, {"id", id}}}};
    co_await store.outbox().sendStructured(chatId, "card", fields);
  }
  const int n = static_cast<int>(picked->size());
  ctx.snack(n == 1 ? "已分享" : "已分享到 " + std::to_string(n) + " 个会话");
  co_return n;
}

void install(Destinations& d, HomeHooks& h) {
  d.chat.shareCardToChat = [](const PageContext& ctx, std::string id, std::string type) {
    return shareCardToChat(ctx, std::move(id), std::move(type));
  };
  d.chat.openAppLink = [](const PageContext& ctx, std::string uri) { return links::openAppLink(ctx, std::move(uri)); };
  d.chat.openPrivateWith = [](const PageContext& ctx, int64_t userId) { return chat_page::openPrivateWith(ctx, userId); };
  h.chatTab = [](const PageContext& ctx) -> Gtk::Widget* { return Gtk::make_managed<chat::ChatTab>(ctx); };
  h.chatExtrasStart = [](ApiClient& client) { detach(chat::ChatExtras::instance().start(client)); };
  h.chatExtrasStop = [] { chat::ChatExtras::instance().stop(); };
  h.chatInstallSessionHook = [] { chat::ChatStore::installSessionHook(); };
  h.chatToasts = [](std::function<void(const std::string&)> show) {
    return chat::ChatStore::instance().toasts.listen(std::move(show));
  };
  h.chatSanctions = [](std::function<void(const HomeHooks::Json&)> show) {
    return chat::ChatStore::instance().sanctions.listen(std::move(show));
  };
  h.chatStart = [](ApiClient& client) { detach(chat::ChatStore::instance().start(client)); };
  chat::ChatStore::instance().stopping.connect([] { chat::StickerCache::reset(); });
  h.chatStop = [] {
    auto& store = chat::ChatStore::instance();
    if (store.api) store.stop();
  };
  // Chat rows: relative picture paths resolve against the root client.
  h.setAvatarResolver = [](std::function<std::string(const std::string&)> resolve) {
    avatar::rootResolve = std::move(resolve);
  };
}

}  // namespace

static destinations::Installer installer{&install};

}  // namespace chat_install
