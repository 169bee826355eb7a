// The whole road in a real window against the fake platform: from the shop page's cart
// through 去结算, the checkout and the simulated payment to the order page, which then
// follows the statuses the platform pushes until the order is completed. The dish is on a
// flash sale: the stored order must cost exactly what the checkout showed.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/checkout/checkout_page.h"
#include "app/orders/order_detail_page.h"
#include "app/shop/menu_page.h"
#include "area_order_live.h"
#include "area_places.h"
#include "checkout_fixture.h"
#include "runtime/lifecycle.h"
#include "support/pointer.h"

namespace {

using namespace std::chrono_literals;

class ShopToOrder : public CheckoutTest {};

TEST_F(ShopToOrder, CartToCheckoutToPaidOrderFollowingPushedStatuses) {
  lifecycle::state().set(lifecycle::State::resumed);
  fp.model<area_places::Model>().addresses[12] = {
      {"id", 12},       {"user_id", me.id}, {"contact_name", "李雷"}, {"contact_phone", "13900001111"},
      {"address", "成都市武侯区锦华苑"}, {"detail", "3 栋 501"}, {"lat", 30.641}, {"lng", 104.043},
      {"is_default", true}, {"floor", 2},  {"has_elevator", true}};
  orders().seq = 60;  // a platform with history: the new order's number is far along
  shops().dishes[kShop][0]["flash_price_cents"] = 990;
  shops().dishes[kShop][0]["flash_until"] = "2099-01-01T00:00:00+08:00";
  open(test_window::page("首页"));
  auto merchant = models::Merchant::fromJson(CheckoutPrice::Json::parse(shops().merchants[kShop].dump()));
  auto* shop = new MenuPage(ctx, merchant);
  open(shop);
  ASSERT_TRUE(until([&] { return shop->state().loaded(); }));
  const models::Dish* dish = nullptr;
  for (const auto& d : shop->state().dishes())
    if (d.id == 5011) dish = &d;
  ASSERT_NE(dish, nullptr);
  shop->state().addPick(*dish, {}, 2);
  detach(shop->checkout());
  ASSERT_TRUE(until([&] { return dynamic_cast<CheckoutPage*>(w.nav.currentPage()) != nullptr; }));
  auto& checkout = *dynamic_cast<CheckoutPage*>(w.nav.currentPage());
  ASSERT_TRUE(until([&] { return checkout.submitButton().get_sensitive(); }));
  const std::optional<int64_t> shown = checkout.state().total();
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(checkout.state()._foodCents(), 2 * 990) << "the cart is priced at the flash price";
  pointer::reveal(checkout.submitButton());
  ASSERT_TRUE(pointer::press(checkout.submitButton()));

  auto orderPage = [&] { return dynamic_cast<OrderDetailPage*>(w.nav.currentPage()); };
  ASSERT_TRUE(until([&] { return orderPage() != nullptr && orderPage()->state()._order.has_value(); }));
  EXPECT_EQ(w.nav.depth(), 2u) << "home, then the order: the shop and the checkout are gone";
  const std::string no = orderPage()->state().orderNo();
  EXPECT_EQ(orderPage()->state()._order->status, models::OrderStatus::paid);
  const auto& stored = orders().orders.at(no);
  EXPECT_EQ(stored["total_cents"], *shown) << "stored at the checkout's 合计";
  EXPECT_EQ(stored["food_cents"], 2 * 990);
  EXPECT_EQ(stored["items"][0]["price_cents"], 990);
  ASSERT_TRUE(until([&] { return showsPart("前送达"); }));
  EXPECT_FALSE(showsPart("晚了一些")) << "placed just now, so not late";
  ASSERT_TRUE(until([&] { return area_order_live::openSockets(fp, no) > 0; }));
  for (const char* status : {"accepted", "ready", "picked_up", "delivered", "completed"}) {
    area_order_live::setStatus(fp, no, status);
    ASSERT_TRUE(until([&] {
      return orderPage() && orderPage()->state()._order && models::wireValue(orderPage()->state()._order->status) == status;
    })) << status;
  }
  shot("shop_to_completed_order");
}

}  // namespace
