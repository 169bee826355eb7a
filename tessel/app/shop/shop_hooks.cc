#include "app/shop/shop_hooks.h"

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
  co_return api.signedIn();
}

}  // namespace shop_hooks
