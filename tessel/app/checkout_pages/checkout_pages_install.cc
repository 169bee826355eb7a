// Checkout's side pages as entries: 加菜, the coupons and the five-percent sheet.
#include "app/checkout_pages/append_order_page.h"
#include "app/checkout_pages/coupons_page.h"
#include "app/checkout_pages/five_percent.h"
#include "app/destinations.h"

namespace checkout_pages_install {

namespace {

void install(Destinations& d) {
  d.checkoutPages.appendOrder = [](const PageContext& ctx, const models::Order& order) {
    detach(ctx.push(Gtk::make_managed<AppendOrderPage>(ctx, order)));
  };
  d.checkoutPages.coupons = [](const PageContext& ctx) { detach(ctx.push(Gtk::make_managed<CouponsPage>(ctx))); };
  d.checkoutPages.fivePercent = [](const PageContext& ctx) { return five_percent::show(ctx); };
}

}  // namespace

static destinations::Installer installer{&install};

}  // namespace checkout_pages_install
