/*
 * Prepares what the checkout tests share before their bodies run: theme, resumed lifecycle, and a
 * shop with two dishes in the fake platform. The constructor also points the context's order
 * opening at the real order page, so a submitted order can be followed there. The helpers then
 * push pages onto the window and read back its texts.
 */
#include "checkout_fixture.h"

#include "app/orders/order_detail_page.h"
#include "runtime/lifecycle.h"
#include "shared/kit/kv_style.h"
#include "support/widget_texts.h"

using namespace std::chrono_literals;

CheckoutTest::CheckoutTest() {
  // Theme and lifecycle are set here, before a test pushes its first page.
  kv_style::installTheme();
  lifecycle::state().set(lifecycle::State::resumed);
  ctx.dest.orders.open = [](const PageContext& c, std::string orderNo) {
    detach(c.push(Gtk::make_managed<OrderDetailPage>(c, orderNo)));
  };
  shops().merchants[kShop] = area_shops::makeMerchant(kShop, "蜀香小厨", 30.64, 104.04);
  shops().dishes[kShop] = {area_shops::makeDish(5011, kShop, "宫保鸡丁", 1500), area_shops::makeDish(5012, kShop, "米饭", 200)};
}

bool CheckoutTest::shows(const std::string& text) { return widget_texts::shows(w.win, text); }

bool CheckoutTest::showsPart(const std::string& part) {
  for (const auto& t : widget_texts::texts(w.win))
    if (t.find(part) != std::string::npos) return true;
  return false;
}

Gtk::Widget& CheckoutTest::open(Gtk::Widget* page) {
  detach(w.nav.push(page));
  test_window::settle();
  return *page;
}

void CheckoutTest::shot(const std::string& name) {
  test_window::settle();
  test_loop::spin(150ms);
  test_window::settle();
  test_window::screenshot(w.win, "checkout_" + name);
}
