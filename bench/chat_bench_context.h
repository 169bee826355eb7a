// The chat benchmarks' page context: the default destinations over the bench window's
// navigator and overlay, on the run's preference store.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/chat/api.h"
#include "app/chat/store.h"
#include "app/destinations.h"
#include "runtime/cancel_scope.h"
#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "runtime/prefs.h"
#include "shared/client/api_client.h"
#include "shared/kit/page_context.h"

namespace chat_bench {

// The run's client signed in as `userId`, and the chat store signed in on it.
struct Session {
  Session(const std::string& origin, const std::string& token, int64_t userId) : api(origin) {
    api.testSession({.token = token, .userId = userId, .role = "customer"});
    chat::ChatStore& store = chat::ChatStore::instance();
    store.client = &api;
    store.api = std::make_shared<chat::ChatApi>(api.within(run));
    store.myId = userId;
  }
  ApiClient api;
  CancelScope run;
};

// A shown window holding a navigator under an overlay host.
struct Window {
  Window(int width, int height) {
    win.get_style_context()->add_class("kv-window");
    win.set_default_size(width, height);
    host.add(nav);
    win.add(host);
    win.show_all();
  }
  Gtk::Window win;
  navigator::Navigator nav;
  overlay::Host host;
};

struct Pages {
  Pages(ApiClient& api, navigator::Navigator& nav, overlay::Host& host)
      : ctx(api, prefs::instance(), dest, {&nav, &host}, {&nav, &host}) {}
  Destinations dest = destinations::defaults();
  PageContext ctx;
};

}  // namespace chat_bench
