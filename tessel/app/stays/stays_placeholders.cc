/*
 * Forwards sign-in and address picking to their areas, and does the licence page and dialling
 * itself. The licence page is pushed with a spinner while a detached coroutine fetches its list;
 * dialling falls back to a message with the number.
 */
#include "app/stays/stays_placeholders.h"

#include "app/checkout/checkout_placeholders.h"
#include "app/session.h"
#include "app/stays/stays_ui.h"
#include "runtime/navigator.h"
#include "runtime/url_launcher.h"
#include "shared/client/api_errors.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/responsive.h"

using namespace stays_ui;

namespace stays_placeholders {

Task<bool> ensureLoggedIn(Gtk::Widget& context, ApiClient& client) {
  if (client.signedIn()) co_return true;
  auto signIn = session::ensureLoggedIn(context);
  co_return co_await std::move(signIn);
}

Task<std::optional<models::Address>> pickAddress(ApiClient& client, Gtk::Widget& context) {
  return checkout_placeholders::pickAddress(client, context);
}

void openShopLicenses(ApiClient& client, Gtk::Widget& context, int64_t merchantId, const std::string& shopName) {
  auto* nav = navigator::of(context);
  if (!nav) return;
  auto* box = column(8);
  KvPageOpts o;
  o.appBar = appBar(shopName + " · 证照信息");
  auto* page = make<KvPageScaffold>(*box, o);
  replace(*box, spinner(), false);
  // The lambda captures nothing: parameters are kept in the coroutine frame, while captures would
  // die with the lambda object at the end of this statement.
  detach([](ApiClient& c, int64_t id, Gtk::Box* box, Gtk::Widget* page) -> Task<void> {
    auto* nav = navigator::of(*page);
    std::vector<ApiClient::Json> list;
    std::string failure;
    try {
      list = co_await c.merchantLicenses(id);
    } catch (const ApiException& e) {
      failure = e.message;
    }
    // The box lives inside the page, so it is filled only if the navigator still holds the page
    // after the wait.
    if (!nav || !nav->contains(*page)) co_return;
    auto* col = column(8);
    if (!failure.empty()) col->pack_start(*small(failure, 14), false, false);
    for (const auto& l : list) {
      const std::string name = l.value("name", l.value("kind", "证照"));
      col->pack_start(*make<KvCard>(*small(name + "  " + l.value("number", ""), 14, KvRole::ink)), false, false);
    }
    // An empty list is reported only after a successful request; a failure shows its own message
    // above.
    if (failure.empty() && list.empty()) col->pack_start(*small("暂无证照信息", 14), false, false);
    replace(*box, padded(*col, 16, 12), false);
  }(client, merchantId, box, page));
  detach(nav->push(page));
}

Task<void> dial(Gtk::Widget& context, std::string phone) {
  // Looked up before the first wait, so that context is not touched after it.
  overlay::Host* host = overlay::of(context);
  const std::string url = "tel:" + phone;
  bool can = false;
  try {
    can = co_await url_launcher::canLaunch(url);
    if (can) co_await url_launcher::launch(url);
  } catch (...) {
    // A launch that throws counts like a missing handler, so both end in the message.
    can = false;
  }
  if (!can) snackOn(host, "请手动拨打 " + phone, 4000);
}

}  // namespace stays_placeholders
