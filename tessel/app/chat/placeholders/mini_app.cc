/*
 * Answers a request to open a mini-app with a snackbar that offers its web page. An id that cannot
 * be encoded still gets the message, just without the button.
 */
#include "app/chat/placeholders/mini_app.h"

#include <gtkmm.h>

#include "runtime/overlay.h"
#include "runtime/url_launcher.h"
#include "shared/client/api_config.h"
#include "shared/client/url_build.h"

namespace container {

std::optional<std::string> miniAppWebUrl(const std::string& appId) {
  try {
    // The id comes from a sender: encoded, it cannot reach another path of the site.
    return api_config::webOrigin() + "/web/#/m/" + url_build::segment(appId);
  } catch (const url_build::BadSegment&) {
    return std::nullopt;
  }
}

void openMiniApp(Gtk::Widget& context, ApiClient&, const std::string& appId, std::optional<chat::lenient::Json>,
                 std::optional<std::string>, bool) {
  overlay::Host* host = overlay::of(context);
  // A widget with no overlay host shows nothing at all.
  if (host == nullptr) return;
  overlay::SnackOptions o;
  o.persist = true;
  if (const auto url = miniAppWebUrl(appId)) {
    o.actionLabel = "用网页版打开";
    // The action holds its own copy of the address, because it can be tapped long after this call
    // has returned.
    o.onAction = [url = *url] { detach(url_launcher::openLink(url)); };
  }
  host->showSnackbar("这个平台还不能打开小程序,请用手机 App 或网页版", std::move(o));
}

}  // namespace container
