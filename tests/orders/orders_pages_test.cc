// The order screens in a real window against the seeded fake platform, signed in as the
// demo user, with a screenshot of each for review.
#include <gtest/gtest.h>

#include "app/orders/active_orders_bar.h"
#include "app/orders/channel_strip.h"
#include "app/orders/order_layout.h"
#include "app/orders/order_detail_page.h"
#include "app/orders/orders_page.h"
#include "area_auth.h"
#include "area_order_live.h"
#include "area_orders.h"
#include "area_places.h"
#include "runtime/lifecycle.h"
#include "runtime/idle_redraw.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/kit/kv_style.h"
#include "shared/models/merchant_models.h"
#include "support/signed_in.h"
#include "support/page_context.h"
#include "support/widget_texts.h"
#include "support/window.h"
#include "support/pointer.h"

namespace {

using namespace std::chrono_literals;
using Reorder = std::vector<std::pair<int64_t, int64_t>>;

// Seeds the platform and signs in as the demo user before a test opens a page. The members are
// built in the order declared: animations are off before the window exists, and the page context
// takes the client and that window. Tests push pages on the window's navigator and check the texts
// shown, the requests recorded, or the calls a recorder caught.
class OrderPages : public PlatformTest {
 protected:
  OrderPages() {
    kv_style::installTheme();
    // The lifecycle is shared by the process; an earlier test may have left it paused, and a
    // paused page does not poll.
    lifecycle::state().set(lifecycle::State::resumed);
    // Seeding comes before the lookup, since the token is issued for the user it finds.
    fp.seedFirst("order_live");
    demo = area_auth::demoUser(fp);
    api.testSession({.token = fp.issueToken(demo), .userId = demo, .name = "演示用户", .role = "customer"});
  }
  area_orders::Model& orders() { return fp.model<area_orders::Model>(); }
  bool shows(const std::string& text) { return widget_texts::shows(w.win, text); }
  // Looks inside one shown text at a time, for labels whose other words or numbers vary. A phrase
  // spread over two labels is not found.
  bool showsPart(const std::string& part) {
    for (const auto& t : widget_texts::texts(w.win))
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
  bool waitFor(const std::string& text) { return test_loop::runUntil([&] { return shows(text); }); }
  template <class P>
  P& open(P* page) {
    // The push is started and not awaited; settling then lets the page build before the test
    // touches it.
    detach(w.nav.push(page));
    test_window::settle();
    return *page;
  }
  // The seeded order in `status` matching `pred`.
  std::string orderWhere(const std::function<bool(const nlohmann::json&)>& pred) {
    // Returns the first match in the model's own order, so equal calls give the same order while
    // the data is unchanged. Without a match the test is marked failed but runs on with an empty
    // number.
    for (const auto& [no, o] : orders().orders)
      if (o["user_id"] == demo && pred(o)) return no;
    ADD_FAILURE() << "no such order";
    return "";
  }
  std::string plainIn(const std::string& status) {
    // A plain order is a delivered-by-rider food order. Missing keys count as no pickup, no self
    // delivery and food, so a record without them qualifies.
    return orderWhere([&](const nlohmann::json& o) {
      return o["status"] == status && !o.value("pickup", false) && !o.value("self_delivery", false) &&
             o.value("order_kind", "food") == "food";
    });
  }
  void shot(const std::string& name) {
    // Settled before and after the pause, so that changes arriving during the 200 ms are laid out
    // before the picture is taken.
    test_window::settle();
    test_loop::spin(200ms);
    test_window::settle();
    test_window::screenshot(w.win, "orders_" + name);
  }
  // The order page, once its order has loaded.
  OrderDetailPage& openOrder(const std::string& no) {
    auto& page = open(new OrderDetailPage(c, no));
    // An EXPECT, because a gtest ASSERT cannot leave a function that returns a value. The failure
    // is recorded and the page is returned either way.
    EXPECT_TRUE(test_loop::runUntil([&] { return page.state()._order.has_value(); })) << no;
    test_window::settle();
    return page;
  }
  // A button of the page on top.
  Gtk::Button* button(const std::string& label) {
    // Looks at the current page alone, so a button with the same label on a covered page is not
    // taken. Returns null when there is none, which callers check before pressing.
    for (Gtk::Widget* x : widget_texts::shown(*w.nav.currentPage()))
      if (auto* b = dynamic_cast<Gtk::Button*>(x); b && widget_texts::shows(*b, label)) return b;
    return nullptr;
  }
  int64_t demo = 0;
  test_window::Animations off{false};
  test_window::Window w{480, 900};
  test_pages::Context c{api, w};
  test_pages::Recorder rec;
};

TEST_F(OrderPages, OrdersPageListsEveryKind) {
  open(new OrdersPage(c, OrderFilter::all, std::nullopt));
  ASSERT_TRUE(waitFor("全部状态"));
  // The filter row can stand before the orders have arrived, so the errand's card is awaited
  // separately.
  ASSERT_TRUE(test_loop::runUntil([&] { return showsPart("帮我送 · 科技园路 → 建国路"); }));
  EXPECT_TRUE(showsPart("跑腿费 ¥9.80 + 平台 2% ¥0.20"));
  EXPECT_TRUE(shows("全部"));  // the strip's first pill
  EXPECT_TRUE(showsPart("进行中 · "));
  EXPECT_TRUE(shows("券包"));
  shot("orders_page");
}

// A page that arrives builds only its own cards: those already shown keep their widgets.
TEST_F(OrderPages, APageArrivingKeepsTheCardsBuilt) {
  // Copies of a real seeded order, so the fields a card reads are present; just the number and the
  // date differ.
  const nlohmann::json like = orders().orders.at(plainIn("delivered"));
  for (int i = 0; i < 30; ++i) {
    nlohmann::json o = like;
    const std::string no = "OLD" + std::to_string(100 + i);
    o["order_no"] = no;
    // Days below ten need a leading zero for a valid date: i = 8 gives 2020-01-09 and i = 9 gives
    // 2020-01-10. The last, i = 29, is 2020-01-30.
    o["created_at"] = "2020-01-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + "T08:00:00Z";
    orders().orders[no] = o;
  }
  auto& page = open(new OrdersPage(c, OrderFilter::all, std::nullopt));
  auto& list = page.tab().list();
  // Waits for later pages as well as the first, since a list that is too short may ask for one by
  // itself and change the cards after they were noted.
  ASSERT_TRUE(test_loop::runUntil([&] { return !list.orders().empty() && !list.loading() && !list.loadingMore(); }));
  test_window::settle();
  auto cards = [&] {
    std::vector<Gtk::Widget*> out;
    for (Gtk::Widget* x : widget_texts::shown(w.win))
      if (dynamic_cast<KvCard*>(x) != nullptr) out.push_back(x);
    return out;
  };
  // Noted as widget pointers, so the comparison at the end is about identity: a card rebuilt with
  // the same content would fail.
  const auto before = cards();
  const size_t loaded = list.orders().size();
  ASSERT_FALSE(before.empty());
  // Without a further page, loadMore would do nothing and the wait below would run out.
  ASSERT_FALSE(list.noMore());
  list.loadMore(false);
  ASSERT_TRUE(test_loop::runUntil([&] { return list.orders().size() > loaded && !list.loadingMore(); }));
  test_window::settle();
  const auto after = cards();
  ASSERT_GT(after.size(), before.size());
  // The old cards must also keep their places, with the new ones following them.
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << i;
}

// The highlight sits under the selected pill, less the pill's 7 px gap, and follows a
// new selection; completed cards carry the money split and its link.
TEST_F(OrderPages, ChannelHighlightAndSplitRow) {
  auto& page = open(new OrdersPage(c, OrderFilter::all, std::nullopt));
  ASSERT_TRUE(waitFor("全部状态"));
  // Looked up afresh at each use, because the tab may be rebuilt and a kept pointer would then
  // refer to a widget that is gone.
  auto strip = [&] { return dynamic_cast<ChannelStrip*>(test_window::findClass(w.win, "channel-strip")); };
  // The highlight is known only after the pills have been given their sizes, so it is awaited and
  // not read at once.
  ASSERT_TRUE(test_loop::runUntil([&] { return strip() != nullptr && strip()->highlight().has_value(); }));
  auto* first = test_window::findClass(*strip(), "channel-pill");
  ASSERT_NE(first, nullptr);
  // Copied by value, to compare with after the selection has moved away and back.
  const brand::Rect all = *strip()->highlight();
  // A GTK allocation leaves out the margin, so equal widths show that the gap after the pill is
  // not covered.
  EXPECT_EQ(all.w, first->get_allocated_width());
  EXPECT_EQ(all.h, first->get_allocated_height());
  EXPECT_EQ(first->get_margin_end(), 7);
  page.tab().setChannel("errand");
  // The errand pill lies further right, so a larger x shows that the highlight moved.
  ASSERT_TRUE(test_loop::runUntil([&] { return strip() && strip()->highlight() && strip()->highlight()->x > all.x; }));
  test_window::settle();
  EXPECT_EQ(strip()->drawn(), strip()->highlight());  // animations are off: it is there at once
  EXPECT_EQ(page.tab().effectiveChannel(), std::optional<std::string>("errand"));
  page.tab().setChannel(std::nullopt);
  // Clearing the channel must bring back exactly the rectangle of the first pill.
  ASSERT_TRUE(test_loop::runUntil([&] { return strip() && strip()->highlight() == all; }));
  ASSERT_TRUE(test_loop::runUntil([&] { return shows("钱去哪了 →"); }));
  shot("orders_page_split");
}

// Pulling past the top, F5 and Ctrl+R each load the list again.
TEST_F(OrderPages, PullAndKeysRefreshTheList) {
  auto& page = open(new OrdersPage(c, OrderFilter::all, std::nullopt));
  ASSERT_TRUE(test_loop::runUntil([&] { return !page.tab().list().orders().empty(); }));
  // The first counts rebuild the tab once (from an idle); the pull row is taken after that.
  ASSERT_TRUE(test_loop::runUntil([&] { return !fp.requestsTo("GET", "/orders/counts").empty(); }));
  // Settled twice: the rebuild runs from an idle, and the new widgets then need a layout of their
  // own.
  test_window::settle();
  test_window::settle();
  auto* pull = dynamic_cast<KvPullRefresh*>(test_window::findClass(w.win, "kv-pull-refresh"));
  ASSERT_NE(pull, nullptr);
  // Matches the list's own path, so requests for the counts are not taken for a reload.
  auto loads = [&] { return fp.requestsTo("GET", "/orders").size(); };
  size_t before = loads();
  pull->pullBy(40);
  pull->release();  // short of the 64 px mark: nothing
  test_window::settle();
  EXPECT_EQ(loads(), before);
  // 80 px is past the 64 px mark, so letting go reloads.
  pull->pullBy(80);
  pull->release();
  // Waiting for the load to end as well matters for the check below that the row no longer shows a
  // refresh.
  ASSERT_TRUE(test_loop::runUntil([&] { return loads() > before && !page.tab().list().loading(); }));
  test_window::settle();
  // The counts came back unchanged: the tab was not rebuilt, pull row included.
  ASSERT_EQ(test_window::findClass(w.win, "kv-pull-refresh"), pull);
  EXPECT_FALSE(pull->refreshing());
  // The casts give both pairs the same type, which the braced list needs for its own type to be
  // deduced.
  for (auto [key, state] : {std::pair{guint(GDK_KEY_F5), guint(0)}, {guint(GDK_KEY_r), guint(GDK_CONTROL_MASK)}}) {
    before = loads();
    // Puts the focus on a widget inside the tab, so the key press starts from where a user would
    // be.
    test_window::findClass(page.tab(), "status-chip")->grab_focus();
    test_window::sendKey(w.win, key, state);
    ASSERT_TRUE(test_loop::runUntil([&] { return loads() > before; })) << key;
  }
}

TEST_F(OrderPages, OrderPagePerStatus) {
  for (const char* status : {"pending_payment", "paid", "picked_up", "delivered", "completed", "cancelled"}) {
    const std::string no = plainIn(status);
    auto& page = open(new OrderDetailPage(c, no));
    ASSERT_TRUE(test_loop::runUntil([&] { return page.state()._order.has_value(); })) << status;
    test_window::settle();
    EXPECT_TRUE(shows("订单号 " + no)) << status;
    shot(std::string("detail_") + status);
    // Closed before the next status, so the texts checked and the picture belong to one order
    // page.
    detach(w.nav.maybePop());
    test_window::settle();
  }
}

TEST_F(OrderPages, PickupAndRaise) {
  // The seed holds a pickup order with its meal ready. There is no delivery to hurry, so the urge
  // button must be missing.
  const std::string pick = orderWhere([](const nlohmann::json& o) { return o.value("pickup", false); });
  auto& p1 = open(new OrderDetailPage(c, pick));
  ASSERT_TRUE(waitFor("餐已备好,到店报取餐码即可取餐"));
  EXPECT_FALSE(shows("催一下"));
  shot("detail_pickup_ready");
  (void)p1;
  detach(w.nav.maybePop());
  const std::string buy = orderWhere([](const nlohmann::json& o) { return o.value("goods_raise_status", "") == "pending"; });
  open(new OrderDetailPage(c, buy));
  ASSERT_TRUE(waitFor("骑手问你:要多花点钱吗"));
  // The three amounts belong together: 60.00 asked less 50.00 estimated is 10.00 more.
  EXPECT_TRUE(shows("你预估 ¥50.00,实际要 ¥60.00(多 ¥10.00)。"));
  shot("detail_raise");
}

TEST_F(OrderPages, DeliveryActions) {
  const std::string no = orderWhere([](const nlohmann::json& o) { return o.value("biz_type", "") == "retail"; });
  // Set before the page opens, so the first load already carries the phone number.
  orders().orders[no]["merchant_phone"] = "028-8888 6666";
  auto& page = open(new OrderDetailPage(c, no));
  ASSERT_TRUE(waitFor("催一下"));
  // Urge: the reply names whom it reached and what is left.
  detach(page.urge());
  EXPECT_TRUE(waitFor("已帮你催商家(本单还可催 2 次)"));
  EXPECT_EQ(fp.requestsTo("POST", "/orders/" + no + "/urge").size(), 1u);
  // A target that is not a text reads as absent: the message still shows.
  fp.fault("POST", "/orders/{no}/urge", fake::Fault::reply(200, R"({"ok":true,"target":7,"times_left":1})").times(1));
  // The crafted reply has one urge left and a number as target. The text still names the shop, as
  // it does when no other target is given.
  detach(page.urge());
  EXPECT_TRUE(waitFor("已帮你催商家(本单还可催 1 次)"));
  // The urgent tip: the 5-yuan row of the sheet.
  detach(page.boostTip());
  ASSERT_TRUE(waitFor("加 ¥5"));
  shot("boost_tip_sheet");
  // The sheet offers four amounts, and the third row, index 2, is the 5 yuan one.
  std::vector<Gtk::Widget*> rows = widget_texts::ofClass(w.win, "boost-tip-row");
  ASSERT_EQ(rows.size(), 4u);
  // The urge's snackbar lies over the middle of the sheet; the user waits for it to go.
  w.host.hideCurrentSnackbar();
  test_window::settle();
  // whyNot() returns the reason a press would miss, and empty text once the row is free. The same
  // reason is printed if the wait fails.
  ASSERT_TRUE(test_loop::runUntil([&] { return pointer::whyNot(*rows[2]).empty(); })) << pointer::whyNot(*rows[2]);
  pointer::reveal(*rows[2]);
  EXPECT_TRUE(pointer::press(*rows[2]));
  EXPECT_TRUE(waitFor("已加急 ¥5,已通知附近骑手"));
  ASSERT_EQ(fp.requestsTo("POST", "/orders/" + no + "/boost-tip").size(), 1u);
  // The tip is sent in cents: 5 yuan are 500.
  EXPECT_EQ(fp.requestsTo("POST", "/orders/" + no + "/boost-tip")[0].body, R"({"add_cents":500})");
  // Without a phone app the number is shown to dial by hand.
  detach(page.call("028-8888 6666"));
  EXPECT_TRUE(waitFor("请手动拨打 028-8888 6666"));
  // A failure shows the server's message.
  fp.fault("POST", "/orders/{no}/reveal-address", fake::Fault::reply(409, R"({"detail":"骑手还没到"})"));
  // The call is refused with 409, and the reason in its detail field is what the user reads.
  detach(page.revealAddress());
  EXPECT_TRUE(waitFor("骑手还没到"));
}

// 改地址 opens the address book; the picked address goes to the order.
TEST_F(OrderPages, ChangeAddressPicksFromTheAddressBook) {
  // Added before the address book opens, since the book shows what the platform holds at that
  // moment.
  fp.model<area_places::Model>().addresses[12] = {{"id", 12}, {"user_id", demo}, {"contact_name", "韩梅梅"},
                                                   {"contact_phone", "13700002222"}, {"address", "杭州市西湖区文三路 90 号"},
                                                   {"detail", "7 楼"}, {"lat", 30.2803}, {"lng", 120.1421}, {"is_default", false}};
  // The installed table's picker entry is the profile's address book.
  const std::string no = plainIn("paid");
  auto& page = open(new OrderDetailPage(c, no));
  ASSERT_TRUE(waitFor("改地址(骑手取餐前)"));
  detach(page.changeAddress());
  ASSERT_TRUE(waitFor("杭州市西湖区文三路 90 号 7 楼"));
  KvTap* target = nullptr;
  // The text sits on a label inside the entry, so the search is for the tappable widget that
  // contains it. If several match, the last one shown is taken.
  for (auto* wdg : widget_texts::shown(w.win))
    if (auto* t = dynamic_cast<KvTap*>(wdg); t && widget_texts::shows(*t, "杭州市西湖区文三路 90 号 7 楼")) target = t;
  ASSERT_NE(target, nullptr);
  pointer::reveal(*target);
  EXPECT_TRUE(pointer::press(*target));
  ASSERT_TRUE(waitFor("地址已修改;配送费如有差价将自动退回"));
  // Picking closes the address book, so the order page is on top again and is the same object as
  // before.
  EXPECT_EQ(w.nav.currentPage(), &page);
  const auto sent = fp.requestsTo("POST", "/orders/" + no + "/change-address");
  ASSERT_EQ(sent.size(), 1u);
  // The order gets a single line: the address, a space, and the detail.
  EXPECT_EQ(nlohmann::json::parse(sent[0].body)["address"], "杭州市西湖区文三路 90 号 7 楼");
}

TEST_F(OrderPages, RaiseAnswerAndConfirmReceipt) {
  const std::string buy = orderWhere([](const nlohmann::json& o) { return o.value("goods_raise_status", "") == "pending"; });
  auto& page = open(new OrderDetailPage(c, buy));
  ASSERT_TRUE(waitFor("骑手问你:要多花点钱吗"));
  // Agreeing answers on the errand's own path, with the choice as a boolean in the body.
  detach(page.decideRaise(true));
  EXPECT_TRUE(waitFor("已告诉骑手可以买"));
  EXPECT_EQ(fp.requestsTo("POST", "/errands/" + buy + "/raise/decide").back().body, R"({"agree":true})");
  detach(w.nav.maybePop());
  const std::string delivered = plainIn("delivered");
  auto& p2 = open(new OrderDetailPage(c, delivered));
  ASSERT_TRUE(waitFor("确认收货"));
  detach(p2.confirmReceipt());
  EXPECT_TRUE(waitFor("已完成"));
  // Checked in the platform's record too, since the text alone would not show that the server took
  // the confirmation.
  EXPECT_EQ(orders().orders[delivered]["status"], "completed");
}

TEST_F(OrderPages, LiveStatusToCompleted) {
  const std::string no = plainIn("paid");
  auto& page = open(new OrderDetailPage(c, no));
  ASSERT_TRUE(waitFor("待接单"));
  // A status is announced over the socket, so it should be open before the first step; otherwise
  // the page would learn of it only at the next poll.
  test_loop::runUntil([&] { return area_order_live::openSockets(fp, no) > 0; });
  // One step on the platform per label, from accepted to completed. The test never refreshes the
  // page itself, so the labels must come from the live updates.
  for (const char* label : {"制作中", "待取餐", "配送中", "已送达", "已完成"}) {
    area_order_live::advance(fp, no);
    EXPECT_TRUE(waitFor(label)) << label;
  }
  // A completed order no longer changes by itself, so the poll has to stop.
  EXPECT_FALSE(page.state().polling());
  shot("detail_live_completed");
}

TEST_F(OrderPages, BannerOneAndSeveral) {
  auto* bar = new ActiveOrdersBar(c);
  // The bar is a strip and not a page, so a box holds it at its natural height at the top.
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  box->pack_start(*bar, false, false);
  open(box);
  ASSERT_TRUE(test_loop::runUntil([&] { return showsPart(" 个订单进行中"); }));
  shot("banner_several");
  // Leave one running order.
  std::vector<std::string> running;
  // Uses the app's own filter for active orders, so the test and the bar agree on what counts as
  // running.
  for (auto& [no, o] : orders().orders)
    if (o["user_id"] == demo && order_filter::matchesFood(OrderFilter::active, models::Order::fromJson(o))) running.push_back(no);
  // Starts at 1 and so leaves running[0] as it is.
  for (size_t i = 1; i < running.size(); ++i) orders().orders[running[i]]["status"] = "completed";
  // Editing the model directly tells the page nothing, so the bar is loaded again by hand.
  detach(bar->state().load());
  ASSERT_TRUE(test_loop::runUntil([&] { return bar->state().orders().size() == 1; }));
  test_window::settle();
  EXPECT_FALSE(showsPart(" 个订单进行中"));
  shot("banner_one");
}

// ---- other areas through the destination table

TEST_F(OrderPages, OrderPageButtonsCallTheirEntries) {
  // Replaces entries of the destination table with recorders, so a press is noted with its
  // arguments and no page of another area opens.
  rec.fill(c.dest.stays.deliveryMap, "stays.deliveryMap");
  rec.fill(c.dest.trust.orderFlow, "trust.orderFlow");
  rec.fill(c.dest.chat.orderChat, "chat.orderChat");
  rec.fill(c.dest.checkoutPages.appendOrder, "checkoutPages.appendOrder");
  rec.fill(c.dest.shop.reorder, "shop.reorder");
  struct Case {
    const char* status;
    nlohmann::json extra;  // what makes the button show
    const char* label;
    const char* entry;
  };
  const std::vector<Case> cases = {
      {"picked_up", {{"rider_id", 5}}, "看骑手到哪了", "stays.deliveryMap"},
      {"completed", {{"commission_cents", 130}}, "钱去哪了", "trust.orderFlow"},
      {"paid", {}, "订单群", "chat.orderChat"},
      {"paid", {}, "加菜(随本单一起送)", "checkoutPages.appendOrder"},
  };
  for (const Case& k : cases) {
    const std::string no = plainIn(k.status);
    // Merged before the page opens, because the buttons follow from the order as loaded. A case
    // without extras holds null and is skipped.
    if (k.extra.is_object()) orders().orders[no].update(k.extra);
    openOrder(no);
    Gtk::Button* b = button(k.label);
    ASSERT_NE(b, nullptr) << k.label;
    if (std::string(k.entry) == "stays.deliveryMap") {
      EXPECT_TRUE(b->get_style_context()->has_class("kv-tonal")) << "the rider map is the tonal button";
    }
    pointer::reveal(*b);
    EXPECT_TRUE(pointer::press(*b));
    test_window::settle();
    // No entry appears in two cases, so one call means this press and nothing earlier.
    const auto calls = rec.callsOf(k.entry);
    ASSERT_EQ(calls.size(), 1u) << k.entry;
    if (std::string(k.entry) == "chat.orderChat") {
      // The chat entry takes the order number first and the quick replies third; the other entries
      // in the table of cases take the whole order first.
      EXPECT_EQ(test_pages::Recorder::arg<std::string>(calls[0], 0), no);
      EXPECT_EQ(test_pages::Recorder::arg<std::vector<std::string>>(calls[0], 2),
                (std::vector<std::string>{"放门口就行", "我下来拿", "稍等两分钟", "谢谢"}));
    } else {
      EXPECT_EQ(test_pages::Recorder::arg<models::Order>(calls[0], 0).orderNo, no) << k.entry;
    }
    detach(w.nav.maybePop());
    test_window::settle();
  }
  // The total shows that no press reached a second entry. The reorder entry is recorded too,
  // though no case presses it, so a stray call there would count.
  EXPECT_EQ(rec.calls().size(), cases.size());
}

// 再来一单 loads the shop, then hands it to the shop's entry with the order's dishes.
TEST_F(OrderPages, OrderAgainHandsTheDishesToTheShop) {
  rec.fill(c.dest.shop.reorder, "shop.reorder");
  const std::string no = plainIn("completed");
  auto& page = openOrder(no);
  detach(page.orderAgain());
  ASSERT_TRUE(test_loop::runUntil([&] { return !rec.callsOf("shop.reorder").empty(); }));
  const auto call = rec.callsOf("shop.reorder").front();
  // The shop handed over must be the one the order came from.
  EXPECT_EQ(test_pages::Recorder::arg<models::Merchant>(call, 0).id, page.state()._order->merchantId);
  // The second argument is a list of number pairs, compared with what the layout helper derives
  // from the same order.
  EXPECT_EQ(test_pages::Recorder::arg<Reorder>(call, 1), order_layout::reorderOf(*page.state()._order));
}

// The add-dishes page is another area's: the order loads again once it has gone, not before.
TEST_F(OrderPages, AddDishesReloadsWhenThePageIsBackOnTop) {
  // This entry covers the order page with a bare one, which is all that is needed to see when the
  // reload happens.
  c.dest.checkoutPages.appendOrder = [](const PageContext& ctx, const models::Order&) {
    detach(ctx.push(test_window::page("加菜")));
  };
  const std::string no = plainIn("paid");
  auto& page = openOrder(no);
  auto loads = [&] { return fp.requestsTo("GET", "/orders/" + no).size(); };
  page.addDishes(*page.state()._order);
  test_window::settle();
  ASSERT_NE(w.nav.currentPage(), &page);
  // Counted while the other page is on top; the short wait then shows that being covered causes no
  // read.
  const size_t before = loads();
  test_loop::spin(std::chrono::milliseconds(100));
  EXPECT_EQ(loads(), before);
  detach(w.nav.maybePop());
  ASSERT_TRUE(test_loop::runUntil([&] { return loads() > before; }));
  // Once only: the next page on top and off again brings no reload of its own.
  const size_t after = loads();
  detach(w.nav.push(test_window::page("别的")));
  test_window::settle();
  detach(w.nav.maybePop());
  test_window::settle();
  test_loop::spin(std::chrono::milliseconds(100));
  // The wait for the return must be used up by the first reload. If it stayed in place, each later
  // page closed on top would load the order again.
  EXPECT_EQ(loads(), after);
}

// 券包 asks the sign-in gate first; the vouchers open only when it let the user through.
TEST_F(OrderPages, VouchersBehindTheSignInGate) {
  for (bool signedIn : {false, true}) {
    // A recorder per round starts its counts from zero, and filling the entries again replaces
    // those of the round before.
    test_pages::Recorder r;
    // The last argument is the answer the gate gives: refused in the first round, let through in
    // the second.
    r.fill(c.dest.account.ensureSignedIn, "account.ensureSignedIn", signedIn);
    r.fill(c.dest.stays.myVouchers, "stays.myVouchers");
    auto* page = new OrdersPage(c, OrderFilter::all, std::nullopt);
    detach(w.nav.push(page));
    test_window::settle();
    Gtk::Button* vouchers = button("券包");
    ASSERT_NE(vouchers, nullptr);
    pointer::reveal(*vouchers);
    EXPECT_TRUE(pointer::press(*vouchers));
    test_window::settle();
    // The gate is asked once in both rounds; its answer alone decides whether the vouchers open.
    EXPECT_EQ(r.callsOf("account.ensureSignedIn").size(), 1u) << signedIn;
    EXPECT_EQ(r.callsOf("stays.myVouchers").size(), signedIn ? 1u : 0u) << signedIn;
    detach(w.nav.maybePop());
    test_window::settle();
  }
}

// Many schedules in one turn run the function once; none runs after its owner has gone.
TEST(IdleRedrawTest, OncePerTurnAndNeverAfterTheOwner) {
  int runs = 0;
  auto redraw = std::make_unique<IdleRedraw>([&] { ++runs; });
  // Five schedules without running the loop in between fall into one turn and must be merged into
  // a single run.
  for (int i = 0; i < 5; ++i) redraw->schedule();
  test_loop::spin(std::chrono::milliseconds(20));
  EXPECT_EQ(runs, 1);
  // Having run, the object must accept a new schedule; a pending mark left set would block it for
  // good.
  redraw->schedule();
  test_loop::spin(std::chrono::milliseconds(20));
  EXPECT_EQ(runs, 2);
  redraw->schedule();
  // Destroyed with a run pending. The run has to be cancelled with it, or the loop would call into
  // freed memory.
  redraw.reset();
  test_loop::spin(std::chrono::milliseconds(20));
  EXPECT_EQ(runs, 2);
  // An owner that goes inside its own redraw.
  IdleRedraw* self = nullptr;
  // self is captured by reference because the pointer is assigned only after the lambda is made.
  // Deleting it destroys the running lambda as well, so nothing captured may be used after the
  // delete, and IdleRedraw must not touch its own members once the callback returns.
  self = new IdleRedraw([&] {
    ++runs;
    delete self;
  });
  self->schedule();
  test_loop::spin(std::chrono::milliseconds(20));
  EXPECT_EQ(runs, 3);
}

}  // namespace
