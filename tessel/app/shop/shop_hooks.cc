#include "app/shop/shop_hooks.h"

#include <glib.h>

#include <stdexcept>

#include "app/session.h"
#include "shared/client/api_client.h"

namespace shop_hooks {

namespace {
SignIn& current() {
  static SignIn fn;
  return fn;
}
}  // namespace

void setSignIn(SignIn fn) { current() = std::move(fn); }

Task<bool> ensureLoggedIn(Gtk::Widget& context, ApiClient& api) {
  if (current()) {
    Task<bool> asked = current()(context, api);
    co_return co_await asked;
  }
  if (api.signedIn()) co_return true;
  try {
    Task<bool> asked = session::ensureLoggedIn(context);
    co_return co_await asked;
  } catch (const std::logic_error& e) {
    // No root app (a page opened on its own): nobody to sign in with.
    g_warning("shop: %s", e.what());
  }
  co_return false;
}

}  // namespace shop_hooks
