// The group cart's state against the fake: values derived from the server's map, the
// caller's edits, the owner's checkout, the end of a cart and the poll's lifecycle.
#include "app/shop/dish_detail_state.h"
#include "group_cart_fixture.h"
#include "runtime/lifecycle.h"
#include "support/record_table.h"

using group_cart::GroupCartState;
using group_cart::Json;
namespace texts = group_cart::group_cart_texts;

namespace {

std::string bodyOf(const fake::RecordedRequest& r) { return r.body; }

// The lines are written straight into the fake's cart before the state opens, in shapes the item
// hook need not produce. Together they come to 200 + 1200 + 2 x 1500 + 1400 + 1500 = 7300 cents,
// which passes both the 3000 and the 5000 threshold, so the promo hit must be the one at 5000.
TEST_F(GroupCartTest, ValuesDerivedFromTheMap) {
  const std::string code = openCart();
  // Lines as the server might send them: a stranger without a members entry, notes with
  // blanks, choices in another order.
  const std::string meId = std::to_string(me.id), linId = std::to_string(lin.id);
  cartOf(code)["members"] = {{meId, "测试用户"}, {linId, "小林"}, {std::to_string(jie.id), "阿杰"}};
  cartOf(code)["items"] = {
      {{"uid", 999}, {"dish_id", 12}, {"name", "米饭"}, {"price_cents", 200}, {"quantity", 1}},
      {{"uid", lin.id}, {"dish_id", 13}, {"name", "酸辣粉(微辣)"}, {"price_cents", 1200}, {"quantity", 1},
       {"choices", {"微辣"}}, {"note", " 不要香菜 "}},
      {{"uid", me.id}, {"dish_id", 11}, {"name", "宫保鸡丁"}, {"price_cents", 1500}, {"quantity", 2}, {"note", " 少辣 "}},
      {{"uid", me.id}, {"dish_id", 13}, {"name", "酸辣粉(加蛋/微辣)"}, {"price_cents", 1400}, {"quantity", 1},
       {"choices", {"加蛋", "微辣"}}},
      {{"uid", lin.id}, {"dish_id", 11}, {"name", "宫保鸡丁"}, {"price_cents", 1500}, {"quantity", 1}}};
  auto s = open(code);
  ASSERT_TRUE(s->cart());

  // The stranger's line stands first in the items and still forms the last group, under an empty
  // name: the members decide the order of the groups, not the lines.
  std::string groups;
  for (const auto& g : s->_byPerson()) groups += "[" + s->_nameOf(g.uid) + ":" + std::to_string(g.lines.size()) + "]";
  EXPECT_EQ(groups, "[我:2][小林:2][:1]");  // members in map order, 阿杰 has none, the stranger last

  const std::vector<std::string> spicyEgg{"微辣", "加蛋"};
  // Sums, counts and lookups share one table: a line pointer is turned into 1 for found and 0 for
  // not found.
  struct Case {
    const char* what;
    int64_t got, want;
  } cases[] = {
      {"sum of all lines", GroupCartState::_sum(s->_items()), 200 + 1200 + 3000 + 1400 + 1500},
      {"my sum", GroupCartState::_sum(s->_mine()), 3000 + 1400},
      {"my units of 13, any choices", s->_myQtyOf(13), 1},
      {"everybody's units of 11", s->_cartQtyOf(11), 3},
      {"my line by a choice set in another order", s->_myLine(13, spicyEgg, "") != nullptr, 1},
      {"repeated names count once", s->_myLine(13, {"微辣", "加蛋", "微辣"}, "") != nullptr, 1},
      {"a subset is another line", s->_myLine(13, {"微辣"}, "") != nullptr, 0},
      {"notes compare trimmed", s->_myLine(11, {}, "少辣  ") != nullptr, 1},
      {"another note is another line", s->_myLine(11, {}, "") != nullptr, 0},
      {"a friend's line is not mine", s->_myLine(13, {"微辣"}, "不要香菜") != nullptr, 0},
      {"total_cents as sent", s->totalCents(), 7300},
      {"the highest threshold reached", s->_promoHit()->thresholdCents, 5000},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(s->_nameOf("999"), "");
  EXPECT_EQ(s->_nameOf(linId), "小林");
}

// Names are shown as they come, whatever their type: a member's name or a line's name
// that is no text shows as its JSON text, a null one as nothing.
TEST_F(GroupCartTest, NamesOfAnyTypeShowAsText) {
  const std::string code = openCart();
  const std::string linId = std::to_string(lin.id), jieId = std::to_string(jie.id);
  // Covers a number, a null and an object as names; the object has to come out as compact JSON.
  cartOf(code)["members"] = {{std::to_string(me.id), "测试用户"}, {linId, 8848}, {jieId, nullptr}, {"5", {{"nick", "x"}}}};
  auto s = open(code);
  ASSERT_TRUE(s->cart());
  EXPECT_EQ(s->_nameOf(linId), "8848");
  EXPECT_EQ(s->_nameOf(jieId), "");
  EXPECT_EQ(s->_nameOf("5"), R"({"nick":"x"})");

  // The menu has dishes 11 to 14 only, so neither line can be matched. Both go to the missing list
  // in line order, under whatever name the line carries; one without a name gives an empty string.
  const Json gone = {{"dish_id", 99}, {"name", 42}, {"quantity", 1}};
  const Json unnamed = {{"dish_id", 98}, {"quantity", 1}};
  const auto merged = group_cart::mergeForCheckout({&gone, &unnamed}, s->menu());
  EXPECT_EQ(merged.missing, (std::vector<std::string>{"42", ""}));
}

// Two units at 1500 make exactly 3000, so reaching a threshold includes being equal to it. Two
// promos share that threshold, 500 off and 400 off, and the one listed first in the shop's rules
// wins.
TEST_F(GroupCartTest, PromoHitPicksTheFirstOfEqualThresholds) {
  const std::string code = openCart();
  friendSets(lin, code, 11, 2);  // ¥30
  auto s = open(code);
  ASSERT_TRUE(s->_promoHit());
  EXPECT_EQ(s->_promoHit()->offCents, 500);
  // The hook sets the line's quantity and does not add to it: 2 becomes 1, the sum falls to 1500
  // and no promo is reached.
  friendSets(lin, code, 11, 1);
  run(s->sync());
  EXPECT_FALSE(s->_promoHit());
}

// The stock limit counts everybody's units: 小林's 2 plus the caller's 1 fill the stock of 3,
// although the caller's own line holds a single unit.
TEST_F(GroupCartTest, BumpStopsSilentlyAtTheCartsStockAndSendsZeroForTheLastUnit) {
  const std::string code = openCart();
  friendSets(lin, code, 11, 2);
  auto s = open(code);
  // There is no line to raise yet, so the dish id is passed on its own. _bump is not awaited here;
  // the loop has to run until the new cart shows the unit. The body leaves out choices and note
  // because both are empty.
  s->_bump(nullptr, s->dishOf(11), +1, 11);
  test_loop::runUntil([&] { return s->_cartQtyOf(11) == 3; });
  ASSERT_EQ(itemCalls(code).size(), 1u);
  EXPECT_EQ(bodyOf(itemCalls(code).back()), R"({"dish_id":11,"quantity":1})");
  ASSERT_EQ(s->_cartQtyOf(11), 3);  // the stock

  s->_bump(s->_myLine(11, {}, ""), s->dishOf(11), +1);
  settle();
  EXPECT_EQ(itemCalls(code).size(), 1u);  // nothing sent, nothing shown
  EXPECT_TRUE(snacks.empty());

  // The body carries the line's new quantity, not the step, so taking away the last unit sends 1 -
  // 1 = 0.
  s->_bump(s->_myLine(11, {}, ""), s->dishOf(11), -1);
  test_loop::runUntil([&] { return s->_myQtyOf(11) == 0; });
  EXPECT_EQ(bodyOf(itemCalls(code).back()), R"({"dish_id":11,"quantity":0})");
  EXPECT_EQ(s->_myQtyOf(11), 0);
  // With the line gone the result would be -1, and no request goes out: the count stays at two,
  // one for the add and one for the removal.
  s->_bump(nullptr, s->dishOf(11), -1, 11);  // below 0: nothing
  settle();
  EXPECT_EQ(itemCalls(code).size(), 2u);

  // A line's choices and trimmed note go with it; a dish off the menu has no limit here.
  friendSets(lin, code, 11, 0);
  run(s->_setLine(13, 1, {"特辣"}, "少放醋"));
  s->_bump(s->_myLine(13, {"特辣"}, "少放醋"), nullptr, +1);
  test_loop::runUntil([&] { return s->_myQtyOf(13) == 2; });
  EXPECT_EQ(bodyOf(itemCalls(code).back()), R"({"dish_id":13,"quantity":2,"choices":["特辣"],"note":"少放醋"})");
}

TEST_F(GroupCartTest, DishPagePicksRaiseTheLineOfTheSameChoicesAndNote) {
  const std::string code = openCart();
  auto s = open(code);
  // Each quantity is the line's total after the pick: 2, then 2 + 1 = 3, then 1 for the line
  // without a note. The choices go out in the order of the latest pick, even when the line it
  // raises was made with another order, and an empty note is left out of the body.
  const std::vector<std::string> bodies = {
      R"({"dish_id":13,"quantity":2,"choices":["微辣","加蛋"],"note":"不要香菜"})",
      R"({"dish_id":13,"quantity":3,"choices":["加蛋","微辣"],"note":"不要香菜"})",
      R"({"dish_id":13,"quantity":1,"choices":["加蛋","微辣"]})",
  };
  // Each pick is followed by a wait, so that the next one finds the previous result in the state's
  // cart and can add to it.
  s->addPick(13, DishPick{{"微辣", "加蛋"}, "不要香菜", 2});
  test_loop::runUntil([&] { return s->_myQtyOf(13) == 2; });
  s->addPick(13, DishPick{{"加蛋", "微辣"}, "不要香菜", 1});  // the same line, choices in another order
  test_loop::runUntil([&] { return s->_myQtyOf(13) == 3; });
  s->addPick(13, DishPick{{"加蛋", "微辣"}, "", 1});  // another note: a line of its own
  test_loop::runUntil([&] { return s->_myQtyOf(13) == 4; });
  const auto calls = itemCalls(code);
  ASSERT_EQ(calls.size(), bodies.size());
  for (size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(calls[i].body, bodies[i]) << i;
  EXPECT_EQ(s->_mine().size(), 2u);
  EXPECT_EQ(s->_myQtyOf(13), 4);
}

TEST_F(GroupCartTest, CheckoutLocksFirstAndMergesEveryMembersLines) {
  const std::string code = openCart();
  friendSets(lin, code, 13, 1, {"微辣"}, "不要香菜");
  friendSets(jie, code, 11, 1);
  auto s = open(code);
  run(s->_setLine(13, 2, {"微辣"}, ""));
  run(s->_setLine(13, 1, {"特辣"}, ""));
  // Drops the requests made while opening and editing, so that the front of the list below is the
  // checkout's own first request.
  fp.clearRequests();

  // The call runs as far as its first wait before it returns, which is why busy is already set.
  // Holding the task unfinished lets a second checkout come in between; that one must give no
  // lines and send no second lock.
  Task<std::optional<std::vector<models::CartLine>>> first = s->_checkout();
  EXPECT_TRUE(s->busy());
  auto second = run(s->_checkout());  // a second tap while busy
  EXPECT_FALSE(second);
  auto lines = run(std::move(first));
  ASSERT_TRUE(lines);
  // Lines merge by dish and choice set, whoever ordered them and whatever their notes: 小林's 1 and
  // the caller's 2 of 13 with 微辣 become 3, while the one with 特辣 stays apart.
  EXPECT_EQ(cartText(*lines), "[13x3(微辣), 11x1, 13x1(特辣)]");
  EXPECT_FALSE(s->busy());
  ASSERT_EQ(fp.requestsTo("POST", "/group-carts/" + code + "/lock").size(), 1u);
  EXPECT_EQ(fp.requests().front().body, R"({"locked":true})");  // the lock came first
  EXPECT_TRUE(s->locked());  // its reply is the stored cart

  // Locked already: no second lock.
  auto again = run(s->_checkout());
  ASSERT_TRUE(again);
  EXPECT_EQ(fp.requestsTo("POST", "/group-carts/" + code + "/lock").size(), 1u);
}

TEST_F(GroupCartTest, CheckoutStopsOnADishOffTheMenuAndLeavesTheCartLocked) {
  const std::string code = openCart();
  friendSets(lin, code, 12, 2);
  friendSets(jie, code, 11, 1);
  // The menu is changed before the state opens, because opening is when the state fetches it; the
  // cart keeps its line for the dish.
  auto& menu = shops().dishes[101];
  menu.erase(menu.begin() + 1);  // 米饭 leaves the menu
  auto s = open(code);
  // The lock is taken before the lines are matched with the menu. The refusal therefore gives no
  // lines at all, not even 阿杰's, and leaves the cart locked while busy is cleared.
  EXPECT_FALSE(run(s->_checkout()));
  ASSERT_FALSE(snacks.empty());
  EXPECT_EQ(snacks.back(), "「米饭」在菜单里找不到了(可能刚下架)。解锁后让点它的人删掉,再来结算");
  EXPECT_FALSE(s->busy());
  EXPECT_TRUE(s->locked());
  EXPECT_EQ(cartOf(code)["locked"], true);

  // Unlocked, the friend takes the line away, and the checkout goes through.
  run(s->_unlock());
  EXPECT_FALSE(s->locked());
  friendSets(lin, code, 12, 0);
  // The friend's change went straight to the fake. Without this read the state would still hold
  // the 米饭 line and the checkout would stop on it again.
  run(s->sync());
  auto lines = run(s->_checkout());
  ASSERT_TRUE(lines);
  EXPECT_EQ(cartText(*lines), "[11x1]");
}

TEST_F(GroupCartTest, MembersCannotLockAndNobodyEditsALockedCart) {
  const std::string code = openCart();
  // Ownership comes from the cart's owner_id, so changing it before the first read turns the
  // signed-in user into a plain member.
  cartOf(code)["owner_id"] = lin.id;  // the friend's cart
  friendSets(jie, code, 11, 1);
  auto s = open(code);
  EXPECT_FALSE(s->isOwner());
  EXPECT_FALSE(run(s->_checkout()));
  ASSERT_EQ(snacks.size(), 1u);
  EXPECT_EQ(snacks.back(), "只有发起人能锁单");
  EXPECT_FALSE(s->busy());
  EXPECT_FALSE(s->locked());

  // Set on the fake with no read after it: the state still holds an unlocked cart when the edit
  // starts, as when the owner locks between two polls.
  cartOf(code)["locked"] = true;
  run(s->_setLine(12, 1, {}, ""));
  EXPECT_EQ(snacks.back(), "拼单已锁单,解锁后才能改");
  EXPECT_EQ(s->_myQtyOf(12), 0);
  EXPECT_THROW(friendSets(jie, code, 12, 1), fake::HttpError);
}

TEST_F(GroupCartTest, AnEndedCartClosesOnceOnTheFirstOrALaterRead) {
  struct Case {
    const char* what;
    bool expired;     // kept and expired, or gone
    bool firstRead;   // ends before the page ever had the cart
  } cases[] = {{"expired, first read", true, true}, {"gone, later read", false, false}, {"expired, later read", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Messages and endings belong to the fixture and would add up across the cases, while the
    // checks below compare exact values.
    snacks.clear();
    endings = 0;
    const std::string code = openCart();
    if (c.firstRead) area_shops::endGroupCart(fp, code, c.expired);
    auto s = open(code);
    if (!c.firstRead) {
      EXPECT_TRUE(s->cart());
      area_shops::endGroupCart(fp, code, c.expired);
      // Two reads in flight: the page still closes once.
      detach(s->sync());
      // Three seconds bring the poll's own tick, the second read beside the sync started above.
      advance(std::chrono::seconds(3));
    }
    EXPECT_TRUE(s->ended());
    EXPECT_EQ(endings, 1);
    EXPECT_EQ(snacks, std::vector<std::string>{group_cart::kEndedText});
    EXPECT_FALSE(s->polling());
    // Seven seconds would hold two ticks of a 3 s poll, so an unchanged count shows that the
    // polling has really stopped.
    const size_t before = reads(code);
    advance(std::chrono::seconds(7));
    EXPECT_EQ(reads(code), before);
  }
}

TEST_F(GroupCartTest, OtherFailuresShowTheErrorUntilACartArrivesThenKeepTheLastCart) {
  const std::string code = openCart();
  // The fault answers one read only and is set before opening, so the first read fails and the
  // retry gets through.
  fp.fault("GET", "/group-carts/{code}", fake::Fault::reply(500, R"({"detail":"服务开小差了"})").times(1));
  auto s = open(code);
  ASSERT_TRUE(s->error());
  EXPECT_EQ(*s->error(), "服务开小差了");
  s->retry();
  // The error is cleared by retry() itself, before any reply has come in.
  EXPECT_FALSE(s->error());
  test_loop::runUntil([&] { return s->cart().has_value(); });
  ASSERT_TRUE(s->cart());

  friendSets(lin, code, 12, 1);
  // The same failure with a cart already shown is silent: no error, no message, and 小林's new unit
  // stays unseen until the next read that succeeds.
  fp.fault("GET", "/group-carts/{code}", fake::Fault::reply(500, R"({"detail":"服务开小差了"})").times(1));
  run(s->sync());
  EXPECT_FALSE(s->error());
  EXPECT_EQ(s->_cartQtyOf(12), 0);  // the last cart stays
  run(s->sync());
  EXPECT_EQ(s->_cartQtyOf(12), 1);
  EXPECT_TRUE(snacks.empty());
}

TEST_F(GroupCartTest, PollFollowsTheLifecycle) {
  const std::string code = openCart();
  auto s = open(code);
  ASSERT_EQ(fp.requests().size() >= 2, true);
  EXPECT_EQ(fp.requestsTo("GET", "/merchants/101/dishes").size(), 1u);  // the menu, then one read
  EXPECT_EQ(reads(code), 1u);
  advance(std::chrono::milliseconds(2500));
  EXPECT_EQ(reads(code), 1u);  // the poll's first tick is 3 s after opening
  advance(std::chrono::milliseconds(500));
  EXPECT_EQ(reads(code), 2u);

  lifecycle::state().set(lifecycle::State::inactive);  // still polling
  advance(std::chrono::seconds(3));
  EXPECT_EQ(reads(code), 3u);
  lifecycle::state().set(lifecycle::State::hidden);
  // Time for three ticks passes while hidden, and none of them reads.
  advance(std::chrono::seconds(9));
  EXPECT_EQ(reads(code), 3u);
  EXPECT_FALSE(s->polling());

  lifecycle::state().set(lifecycle::State::resumed);  // one read at once, then every 3 s
  // The clock is not moved here, so this read comes from the resume itself and not from a timer.
  // The next one is due a full 3 s later: nothing after 2.5 s, one after 500 ms more.
  test_loop::runUntil([&] { return reads(code) == 4; });
  EXPECT_EQ(reads(code), 4u);
  advance(std::chrono::milliseconds(2500));
  EXPECT_EQ(reads(code), 4u);
  advance(std::chrono::milliseconds(500));
  EXPECT_EQ(reads(code), 5u);

  s->close();  // closing cancels the poll
  advance(std::chrono::seconds(6));
  EXPECT_EQ(reads(code), 5u);
}

TEST_F(GroupCartTest, CopyAndSendPutTextOnTheClipboard) {
  const std::string code = openCart();
  auto s = open(code);
  s->_copy();
  s->_sendToFriends();
  // The loop does not run between the calls and this check, so both messages have been emitted by
  // the time the calls return.
  EXPECT_EQ(snacks, (std::vector<std::string>{"拼单码已复制", "已复制"}));
  EXPECT_EQ(group_cart::invitation("川味小馆", "246810"),
            "来一起拼「川味小馆」:打开Corvane,进这家店,点右上角的「拼单」→「输码加入拼单」,拼单码 246810(开车起 2 "
            "小时内有效)");
}

TEST(GroupCartTexts, CheckoutButtonAndMinimum) {
  // Amounts are in cents. The button drops trailing zeros: 2000 - 1550 = 450 reads ¥4.5. Without a
  // minimum an empty cart shows the normal label but stays disabled, since there is nothing to
  // order; busy disables the button and leaves its label alone.
  struct Case {
    bool hasLines;
    int64_t sum, min;
    bool locked, busy;
    const char* label;
    bool enabled;
  } cases[] = {
      {false, 0, 2000, false, false, "¥20 起送", false},
      {false, 0, 0, false, false, "锁单并去结算", false},
      {true, 1550, 2000, false, false, "差 ¥4.5 起送", false},
      {true, 2000, 2000, false, false, "锁单并去结算", true},
      {true, 2600, 2000, true, false, "去结算", true},
      {true, 2600, 2000, true, true, "去结算", false},
  };
  for (const auto& c : cases) {
    const auto b = texts::checkoutButton(c.hasLines, c.sum, c.min, c.locked, c.busy);
    EXPECT_EQ(b.label, c.label) << c.sum << "/" << c.min;
    EXPECT_EQ(b.enabled, c.enabled) << c.label;
  }
  // The note shows the same 450 cents with two decimals, as ¥4.50, and is empty when the shop has
  // no minimum.
  EXPECT_EQ(texts::minimumNote(1550, 2000), "还差 ¥4.50 起送");
  EXPECT_EQ(texts::minimumNote(2000, 2000), "已够起送");
  EXPECT_EQ(texts::minimumNote(1550, 0), "");
  EXPECT_EQ(texts::promoText({3000, 500}), "满 30 减 5 · 结算时按合计算");
  EXPECT_EQ(texts::promoText({2050, 250}), "满 20.5 减 2.5 · 结算时按合计算");
  EXPECT_EQ(texts::companionLockedText(3, 4550, 1200), "发起人正在结算。这一车共 3 人、¥45.50;你点的 ¥12.00。");
  EXPECT_EQ(texts::specLabel(0), "选规格");
  EXPECT_EQ(texts::specLabel(3), "选规格,已加 3 份");
}

}  // namespace

// The server lists members in the order they joined, and so does the cart.
TEST_F(GroupCartTest, MembersComeInTheOrderTheyJoined) {
  // The cart is opened by hand because openCart would let 小林 join first, and then the order of
  // joining and the order of the ids would be the same.
  const Json reply = run(api.openGroupCart(101));
  const std::string code = reply["code"];
  area_shops::setGroupLineAs(fp, code, jie.id, 12, 0);  // 阿杰 first, though 小林's id is lower
  area_shops::setGroupLineAs(fp, code, lin.id, 12, 0);
  auto s = open(code);
  ASSERT_TRUE(s->cart());
  std::vector<std::string> ids;
  for (const auto& [id, name] : s->members()) ids.push_back(id);
  // Holds only while the members stay in an ordered_json; a plain json object sorts its keys and
  // would put 小林 before 阿杰.
  EXPECT_EQ(ids, (std::vector<std::string>{std::to_string(me.id), std::to_string(jie.id), std::to_string(lin.id)}));
}

// The poll mostly reads the cart it already shows: such a read changes nothing; a friend's
// new line does.
TEST_F(GroupCartTest, AnUnchangedReadChangesNothing) {
  const std::string code = openCart();
  auto s = open(code);
  int changes = 0;
  // Connected after open() has returned, so the change made by the first read is not counted.
  sigc::connection counted = s->changed.connect([&] { ++changes; });
  advance(std::chrono::seconds(3));
  // Makes sure that the poll did read; without it, zero changes would prove nothing.
  ASSERT_EQ(reads(code), 2u);
  EXPECT_EQ(changes, 0);
  friendSets(lin, code, 12, 1);
  advance(std::chrono::seconds(3));
  ASSERT_EQ(reads(code), 3u);
  EXPECT_EQ(changes, 1);
  // The handler refers to a local counter, while the fixture keeps the state alive past the end of
  // this test body, so it must be disconnected here.
  counted.disconnect();
}
