// Puts the chat into the app: the tab's body, the chat store and extras following the
// sign-in, the store's notices for the home, and the avatars' picture resolver.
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

void install(Destinations&, HomeHooks& h) {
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
