// ensureLoggedIn: the sign-in page over the caller's navigator, QR panel first.
#include "app/qr_login/qr_login_memory.h"
#include "app/qr_login/qr_login_panel.h"
#include "app/destinations.h"
#include "app/session.h"
#include "runtime/navigator.h"
#include "shared/kit/page_context.h"
#include "shared/client/api_client.h"
#include "shared/start/login_page.h"

namespace session {

namespace {
// An existing session answers true without opening a page or raising the tick, so screens do not
// reload for nothing.
Task<bool> signIn(ApiClient& api, navigator::Navigator* nav) {
  if (api.signedIn()) co_return true;
  if (nav == nullptr) co_return false;
  // The login handler holds a copy of this handle and the push gets it too, so close(true) in the
  // handler is what ends the wait below.
  Returns<bool> result;
  SmsLoginOptions o;
  o.prompt = "登录后继续";
  o.onLoggedIn = [result] { result.close(true); };
  o.altBuilder = [&api](KvAltLoginHost host) -> Gtk::Widget* { return Gtk::make_managed<QrLoginPanel>(api, host); };
  o.altLabel = "扫码登录";
  auto* page = Gtk::make_managed<SmsLoginPage>(api, std::move(o));
  page->show_all();
  // Named before the await (GCC 12 and temporaries inside co_await).
  const navigator::RouteOptions route;
  const std::optional<bool> signedIn = co_await nav->push(page, result, route);
  // Leaving the page without signing in gives an empty optional; comparing with a filled one
  // rejects that as well as false.
  if (signedIn != std::optional<bool>(true)) co_return false;
  bumpAuthTick();
  co_return true;
}
}  // namespace

Task<bool> ensureLoggedIn(PageContext ctx) {
  // ctx is a by-value parameter, so it lives in this coroutine's frame while the sign-in page is
  // open.
  Task<bool> done = signIn(ctx.api(), &ctx.navigator());
  co_return co_await done;
}

void forgetRememberedDevice() { QrLoginMemory::clear(); }

namespace {
void install(Destinations& d) { d.account.ensureSignedIn = [](const PageContext& ctx) { return ensureLoggedIn(ctx); }; }
// Constructing this namespace-scope object hands install over, so no other code has to name it.
destinations::Installer installer{&install};
}  // namespace

}  // namespace session
