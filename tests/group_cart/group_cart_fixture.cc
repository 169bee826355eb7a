/*
 * Puts a shop with a small menu and two friends on the fake server, and opens carts and cart
 * states against it. The constructor fills the fake's model first, then parses the client-side
 * shop from that same record, so both sides agree. openCart gives the code that open takes. The
 * states opened here stay in a shared list until the destructor closes them, and their messages
 * and endings collect in the fixture for the tests to check.
 */
#include "group_cart_fixture.h"

#include "runtime/lifecycle.h"

GroupCartTest::GroupCartTest() {
  lin = fp.addUser(fake::User{0, "13900000011", "小林"});
  jie = fp.addUser(fake::User{0, "13900000012", "阿杰"});
  json spicy = {{{"name", "辣度"}, {"required", true}, {"choices", {{{"name", "微辣"}}, {{"name", "特辣"}, {"delta_cents", 100}}}}},
                {{"name", "加料"}, {"multi", true}, {"choices", {{{"name", "加蛋"}, {"delta_cents", 200}}}}}};
  shops().merchants[101] = area_shops::makeMerchant(
      101, "川味小馆", 30.66, 104.06,
      {{"min_order_cents", 2000},
       {"promo_rules",
        {{{"threshold_cents", 3000}, {"off_cents", 500}}, {{"threshold_cents", 3000}, {"off_cents", 400}},
         {{"threshold_cents", 5000}, {"off_cents", 1200}}}}});
  shops().dishes[101] = {area_shops::makeDish(11, 101, "宫保鸡丁", 1500, {{"stock", 3}}),
                         area_shops::makeDish(12, 101, "米饭", 200),
                         area_shops::makeDish(13, 101, "酸辣粉", 1200, {{"options", spicy}}),
                         area_shops::makeDish(14, 101, "冰粉", 600, {{"is_on_sale", false}})};
  shop = models::Merchant::fromJson(Json(shops().merchants[101]));
}

GroupCartTest::~GroupCartTest() {
  // Resuming makes an open state read at once, so the states are closed before the lifecycle,
  // which a test may have left hidden, is put back.
  for (auto& s : opened_) s->close();
  lifecycle::state().set(lifecycle::State::resumed);
  settle(30);
}

std::string GroupCartTest::openCart() {
  const Json reply = run(api.openGroupCart(101));
  const std::string code = reply["code"];
  area_shops::setGroupLineAs(fp, code, lin.id, 12, 0);  // joins with nothing
  area_shops::setGroupLineAs(fp, code, jie.id, 12, 0);
  return code;
}

std::shared_ptr<group_cart::GroupCartState> GroupCartTest::open(const std::string& code) {
  auto s = group_cart::GroupCartState::create(api, shop, code);
  // Connected before start(), so that a cart found ended on the first read is still counted.
  s->snack.connect([this](const std::string& t) { snacks.push_back(t); });
  s->endedSignal.connect([this] { ++endings; });
  opened_.push_back(s);
  s->start();
  // Any of the three outcomes ends the wait; the caller checks which one it got.
  test_loop::runUntil([&] { return s->cart() || s->error() || s->ended(); });
  settle(60);
  return s;
}

void GroupCartTest::advance(std::chrono::milliseconds d) {
  using std::chrono::milliseconds;
  test_loop::advance(d, {milliseconds(500), milliseconds(20), milliseconds(80)});
}
