// The group cart screen in a real window against the fake: owner and member, locked and
// unlocked, the dish page in group mode and the end of a cart, with screenshots.
#include <gtkmm.h>

#include "app/checkout/checkout_page.h"
#include "app/destinations.h"
#include "app/group_cart/group_cart_page.h"
#include "app/shop/dish_detail_page.h"
#include "group_cart_fixture.h"
#include "runtime/clipboard.h"
#include "runtime/navigator.h"
#include "shared/kit/kv_style.h"
#include "support/widget_texts.h"
#include "support/window.h"
#include "support/pointer.h"

using widget_texts::ofClass;
using widget_texts::shows;

namespace {

class GroupCartPageTest : public GroupCartTest {
 protected:
  GroupCartPageTest() : win(app.overlay(), app.navigator(), 800, 1000) { kv_style::installTheme(); }
  ~GroupCartPageTest() override {
    while (win.nav.depth() > 1) {
      win.nav.pop();
      win.nav.finishTransition();
    }
    settle(50);
  }

  GroupCartPage* openPage(const std::string& code) {
    if (win.nav.depth() == 0) {  // the shop page below it
      detach(win.nav.push(test_window::page("川味小馆")));
      win.nav.finishTransition();
    }
    auto* page = Gtk::make_managed<GroupCartPage>(app.pageContext(), shop, code);
    page->state().snack.connect([this](const std::string& t) { snacks.push_back(t); });
    detach(win.nav.push(page));
    win.nav.finishTransition();
    test_loop::runUntil([&] { return page->state().cart() || page->state().error() || page->state().ended(); });
    settle(200);
    test_window::settle();
    return page;
  }
  void redrawn() {
    settle(150);
    test_window::settle();
  }
  void shot(const std::string& name) { test_window::screenshot(win.win, name); }

  // A cart of three with lines of everybody; `owner` is who opened it.
  std::string busyCart(const fake::User* owner) {
    const std::string code = openCart();
    if (owner) cartOf(code)["owner_id"] = owner->id;
    friendSets(lin, code, 13, 1, {"微辣"}, "不要香菜");
    friendSets(lin, code, 12, 2);
    friendSets(jie, code, 11, 1);
    area_shops::setGroupLineAs(fp, code, me.id, 13, 1, {"特辣", "加蛋"});
    area_shops::setGroupLineAs(fp, code, me.id, 11, 1);
    return code;
  }

  test_window::Window win;
};

TEST_F(GroupCartPageTest, OwnerUnlockedEditsOwnLinesOnly) {
  const std::string code = busyCart(nullptr);
  auto* page = openPage(code);
  for (const char* t : {"拼单 · 川味小馆", "拼单码 · 2 小时有效", "3 人在车上", "你(发起人)", "小林", "阿杰", "已点",
                        "已够起送", "我", "加菜", "只列在售有库存的", "锁单后同伴不能再改菜", "锁单并去结算", "¥61.00",
                        "各自加菜,发起人一次性支付;起送价与满减按合计算。", "备注:不要香菜", "酸辣粉(微辣) ×1"})
    EXPECT_TRUE(shows(*page, t)) << t;
  EXPECT_FALSE(shows(*page, "冰粉"));  // off sale
  EXPECT_EQ(ofClass(*page, "group-line-stepper").size(), 2u);  // my two lines, none of the friends'
  EXPECT_EQ(ofClass(*page, "group-dish-row").size(), 3u);
  auto specs = ofClass(*page, "group-spec");
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_EQ(specs[0]->get_accessible()->get_name(), "选规格,已加 1 份");
  ASSERT_EQ(ofClass(*page, "group-checkout").size(), 1u);
  EXPECT_TRUE(ofClass(*page, "group-checkout")[0]->get_sensitive());
  shot("group_cart_owner_unlocked");

  // The copy button, then "发给朋友".
  pointer::reveal(*ofClass(*page, "group-copy")[0]);
  EXPECT_TRUE(pointer::press(*ofClass(*page, "group-copy")[0]));
  EXPECT_EQ(test_loop::await(clipboard::getText()).value_or(""), code);
  pointer::reveal(*ofClass(*page, "group-send")[0]);
  EXPECT_TRUE(pointer::press(*ofClass(*page, "group-send")[0]));
  EXPECT_EQ(test_loop::await(clipboard::getText()).value_or(""), group_cart::invitation("川味小馆", code));
  EXPECT_EQ(snacks, (std::vector<std::string>{"拼单码已复制", "已复制"}));
}

TEST_F(GroupCartPageTest, LabelsOfAnEmptyCartAndOneBelowTheMinimum) {
  const std::string code = openCart();
  auto* page = openPage(code);
  EXPECT_FALSE(shows(*page, "已点"));
  auto* go = static_cast<Gtk::Button*>(ofClass(*page, "group-checkout")[0]);
  EXPECT_EQ(go->get_label(), "¥20 起送");
  EXPECT_FALSE(go->get_sensitive());

  friendSets(lin, code, 12, 1);
  friendSets(jie, code, 13, 1, {"微辣"});
  run(page->state().sync());  // ¥14, the shop asks ¥20
  redrawn();
  EXPECT_TRUE(shows(*page, "还差 ¥6.00 起送"));
  go = static_cast<Gtk::Button*>(ofClass(*page, "group-checkout")[0]);
  EXPECT_EQ(go->get_label(), "差 ¥6 起送");
  EXPECT_FALSE(go->get_sensitive());
  EXPECT_TRUE(shows(*page, "点菜名可以选规格、写备注(比如「不要香菜」),下单时一起带给商家。"));
}

TEST_F(GroupCartPageTest, OwnerLockedSeesDimmedDishesAndUnlock) {
  const std::string code = busyCart(nullptr);
  cartOf(code)["locked"] = true;
  auto* page = openPage(code);
  for (const char* t : {"已锁单 · 不能再改菜", "同伴都改不了菜了。去结算付款;有人漏点就先解锁。", "锁单了,解锁之后才能改",
                        "已锁单,同伴改不了菜", "去结算", "解锁"})
    EXPECT_TRUE(shows(*page, t)) << t;
  EXPECT_FALSE(shows(*page, "拼单码 · 2 小时有效"));
  EXPECT_FALSE(shows(*page, "人在车上"));
  EXPECT_TRUE(ofClass(*page, "group-line-stepper").empty());
  for (auto* stepper : ofClass(*page, "group-dish-stepper")) EXPECT_FALSE(stepper->get_sensitive());
  EXPECT_FALSE(shows(*page, "点菜名可以选规格"));
  shot("group_cart_owner_locked");

  // A tap on a dimmed row opens nothing.
  const size_t depth = win.nav.depth();
  // Through the window's routing, whatever the row's state: a dimmed row may refuse it.
  Gtk::Widget& dimmed = *ofClass(*page, "group-dish-row")[0];
  int rowX = 0, rowY = 0;
  ASSERT_TRUE(dimmed.translate_coordinates(win.win, 10, 10, rowX, rowY));
  test_window::clickAt(win.win, rowX, rowY);
  redrawn();
  EXPECT_EQ(win.nav.depth(), depth);

  pointer::reveal(*ofClass(*page, "group-unlock")[0]);
  EXPECT_TRUE(pointer::press(*ofClass(*page, "group-unlock")[0]));
  test_loop::runUntil([&] { return !page->state().locked(); });
  redrawn();
  EXPECT_FALSE(page->state().locked());
  EXPECT_TRUE(shows(*page, "拼单码 · 2 小时有效"));
}

TEST_F(GroupCartPageTest, MemberViewsUnlockedAndLocked) {
  const std::string code = busyCart(&lin);
  auto* page = openPage(code);
  EXPECT_TRUE(shows(*page, "小林(发起人)"));
  EXPECT_TRUE(shows(*page, "点好了等发起人锁单结算就行"));
  EXPECT_TRUE(ofClass(*page, "group-checkout").empty());
  EXPECT_EQ(ofClass(*page, "group-line-stepper").size(), 2u);
  shot("group_cart_member_unlocked");

  cartOf(code)["locked"] = true;
  run(page->state().sync());
  redrawn();
  for (const char* t : {"已锁单 · 不能再改菜", "发起人正在结算。这一车共 3 人、¥61.00;你点的 ¥30.00。", "你点的", "这一车",
                        "酸辣粉(特辣/加蛋) ×1", "小林(发起人)", "满 50 减 12 · 结算时按合计算", "−¥12.00", "发起人结算中…",
                        "你不用付钱,也不用等着操作。订单记在发起人名下、送到发起人填的地址,你的「我的订单」里不会有这一单;钱怎么分你们自己商量,平台不代收。"})
    EXPECT_TRUE(shows(*page, t)) << t;
  EXPECT_TRUE(ofClass(*page, "group-dish-row").empty());
  EXPECT_TRUE(ofClass(*page, "group-line-stepper").empty());
  EXPECT_FALSE(shows(*page, "加菜"));
  shot("group_cart_member_locked");
}

TEST_F(GroupCartPageTest, TheDishPageInGroupModeAddsToTheCallersLine) {
  const std::string code = openCart();
  friendSets(lin, code, 11, 2);
  auto* page = openPage(code);
  detach(page->openDish(*page->state().dishOf(13)));
  win.nav.finishTransition();
  test_window::settle();
  auto* dish = dynamic_cast<DishDetailPage*>(win.nav.currentPage());
  ASSERT_NE(dish, nullptr);
  EXPECT_TRUE(dish->state().groupMode());
  EXPECT_TRUE(shows(*dish, "加进拼单"));
  dish->state().tap(1, "加蛋");
  dish->pressAdd();
  win.nav.finishTransition();
  test_loop::runUntil([&] { return page->state()._myQtyOf(13) == 1; });
  redrawn();
  ASSERT_FALSE(itemCalls(code).empty());
  EXPECT_EQ(itemCalls(code).back().body, R"({"dish_id":13,"quantity":1,"choices":["微辣","加蛋"]})");
  EXPECT_EQ(ofClass(*page, "group-spec")[0]->get_accessible()->get_name(), "选规格,已加 1 份");

  // The dish page counts the whole group's units against the stock.
  detach(page->openDish(*page->state().dishOf(11)));
  win.nav.finishTransition();
  test_window::settle();
  dish = dynamic_cast<DishDetailPage*>(win.nav.currentPage());
  ASSERT_NE(dish, nullptr);
  EXPECT_EQ(dish->state().room(), 1);
}

TEST_F(GroupCartPageTest, CheckoutOpensTheOrderWithTheGroupCode) {
  const std::string code = busyCart(nullptr);
  auto* page = openPage(code);
  pointer::reveal(*ofClass(*page, "group-checkout")[0]);
  EXPECT_TRUE(pointer::press(*ofClass(*page, "group-checkout")[0]));
  test_loop::runUntil([&] { return win.nav.currentPage() != page; });
  win.nav.finishTransition();
  test_window::settle();
  auto* checkout = dynamic_cast<CheckoutPage*>(win.nav.currentPage());
  ASSERT_NE(checkout, nullptr);
  EXPECT_EQ(checkout->state().groupCode(), code);
  EXPECT_EQ(cartOf(code)["locked"], true);
}

TEST_F(GroupCartPageTest, AnEndedCartClosesThePage) {
  const std::string code = busyCart(nullptr);
  auto* page = openPage(code);
  ASSERT_TRUE(page->state().cart());
  const size_t depth = win.nav.depth();
  area_shops::endGroupCart(fp, code, false);
  advance(std::chrono::seconds(3));
  win.nav.finishTransition();
  test_window::settle();
  EXPECT_EQ(win.nav.depth(), depth - 1);
  EXPECT_EQ(snacks, std::vector<std::string>{group_cart::kEndedText});
}

// The checkout and retry buttons change the state from their own clicks, and the change
// rebuilds the part of the page that holds them: the redraw waits for the click to end.
TEST_F(GroupCartPageTest, AButtonWhoseClickRebuildsItsOwnPartOfThePage) {
  const std::string code = busyCart(nullptr);
  fp.fault("GET", "/group-carts/{code}", fake::Fault::reply(500, R"({"detail":"服务开小差了"})").times(1));
  auto* page = openPage(code);
  ASSERT_TRUE(page->state().error());
  test_loop::runUntil([&] { return shows(*page, "重试"); });
  Gtk::Widget* retry = nullptr;
  for (auto* w : widget_texts::shown(*page))
    if (auto* b = dynamic_cast<Gtk::Button*>(w); b && widget_texts::shows(*b, "重试")) retry = b;
  ASSERT_NE(retry, nullptr);
  // Whether the button is still in the window once the page's own handler has run: a
  // redraw inside that handler would already have taken it out.
  auto inWindowAfterItsClick = [](Gtk::Widget& button, bool& flag) {
    flag = false;
    g_signal_connect_after(button.gobj(), "clicked", G_CALLBACK(+[](GtkButton* self, gpointer out) {
                             *static_cast<bool*>(out) = gtk_widget_is_toplevel(gtk_widget_get_toplevel(GTK_WIDGET(self)));
                           }),
                           &flag);
  };
  bool retryStayed = false;
  inWindowAfterItsClick(*retry, retryStayed);
  EXPECT_TRUE(pointer::press(*retry));  // the error view goes with its button
  EXPECT_TRUE(retryStayed);
  ASSERT_TRUE(test_loop::runUntil([&] { return page->state().cart().has_value(); }));
  redrawn();
  EXPECT_TRUE(shows(*page, "锁单并去结算"));
  EXPECT_FALSE(shows(*page, "服务开小差了"));

  // The lock fails: busy redraws the bar under the click, the failure redraws it again.
  fp.fault("POST", "/group-carts/{code}/lock", fake::Fault::reply(500, R"({"detail":"锁单失败了"})").times(1));
  auto checkout = ofClass(*page, "group-checkout");
  ASSERT_EQ(checkout.size(), 1u);
  bool checkoutStayed = false;
  inWindowAfterItsClick(*checkout[0], checkoutStayed);
  EXPECT_TRUE(pointer::press(*checkout[0]));
  EXPECT_TRUE(checkoutStayed);
  ASSERT_TRUE(test_loop::runUntil([&] { return !snacks.empty(); }));
  redrawn();
  EXPECT_EQ(snacks.back(), "锁单失败了");
  EXPECT_FALSE(page->state().busy());
  auto again = ofClass(*page, "group-checkout");
  ASSERT_EQ(again.size(), 1u);
  EXPECT_TRUE(again[0]->get_sensitive());
  EXPECT_EQ(win.nav.currentPage(), page);
}

// A poll that reads the same cart leaves every widget where it was; a friend's changed
// line rebuilds that row and the figures it moves, nothing else.
TEST_F(GroupCartPageTest, AReadRebuildsOnlyWhatChanged) {
  const std::string code = busyCart(nullptr);
  auto* page = openPage(code);
  redrawn();
  const auto before = widget_texts::shown(*page);
  const size_t readsBefore = reads(code);
  advance(std::chrono::seconds(3));
  redrawn();
  ASSERT_EQ(reads(code), readsBefore + 1);
  EXPECT_EQ(widget_texts::shown(*page), before);

  auto blockOf = [&](const std::string& name) -> Gtk::Widget* {
    for (auto* b : ofClass(*page, "group-person"))
      if (shows(*b, name)) return b;
    return nullptr;
  };
  Gtk::Widget* lins = blockOf("小林");
  Gtk::Widget* jies = blockOf("阿杰");
  Gtk::Widget* mine = blockOf("我");
  ASSERT_TRUE(lins && jies && mine);
  const auto lines = ofClass(*page, "group-line");
  ASSERT_EQ(lines.size(), 5u);
  // 小林's rice is the fourth line: after my two and 小林's noodles.
  ASSERT_TRUE(shows(*lines[3], "米饭 ×2"));
  const auto dishes = ofClass(*page, "group-dish-row");
  const auto card = ofClass(*page, "group-code-card");
  ASSERT_EQ(card.size(), 1u);
  friendSets(lin, code, 12, 3);
  advance(std::chrono::seconds(3));
  redrawn();
  EXPECT_EQ(blockOf("小林"), lins);
  EXPECT_EQ(blockOf("阿杰"), jies);
  EXPECT_EQ(blockOf("我"), mine);
  const auto linesNow = ofClass(*page, "group-line");
  ASSERT_EQ(linesNow.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == 3) {
      EXPECT_NE(linesNow[i], lines[i]);
      EXPECT_TRUE(shows(*linesNow[i], "米饭 ×3"));
    } else {
      EXPECT_EQ(linesNow[i], lines[i]) << i;
    }
  }
  EXPECT_EQ(ofClass(*page, "group-dish-row"), dishes);
  EXPECT_EQ(ofClass(*page, "group-code-card"), card);
  EXPECT_TRUE(shows(*page, "¥63.00"));  // the new sum in the head and the bar
  EXPECT_TRUE(shows(*lins, "¥18.00"));   // 小林's own sum
  shot("group_cart_after_a_friends_change");
}

// A real click on a dish row's "+" adds to the caller's line; the row under it, which
// opens the dish page, does not take the click too.
TEST_F(GroupCartPageTest, ClickOnADishRowPlusAddsWithoutOpeningTheDish) {
  const std::string code = openCart();
  auto* page = openPage(code);
  auto steppers = ofClass(*page, "group-dish-stepper");
  ASSERT_FALSE(steppers.empty());
  Gtk::Widget* plus = static_cast<Gtk::Box*>(steppers[0])->get_children().back();
  int x = 0, y = 0;
  ASSERT_TRUE(plus->translate_coordinates(win.win, plus->get_allocated_width() / 2, plus->get_allocated_height() / 2, x, y));
  const size_t depth = win.nav.depth();
  test_window::clickAt(win.win, x, y);
  ASSERT_TRUE(test_loop::runUntil([&] { return itemCalls(code).size() == 1; }));
  redrawn();
  EXPECT_EQ(win.nav.depth(), depth);
  EXPECT_EQ(page->state()._myQtyOf(11), 1);
}

// The shop page opens the group cart through its entry.
TEST_F(GroupCartPageTest, EntryOpensThePageForTheCode) {
  const std::string code = busyCart(nullptr);
  detach(win.nav.push(test_window::page("川味小馆")));
  win.nav.finishTransition();
  app.dest().groupCart.open(app.pageContext(), shop, code);
  win.nav.finishTransition();
  auto* page = dynamic_cast<GroupCartPage*>(win.nav.currentPage());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->state().code(), code);
}

}  // namespace
