// The checkout's state against the fake platform: which address and coupons it takes,
// when it asks for a fee quote, the walking route, the order body and the submission.
#include <gtest/gtest.h>

#include "app/checkout/checkout_state.h"
#include "shared/start/locate.h"
#include "area_auth.h"
#include "area_places.h"
#include "checkout_fixture.h"
#include "shared/models/iso_time.h"
#include "shared/trust/money_split.h"

namespace {

using Seed = nlohmann::json;

// Each test owns at most one page state, built by `open` from the seeded shop and driven by
// calling its methods directly. Seeds have to be in place before `open`, which parses the shop and
// starts the loading of addresses and coupons. Results are then read from the state or from the
// requests that the fake platform recorded, so most checks wait on the loop with `until` first.
class State : public CheckoutTest {
 protected:
  // The page is unmounted while the fixture base and its fake platform still exist. The
  // geolocation override is not tied to the page, so it is cleared here too, in case a failed
  // ASSERT left the test before its own reset.
  ~State() override {
    if (state_) state_->unmount();
    locate::setGeolocationForTests(nullptr);
  }
  // Writes straight into the server's address book, replacing a record with the same id, and
  // returns the stored record so that a caller can also dump it into a model.
  Seed& address(int64_t id, const std::string& text, bool isDefault, Seed extra = Seed::object()) {
    Seed a = {{"id", id},   {"user_id", me.id},   {"contact_name", "李雷"}, {"contact_phone", "13900001111"},
              {"address", text}, {"detail", "2 单元 502"}, {"lat", 30.641},  {"lng", 104.043},
              {"is_default", isDefault}};
    // Merged last, so keys in `extra` win over the defaults above and new ones such as `floor` are
    // added.
    a.update(extra);
    return fp.model<area_places::Model>().addresses[id] = a;
  }
  // Takes the dish from the shop's seeded menu, so a test that needs another dish has to push it
  // first. An unknown id is not reported: the line then keeps a default dish.
  models::CartLine line(int64_t dishId, int64_t qty) {
    models::CartLine l;
    for (const auto& d : shops().dishes[kShop])
      if (d["id"] == dishId) l.dish = models::Dish::fromJson(CheckoutPrice::Json::parse(d.dump()));
    l.quantity = qty;
    return l;
  }
  // Unmounts the previous page, so a reference from an earlier call must not be used after this
  // one. With no lines given the cart holds two of dish 5011.
  CheckoutPageState& open(std::vector<models::CartLine> lines = {}) {
    if (state_) state_->unmount();
    if (lines.empty()) lines = {line(5011, 2)};
    const auto shop = models::Merchant::fromJson(CheckoutPrice::Json::parse(shops().merchants[kShop].dump()));
    state_ = CheckoutPageState::create(api, shop, std::move(lines), "");
    state_->start();
    // Only the address load is awaited. Coupons and the fee quote may still be on their way, and
    // tests wait for those themselves. ASSERT cannot be used here because it needs a function
    // returning void.
    EXPECT_TRUE(until([&] { return !state_->addressLoading(); }));
    return *state_;
  }
  size_t quotes() const { return count("GET", "/orders/delivery-fee"); }
  std::string lastQuoteQuery() const { return fp.requestsTo("GET", "/orders/delivery-fee").back().rawQuery; }
  // Runs the loop until the quotes asked for have all come back and been taken.
  bool settled(size_t asked) {
    // The request count alone would be reached before the answer has been taken, hence the second
    // condition. `done` is fixed before the extra 30 ms, so a surplus request arriving in that
    // time shows only when the caller counts again.
    const bool done = until([&] { return quotes() == asked && !(state_ && state_->feeLoading()); });
    test_loop::settle(std::chrono::milliseconds(30));
    return done;
  }
  std::shared_ptr<CheckoutPageState> state_;
};

TEST_F(State, DefaultAddress) {
  const struct {
    const char* name;
    std::vector<std::tuple<int64_t, bool>> book;  // id, default
    int64_t chosen;                               // 0: none
  } rows[] = {
      {"the default one", {{1, false}, {2, true}}, 2},
      {"else the first", {{1, false}, {3, false}}, 1},
      {"none saved", {}, 0},
  };
  // The rows share one fake platform: the address book is emptied for each, while the request log
  // keeps growing and is compared with `before`.
  for (const auto& r : rows) {
    fp.model<area_places::Model>().addresses.clear();
    for (const auto& [id, def] : r.book) address(id, "地址" + std::to_string(id), def);
    // Read before `open`, since opening a page with an address already asks for a quote.
    const size_t before = quotes();
    auto& s = open();
    EXPECT_EQ(s.address ? s.address->id : 0, r.chosen) << r.name;
    if (r.chosen == 0) {
      // A request that should not come cannot be awaited, so the loop is given 100 ms in which it
      // could show up.
      test_loop::spin(std::chrono::milliseconds(100));
      EXPECT_EQ(quotes(), before) << r.name << ": no quote without an address";
      EXPECT_EQ(s.total(), std::nullopt) << r.name;
    } else {
      EXPECT_TRUE(until([&] { return s.feeQuote.has_value(); })) << r.name;
      EXPECT_EQ(quotes(), before + 1) << r.name;
    }
  }
}

TEST_F(State, CouponsOfThisShopAndThePlatform) {
  auto& mine = shops().coupons[me.id];
  // The base is a coupon that would be accepted: unused, usable, paid for by the platform, without
  // a minimum. Each entry below changes just what its case is about.
  auto coupon = [](Seed c) {
    Seed base = {{"min_spend_cents", nullptr}, {"funder", "platform"}, {"merchant_id", nullptr}, {"usable", true},
                 {"used", false}, {"note", ""}, {"expires_at", "2030-01-01T00:00:00+08:00"}};
    base.update(c);
    return base;
  };
  mine = {coupon({{"id", 1}, {"amount_cents", 300}}),
          coupon({{"id", 2}, {"amount_cents", 800}, {"funder", "merchant"}, {"merchant_id", kShop}}),
          coupon({{"id", 3}, {"amount_cents", 900}, {"funder", "merchant"}, {"merchant_id", 999}}),
          coupon({{"id", 4}, {"amount_cents", 1000}, {"usable", false}}),
          coupon({{"id", 5}, {"amount_cents", 700}, {"usable", false}, {"used", true}}),
          coupon({{"id", 6}, {"amount_cents", 500}, {"merchant_id", 999}}),
          coupon({{"amount_cents", 2000}}),
          coupon({{"id", 8}, {"amount_cents", "500"}}),
          // An odd `usable` leaves that coupon out, never the whole list.
          coupon({{"id", 9}, {"amount_cents", 600}, {"usable", "true"}}),
          coupon({{"id", 10}, {"amount_cents", 400}, {"usable", nullptr}})};
  auto& s = open();
  ASSERT_TRUE(until([&] { return !s.coupons.empty(); }));
  std::vector<int64_t> ids;
  for (const auto& c : s.coupons) ids.push_back(CheckoutPrice::couponId(c));
  // Amounts 800, 500, 300: largest first, not in seeded order. Coupon 6 stays although it names
  // shop 999, because the platform funds it, whereas 3 is funded by that other shop. 4, 9 and 10
  // lack a true `usable`, 5 is used, 8 has its amount as text, and the one after 6 has no id.
  EXPECT_EQ(ids, (std::vector<int64_t>{2, 6, 1}));

  // A failed load leaves no coupons and says nothing.
  fp.fault("GET", "/orders/coupons/mine", fake::Fault::reply(500, R"({"detail":"券包打不开"})"));
  auto& again = open();
  // An empty list is also what a page shows before any answer, so the failed load is given time to
  // finish before the check.
  test_loop::spin(std::chrono::milliseconds(150));
  EXPECT_TRUE(again.coupons.empty());
}

TEST_F(State, FeeQuoteTriggers) {
  address(11, "锦华苑", true, {{"floor", 5}, {"has_elevator", false}});
  auto& s = open();
  // Opening the page asks exactly once, although address, floor and door choice all feed the
  // quote.
  ASSERT_TRUE(settled(1));
  EXPECT_EQ(lastQuoteQuery(), "merchant_id=501&lat=30.641&lng=104.043&floor=5&has_elevator=false&to_door=true");
  EXPECT_EQ(s.feeQuote->at("door_fee_cents"), 400);

  const kv_clock::WallTime at = *iso_time::parse("2030-05-02T09:00:00+08:00");
  // The steps run in order on one page and each query carries the choices made before it, so
  // moving a row changes the expected queries after it. `to_door=false` stays from the
  // ground-floor step to the end. Address 12 has no floor or lift data, so both parameters
  // disappear. The scheduled time goes out in UTC with its colons escaped: 09:00 at +08:00 becomes
  // 01%3A00.
  const struct {
    const char* name;
    std::function<void()> act;
    size_t asks;
    std::string query;  // of the new quote, when one is asked
  } steps[] = {
      {"tip", [&] { s.chooseTip(500); }, 0, ""},
      {"utensils", [&] { s.addUtensil(1); }, 0, ""},
      {"coupon", [&] { s.tapCoupon(1); }, 0, ""},
      {"to the ground floor", [&] { s.chooseToDoor(false); }, 1, "merchant_id=501&lat=30.641&lng=104.043&floor=5&has_elevator=false&to_door=false"},
      {"pickup", [&] { s.choosePickup(true); }, 0, ""},
      {"delivery again", [&] { s.choosePickup(false); }, 1, "merchant_id=501&lat=30.641&lng=104.043&floor=5&has_elevator=false&to_door=false"},
      {"scheduled", [&] { s.chooseSchedule(at); }, 1,
       "merchant_id=501&lat=30.641&lng=104.043&floor=5&has_elevator=false&to_door=false&scheduled_at=2030-05-02T01%3A00%3A00.000Z"},
      {"as soon as possible", [&] { s.chooseSchedule(std::nullopt); }, 1, "merchant_id=501&lat=30.641&lng=104.043&floor=5&has_elevator=false&to_door=false"},
      {"another address", [&] { s.chooseAddress(models::Address::fromJson(CheckoutPrice::Json::parse(address(12, "文三路", false).dump()))); },
       1, "merchant_id=501&lat=30.641&lng=104.043&to_door=false"},
  };
  for (const auto& st : steps) {
    const size_t before = quotes();
    st.act();
    // For rows with `asks` 0 the wait below is met at once, so this pause is what lets an unwanted
    // request appear.
    test_loop::spin(std::chrono::milliseconds(120));
    ASSERT_TRUE(settled(before + st.asks)) << st.name;
    EXPECT_EQ(quotes(), before + st.asks) << st.name;
    if (st.asks) {
      EXPECT_EQ(lastQuoteQuery(), st.query) << st.name;
    }
    // Because the quote is dropped here, the next row has to ask again even though its query
    // equals the last one sent.
    if (std::string(st.name) == "pickup") {
      EXPECT_FALSE(s.feeQuote) << "pickup clears the quote";
      EXPECT_EQ(s._feeCents(), 0);
    }
  }
  // A failed quote clears the fee: no total, no submission.
  fp.fault("GET", "/orders/delivery-fee", fake::Fault::reply(500, R"({"detail":"计价失败"})"));
  // The last quote was for the ground floor, so this is a real change and triggers the request
  // that the fault answers.
  s.chooseToDoor(true);
  ASSERT_TRUE(until([&] { return !s.feeQuote; }));
  EXPECT_EQ(s.total(), std::nullopt);
}

// A position the platform kept; the route is asked once per page.
class KeptPosition : public locate::Geolocation {
 public:
  Task<bool> serviceEnabled() override { co_return true; }
  Task<locate::LocationPermission> checkPermission() override { co_return locate::LocationPermission::whileInUse; }
  Task<locate::LocationPermission> requestPermission() override { co_return locate::LocationPermission::whileInUse; }
  // Gives other coordinates than the kept position and counts its calls, so the test can tell
  // which of the two sources was used.
  Task<locate::Position> currentPosition(locate::LocationSettings) override {
    ++currentAsked;
    co_return locate::Position{30.60, 104.00};
  }
  Task<std::optional<locate::Position>> lastKnownPosition() override { co_return locate::Position{30.63, 104.03}; }
  int currentAsked = 0;
};

TEST_F(State, WalkingRouteOncePerPage) {
  KeptPosition geo;
  // Only a pointer is handed over, so `geo` has to outlive its use. It is declared first and the
  // override is dropped before the second page opens.
  locate::setGeolocationForTests(&geo);
  auto& s = open();
  s.choosePickup(true);
  ASSERT_TRUE(until([&] { return s.walk.has_value() && !s.walkBusy; }));
  EXPECT_EQ(count("GET", "/geo/route"), 1u);
  EXPECT_EQ(geo.currentAsked, 0) << "the kept position comes first";
  const std::string q = fp.requestsTo("GET", "/geo/route").back().rawQuery;
  EXPECT_NE(q.find("to_lat=30.64&to_lng=104.04&mode=walk"), std::string::npos) << q;
  // The exact converted value is not pinned. The trailing `&` matters: it matches an unconverted
  // 30.63 but not a longer number such as 30.6312.
  EXPECT_EQ(q.find("from_lat=30.63&"), std::string::npos) << "converted to GCJ-02: " << q;
  // Leaving pickup and coming back reuses the route that the page already holds.
  s.choosePickup(false);
  s.choosePickup(true);
  test_loop::spin(std::chrono::milliseconds(150));
  EXPECT_EQ(count("GET", "/geo/route"), 1u);

  // This desktop has no position: no route, no line, nothing stuck.
  locate::setGeolocationForTests(nullptr);
  // A new page could ask for its own route, so the count staying at 1 comes from the missing
  // position and not from the once-per-page rule.
  auto& other = open();
  other.choosePickup(true);
  ASSERT_TRUE(until([&] { return !other.walkBusy; }));
  EXPECT_FALSE(other.walk);
  EXPECT_EQ(count("GET", "/geo/route"), 1u);
}

TEST_F(State, OrderBodies) {
  address(11, "锦华苑", true, {{"floor", 5}, {"has_elevator", false}, {"protect", true}, {"salutation", "李先生"}});
  // Bodies are compared as whole strings, so key order and absent keys count too. Utensils start
  // at 1: plus 1 gives 2 sets, minus 1 gives 0, and zero is still written in the remark. For the
  // protected address, `address` includes the unit but `address_public` does not.
  const struct {
    const char* name;
    bool pickup;
    std::string note;
    int utensilsDelta;
    std::string body;
  } rows[] = {
      {"delivery, a protected address", false, "  少放辣 ", 1,
       R"({"merchant_id":501,"items":[{"dish_id":5011,"quantity":2,"choices":[]}],"pickup":false,"append_to":"","tip_cents":500,)"
       R"("address":"锦华苑 2 单元 502","lat":30.641,"lng":104.043,"contact_name":"李雷","contact_phone":"13900001111","to_door":true,)"
       R"("floor":5,"has_elevator":false,"addr_protect":true,"address_public":"锦华苑","salutation":"李先生","remark":"少放辣;餐具 2 份"})"},
      {"pickup: no address, no tip", true, "", -1,
       R"({"merchant_id":501,"items":[{"dish_id":5011,"quantity":2,"choices":[]}],"pickup":true,"append_to":"","tip_cents":0,"remark":"餐具 0 份"})"},
  };
  for (const auto& r : rows) {
    auto& s = open();
    ASSERT_TRUE(until([&] { return s.feeQuote.has_value(); }));
    // Set in both rows and before pickup is chosen: the pickup row shows that 500 then goes out as
    // `tip_cents` 0.
    s.chooseTip(500);
    s.remark = r.note;
    s.addUtensil(r.utensilsDelta);
    if (r.pickup) s.choosePickup(true);
    // The payment step hands the order back unchanged, which leaves only the order request under
    // test.
    auto outcome = run(s._submit([](models::Order o) -> Task<models::Order> { co_return o; }));
    ASSERT_TRUE(outcome.order) << r.name << ": " << outcome.message;
    EXPECT_EQ(fp.requestsTo("POST", "/orders").back().body, r.body) << r.name;
  }
}

TEST_F(State, RealNameAndOtherRefusals) {
  address(11, "锦华苑", true);
  // Pushed before `line(5013, 1)` runs, as that helper copies the dish from the menu.
  shops().dishes[kShop].push_back(area_shops::makeDish(5013, kShop, "精酿啤酒", 1800, {{"is_alcohol", true}}));
  auto& s = open({line(5013, 1)});
  ASSERT_TRUE(until([&] { return s.feeQuote.has_value(); }));
  auto refused = run(s._submit([](models::Order o) -> Task<models::Order> { co_return o; }));
  EXPECT_FALSE(refused.order);
  EXPECT_NE(refused.message.find("实名认证"), std::string::npos) << refused.message;
  // Both must be reset after a refusal: the page is no longer busy and holds no order, so the same
  // page can submit again below.
  EXPECT_FALSE(s.submitting);
  EXPECT_FALSE(s.created());

  // Verified, the same cart goes through.
  fp.model<area_auth::Model>().profiles[me.id].identityVerified = true;
  auto placed = run(s._submit([](models::Order o) -> Task<models::Order> { co_return o; }));
  EXPECT_TRUE(placed.order);
}

// Once the server has made the order, a failure after it still leaves for that order and
// never places a second one.
TEST_F(State, OneOrderPerCart) {
  address(11, "锦华苑", true);
  // A cart on the server, so that emptying it after the order can be seen.
  shops().carts[{me.id, kShop}] = Seed::array({{{"dish_id", 5011}, {"quantity", 2}, {"choices", Seed::array()}}});
  auto& s = open();
  ASSERT_TRUE(until([&] { return s.feeQuote.has_value(); }));
  // The unreachable `co_return` is what makes this lambda a coroutine. Without it the exception
  // would leave the call itself instead of being raised inside the task.
  auto failingPay = [](models::Order) -> Task<models::Order> {
    throw std::runtime_error("支付组件出错");
    co_return models::Order{};
  };
  auto first = run(s._submit(failingPay));
  ASSERT_TRUE(first.order);
  // A broken payment client's own text never reaches the user.
  EXPECT_EQ(first.message, "支付失败,请稍后再试");
  EXPECT_FALSE(s.submitting);
  // Emptying the cart is awaited separately, because its request may arrive after the outcome has
  // been returned.
  ASSERT_TRUE(until([&] { return count("PUT", "/cart/501") == 1; }));
  EXPECT_EQ(fp.requestsTo("PUT", "/cart/501").back().body, R"({"items":[]})");
  // The page still holds the first order, so submitting again goes back to that one: same number,
  // and the count of order requests stays at 1.
  auto second = run(s._submit(failingPay));
  EXPECT_EQ(second.order->orderNo, first.order->orderNo);
  EXPECT_EQ(count("POST", "/orders"), 1u);
  // Looks at the stored orders as well as the requests. It relies on this user having no order
  // before the test.
  size_t mine = 0;
  for (const auto& [no, o] : orders().orders) mine += o["user_id"] == me.id;
  EXPECT_EQ(mine, 1u);
}

TEST_F(State, ScheduleBounds) {
  const kv_clock::WallTime now = *iso_time::parse("2030-05-01T20:00:00+08:00");
  // The lower bound is inclusive: 29 minutes ahead is refused, exactly 30 is accepted. `now` is
  // passed in, so the real clock plays no part.
  EXPECT_FALSE(checkout_state::scheduleAllowed(now + std::chrono::minutes(20), now));
  EXPECT_FALSE(checkout_state::scheduleAllowed(now + std::chrono::minutes(29), now));
  EXPECT_TRUE(checkout_state::scheduleAllowed(now + std::chrono::minutes(30), now));
  const auto nine = checkout_state::localTime(2030, 5, 2, 9, 0);
  ASSERT_TRUE(nine);
  // 09:00 local is 01:00 UTC, so the check depends on local time being eight hours ahead.
  EXPECT_EQ(iso_time::utcMillis(*nine), "2030-05-02T01:00:00.000Z");
  EXPECT_EQ(checkout_state::remarkText(" 放门口 ", 2), "放门口;餐具 2 份");
  // A note of blanks counts as none, and its separator goes with it.
  EXPECT_EQ(checkout_state::remarkText("  ", 0), "餐具 0 份");
}

// A platform coupon is the platform's subsidy, not the shop's discount: the order's money
// card keeps the shop's share at its 5 % (¥1.13 of ¥22.50: ¥24 food, ¥1 packing, ¥2.50 off).
TEST_F(State, APlatformCouponLeavesTheShopsShareAtItsRate) {
  // The page parses the shop when it opens, so rate, packing fee and promotion have to be changed
  // before that.
  auto& shop = shops().merchants[kShop];
  shop["commission_rate"] = 0.05;
  shop["packing_fee_cents"] = 100;
  shop["promo_rules"] = Seed::array({{{"threshold_cents", 2000}, {"off_cents", 250}}});
  shops().dishes[kShop].push_back(area_shops::makeDish(5013, kShop, "水煮牛肉", 900));
  shops().coupons[me.id] = {{{"id", 1}, {"amount_cents", 500}, {"funder", "platform"}, {"merchant_id", nullptr},
                             {"min_spend_cents", nullptr}, {"usable", true}, {"used", false}, {"note", ""},
                             {"expires_at", "2030-01-01T00:00:00+08:00"}}};
  address(11, "锦华苑", true);
  auto& s = open({line(5011, 1), line(5013, 1)});
  // Submitting before the coupons arrive would place the order without one and leave the subsidy
  // at 0.
  ASSERT_TRUE(until([&] { return s.feeQuote.has_value() && !s.coupons.empty(); }));  // the best coupon applies
  auto paid = [](models::Order o) -> Task<models::Order> { co_return o; };
  auto placed = run(s._submit(paid));
  ASSERT_TRUE(placed.order);
  const models::Order& o = *placed.order;
  EXPECT_EQ(o.foodCents, 2400);
  EXPECT_EQ(o.packingFeeCents, 100);
  EXPECT_EQ(o.discountCents, 250);
  EXPECT_EQ(o.subsidyCents, 500);
  // 5 % of 2400 + 100 − 250 = 2250 is 112.5, rounded up to 113. Taking the 500 subsidy off as well
  // would give 87.5.
  EXPECT_EQ(o.commissionCents, 113);
  const auto split = money_flow_page::orderSplit(o);
  // `back()` on an empty vector is undefined, so the test has to stop here.
  ASSERT_FALSE(split.parts.empty());
  EXPECT_EQ(split.parts.back().note, "服务器、客服与赔付池 · 按商家侧口径 ¥1.13 / ¥22.50 = 5%");
}

}  // namespace
