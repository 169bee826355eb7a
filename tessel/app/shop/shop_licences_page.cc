/*
 * Shows a shop's licences on a page that opens at once with a spinner and fills in when the answer
 * comes. The loading coroutine swaps the spinner for cards, an error line or an empty notice. It
 * holds bare widget pointers, so it must ask the navigator about the page before touching them.
 */
#include "app/shop/shop_licences_page.h"

#include "app/shop/shop_ui.h"
#include "runtime/navigator.h"
#include "shared/client/api_client.h"
#include "shared/client/api_errors.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_context.h"
#include "shared/models/lenient.h"

using namespace shop_ui;

namespace shop_licences_page {

namespace {

// The page is pushed on `nav`; it may be gone when the answer comes.
Task<void> load(ApiClient& api, navigator::Navigator* nav, int64_t id, Gtk::Box* box, Gtk::Widget* page) {
  std::vector<ApiClient::Json> list;
  std::string failure;
  try {
    list = co_await api.merchantLicenses(id);
  } catch (...) {
    // Whatever failed, the spinner gives way to a line the user can read.
    failure = api_errors::messageOf(std::current_exception(), api_errors::kOther);
  }
  // One check covers both pointers, since box sits inside page.
  if (!nav->contains(*page)) co_return;
  auto* col = column(8);
  auto line = [](const std::string& s, KvInk color) { return text(s, 14, color); };
  if (!failure.empty()) col->pack_start(*line(failure, KvRole::secondary), false, false);
  for (const auto& l : list) {
    // A licence without a name is titled by its kind, and without that by the general word for a
    // licence.
    const std::string name = lenient::text(l, "name").value_or(lenient::textOr(l, "kind", "证照"));
    col->pack_start(*make<KvCard>(*line(name + "  " + lenient::textOr(l, "number"), KvRole::ink)), false, false);
  }
  // After a failure the list is empty too, so the failure is tested as well; otherwise the error
  // line would be followed by a claim that there are no licences.
  if (failure.empty() && list.empty()) col->pack_start(*line("暂无证照信息", KvRole::secondary), false, false);
  replace(*box, padded(*col, 16, 12), false);
}

}  // namespace

Gtk::Widget* build(const PageContext& ctx, int64_t merchantId, const std::string& shopName) {
  auto* box = column(8);
  KvPageOpts o;
  o.appBar = backBar(shopName + " · 证照信息");
  auto* page = make<KvPageScaffold>(*box, o);
  page->get_style_context()->add_class("shop-licences-page");
  replace(*box, spinner(), false);
  detach(load(ctx.api(), &ctx.navigator(), merchantId, box, page));
  return page;
}

}  // namespace shop_licences_page
