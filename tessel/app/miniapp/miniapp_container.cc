/*
 * Answers a request to open a mini-app with a persistent snackbar, which gains a browser action
 * only when the id yields a web address.
 */
#include "app/miniapp/miniapp_container.h"

#include "app/miniapp/miniapp_glyph.h"
#include "runtime/overlay.h"
#include "runtime/url_launcher.h"
#include "shared/kit/page_context.h"

namespace container {

namespace {

bool isWeb(const std::string& url) { return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0; }

}  // namespace

void openMiniApp(const PageContext& ctx, const std::string& appId, const std::optional<models::MiniAppCard>&,
                 const std::optional<std::string>&, bool) {
  overlay::SnackOptions o;
  o.persist = true;
  if (const auto url = miniAppWebUrl(appId); url && isWeb(*url)) {
    o.actionLabel = "用网页版打开";
    // The address is copied into the handler, which runs after this function has returned.
    o.onAction = [url = *url] { detach(url_launcher::openLink(url)); };
  }
  ctx.top().overlay().showSnackbar(kNoRuntimeText, std::move(o));
}

}  // namespace container
