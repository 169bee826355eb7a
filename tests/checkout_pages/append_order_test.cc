// Adding dishes to an order under way: which dishes, the counts' bounds, the list-price
// total, the request, the page giving way to the new order, and that an order made once
// is never made again whatever fails after it.
#include <gtest/gtest.h>

#include "app/checkout_pages/append_order_page.h"
#include "app/orders/order_detail_page.h"
#include "runtime/lifecycle.h"
#include "checkout_pages_fixture.h"
#include "support/pointer.h"

namespace {

using append_order::AppendOrderState;
using append_order::Outcome;
using json = nlohmann::json;

class AppendTest : public CheckoutPagesTest {
 protected:
  AppendTest() {
    dish(1, "米饭", 200);
    dish(2, "卤蛋", 300, {{"stock", 2}});
    dish(3, "下架汤", 500, {{"is_on_sale", false}});
    dish(4, "售罄饼", 600, {{"stock", 0}});
    dish(5, "要选辣度的面", 1500,
         {{"options", {{{"name", "辣度"}, {"required", true}, {"choices", {{{"name", "微辣"}}}}}}}});
    dish(6, "可加料的粥", 800,
         {{"options", {{{"name", "加料"}, {"required", false}, {"choices", {{{"name", "皮蛋"}, {"delta_cents", 200}}}}}}}});
    // A flash price in force; this page sums the list price.
    dish(7, "秒杀鸡腿", 1000, {{"flash_price_cents", 100}, {"flash_until", "2099-01-01T00:00:00Z"}});
    parent = parentOrder();
  }
  std::shared_ptr<AppendOrderState> loaded() {
    auto s = AppendOrderState::create(api, parent);
    run(s->load());
    opened.push_back(s);
    return s;
  }
  const models::Dish& dishOf(AppendOrderState& s, int64_t id) {
    for (const auto& d : *s.dishes())
      if (d.id == id) return d;
    throw std::runtime_error("not listed");
  }
  // A payment that passes the order on, or fails as a broken client would.
  static append_order::Pay paying(int* calls, bool fail) {
    return [calls, fail](models::Order o) -> Task<models::Order> {
      ++*calls;
      if (fail) throw std::runtime_error("payment client crashed");
      co_return o;
    };
  }
  models::Order parent;
  std::vector<std::shared_ptr<AppendOrderState>> opened;
  ~AppendTest() override {
    for (auto& s : opened) s->unmount();
  }
};

TEST_F(AppendTest, ListsDishesWithoutRequiredChoicesAndKeepsBounds) {
  auto s = loaded();
  std::vector<int64_t> ids;
  for (const auto& d : *s->dishes()) ids.push_back(d.id);
  EXPECT_EQ(ids, (std::vector<int64_t>{1, 2, 6, 7}));
  EXPECT_EQ(fp.requestsTo("GET", "/merchants/901/dishes").size(), 1u);
  EXPECT_EQ(fp.requestsTo("GET", "/merchants/901/dishes").back().rawQuery, "");

  const auto& egg = dishOf(*s, 2);
  EXPECT_FALSE(s->canRemove(egg));
  s->remove(egg);
  EXPECT_EQ(s->count(2), 0);
  for (int i = 0; i < 4; ++i) s->add(egg);
  EXPECT_EQ(s->count(2), 2);  // its stock
  EXPECT_FALSE(s->canAdd(egg));
  EXPECT_TRUE(s->canRemove(egg));
}

TEST_F(AppendTest, TotalItemsAndButton) {
  auto s = loaded();
  EXPECT_EQ(append_order::submitLabel(s->totalCents(), s->submitting()), "加菜并支付 ¥0.00(免配送费)");
  EXPECT_FALSE(s->canSubmit());
  // Raised in the order 7, 1, 6, then 1 taken back to 0: it is left out.
  s->add(dishOf(*s, 7));
  s->add(dishOf(*s, 1));
  s->add(dishOf(*s, 6));
  s->add(dishOf(*s, 6));
  s->remove(dishOf(*s, 1));
  EXPECT_EQ(s->totalCents(), 1000 + 2 * 800);  // the chicken at its list price, not 100
  EXPECT_EQ(s->items().dump(), R"([{"dish_id":7,"quantity":1},{"dish_id":6,"quantity":2}])");
  EXPECT_EQ(append_order::submitLabel(s->totalCents(), false), "加菜并支付 ¥26.00(免配送费)");
  EXPECT_EQ(append_order::submitLabel(s->totalCents(), true), "提交中…");
  EXPECT_TRUE(s->canSubmit());
  // Raised again, the dish keeps its first place.
  s->add(dishOf(*s, 1));
  EXPECT_EQ(s->items().dump(),
            R"([{"dish_id":7,"quantity":1},{"dish_id":1,"quantity":1},{"dish_id":6,"quantity":2}])");
}

TEST_F(AppendTest, TitleNamesTheParentsTail) {
  EXPECT_EQ(append_order::title("D20250042"), "加菜 · 随#250042 一起送");
  EXPECT_EQ(append_order::title("D42"), "加菜 · 随#D42 一起送");
}

TEST_F(AppendTest, SubmitSendsTheAdditionAndPaysIt) {
  auto s = loaded();
  s->add(dishOf(*s, 2));
  int pays = 0;
  auto out = run(s->submit(paying(&pays, false)));
  ASSERT_TRUE(out.has_value());
  const auto posts = fp.requestsTo("POST", "/orders");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, R"({"merchant_id":901,"items":[{"dish_id":2,"quantity":1}],"pickup":false,"append_to":")" +
                               parent.orderNo + R"(","tip_cents":0,"remark":""})");
  EXPECT_EQ(pays, 1);
  ASSERT_TRUE(out->openOrderNo.has_value());
  EXPECT_NE(*out->openOrderNo, parent.orderNo);
  EXPECT_EQ(orders().orders.at(*out->openOrderNo)["parent_order_no"], parent.orderNo);
  EXPECT_FALSE(out->message.has_value());
  EXPECT_FALSE(s->submitting());
}

TEST_F(AppendTest, FailuresBeforeAndAfterTheOrderExists) {
  // Refused creation: its message, nothing to open, counts kept, ready again.
  auto s = loaded();
  s->add(dishOf(*s, 1));
  fp.fault("POST", "/orders", fake::Fault::reply(409, R"({"detail":"原单已出餐,不能再加菜"})"));
  int pays = 0;
  auto refused = run(s->submit(paying(&pays, false)));
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->message, std::optional<std::string>("原单已出餐,不能再加菜"));
  EXPECT_FALSE(refused->openOrderNo.has_value());
  EXPECT_EQ(pays, 0);
  EXPECT_EQ(s->count(1), 1);
  EXPECT_TRUE(s->canSubmit());
  fp.clearFaults();

  // Made, then the payment breaks: the message, and the made order's page is still opened.
  auto broken = run(s->submit(paying(&pays, true)));
  ASSERT_TRUE(broken.has_value());
  ASSERT_TRUE(s->created().has_value());
  EXPECT_EQ(broken->openOrderNo, std::optional<std::string>(s->created()->orderNo));
  EXPECT_TRUE(broken->message.has_value());
  // Whatever happens next, the same order is paid and never a second one made.
  auto again = run(s->submit(paying(&pays, false)));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->openOrderNo, broken->openOrderNo);
  EXPECT_EQ(pays, 2);
  EXPECT_EQ(additionsTo(parent.orderNo), 1u);
}

TEST_F(AppendTest, PageGivesWayToTheNewOrder) {
  ctx.dest.orders.open = [](const PageContext& c, std::string orderNo) {
    detach(c.push(Gtk::make_managed<OrderDetailPage>(c, orderNo)));
  };
  detach(w.nav.push(test_window::page("订单详情")));
  auto& page = open(new AppendOrderPage(ctx, parent));
  ASSERT_TRUE(waitFor("可加料的粥"));
  EXPECT_TRUE(shows("加菜 · 随#" + parent.orderNo.substr(parent.orderNo.size() - 6) + " 一起送"));
  EXPECT_TRUE(shows("免配送费、免起送价,商家会和原单一起打包;带规格的菜请重新下单选择"));
  EXPECT_FALSE(shows("要选辣度的面"));
  auto pluses = widget_texts::ofClass(w.win, "append-plus");
  ASSERT_EQ(pluses.size(), 4u);
  auto* submit = static_cast<Gtk::Button*>(test_window::findClass(w.win, "append-submit"));
  ASSERT_NE(submit, nullptr);
  EXPECT_FALSE(submit->get_sensitive());
  pointer::reveal(*pluses[1]);
  EXPECT_TRUE(pointer::press(*pluses[1]));
  pointer::reveal(*pluses[1]);
  EXPECT_TRUE(pointer::press(*pluses[1]));
  test_window::settle();
  EXPECT_FALSE(pluses[1]->get_sensitive());  // 卤蛋 at its stock of 2
  EXPECT_FALSE(widget_texts::ofClass(w.win, "append-minus")[0]->get_sensitive());
  EXPECT_EQ(submit->get_label(), "加菜并支付 ¥6.00(免配送费)");
  EXPECT_TRUE(submit->get_sensitive());
  shot("append");

  // The fake's prepay answers 503 and its simulated payment pays.
  const size_t depth = w.nav.depth();
  pointer::reveal(*submit);
  EXPECT_TRUE(pointer::press(*submit));
  ASSERT_TRUE(test_loop::runUntil([&] { return dynamic_cast<OrderDetailPage*>(w.nav.currentPage()) != nullptr; }));
  EXPECT_EQ(w.nav.depth(), depth);  // replaced, not pushed
  auto* next = static_cast<OrderDetailPage*>(w.nav.currentPage());
  ASSERT_EQ(additionsTo(parent.orderNo), 1u);
  ASSERT_TRUE(test_loop::runUntil([&] { return next->state()._order.has_value(); }));
  EXPECT_EQ(next->state()._order->parentOrderNo, parent.orderNo);
  EXPECT_EQ(next->state()._order->status, models::OrderStatus::paid);
  (void)page;
}

}  // namespace

namespace {

TEST_F(AppendTest, OrderPageOpensIt) {
  lifecycle::state().set(lifecycle::State::resumed);
  auto& order = open(new OrderDetailPage(ctx, parent.orderNo));
  ASSERT_TRUE(waitFor("加菜(随本单一起送)"));
  Gtk::Button* add = nullptr;
  for (auto* wd : widget_texts::shown(w.win))
    if (auto* b = dynamic_cast<Gtk::Button*>(wd); b && b->get_label() == "加菜(随本单一起送)") add = b;
  ASSERT_NE(add, nullptr);
  pointer::reveal(*add);
  EXPECT_TRUE(pointer::press(*add));
  ASSERT_TRUE(test_loop::runUntil([&] { return dynamic_cast<AppendOrderPage*>(w.nav.currentPage()) != nullptr; }));
  EXPECT_TRUE(waitFor("卤蛋"));
  // Closing it loads the order again.
  const size_t loads = fp.requestsTo("GET", "/orders/" + parent.orderNo).size();
  w.nav.pop();
  ASSERT_TRUE(test_loop::runUntil([&] { return fp.requestsTo("GET", "/orders/" + parent.orderNo).size() > loads; }));
  EXPECT_EQ(w.nav.currentPage(), &order);
}

}  // namespace
