// One wrong-typed field in the replies a page loads: the page shows its error with 重试,
// the window stays up, and 重试 loads the page once the replies are sound again.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/orders/order_detail_page.h"
#include "app/orders/orders_page.h"
#include "app/shop/menu_page.h"
#include "app/stays/hotel_pages.h"
#include "checkout_fixture.h"
#include "support/json_mutation.h"
#include "support/pointer.h"
#include "support/widget_texts.h"

namespace {

class WrongTypedReplies : public CheckoutTest {
 protected:
  // Matches a part inside a longer text, so a label that holds "合计" next to an amount still
  // counts.
  static bool pageShows(Gtk::Widget& page, const std::string& part) {
    for (const auto& t : widget_texts::texts(page))
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
};

TEST_F(WrongTypedReplies, EachPageShowsItsErrorWithRetryAndLoadsAfterIt) {
  fp.seedFirst("stays");
  // This one stored order feeds two cases, the order page by its number and the order list by its
  // owner.
  const std::string no = area_orders::addOrder(fp, me.id, kShop, {{5011, 1}}, "paid");
  const auto merchant = models::Merchant::fromJson(CheckoutPrice::Json::parse(shops().merchants[kShop].dump()));
  struct Case {
    const char* name;
    const char* key;
    nlohmann::ordered_json value;
    std::function<Gtk::Widget*()> page;
    const char* loaded;  // a text the sound page shows
  };
  // The loaded text must be one the error state lacks, since each case first expects it absent and
  // then present. The page factories capture by reference and run only inside the loop below.
  const std::vector<Case> cases = {
      {"shop menu", "stock", "很多", [&] { return new MenuPage(ctx, merchant); }, "宫保鸡丁"},
      {"order", "total_cents", "十五元", [&] { return new OrderDetailPage(ctx, no); }, "合计"},
      {"order list", "total_cents", "十五元", [&] { return new OrdersPage(ctx, OrderFilter::all, std::nullopt); }, "蜀香小厨"},
      {"hotel list", "min_night_price_cents", "便宜", [&] { return new HotelListPage(ctx, 30.65, 104.07); },
       "锦程酒店(春熙路店)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string key = c.key;
    const auto value = c.value;
    // The hook holds its own copies because fp keeps it after this statement: a failed ASSERT
    // leaves the loop with the hook still set, when key and value are gone.
    fp.everyReply = [key, value](json_mutation::Json& j) { json_mutation::setEvery(j, key, value); };
    Gtk::Widget& page = open(c.page());
    ASSERT_TRUE(until([&] { return pointer::find(page, "重试") != nullptr; }));
    EXPECT_FALSE(pageShows(page, c.loaded));
    // Cleared before the press, or the retry would load the same broken replies again.
    fp.everyReply = nullptr;
    ASSERT_TRUE(pointer::press(page, "重试"));
    EXPECT_TRUE(until([&] { return pageShows(page, c.loaded); }));
    // The page is taken off and its transition ended before the next case, so one case's texts are
    // not mixed with another's.
    w.nav.pop();
    w.nav.finishTransition();
    test_window::settle();
  }
}

}  // namespace
