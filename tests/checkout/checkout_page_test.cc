// The checkout screen in a real window against the fake platform: what it shows in each
// state, the pickers, the way to the order page, and a screenshot of each for review.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/checkout/checkout_page.h"
#include "app/orders/order_detail_page.h"
#include "area_places.h"
#include "checkout_fixture.h"
#include "shared/models/iso_time.h"
#include "support/widget_texts.h"
#include "support/pointer.h"

namespace {

using namespace std::chrono_literals;
using Seed = nlohmann::json;

class Screen : public CheckoutTest {
 protected:
  // Home lies under checkout, so a test can tell by the depth whether the order page replaced
  // checkout or was stacked on it.
  Screen() { open(test_window::page("首页")); }
  // Stores address 11 for the signed-in user. Keys in `extra` overwrite the defaults, so {"floor",
  // null} removes the known floor while the rest stays. Call it before checkout(), which opens the
  // page and waits for its address load to end.
  void address(Seed extra = Seed::object()) {
    Seed a = {{"id", 11},
              {"user_id", me.id},
              {"contact_name", "李雷"},
              {"contact_phone", "13900001111"},
              {"address", "成都市武侯区锦华苑"},
              {"detail", "3 栋 501"},
              {"lat", 30.641},
              {"lng", 104.043},
              {"is_default", true},
              {"floor", 5},
              {"has_elevator", false}};
    a.update(extra);
    fp.model<area_places::Model>().addresses[11] = a;
  }
  // Opens checkout on a cart built from (dish id, quantity) pairs. The default is 2 × 1500 + 1 ×
  // 200 = 3200 cents of food. `shop` is merged into the fake's merchant first, so the page and the
  // platform see the same shop. An id that is not on the seeded menu adds no line and raises no
  // failure, so extra dishes must be pushed before this call.
  CheckoutPage& checkout(std::vector<std::pair<int64_t, int64_t>> lines = {{5011, 2}, {5012, 1}}, Seed shop = Seed::object()) {
    shops().merchants[kShop].update(shop);
    std::vector<models::CartLine> cart;
    for (const auto& [id, qty] : lines)
      for (const auto& d : shops().dishes[kShop])
        if (d["id"] == id) cart.push_back({models::Dish::fromJson(CheckoutPrice::Json::parse(d.dump())), {}, qty});
    // The model goes through text because the fake's JSON and CheckoutPrice::Json are handled as
    // separate types.
    auto merchant = models::Merchant::fromJson(CheckoutPrice::Json::parse(shops().merchants[kShop].dump()));
    auto* page = new CheckoutPage(ctx, merchant, cart, "");
    open(page);
    // Only the address load is awaited here. Tests that depend on the fee must wait for feeQuote
    // or for the submit button themselves.
    EXPECT_TRUE(until([&] { return !page->state().addressLoading(); }));
    settle();
    return *page;
  }
  void settle() {
    test_loop::settle(120ms);
    test_window::settle();
  }
  // Finds a shown button by its exact label. The result is a reference, so a missing button cannot
  // be returned as null: the failure is recorded with the label, then the throw ends the test.
  Gtk::Button& button(const std::string& label) {
    for (auto* w : widget_texts::shown(w.win))
      if (auto* b = dynamic_cast<Gtk::Button*>(w); b && b->get_label() == label) return *b;
    ADD_FAILURE() << "no button " << label;
    throw std::runtime_error("no button");
  }
  // Returns the first shown widget of type W, or null when there is none, so callers check before
  // using it.
  template <class W>
  W* first() {
    for (auto* x : widget_texts::shown(w.win))
      if (auto* y = dynamic_cast<W*>(x)) return y;
    return nullptr;
  }
  // Null while any other page is on top, which lets tests poll it until the order page arrives.
  OrderDetailPage* orderOnTop() { return dynamic_cast<OrderDetailPage*>(w.nav.currentPage()); }
};

// With no address there is no fee, so the total shows a dash and submit stays disabled.
TEST_F(Screen, WithoutAddress) {
  auto& page = checkout();
  EXPECT_TRUE(shows("确认订单"));
  EXPECT_TRUE(shows("选择收货地址"));
  EXPECT_TRUE(shows("还没有地址,点击新建"));
  EXPECT_TRUE(shows("选地址后计算"));
  EXPECT_TRUE(shows("—"));
  EXPECT_TRUE(shows("请先选择地址"));
  EXPECT_FALSE(shows("这一单的钱会去哪"));
  EXPECT_FALSE(page.submitButton().get_sensitive());
  shot("without_address");
}

// The seeded address is on floor 5 without an elevator, which brings up the question about
// delivery to the door and the stairs part of the fee. CouponsAndSelfDelivery nulls both fields
// and expects no such question.
TEST_F(Screen, WithAddressAndQuote) {
  address();
  auto& page = checkout();
  // The fee texts below exist only once the quote has arrived.
  ASSERT_TRUE(until([&] { return page.state().feeQuote.has_value(); }));
  settle();
  EXPECT_TRUE(shows("成都市武侯区锦华苑 3 栋 501"));
  EXPECT_TRUE(shows("李雷 13900001111"));
  EXPECT_TRUE(shows("5 楼无电梯,要送上门吗?"));
  EXPECT_TRUE(shows("送上门 +¥4"));
  EXPECT_TRUE(showsPart("🕐 预计 "));
  EXPECT_TRUE(shows("· 上楼费"));
  EXPECT_TRUE(shows("· 老小区楼道窄、没有电梯"));
  EXPECT_TRUE(shows("（12 位骑手实地反馈，这笔钱全归骑手）"));
  EXPECT_FALSE(shows("· 基础配送费")) << "the base part is never listed";
  EXPECT_TRUE(shows("给骑手加个小费(可选,100% 归骑手)"));
  EXPECT_TRUE(shows("这一单的钱会去哪"));
  EXPECT_TRUE(shows("商家实收"));
  EXPECT_TRUE(shows("含配送费"));
  EXPECT_TRUE(page.submitButton().get_sensitive());
  EXPECT_EQ(page.submitButton().get_label(), "提交订单");
  shot("with_address");

  // Utensils stop at 0; the note keeps its text across redraws.
  pointer::reveal(page.remarkField());
  ASSERT_TRUE(pointer::press(page.remarkField()));
  // Ctrl+A selects whatever the field holds, so the typed note replaces it and the counter below
  // is exact.
  pointer::key(page.remarkField(), GDK_KEY_a, GDK_CONTROL_MASK);
  pointer::type(page.remarkField(), "放门口");
  page.state().addUtensil(-1);
  page.state().addUtensil(-1);
  settle();
  EXPECT_EQ(page.state().utensils, 0);
  // The counter counts characters, not bytes: 放门口 is 3 characters but 9 bytes in UTF-8.
  EXPECT_TRUE(shows("3/100"));
  EXPECT_EQ(page.remarkField().get_text(), "放门口");
}

TEST_F(Screen, PickupAndBelowMinimum) {
  address();
  // One rice at 200 cents against a minimum of 2000 leaves 1800 missing, shown as ¥18.00. The
  // button names the minimum itself, ¥20, and stays disabled even though address and quote are
  // there.
  auto& page = checkout({{5012, 1}}, {{"min_order_cents", 2000}, {"address", "武侯区科华北路 8 号"}});
  ASSERT_TRUE(until([&] { return page.state().feeQuote.has_value(); }));
  settle();
  EXPECT_TRUE(shows("差 ¥18.00 起送"));
  EXPECT_EQ(page.submitButton().get_label(), "¥20 起送");
  EXPECT_FALSE(page.submitButton().get_sensitive());
  shot("below_minimum");

  // Switching the open page to pickup must replace the delivery parts: the shop's name appears,
  // the fee is waived and the tip row goes away.
  page.state().choosePickup(true);
  settle();
  EXPECT_TRUE(shows("蜀香小厨"));
  EXPECT_TRUE(showsPart("出餐后凭订单页的取餐码到店取餐"));
  EXPECT_TRUE(shows("到店自取,免"));
  EXPECT_TRUE(shows("点击可预约取餐时间(最多提前 48 小时)"));
  EXPECT_FALSE(shows("给骑手加个小费(可选,100% 归骑手)"));
  shot("pickup");
}

// Two dishes at 1500 make 3000 cents of food. Coupon 1 needs 2000 and coupon 2 has no minimum, so
// both are usable, and 500 beats 300 in the automatic pick. Coupon 3 needs 9000 and is ¥59 short,
// so it is measured against 3100, which is 100 more than the food alone.
TEST_F(Screen, CouponsAndSelfDelivery) {
  address({{"floor", nullptr}, {"has_elevator", nullptr}});
  auto& mine = shops().coupons[me.id];
  mine = {{{"id", 1}, {"amount_cents", 500}, {"min_spend_cents", 2000}, {"funder", "platform"}, {"usable", true}},
          {{"id", 2}, {"amount_cents", 300}, {"min_spend_cents", nullptr}, {"funder", "merchant"}, {"merchant_id", kShop}, {"usable", true}},
          {{"id", 3}, {"amount_cents", 1000}, {"min_spend_cents", 9000}, {"funder", "platform"}, {"usable", true}}};
  auto& page = checkout({{5011, 2}}, {{"self_delivery", true}});
  // Coupons and quote are separate pieces of state, so both must be in before the texts are
  // checked.
  ASSERT_TRUE(until([&] { return page.state().coupons.size() == 3 && page.state().feeQuote.has_value(); }));
  settle();
  EXPECT_TRUE(shows("¥5 满¥20可用"));
  EXPECT_TRUE(shows("¥3 无门槛"));
  EXPECT_TRUE(shows("¥10 满¥90可用 · 还差¥59"));
  EXPECT_TRUE(shows("已按本单金额比过价,自动选了最省的一张,点一下可取消"));
  EXPECT_TRUE(shows("平台券抵扣"));
  // Delivered by the shop itself: no tip, no note on the fee, the rider's row stays.
  EXPECT_FALSE(shows("给骑手加个小费(可选,100% 归骑手)"));
  EXPECT_FALSE(shows("全额归骑手"));
  EXPECT_TRUE(shows("骑手所得"));
  EXPECT_FALSE(showsPart("要送上门吗"));
  shot("coupons");
  // Coupon 1 is the one picked automatically, so tapping it turns coupons off instead of choosing
  // it.
  page.state().tapCoupon(1);
  settle();
  EXPECT_TRUE(shows("已取消用券,点上面的券可以重新选"));
}

TEST_F(Screen, ScheduleOnTheVirtualClock) {
  test_loop::VirtualClock clock;
  // The wall clock is fixed before the page opens, so "30 minutes from now" and the calendar's
  // month do not depend on the day the test runs.
  kv_clock::setVirtualWall(*iso_time::parse("2030-05-01T18:00:00+08:00"));
  address();
  auto& page = checkout();
  ASSERT_TRUE(until([&] { return page.state().feeQuote.has_value(); }));
  // Walks through both steps of the picker, the calendar and then the hour and minute, confirming
  // each with 确定. Only the day is selected, so dates stay in the month the calendar opens on. A
  // failed ASSERT in here leaves the lambda only; the test itself goes on.
  auto pick = [&](int day, int hour, int minute) {
    page.pickScheduledTime();
    settle();
    auto* calendar = first<Gtk::Calendar>();
    ASSERT_NE(calendar, nullptr);
    calendar->select_day(day);
    pointer::reveal(button("确定"));
    EXPECT_TRUE(pointer::press(button("确定")));
    settle();
    auto spins = widget_texts::ofClass(w.win, "checkout-hour");
    ASSERT_EQ(spins.size(), 1u);
    static_cast<Gtk::SpinButton*>(spins[0])->set_value(hour);
    static_cast<Gtk::SpinButton*>(widget_texts::ofClass(w.win, "checkout-minute")[0])->set_value(minute);
    pointer::reveal(button("确定"));
    EXPECT_TRUE(pointer::press(button("确定")));
    settle();
  };
  // Counted after the first quote, so the checks below see only requests caused by picking a time.
  const size_t before = count("GET", "/orders/delivery-fee");
  // 18:20 is 20 minutes after the virtual 18:00, under the 30 required. The pick is refused with a
  // message, nothing is stored and no new quote is requested.
  pick(1, 18, 20);
  EXPECT_EQ(snack(), "预约时间至少要在 30 分钟之后");
  EXPECT_FALSE(page.state().scheduledAt);
  EXPECT_EQ(count("GET", "/orders/delivery-fee"), before);
  w.host.clearSnackbars();

  pick(2, 9, 0);
  ASSERT_TRUE(until([&] { return count("GET", "/orders/delivery-fee") == before + 1; }));
  // 09:00 at +08:00 is 01:00 UTC on the same day, and the colons are percent-encoded as %3A in the
  // raw query.
  EXPECT_NE(fp.requestsTo("GET", "/orders/delivery-fee").back().rawQuery.find("scheduled_at=2030-05-02T01%3A00%3A00.000Z"),
            std::string::npos);
  settle();
  EXPECT_TRUE(shows("预约 5/2 09:00"));
  EXPECT_TRUE(shows("改为尽快"));
  EXPECT_FALSE(showsPart("🕐 预计 "));
  pointer::reveal(button("改为尽快"));
  // Going back to "as soon as possible" must clear the stored time, not just change the label.
  EXPECT_TRUE(pointer::press(button("改为尽快")));
  settle();
  EXPECT_TRUE(shows("尽快送达"));
  EXPECT_FALSE(page.state().scheduledAt);
}

TEST_F(Screen, SubmitLeadsToTheOrderAboveHome) {
  address();
  // The page gets its lines from checkout(); this separate cart on the platform is what the PUT
  // after the order has to empty.
  shops().carts[{me.id, kShop}] = Seed::array({{{"dish_id", 5011}, {"quantity", 2}, {"choices", Seed::array()}}});
  auto& page = checkout();
  // An enabled button means address and quote are in, so the press really submits.
  ASSERT_TRUE(until([&] { return page.submitButton().get_sensitive(); }));
  pointer::reveal(page.submitButton());
  EXPECT_TRUE(pointer::press(page.submitButton()));
  ASSERT_TRUE(until([&] { return orderOnTop() != nullptr; }));
  settle();
  EXPECT_EQ(w.nav.depth(), 2u) << "home, then the order";
  EXPECT_EQ(snack(), "本单为模拟支付(开发模式),没有真实扣款");
  // Emptying the cart may finish after the order page is up, so it is waited for, not checked at
  // once.
  ASSERT_TRUE(until([&] { return count("PUT", "/cart/501") == 1; }));
  EXPECT_EQ(fp.requestsTo("PUT", "/cart/501").back().body, R"({"items":[]})");
  ASSERT_EQ(count("POST", "/orders"), 1u);
  const std::string no = orderOnTop()->state().orderNo();
  // The order is looked up by the number the page holds, which ties the page on top to the order
  // the platform stored.
  EXPECT_EQ(orders().orders[no]["status"], "paid");
  shot("submitted");
}

TEST_F(Screen, RealNameAction) {
  address();
  // The alcoholic dish has to be on the menu before checkout() looks up its id.
  shops().dishes[kShop].push_back(area_shops::makeDish(5013, kShop, "精酿啤酒", 1800, {{"is_alcohol", true}}));
  auto& page = checkout({{5013, 1}});
  ASSERT_TRUE(until([&] { return page.submitButton().get_sensitive(); }));
  pointer::reveal(page.submitButton());
  EXPECT_TRUE(pointer::press(page.submitButton()));
  // snack() is "" while no snackbar is shown, and find then gives npos, so this waits until the
  // right message appears.
  ASSERT_TRUE(until([&] { return snack().find("实名认证") != std::string::npos; }));
  settle();
  EXPECT_TRUE(shows("去实名"));
  EXPECT_TRUE(page.submitButton().get_sensitive()) << "the page stays ready";
  shot("real_name");
  EXPECT_TRUE(w.host.triggerSnackbarAction());
  // The installed entry opens the real page: the form, since this user is not verified.
  EXPECT_TRUE(until([&] { return shows("为什么需要实名?"); }));
}

TEST_F(Screen, WithoutAddressSubmitAsksForOne) {
  auto& page = checkout();
  // Calls submit() directly because the button is disabled without an address and a press would
  // not reach this check. The count below proves that no order was sent.
  page.submit();
  EXPECT_EQ(snack(), "请先选择收货地址");
  EXPECT_EQ(count("POST", "/orders"), 0u);
}

TEST_F(Screen, PickingAnAddress) {
  address();
  // Address 12 is not the default, so having it on the page at the end can only come from the
  // pick. Its street differs from address 11's, which makes it a sure sign that the address book
  // is showing.
  fp.model<area_places::Model>().addresses[12] = {{"id", 12}, {"user_id", me.id}, {"contact_name", "韩梅梅"}, {"contact_phone", "13700002222"},
                                                   {"address", "杭州市西湖区文三路 90 号"}, {"detail", ""}, {"lat", 30.6405},
                                                   {"lng", 104.0425}, {"is_default", false}};
  auto& page = checkout();
  page.pickAddress();
  ASSERT_TRUE(until([&] { return shows("杭州市西湖区文三路 90 号"); }));
  settle();
  shot("address_book");
  Gtk::Button* target = nullptr;
  // The row's text sits in widgets inside the tappable button, so each KvTap is searched for it
  // instead of comparing labels.
  for (auto* wdg : widget_texts::shown(w.win))
    if (auto* b = dynamic_cast<KvTap*>(wdg); b && widget_texts::shows(*b, "杭州市西湖区文三路 90 号")) target = b;
  ASSERT_NE(target, nullptr);
  pointer::reveal(*target);
  EXPECT_TRUE(pointer::press(*target));
  // The address is checked for presence first, since it is optional and may be empty while
  // polling.
  ASSERT_TRUE(until([&] { return page.state().address && page.state().address->id == 12; }));
  settle();
  EXPECT_TRUE(shows("韩梅梅 13700002222"));
}

}  // namespace
