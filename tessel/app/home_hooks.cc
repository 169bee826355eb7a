#include "app/home_hooks.h"

#include "app/destinations.h"

#include "app/chat/store.h"
#include "app/chat/tab/chat_tab_install.h"
#include "app/chat/ui/avatar_url.h"

namespace home_hooks {

HomeHooks installed() {
  HomeHooks h;
  // Chat data.
  h.chatInstallSessionHook = [] { chat::ChatStore::installSessionHook(); };
  h.chatToasts = [](std::function<void(const std::string&)> show) {
    return chat::ChatStore::instance().toasts.listen(std::move(show));
  };
  h.chatSanctions = [](std::function<void(const HomeHooks::Json&)> show) {
    return chat::ChatStore::instance().sanctions.listen(std::move(show));
  };
  h.chatStart = [](ApiClient& client) { detach(chat::ChatStore::instance().start(client)); };
  h.chatStop = [] {
    auto& store = chat::ChatStore::instance();
    if (store.api) store.stop();
  };
  // Chat rows: relative picture paths resolve against the root client.
  h.setAvatarResolver = [](std::function<std::string(const std::string&)> resolve) {
    avatar::rootResolve = std::move(resolve);
  };
  chat_tab_install::install(h);
  // The areas' installs fill their home entries; their destinations live in the AppContext.
  destinations::installed(h);
  return h;
}

HomeHooks& table() {
  static HomeHooks t = installed();
  return t;
}

}  // namespace home_hooks
