// The coupons page: one card's texts from the coupon object, and the page's states against
// the fake (spinner until the first success, cards, the empty text, pull to reload, a
// failed reload that keeps the list).
#include <gtest/gtest.h>

#include "app/checkout_pages/append_order_page.h"
#include "app/checkout_pages/coupons_page.h"
#include "checkout_pages_fixture.h"
#include "shared/kit/kv_pull_refresh.h"

namespace {

using coupons_state::cardOf;
using Json = nlohmann::ordered_json;

TEST(CouponCard, TextsFollowTheObject) {
  struct Case {
    const char* coupon;
    const char* amount;
    const char* title;
    const char* subtitle;
    const char* state;
    bool usable;
  };
  const Case cases[] = {
      {R"({"amount_cents":500,"min_spend_cents":0,"note":"新人券","expires_at":"2026-03-05T10:00:00","usable":true})",
       "¥5.00", "无门槛", "新人券\n有效期至 3/5", "可用", true},
      {R"({"amount_cents":300,"min_spend_cents":2000,"note":"店铺券","usable":false,"used":true})", "¥3.00",
       "满 ¥20.00 可用", "店铺券", "已使用", false},
      // Not expired by its date, yet the flags alone name the state.
      {R"({"amount_cents":250,"min_spend_cents":null,"note":"收藏店铺送","expires_at":"2099-01-01","usable":false,"used":false})",
       "¥2.50", "无门槛", "收藏店铺送\n有效期至 1/1", "已过期", false},
      // An instant in UTC is shown on its local day.
      {R"({"amount_cents":800,"min_spend_cents":3000,"note":"","expires_at":"2026-03-04T20:00:00Z","usable":true,"used":true})",
       "¥8.00", "满 ¥30.00 可用", "有效期至 3/5", "可用", true},
      {R"({"amount_cents":100,"min_spend_cents":1,"note":"平台券","expires_at":"下周","usable":"true","used":"true"})",
       "¥1.00", "满 ¥0.01 可用", "平台券", "已过期", false},
      {R"({"amount_cents":"500","min_spend_cents":-5})", "¥0.00", "无门槛", "", "已过期", false},
      {R"(["not", "an", "object"])", "¥0.00", "无门槛", "", "已过期", false},
  };
  for (const auto& c : cases) {
    const auto card = cardOf(Json::parse(c.coupon));
    EXPECT_EQ(card.amount, c.amount) << c.coupon;
    EXPECT_EQ(card.title, c.title) << c.coupon;
    EXPECT_EQ(card.subtitle, c.subtitle) << c.coupon;
    EXPECT_EQ(card.state, c.state) << c.coupon;
    EXPECT_EQ(card.usable, c.usable) << c.coupon;
  }
}

class CouponsPageTest : public CheckoutPagesTest {
 protected:
  void give(int64_t amount, bool usable) {
    shops().coupons[me.id].push_back({{"id", fp.nextId()},
                                      {"amount_cents", amount},
                                      {"min_spend_cents", 2000},
                                      {"funder", "merchant"},
                                      {"merchant_id", kShop},
                                      {"usable", usable},
                                      {"used", false},
                                      {"note", "店铺券"},
                                      {"expires_at", "2026-03-05T12:00:00+08:00"}});
  }
  size_t loads() const { return fp.requestsTo("GET", "/orders/coupons/mine").size(); }
  size_t cards() { return widget_texts::ofClass(w.win, "coupon-card").size(); }
  bool findSpinner() { return page_ && !widget_texts::ofClass(*page_, "coupons-loading").empty(); }
  CouponsPage& show() {
    page_ = &open(new CouponsPage(ctx));
    return *page_;
  }
  CouponsPage* page_ = nullptr;
};

TEST_F(CouponsPageTest, StatesFromLoadToReload) {
  // A failed first load: its message, and the spinner stays (no list to pull yet).
  fp.fault("GET", "/orders/coupons/mine", fake::Fault::reply(500, R"({"detail":"券包暂时打不开"})"));
  auto& failing = show();
  ASSERT_TRUE(test_loop::runUntil([&] { return w.host.currentSnackbarText().has_value(); }));
  EXPECT_EQ(failing.pull(), nullptr);
  EXPECT_TRUE(findSpinner());
  EXPECT_EQ(cards(), 0u);
  w.host.clearSnackbars();
  detach(w.nav.maybePop());
  test_window::settle();
  fp.clearFaults();

  // No coupons: the empty text; a pull reloads and shows what came since.
  auto& page = show();
  ASSERT_TRUE(waitFor("还没有券;店铺券、收藏店铺送的券都会放到这里"));
  EXPECT_FALSE(findSpinner());
  shot("coupons_empty");
  give(500, true);
  give(300, false);
  const size_t before = loads();
  page.pull()->pullBy(80);
  page.pull()->release();
  ASSERT_TRUE(test_loop::runUntil([&] { return cards() == 2; }));
  EXPECT_EQ(loads(), before + 1);
  EXPECT_FALSE(shows("还没有券;店铺券、收藏店铺送的券都会放到这里"));
  EXPECT_TRUE(shows("满 ¥20.00 可用"));
  EXPECT_TRUE(shows("店铺券\n有效期至 3/5"));
  EXPECT_TRUE(shows("可用"));
  EXPECT_TRUE(shows("已过期"));
  EXPECT_FALSE(page.pull()->refreshing());
  shot("coupons");

  // A failed reload tells why and keeps the cards.
  fp.fault("GET", "/orders/coupons/mine", fake::Fault::reply(503, R"({"detail":"稍后再试"})"));
  page.pull()->refresh();
  ASSERT_TRUE(test_loop::runUntil([&] { return w.host.currentSnackbarText().has_value(); }));
  test_window::settle();
  EXPECT_EQ(cards(), 2u);
  EXPECT_FALSE(page.pull()->refreshing());
}

}  // namespace

namespace {

// The area's entries open its pages on the caller's navigator.
TEST_F(CheckoutPagesTest, EntriesOpenThePages) {
  detach(w.nav.push(test_window::page("订单详情")));
  test_window::settle();
  ctx.dest.checkoutPages.coupons(ctx);
  ASSERT_TRUE(test_loop::runUntil([&] { return dynamic_cast<CouponsPage*>(w.nav.currentPage()) != nullptr; }));
  ctx.dest.checkoutPages.appendOrder(ctx, parentOrder());
  ASSERT_TRUE(test_loop::runUntil([&] { return dynamic_cast<AppendOrderPage*>(w.nav.currentPage()) != nullptr; }));
  EXPECT_EQ(w.nav.depth(), 3u);
  detach(ctx.dest.checkoutPages.fivePercent(ctx));
  test_window::settle();
  EXPECT_EQ(w.host.modalCount(), 1u);
  EXPECT_TRUE(shows("三条承诺"));
}

}  // namespace
