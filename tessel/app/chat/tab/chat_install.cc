// Puts the chat into the app: the tab's body, the chat store and extras following the
// sign-in, the store's notices for the home, and the avatars' picture resolver.
#include "app/chat/api.h"
#include "app/chat/chat_actions/links.h"
#include "app/chat/conversation/chat_page.h"
#include "app/chat/outbox.h"
#include "app/chat/store.h"
#include "app/chat/tab/chat_tab.h"
#include "app/chat/tab/extras.h"
#include "app/chat/ui/stickers.h"
#include "app/destinations.h"
#include "app/home_args.h"
#include "shared/client/api_client.h"
#include "shared/kit/avatar_url.h"
#include "shared/kit/page_context.h"

namespace chat_install {

namespace {

// The hooks look up ChatStore::instance() when they are called, not here, so they follow the state
// the store has by then: running is true while api is set and false while it is null.
void install(Destinations& d) {
  d.chat.running = [](const PageContext&) { return chat::ChatStore::instance().api != nullptr; };
  d.chat.userPhoto = [](const PageContext&, int64_t userId) {
    const auto& users = chat::ChatStore::instance().users;
    auto it = users.find(userId);
    // An unknown user, or an entry with a null pointer, gives an empty string.
    return it != users.end() && it->second ? it->second->avatar : std::string();
  };
  d.chat.resolveCard = [](const PageContext&, ApiClient client, std::optional<std::string> publicId,
                          std::string username) {
    return chat::ChatApi::resolveCard(std::move(client), std::move(publicId), std::move(username));
  };
  d.chat.queueText = [](const PageContext&, int64_t chatId, std::string text) {
    return chat::ChatStore::instance().outbox().sendText(chatId, std::move(text));
  };
  d.chat.queueFiles = [](const PageContext&, int64_t chatId, std::vector<chat::LocalAttachment> files, std::string caption) {
    return chat::ChatStore::instance().outbox().sendAttachments(chatId, std::move(files), std::move(caption));
  };
  d.chat.openAppLink = [](const PageContext& ctx, std::string uri) { return links::openAppLink(ctx, std::move(uri)); };
  // Detached, so the caller goes on without waiting for the page; openPrivateWith instead gives
  // its result back.
  d.chat.open = [](const PageContext& ctx, int64_t chatId) { detach(chat_page::openChat(ctx, chatId)); };
  d.chat.openPrivateWith = [](const PageContext& ctx, int64_t userId) { return chat_page::openPrivateWith(ctx, userId); };
  // The widget is managed: the container it is added to takes ownership.
  d.home.chatTab = [](const PageContext& ctx) -> Gtk::Widget* { return Gtk::make_managed<chat::ChatTab>(ctx); };
  d.home.chatExtrasStart = [](ApiClient& client) { detach(chat::ChatExtras::instance().start(client)); };
  d.home.chatExtrasStop = [] { chat::ChatExtras::instance().stop(); };
  d.home.chatInstallSessionHook = [] { chat::ChatStore::installSessionHook(); };
  // What listen returns goes back to the home, so the home can hold the subscription.
  d.home.chatToasts = [](std::function<void(const std::string&)> show) {
    return chat::ChatStore::instance().toasts.listen(std::move(show));
  };
  d.home.chatSanctions = [](std::function<void(const Destinations::Home::Json&)> show) {
    return chat::ChatStore::instance().sanctions.listen(std::move(show));
  };
  d.home.chatStart = [](ApiClient& client) { detach(chat::ChatStore::instance().start(client)); };
  // Connected here and not through a hook, so the reset follows the store's stopping signal,
  // whoever stops the store.
  chat::ChatStore::instance().stopping.connect([] { chat::StickerCache::reset(); });
  d.home.chatStop = [] {
    auto& store = chat::ChatStore::instance();
    // A store without an API has nothing running, so a stop before any start is passed over.
    if (store.api) store.stop();
  };
  // Chat rows: relative picture paths resolve against the root client.
  d.home.setAvatarResolver = [](std::function<std::string(const std::string&)> resolve) {
    avatar::rootResolve = std::move(resolve);
  };
}

}  // namespace

// install sits in an unnamed namespace, and this object is its way out: static initialization
// hands its address to the installer.
static destinations::Installer installer{&install};

}  // namespace chat_install
