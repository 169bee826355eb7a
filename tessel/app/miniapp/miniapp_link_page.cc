/*
 * Shows a spinner page that acts on its link once it has been drawn. The first draw queues go(), a
 * static coroutine working on its own copies of the context and address, because the page may be
 * destroyed while it waits. The guard tells it whether the page pointer may still be used.
 */
#include <gtkmm.h>

#include "app/miniapp/miniapp_container.h"
#include "app/miniapp/miniapp_link.h"
#include "runtime/navigator.h"
#include "runtime/prefs.h"
#include "runtime/weak_guard.h"
#include "shared/client/api_client.h"
#include "shared/kit/page_context.h"
#include "shared/kit/page_kit.h"
#include "shared/start/privacy_gate_state.h"

namespace {

class LandingPage : public Gtk::Box {
 public:
  LandingPage(const PageContext& ctx, std::string uri) : ctx_(ctx), uri_(std::move(uri)) {
    get_style_context()->add_class("miniapp-landing");
    get_style_context()->add_class("kv-bg-page");
    pack_start(*page_kit::spinner(), true, true);
    show_all();
    drawn_ = signal_draw().connect(
        [this](const Cairo::RefPtr<Cairo::Context>&) {
          // After the first frame, once: a later turn, outside the draw.
          drawn_.disconnect();
          idle::once(life_.guard(), [this] { detach(go(ctx_, uri_, life_.guard(), this)); });
          return false;
        },
        false);
  }

 private:
  static void close(Gtk::Widget* self) {
    navigator::Navigator* nav = navigator::of(*self);
    // Removes this page's own route instead of popping the top one, which may belong to a page
    // pushed over it.
    if (nav != nullptr && nav->canPop() && nav->contains(*self)) nav->removeRoute(*self);
  }

  static Task<bool> restore(ApiClient& api) { co_return co_await api.restoreSession(); }

  // Every step after an await checks that the page is still there.
  static Task<void> go(PageContext ctx, std::string uri, WeakGuard alive, Gtk::Widget* self) {
    const auto link = MiniAppLinkPage::parse(uri);
    const auto consent = ctx.prefs().getString(privacy_gate::kPrefKey);
    if (!alive) co_return;
    // The stored consent must equal the current policy version; a value for another version counts
    // as no consent.
    if (!link || consent != std::string(privacy_gate::kPolicyVersion)) {
      close(self);
      co_return;
    }
    if (!ctx.api().signedIn()) {
      co_await restore(ctx.api());  // opened whether or not a session comes back
      if (!alive) co_return;
    }
    container::openMiniApp(ctx, link->appId, std::nullopt, link->startParam, link->trial);
    // Comes last, since removing the route may destroy the page that self points to.
    close(self);
  }

  PageContext ctx_;
  std::string uri_;
  sigc::connection drawn_;
  LifeToken life_;
};

}  // namespace

Gtk::Widget* MiniAppLinkPage::create(const PageContext& ctx, std::string uri) {
  return Gtk::make_managed<LandingPage>(ctx, std::move(uri));
}
