// The mini-app area's entries: opening a mini-app, a link's landing page, the pull-down
// panel and its strip, and the data page of the settings.
#include "app/destinations.h"
#include "app/miniapp/data_page.h"
#include "app/miniapp/mini_apps_panel.h"
#include "app/miniapp/miniapp_container.h"
#include "app/miniapp/miniapp_link.h"
#include "shared/kit/page_context.h"
#include "shared/kit/page_kit.h"

namespace miniapp_install {

namespace {

void install(Destinations& d) {
  // Callers hand the card as JSON; no runtime reads it here.
  d.miniApps.openMiniApp = [](const PageContext& ctx, std::string appId, std::optional<Destinations::Json>,
                              std::optional<std::string> startParam, bool trial) {
    container::openMiniApp(ctx, appId, std::nullopt, startParam, trial);
  };
  d.miniApps.linkPage = [](const PageContext& ctx, std::string uri) { return MiniAppLinkPage::create(ctx, std::move(uri)); };
  d.miniApps.panel = [](const PageContext& ctx, std::vector<models::MiniAppCard> cards) {
    return mini_apps_panel::showMiniAppsPanel(ctx, std::move(cards));
  };
  d.miniApps.peek = [](const PageContext& ctx, double pull, std::string text,
                       std::vector<models::MiniAppCard> cards) -> Gtk::Widget* {
    return page_kit::make<mini_apps_panel::MiniAppsPeek>(ctx, pull, text, cards);
  };
  d.profile.miniAppData = [](const PageContext& ctx) { detach(ctx.push(page_kit::make<MiniAppDataPage>(ctx))); };
}

}  // namespace

static destinations::Installer installer{&install};

}  // namespace miniapp_install
