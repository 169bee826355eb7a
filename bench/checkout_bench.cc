// The checkout's costs: every price-model getter of one draw over 50 lines, 40 coupons
// and 10 promo rules (median of 1,000), and a tap on 提交订单 to the order page drawn
// above home, against the fake platform on loopback (median of 20).
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/checkout/checkout_page.h"
#include "app/checkout/checkout_price.h"
#include "app/orders/order_detail_page.h"
#include "area_places.h"
#include "area_shops.h"
#include "fake_platform.h"
#include "kit_bench_page.h"
#include "runtime/lifecycle.h"
#include "runtime/navigator.h"
#include "runtime/prefs.h"
#include "shared/client/api_client.h"
#include "shared/kit/kv_style.h"
#include "support/main_loop.h"
#include "support/page_context.h"
#include "support/temp_dir.h"
#include "support/window.h"

namespace {
using kit_bench::Clock;
using Json = CheckoutPrice::Json;

// A fixed cart with enough variety to take the price getters through different cases. It has no
// random input, so every run prices the same cart.
CheckoutPrice bigCart() {
  CheckoutPrice p;
  p.merchant.id = 7;
  p.merchant.packingFeeCents = 100;
  // Added from the largest pair, {20000, 3000}, down to {2000, 300}.
  for (int i = 0; i < 10; ++i) p.merchant.promoRules.push_back({(10 - i) * 2000, (10 - i) * 300});
  p.merchant.giftRules = {{3000, 1, "酸梅汤"}, {8000, 2, "小菜"}};
  for (int i = 0; i < 50; ++i) {
    models::CartLine l;
    l.dish.id = i + 1;
    l.dish.name = "菜品" + std::to_string(i);
    l.dish.priceCents = 800 + i * 37;
    // Every third line has its own packing fee and the others have none. Those same lines have
    // quantity 1, because both values come from i % 3.
    l.dish.packingFeeCents = i % 3 == 0 ? std::optional<int64_t>(50) : std::nullopt;
    l.dish.options = {models::OptionGroup{"规格", false, false, {{"大份", 300}, {"加辣", 0}}}};
    l.choices = {"大份"};
    l.quantity = 1 + i % 3;
    p.lines.push_back(l);
  }
  // Amounts fall from 3000 to 1050 cents. Every fourth coupon has a null minimum; the others rise
  // with i up to 97500 cents, which is still below the 169258 cents the lines add up to before
  // options. Every fifth is funded by the merchant.
  for (int i = 0; i < 40; ++i)
    p.coupons.push_back({{"id", i + 1},
                         {"amount_cents", 3000 - i * 50},
                         {"min_spend_cents", i % 4 == 0 ? Json(nullptr) : Json(i * 2500)},
                         {"funder", i % 5 == 0 ? "merchant" : "platform"},
                         {"merchant_id", 7},
                         {"usable", true}});
  p.address = models::Address{};
  p.feeQuote = Json{{"fee_cents", 600}, {"eta_minutes", 30}};
  p.tipCents = 200;
  // Coupon 17 is made at i = 16, so it is a platform coupon of 2200 cents with no minimum.
  p.chosenCouponId = 17;
  return p;
}

// What one draw of the screen asks of the price model.
int64_t oneDraw(const CheckoutPrice& p) {
  // Every result is added to one sum that main uses at the end, so the compiler cannot drop the
  // calls as unused. Flags count as 0 or 1 and absent optionals as 0; the sum has no meaning as
  // money.
  int64_t sink = p._foodCents() + p._packingCents() + p._manjianCents() + p._couponBasis() + p._minOrder();
  sink += p._giftRule() ? 1 : 0;
  // Judges each coupon separately, on top of whatever the active and best coupon getters below do
  // themselves.
  for (const Json* c : p._sortedCoupons()) sink += p._judge(*c).usable();
  const Json* active = p._activeCoupon();
  sink += active ? 1 : 0;
  sink += p._bestCoupon() ? 1 : 0;
  sink += p._verdictOf(active).merchantCents;
  sink += p._feeCents().value_or(0) + p._etaMin().value_or(0) + p._belowMinOrder() + p._tipShown();
  sink += p.merchantDiscount() + p.platformDiscount() + p.appliedTip() + p.total().value_or(0) + p.savings();
  sink += p.commission() + p.merchantReceives() + p.riderReceives() + p.platformKeeps();
  // Scaled before the cast, since a share below one would otherwise be truncated to 0.
  sink += static_cast<int64_t>(p.shareOf(p.merchantReceives()) * 1000);
  return sink;
}
}  // namespace

// Times the price model first, before GTK is initialised, as it needs no window. The second half
// then sets up a signed-in customer, a shop and an address on the fake platform and times real
// submits through the pages.
int main(int argc, char** argv) {
  const CheckoutPrice cart = bigCart();
  std::vector<double> draw;
  int64_t sink = 0;
  for (int i = 0; i < 1000; ++i) {
    const auto t = Clock::now();
    sink += oneDraw(cart);
    draw.push_back(kit_bench::usSince(t));
  }
  kit_bench::printPercentiles("price model, one draw (50 lines, 40 coupons, 10 rules)", draw, "us");

  gtk_init(&argc, &argv);
  kv_style::installTheme();
  lifecycle::state().set(lifecycle::State::resumed);
  TempDir dir;
  // Preferences go to the temporary folder, so a run neither reads nor changes the user's own.
  prefs::useStoreAt(dir.path() + "/prefs.sqlite");
  fake::FakePlatform fp;
  auto [user, token] = fp.signedInUser();
  auto& shops = fp.model<area_shops::Model>();
  shops.merchants[501] = area_shops::makeMerchant(501, "蜀香小厨", 30.64, 104.04);
  shops.dishes[501] = {area_shops::makeDish(5011, 501, "宫保鸡丁", 1500), area_shops::makeDish(5012, 501, "米饭", 200)};
  // The default address lies roughly 300 m from the shop's coordinates.
  fp.model<area_places::Model>().addresses[11] = {{"id", 11}, {"user_id", user.id}, {"contact_name", "李雷"},
                                                  {"contact_phone", "13900001111"}, {"address", "锦华苑"}, {"detail", "3 栋 501"},
                                                  {"lat", 30.641}, {"lng", 104.043}, {"is_default", true}, {"floor", 5},
                                                  {"has_elevator", false}};
  ApiClient api(fp.origin());
  api.testSession({.token = token, .userId = user.id, .name = user.name, .role = "customer"});
  // The fake's record goes through text to become the Json type that fromJson takes here; the
  // dishes below do the same.
  const auto merchant = models::Merchant::fromJson(Json::parse(shops.merchants[501].dump()));
  std::vector<models::CartLine> lines;
  for (const auto& d : shops.dishes[501]) lines.push_back({models::Dish::fromJson(Json::parse(d.dump())), {}, 2});

  test_window::Animations off(false);
  test_window::Window w(480, 900);
  test_pages::Context ctx(api, w);
  // Submitting must end on an OrderDetailPage, because the timed wait below looks for that type on
  // top of the navigator.
  ctx.dest.orders.open = [](const PageContext& c, std::string orderNo) {
    detach(c.push(Gtk::make_managed<OrderDetailPage>(c, orderNo)));
  };
  // The bottom page of the stack, which popUntilFirst returns to after each run.
  detach(w.nav.push(test_window::page("首页")));
  test_window::settle();
  std::vector<double> submit;
  for (int run = 0; run < 20; ++run) {
    auto* page = new CheckoutPage(ctx, merchant, lines, "");
    detach(w.nav.push(page));
    // Waits for the button to become usable and the page to settle before the clock starts, so
    // loading the checkout is not part of the figure.
    test_loop::runUntil([&] { return page->submitButton().get_sensitive(); });
    test_window::settle();
    const auto t0 = Clock::now();
    page->submitButton().clicked();
    OrderDetailPage* order = nullptr;
    test_loop::runUntil([&] {
      // The cast gives null while the checkout is still on top. Once the order page is there, its
      // order must also have loaded, so an empty page does not end the wait.
      order = dynamic_cast<OrderDetailPage*>(w.nav.currentPage());
      return order != nullptr && order->state()._order.has_value();
    });
    // Inside the timed span, so the figure runs to the settled page and not just to the arrival of
    // the order's data.
    test_window::settle();
    submit.push_back(kit_bench::msSince(t0));
    // Clears what the submit left on screen, so each run starts from the home page alone.
    w.host.clearSnackbars();
    w.nav.popUntilFirst();
    test_window::settle();
  }
  kit_bench::printPercentiles("提交订单 to the drawn order page (fake platform)", submit);
  // Comparing the sum makes its value matter to the exit code, which keeps the timed getter calls
  // from being optimised away.
  return sink == 42 ? 1 : 0;
}
