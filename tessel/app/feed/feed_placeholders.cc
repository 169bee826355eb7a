/*
 * Supplies small page builders and factories that hand out the shop, order, hotel, deal and errand
 * pages from one namespace. Placeholder pages come from `emptyPage`, which puts `backBar` on top,
 * and go on screen through `push`. The widgets are managed, so the container that takes one also
 * takes over its lifetime. MiniAppsPeek draws the strip for a pull-down from the distance pulled.
 */
#include "app/feed/feed_placeholders.h"

#include "app/feed/feed_state.h"
#include "app/orders/active_orders_bar.h"
#include "app/orders/order_detail_page.h"
#include "app/shop/menu_page.h"
#include "app/stays/errand_page.h"
#include "app/stays/hotel_pages.h"
#include "app/stays/voucher_pages.h"
#include "app/trust/money_flow_page.h"
#include "runtime/navigator.h"
#include "shared/client/api_client.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"

namespace feed_placeholders {

Gtk::Widget* backBar(const std::string& title, std::vector<Gtk::Widget*> actions) {
  auto* bar = Gtk::make_managed<KvAppBar>(title, std::move(actions));
  KvIconButtonOpts o;
  o.tooltip = "返回";
  o.color = KvRole::ink;
  auto* back = Gtk::make_managed<KvIconButton>("arrow_back", nullptr, o);
  // The handler is set after construction because it needs the button itself: the navigator is
  // looked up from the button at tap time, with the root navigator as the fallback.
  back->setOnTap([back] {
    navigator::Navigator* nav = navigator::of(*back);
    if (nav == nullptr) nav = navigator::root();
    if (nav != nullptr) detach(nav->maybePop());
  });
  back->get_style_context()->add_class("kv-back");
  back->set_valign(Gtk::ALIGN_CENTER);
  back->set_margin_start(4);
  bar->pack_start(*back, false, false);
  // pack_start puts the button after any children the bar already has, so it is moved to position
  // 0 to come first.
  bar->reorder_child(*back, 0);
  bar->show_all();
  return bar;
}

KvPageScaffold* emptyPage(const std::string& title, const std::string& message) {
  KvPageOpts o;
  o.appBar = backBar(title);
  auto* empty = Gtk::make_managed<KvEmpty>(message);
  auto* page = Gtk::make_managed<KvPageScaffold>(*empty, o);
  page->get_style_context()->add_class("kv-placeholder-page");
  page->show_all();
  return page;
}

void push(Gtk::Widget& context, Gtk::Widget* page, const std::string& routeName) {
  navigator::Navigator* nav = navigator::of(context);
  if (nav == nullptr) nav = navigator::root();
  if (nav == nullptr) {
    // The page was handed over for the push. With no navigator to take it, it is deleted here, so
    // a caller must not touch `page` after this call.
    delete page;
    return;
  }
  detach(nav->push(page, navigator::RouteOptions::named(routeName)));
}

Gtk::Widget* MenuPage(ApiClient& client, const models::Merchant& merchant) {
  return Gtk::make_managed<::MenuPage>(client, merchant);
}

Gtk::Widget* OrderDetailPage(ApiClient& client, const std::string& orderNo) {
  return Gtk::make_managed<::OrderDetailPage>(client, orderNo);
}

Gtk::Widget* ActiveOrdersBar(ApiClient& client) { return Gtk::make_managed<::ActiveOrdersBar>(client); }

Gtk::Widget* AnnouncementBanner(const std::string&, ApiClient&) {
  auto* none = Gtk::make_managed<Gtk::Box>();
  // Keeps the empty box hidden when a parent calls show_all, so it takes no room where it is
  // packed.
  none->set_no_show_all(true);
  return none;
}

Gtk::Widget* HotelListPage(ApiClient& client, double lat, double lng) {
  return Gtk::make_managed<::HotelListPage>(client, lat, lng);
}

Gtk::Widget* DealsPage(ApiClient& client) { return Gtk::make_managed<::DealsPage>(client); }

Task<std::optional<models::Order>> ErrandPage(Gtk::Widget& context, ApiClient& client) {
  navigator::Navigator* nav = navigator::of(context);
  // Unlike `push`, this has no fallback to the root navigator: without one for `context` the
  // caller gets no order.
  if (nav == nullptr) co_return std::nullopt;
  Returns<models::Order> result;
  auto* page = Gtk::make_managed<::ErrandPage>(client, result);
  auto pushed = nav->push(page, result);
  co_return co_await std::move(pushed);
}

void openMusicHome(Gtk::Widget& context) { push(context, emptyPage("音乐", "音乐"), "/music"); }

void openForumHome(Gtk::Widget& context) { push(context, emptyPage("论坛", "论坛"), "/forum"); }

void openMoneyFlow(Gtk::Widget& context, ApiClient& client) { detach(money_flow_page::openMoneyFlow(context, client)); }

Task<void> showMiniAppsPanel(Gtk::Widget&, ApiClient&, std::vector<models::MiniAppCard>) { co_return; }

}  // namespace feed_placeholders

MiniAppsPeek::MiniAppsPeek(double pull, const std::vector<models::MiniAppCard>& cards, ApiClient&)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6) {
  get_style_context()->add_class("kv-miniapps-peek");
  get_style_context()->add_class("kv-bg-page");
  auto* icons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  icons->set_halign(Gtk::ALIGN_CENTER);
  // At most four icons are shown: six cards give the first four, and no cards leave an empty row
  // above the hint.
  for (size_t i = 0; i < cards.size() && i < 4; ++i) {
    KvImageOpts o;
    o.radius = 10;
    icons->pack_start(*Gtk::make_managed<KvImage>(cards[i].icon, cards[i].name, 36, o), false, false);
  }
  pack_start(*icons, false, false);
  auto* hint = Gtk::make_managed<KvLabel>(feed::miniAppsPeekText(pull), brand::kvSans(12, {KvRole::secondary}));
  pack_start(*hint, false, false);
  set_margin_top(8);
  show_all();
}
