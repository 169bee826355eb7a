/*
 * Builds the start-up gates as nested lambdas, each passed to the gate before it as the builder of
 * what follows, and pushes the outermost one as the first route. start() stores the client for
 * session and sets the route generator before that push, so both are ready when the first page is
 * built.
 */
#include "app/root_app.h"

#include "app/app_context.h"
#include "app/app_main.h"
#include "app/destinations.h"
#include "app/home_page.h"
#include "app/miniapp/miniapp_link.h"
#include "app/session.h"
#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "shared/client/api_client.h"
#include "shared/start/login_page.h"
#include "shared/start/privacy_gate.h"
#include "shared/start/splash_gate.h"

namespace root_app {

std::function<void()>& quit() {
  static std::function<void()> fn = [] {
    // The application ends with its last window.
    navigator::Navigator* nav = navigator::root();
    // Without a navigator, or when the top widget is no Gtk::Window, the cast gives null and
    // nothing is closed.
    Gtk::Widget* top = nav != nullptr ? nav->get_toplevel() : nullptr;
    if (auto* window = dynamic_cast<Gtk::Window*>(top)) window->close();
  };
  return fn;
}

Gtk::Widget* gateChain(AppContext& app) {
  // The lambdas copy this pointer and run long after gateChain returns, so the AppContext must
  // outlive the widgets.
  AppContext* ctx = &app;
  auto home = [ctx](ApiClient&) -> Gtk::Widget* { return Gtk::make_managed<HomePage>(ctx->pageContext()); };
  auto auth = [ctx, home]() -> Gtk::Widget* {
    return Gtk::make_managed<AuthGate>(ctx->api(), home, [] { session::bumpAuthTick(); });
  };
  auto splash = [ctx, auth]() -> Gtk::Widget* {
    SplashGateState::Copy copy{"user", app_main::kTagline, app_main::slogans()};
    auto state = std::make_shared<SplashGateState>(ctx->prefs(), ctx->api().baseUrl(), std::move(copy));
    return Gtk::make_managed<SplashGate>(state, auth);
  };
  auto onAgreed = [ctx] { detach(app_main::onConsent(ctx->api())); };
  auto onRefused = [] {
    // The function can be replaced, even by an empty one, which would throw if called.
    if (quit()) quit()();
  };
  auto* gate = Gtk::make_managed<PrivacyGate>(ctx->prefs(), splash, onAgreed, onRefused);
  gate->show();
  return gate;
}

Gtk::Widget* routePage(const PageContext& ctx, const std::string& name) {
  // A name that does not parse as a mini-app link has no page here.
  if (!MiniAppLinkPage::parse(name)) return nullptr;
  return ctx.dest().miniApps.linkPage(ctx, name);
}

void start(AppContext& app) {
  session::setRootApi(&app.api());
  navigator::Navigator& nav = app.navigator();
  nav.setRouteGenerator([ctx = app.pageContext()](const std::string& name, const std::any&) { return routePage(ctx, name); });
  detach(nav.push(gateChain(app)));
}

}  // namespace root_app
