// The screens in a real window against the fake platform, with the seed's data: what each
// shows, the flows a tap starts, and a screenshot of each for review.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/stays/delivery_map_page.h"
#include "app/stays/errand_page.h"
#include "app/stays/food_safety_records_page.h"
#include "app/stays/hotel_detail_page.h"
#include "app/stays/hotel_pages.h"
#include "app/stays/stay_checkout_page.h"
#include "app/stays/stay_order_pages.h"
#include "app/stays/voucher_pages.h"
#include "runtime/clipboard.h"
#include "runtime/channel.h"
#include "runtime/lifecycle.h"
#include "runtime/url_launcher.h"
#include "shared/client/api_config.h"
#include "shared/kit/kv_style.h"
#include "shared/maps/delivery_map.h"
#include "stays_fixture.h"
#include "support/page_context.h"
#include "support/window.h"
#include "support/widget_texts.h"
#include "runtime/lazy_list.h"
#include "support/pointer.h"

namespace {

using namespace std::chrono_literals;

// Walks the tree depth first and appends to the list without clearing it. A hidden widget ends its
// branch, so text below it is left out, but the ancestors of the starting widget are not looked
// at.
void texts(Gtk::Widget& w, std::vector<std::string>& out) {
  if (!w.get_visible()) return;
  if (auto* l = dynamic_cast<Gtk::Label*>(&w)) out.push_back(l->get_text());
  // A button with a label can be listed twice, here and again through the label inside it. That is
  // harmless for the searches below, which ask whether a text is present, not how often.
  if (auto* b = dynamic_cast<Gtk::Button*>(&w); b && !b->get_label().empty()) out.push_back(b->get_label());
  if (auto* c = dynamic_cast<Gtk::Container*>(&w))
    for (auto* child : c->get_children()) texts(*child, out);
}

// Unlike texts(), this also collects hidden widgets, so a caller that needs one on screen has to
// check that itself. It appends too: a list used twice must be cleared in between.
template <class W>
void allOf(Gtk::Widget& w, std::vector<W*>& out) {
  if (auto* x = dynamic_cast<W*>(&w)) out.push_back(x);
  if (auto* c = dynamic_cast<Gtk::Container*>(&w))
    for (auto* child : c->get_children()) allOf(*child, out);
}

class Pages : public StaysTest {
 protected:
  Pages() {
    kv_style::installTheme();
    lifecycle::state().set(lifecycle::State::resumed);
  }
  // Compares whole texts, so a label with anything before or after the wanted words does not
  // match; showsPart() is for those. Without a root the whole window is searched, including
  // overlays and whatever visible pages it still holds.
  bool shows(const std::string& text, Gtk::Widget* root = nullptr) {
    std::vector<std::string> all;
    texts(root ? *root : static_cast<Gtk::Widget&>(w.win), all);
    for (const auto& t : all)
      if (t == text) return true;
    return false;
  }
  bool showsPart(const std::string& part) {
    std::vector<std::string> all;
    texts(w.win, all);
    for (const auto& t : all)
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
  // Returns false when the text has not appeared within the loop's time limit, without failing the
  // test, so callers wrap it in an assertion.
  bool waitFor(const std::string& text) { return until([&] { return shows(text); }); }
  template <class P>
  P& open(P* page) {
    // The task of the push is detached because the test has to go on while the page is open.
    // Settling afterwards lets the page be laid out before anything looks at it or clicks it.
    detach(w.nav.push(page));
    test_window::settle();
    return *page;
  }
  // The button of this label (or CSS class), clicked.
  bool press(const std::string& labelOrClass) {
    std::vector<Gtk::Button*> buttons;
    allOf(w.win, buttons);
    for (auto* b : buttons)
      if (b->get_mapped() && (b->get_label() == labelOrClass || b->get_style_context()->has_class(labelOrClass))) {
        pointer::reveal(*b);
        // The result is kept before the loop runs again, and the button is not touched after that:
        // the click may have closed the page or sheet that owns it.
        const bool pressed = pointer::press(*b);
        test_window::settle();
        return pressed;
      }
    return false;
  }
  void shot(const std::string& name) {
    test_window::settle();
    test_loop::spin(150ms);
    test_window::settle();
    test_window::screenshot(w.win, "stays_" + name);
  }
  test_window::Animations off{false};
  test_window::Window w{480, 860};
  // Built from the window, so it is declared after it; members are destroyed in reverse order, and
  // the context goes before the window does.
  test_pages::Context c{api, w};
};

// A long reply draws only the cards in view; a scroll builds those it reaches.
TEST_F(Pages, ALongHotelListBuildsOnlyTheCardsInView) {
  // One seeded hotel is the pattern for 80 more, with ids 5000 to 5079, so that every field the
  // card reads is filled as in a real reply.
  const nlohmann::json seed = stays().hotels.begin()->second;
  for (int i = 0; i < 80; ++i) {
    nlohmann::json h = seed;
    h["id"] = 5000 + i;
    h["name"] = "长列表酒店 " + std::to_string(i + 1);
    stays().hotels[5000 + i] = h;
  }
  open(new HotelListPage(c, 30.65, 104.07));
  auto cards = [&] { return widget_texts::ofClass(w.win, "hotel-card").size(); };
  // The reply arrives through the loop, so the first card has to be awaited. Without this the
  // upper bound below would also pass on an empty list.
  ASSERT_TRUE(until([&] { return cards() > 0; }));
  test_window::settle();
  EXPECT_LT(cards(), 20u);
  auto* list = dynamic_cast<lazy_list::LazyList*>(widget_texts::ofClass(w.win, "hotel-results").at(0));
  ASSERT_NE(list, nullptr);
  EXPECT_GE(list->rowCount(), 80u);
  list->scrollToIndex(list->rowCount() - 1);
  test_window::settle();
  EXPECT_NE(list->rowWidget(list->rowCount() - 1), nullptr) << "the last card, built when scrolled to";
  // The bound still holds after the jump to the end, which shows that the rows passed over were
  // not all built on the way.
  EXPECT_LT(cards(), 20u);
}

TEST_F(Pages, HotelListResultsDemoEmptyAndSheets) {
  auto& page = open(new HotelListPage(c, 30.65, 104.07));
  ASSERT_TRUE(waitFor("锦程酒店(春熙路店)"));
  EXPECT_TRUE(showsPart("舒适型 · ★4.6(128)"));
  EXPECT_TRUE(shows("该日期已满房"));
  EXPECT_TRUE(shows("价格"));
  shot("hotel_list");

  ASSERT_TRUE(pointer::press(page.queryField()));
  pointer::type(w.win, "不存在的酒店");
  pointer::key(w.win, GDK_KEY_Return);
  ASSERT_TRUE(waitFor("这个日期附近还没有可订的酒店\n换个日期或关键词试试"));
  // An empty search is told apart from an area without service: no demo hotels are offered for a
  // name that finds nothing.
  EXPECT_FALSE(shows("您所在区域暂未开通,正在展示演示城市酒店"));
  shot("hotel_list_empty");
  w.nav.pop();
  test_window::settle();

  open(new HotelListPage(c, 39.9, 116.4));
  ASSERT_TRUE(waitFor("您所在区域暂未开通,正在展示演示城市酒店"));
  ASSERT_TRUE(waitFor("锦程酒店(春熙路店)"));
  shot("hotel_list_demo");

  // The price sheet: 300 as the minimum, an empty maximum.
  auto& list = *dynamic_cast<HotelListPage*>(w.nav.currentPage());
  // The task ends when the sheet closes, so it is kept here and awaited after the confirming
  // click. Awaiting it at once would wait for a click that never comes.
  auto sheet = list.priceSheet();
  test_window::settle();
  ASSERT_TRUE(shows("每晚价格区间(元)"));
  std::vector<Gtk::Entry*> fields;
  allOf(w.host, fields);
  Gtk::Entry* minField = nullptr;
  for (auto* e : fields)
    if (e->get_style_context()->has_class("price-min")) minField = e;
  ASSERT_NE(minField, nullptr);
  ASSERT_TRUE(pointer::press(*minField));
  // Selects what the field already holds, so that typing replaces it instead of adding to it.
  pointer::key(*minField, GDK_KEY_a, GDK_CONTROL_MASK);
  pointer::type(*minField, "300");
  shot("hotel_price_sheet");
  // Drops the requests made while the list was opening, so that index 0 below is the one the price
  // filter causes.
  fp.clearRequests();
  ASSERT_TRUE(press("确定"));
  test_loop::await(std::move(sheet));
  // The sheet takes yuan and the query takes cents: 300 becomes 30000. The empty maximum is left
  // out of the query instead of being sent as zero.
  EXPECT_NE(fp.requestsTo("GET", "/stays/hotels").at(0).rawQuery.find("min_price_cents=30000"), std::string::npos);
  EXPECT_EQ(fp.requestsTo("GET", "/stays/hotels").at(0).rawQuery.find("max_price_cents"), std::string::npos);
  EXPECT_TRUE(until([&] { return shows("价格已筛"); }));

  // The range picker: the same day twice changes nothing.
  auto picked = hotel_pages::pickStayRange(c, list.state().range);
  test_window::settle();
  ASSERT_TRUE(shows("选择入住和离店日期"));
  shot("hotel_range_picker");
  std::vector<Gtk::Calendar*> cals;
  allOf(w.host, cals);
  ASSERT_EQ(cals.size(), 1u);
  // The clock is fixed at 10 June 2026, so this is 12 June. GTK counts months from 0, hence 6 - 1
  // = 5 in the call below.
  const std::chrono::year_month_day day{stay_range::today() + std::chrono::days{2}};
  cals[0]->select_month(unsigned(day.month()) - 1, int(day.year()));
  cals[0]->select_day(unsigned(day.day()));  // a tap
  cals[0]->select_day(unsigned(day.day()));  // the same day again
  ASSERT_TRUE(press("确定"));
  // A stay needs two different days, so confirming after the same day twice answers with no range.
  EXPECT_FALSE(test_loop::await(std::move(picked)));
}

// The hotel page hands the licences and the sign-in to the areas that own them: a booking
// starts only once signed in.
TEST_F(Pages, HotelDetailLicencesAndSignInGoThroughTheTable) {
  test_pages::Recorder rec;
  rec.fill(c.dest.profile.licences, "profile.licences");
  // Read by reference on each request to sign in, so setting it to true further down changes the
  // answer without replacing the table entry.
  bool signedIn = false;
  int asked = 0;
  c.dest.account.ensureSignedIn = [&](const PageContext&) {
    ++asked;
    // The answer is passed as a parameter, which is copied into the coroutine's frame. A capture
    // would belong to the temporary lambda, which is gone at the end of this statement, and could
    // be read too late.
    return [](bool in) -> Task<bool> { co_return in; }(signedIn);
  };
  const Day in = stay_range::today() + std::chrono::days{5};
  auto& page = open(new HotelDetailPage(c, 301, StayRange(in, in + std::chrono::days{2})));
  ASSERT_TRUE(waitFor("高级大床房"));
  std::vector<KvTap*> taps;
  allOf(page, taps);
  KvTap* licences = nullptr;
  // The tap target is found by the text inside it and not by its position on the page, so other
  // targets can be added around it.
  for (auto* t : taps) {
    std::vector<std::string> inside;
    texts(*t, inside);
    if (std::find(inside.begin(), inside.end(), "证照信息") != inside.end()) licences = t;
  }
  ASSERT_NE(licences, nullptr);
  pointer::reveal(*licences);
  EXPECT_TRUE(pointer::press(*licences));
  ASSERT_EQ(rec.callsOf("profile.licences").size(), 1u);
  EXPECT_EQ(test_pages::Recorder::arg<int64_t>(rec.callsOf("profile.licences")[0], 0), 301);
  EXPECT_EQ(test_pages::Recorder::arg<std::string>(rec.callsOf("profile.licences")[0], 1), "锦程酒店(春熙路店)");

  ASSERT_TRUE(press("room-book"));
  test_window::settle();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(w.nav.currentPage(), &page) << "no booking without a session";
  signedIn = true;
  // The same click as before, now with a session: the sign-in step answers true and the checkout
  // page is pushed.
  ASSERT_TRUE(press("room-book"));
  ASSERT_TRUE(until([&] { return dynamic_cast<StayCheckoutPage*>(w.nav.currentPage()) != nullptr; }));
}

// The stays' entries of the app's table open their pages on the caller's navigator.
TEST_F(Pages, TheTableOpensTheStaysPages) {
  // Measured first so that the check counts just the three pages opened here, one for each entry
  // called.
  const size_t depth = w.nav.depth();
  c.dest.stays.hotels(c, 30.65, 104.07);
  test_window::settle();
  EXPECT_NE(dynamic_cast<HotelListPage*>(w.nav.currentPage()), nullptr);
  c.dest.stays.deals(c);
  test_window::settle();
  EXPECT_NE(dynamic_cast<DealsPage*>(w.nav.currentPage()), nullptr);
  c.dest.stays.myVouchers(c);
  test_window::settle();
  EXPECT_NE(dynamic_cast<MyVouchersPage*>(w.nav.currentPage()), nullptr);
  EXPECT_EQ(w.nav.depth(), depth + 3);

  // This entry answers whether an order was placed, so its task is kept, and popping the page
  // without ordering must complete it with false.
  auto errand = c.dest.stays.errand(c);
  test_window::settle();
  ASSERT_NE(dynamic_cast<ErrandPage*>(w.nav.currentPage()), nullptr);
  w.nav.pop();
  EXPECT_FALSE(test_loop::await(std::move(errand))) << "left without ordering";

  models::StayOrder stay;
  stay.orderNo = stayIn("paid");
  // The card is never added to a container that could take it over, so the unique_ptr frees it at
  // the end of the test.
  std::unique_ptr<Gtk::Widget> card(c.dest.stays.stayOrderCard(c, stay, [] {}));
  EXPECT_NE(dynamic_cast<StayOrderCard*>(card.get()), nullptr);
}

TEST_F(Pages, RangePickerRefusesTwentyNineNights) {
  auto& list = open(new HotelListPage(c, 30.65, 104.07));
  ASSERT_TRUE(waitFor("锦程酒店(春熙路店)"));
  const StayRange before = list.state().range;
  const Day start = stay_range::today() + std::chrono::days{2};
  // The refused length comes first, so the second round also shows that a refusal does not keep
  // the picker from opening again and accepting the longest stay allowed.
  for (int nights : {29, 28}) {
    auto picked = hotel_pages::pickStayRange(c, before, list.state().shared_from_this());
    test_window::settle();
    std::vector<Gtk::Calendar*> cals;
    allOf(w.host, cals);
    ASSERT_EQ(cals.size(), 1u);
    for (Day d : {start, start + std::chrono::days{nights}}) {
      const std::chrono::year_month_day ymd{d};
      // The end day may fall in another month: from 12 June, 29 nights end on 11 July and 28 on 10
      // July. The month is therefore selected before the day.
      cals[0]->select_month(unsigned(ymd.month()) - 1, int(ymd.year()));
      cals[0]->select_day(unsigned(ymd.day()));
    }
    ASSERT_TRUE(press("确定"));
    auto range = test_loop::await(std::move(picked));
    if (nights == 29) {
      EXPECT_FALSE(range);
      EXPECT_EQ(w.host.currentSnackbarText(), "最多连住 28 晚");
    } else {
      ASSERT_TRUE(range);
      EXPECT_EQ(range->nights(), 28);
      EXPECT_TRUE(range->label().ends_with("· 28 晚"));
    }
  }
  // The picker hands its range back to the caller and does not apply it, so the list keeps its
  // dates even after the accepted 28 nights.
  EXPECT_EQ(list.state().range, before);
}

TEST_F(Pages, HotelDetailRoomsReviewsAndDates) {
  const Day in = stay_range::today() + std::chrono::days{5};
  auto& page = open(new HotelDetailPage(c, 301, StayRange(in, in + std::chrono::days{2})));
  ASSERT_TRUE(waitFor("高级大床房"));
  EXPECT_TRUE(shows("锦程酒店(春熙路店)"));
  EXPECT_TRUE(shows("★ 4.6(128 条评价)"));
  EXPECT_TRUE(shows("这个平台没有地图组件"));
  EXPECT_TRUE(shows("14:00 后入住 · 12:00 前退房"));
  EXPECT_TRUE(shows("24h 前台"));
  EXPECT_TRUE(shows("仅剩 2 间"));
  EXPECT_TRUE(shows("满房"));
  EXPECT_TRUE(shows("该日期订不了"));
  EXPECT_TRUE(showsPart(" /2晚"));
  std::vector<KvIconButton*> icons;
  allOf(page, icons);
  size_t navigation = 0, phone = 0;
  for (auto* b : icons) {
    // Each class test adds 0 or 1, so the checks below catch a missing action button as well as a
    // doubled one.
    navigation += b->get_style_context()->has_class("hotel-action-navigation");
    phone += b->get_style_context()->has_class("hotel-action-phone");
  }
  EXPECT_EQ(navigation, 1u);
  EXPECT_EQ(phone, 1u);
  shot("hotel_detail");
  auto sheet = page.reviewsSheet();
  ASSERT_TRUE(waitFor("住客点评(2)"));
  EXPECT_TRUE(shows("追评:第二天换了房间,好多了"));
  EXPECT_TRUE(shows("酒店回复:感谢您的入住,期待再次光临"));
  shot("hotel_reviews");
  // The sheet's task finishes once it is closed, so closing comes before awaiting.
  w.host.closeTop();
  test_loop::await(std::move(sheet));
  // Going from two nights to three changes the room prices to a new total; the wait is needed
  // because the page does not show it at once.
  page.state().changeRange(StayRange(in, in + std::chrono::days{3}));
  ASSERT_TRUE(until([&] { return showsPart(" /3晚"); }));

  // At 0, 0 without a phone: no navigation, no map, no "联系前台".
  stays().hotels[304]["lat"] = 0;
  stays().hotels[304]["lng"] = 0;
  auto& bare = open(new HotelDetailPage(c, 304, StayRange(in, in + std::chrono::days{1})));
  ASSERT_TRUE(waitFor("天府国际大酒店"));
  // allOf() appends, so without this the buttons of the first hotel's page would be tested as
  // well, and they do have both actions.
  icons.clear();
  allOf(bare, icons);
  for (auto* b : icons) EXPECT_FALSE(b->get_style_context()->has_class("hotel-action-navigation"));
  for (auto* b : icons) EXPECT_FALSE(b->get_style_context()->has_class("hotel-action-phone"));
  // Limited to the new page because the first hotel's page is still below it on the navigator and
  // carries this very text.
  EXPECT_FALSE(shows("这个平台没有地图组件", &bare));
  EXPECT_TRUE(shows("暂无足够评价", &bare));
}

// The checkout area's payment of a booking: the order handed over, and what it answers
// (paid, or none when the payment did not go through and has said why).
struct StayPayment {
  std::vector<std::string> orders;
  // Read when a payment is asked for, so a test can switch it between two bookings without filling
  // the table again.
  bool pays = true;
  void fill(Destinations& d) {
    // The entry keeps a pointer to this object, so the object has to live as long as the table may
    // still call it.
    d.checkout.payStay = [this](const PageContext&, models::StayOrder o) {
      orders.push_back(o.orderNo);
      // The order and the outcome travel as parameters, so the coroutine owns its copies even
      // after this lambda is gone. The order number was noted above, before the order is moved
      // away.
      return [](models::StayOrder o, bool pays) -> Task<std::optional<models::StayOrder>> {
        if (!pays) co_return std::nullopt;
        co_return o;
      }(std::move(o), pays);
    };
  }
};

TEST_F(Pages, CheckoutPaysAndShowsTheResult) {
  StayPayment payment;
  payment.fill(c.dest);
  const Day in = stay_range::today() + std::chrono::days{5};
  auto d = std::make_shared<HotelDetailState>(api, 301, StayRange(in, in + std::chrono::days{2}));
  // The state is loaded by hand to get a hotel, a room and a range for the checkout page without
  // opening the hotel's own page first. It is unmounted as soon as the checkout page has been
  // built.
  test_loop::await(d->load());
  auto& page = open(new StayCheckoutPage(c, *d->detail(), d->detail()->rooms[0], d->range()));
  d->unmount();
  EXPECT_TRUE(shows("价格明细"));
  EXPECT_TRUE(shows("演示用户") || page.nameField().get_text() == "演示用户");
  page.state().addRoom();
  ASSERT_TRUE(until([&] { return showsPart(" × 2"); }));
  pointer::reveal(page.phoneField());
  ASSERT_TRUE(pointer::press(page.phoneField()));
  pointer::key(page.phoneField(), GDK_KEY_a, GDK_CONTROL_MASK);
  pointer::type(page.phoneField(), "13800138000");
  shot("stay_checkout");
  page.submit();
  ASSERT_TRUE(waitFor("支付成功"));
  EXPECT_TRUE(showsPart("已支付 ¥"));
  EXPECT_TRUE(shows("等待商家确认,确认后会第一时间通知你\n入住凭证见「订单」页"));
  shot("stay_paid");
  ASSERT_EQ(payment.orders.size(), 1u);
  EXPECT_EQ(stays().stayOrders.count(payment.orders[0]), 1u) << "the booking just created is paid";
  ASSERT_TRUE(press("好的"));
  // Confirming the result leaves just the root, so the user cannot go back to the checkout page
  // and submit the same booking again.
  EXPECT_EQ(w.nav.depth(), 1u);

  // Not paid (the payment has told the user why): the unpaid result page.
  payment.pays = false;
  d = std::make_shared<HotelDetailState>(api, 301, StayRange(in, in + std::chrono::days{2}));
  test_loop::await(d->load());
  auto& again = open(new StayCheckoutPage(c, *d->detail(), d->detail()->rooms[1], d->range()));
  d->unmount();
  pointer::reveal(again.phoneField());
  ASSERT_TRUE(pointer::press(again.phoneField()));
  pointer::key(again.phoneField(), GDK_KEY_a, GDK_CONTROL_MASK);
  pointer::type(again.phoneField(), "13800138000");
  w.host.clearSnackbars();
  again.submit();
  ASSERT_TRUE(waitFor("订单已提交"));
  EXPECT_TRUE(shows("房间还没订上 —— 支付完成后商家才会确认。\n可在「订单」页继续支付"));
  // The second booking also reached the payment step: the unpaid page comes from its empty answer,
  // not from the step being left out.
  EXPECT_EQ(payment.orders.size(), 2u);
  shot("stay_unpaid");
}

TEST_F(Pages, DealsBuyAndTicketWithQr) {
  test_pages::Recorder rec;
  // A blank ticket is given as the recorded answer; having an answer at all is what makes the
  // purchase go on as paid.
  rec.fill(c.dest.checkout.payVoucher, "checkout.payVoucher", models::VoucherTicket{});
  auto& deals = open(new DealsPage(c));
  ASSERT_TRUE(waitFor("双人套餐"));
  EXPECT_TRUE(shows("6.8折"));
  EXPECT_TRUE(shows("¥68.00"));
  EXPECT_TRUE(shows("未使用随时全额退 · 过期前有提醒"));
  EXPECT_TRUE(shows("新店体验券"));
  shot("deals");
  const auto deal = deals.list().state().deals()->at(1);
  auto buying = deals.list().buy(deal);
  ASSERT_TRUE(waitFor("购买后 30 天内有效 · 未使用随时全额退 · 每人限购 2 张"));
  shot("deal_sheet");
  ASSERT_TRUE(press("deal-share"));
  EXPECT_EQ(test_loop::await(clipboard::getText()), stays_text::shareText(deal, api_config::webOrigin()));
  ASSERT_TRUE(press("deal-buy"));
  test_loop::await(std::move(buying));
  EXPECT_TRUE(until([&] { return w.host.currentSnackbarText() == "抢购成功!券已放入「我的-我的券包」"; }));
  ASSERT_EQ(rec.callsOf("checkout.payVoucher").size(), 1u);
  EXPECT_EQ(test_pages::Recorder::arg<models::VoucherTicket>(rec.callsOf("checkout.payVoucher")[0], 0).title, deal.title)
      << "the ticket just bought is paid";
  EXPECT_EQ(count("GET", "/vouchers"), 2u);  // reloaded after paying

  auto& mine = open(new MyVouchersPage(c));
  ASSERT_TRUE(until([&] { return mine.state().tickets().has_value(); }));
  test_window::settle();
  EXPECT_TRUE(shows("待使用"));
  EXPECT_TRUE(shows("已过期"));
  EXPECT_TRUE(shows("已使用"));
  EXPECT_TRUE(shows("已关闭"));
  shot("my_vouchers");
  models::VoucherTicket v1;
  for (const auto& t : *mine.state().tickets())
    if (t.purchaseNo == "V1") v1 = t;
  auto dialog = mine.showTicket(v1);
  test_window::settle();
  // The code is shown in groups of four, 8235197046 as "8235 1970 46", while a tap on it copies
  // the digits without spaces.
  EXPECT_TRUE(shows("8235 1970 46"));
  EXPECT_TRUE(shows("到店导航"));
  EXPECT_TRUE(shows("申请退款"));
  shot("ticket_qr");
  // Removes the earlier messages, so that the text read after the click can only be the one about
  // copying.
  w.host.clearSnackbars();
  ASSERT_TRUE(press("ticket-code"));
  EXPECT_EQ(test_loop::await(clipboard::getText()), "8235197046");
  EXPECT_EQ(w.host.currentSnackbarText().value_or(""), "券码已复制");
  ASSERT_TRUE(press("ticket-refund"));
  test_loop::await(std::move(dialog));
  // Looks at the platform's own record, not at the page, so the refund is known to have been
  // accepted there.
  ASSERT_TRUE(until([&] { return stays().voucherTickets["V1"]["status"] == "refunded"; }));

  // Two tickets that lack an action: V3 has expired and offers neither refund nor navigation,
  // while V2 can still be refunded but has no shop to navigate to. Its nine digits also show a
  // last group of one.
  models::VoucherTicket expired, unplaced;
  for (const auto& t : *mine.state().tickets()) {
    if (t.purchaseNo == "V3") expired = t;
    if (t.purchaseNo == "V2") unplaced = t;
  }
  auto closed = mine.showTicket(expired);
  test_window::settle();
  EXPECT_TRUE(shows("已过期"));
  EXPECT_FALSE(shows("申请退款"));
  EXPECT_FALSE(shows("到店导航"));
  w.host.closeTop();
  test_loop::await(std::move(closed));
  auto noNav = mine.showTicket(unplaced);
  test_window::settle();
  EXPECT_TRUE(shows("8235 1970 4"));
  EXPECT_TRUE(shows("申请退款"));
  EXPECT_FALSE(shows("到店导航"));
  w.host.closeTop();
  test_loop::await(std::move(noNav));
}

TEST_F(Pages, StayCardsAndDetails) {
  const std::string paid = stayIn("paid");
  auto* box = new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8);
  int changed = 0;
  for (const auto& [no, o] : stays().stayOrders) {
    // The seed holds other users' bookings too; this page shows the demo user's, one card for
    // each.
    if (o["user_id"] != demo) continue;
    // The platform keeps its records in another JSON type than the models read, so the record goes
    // through text, much as it would in a reply.
    auto order = models::StayOrder::fromJson(json_keys::Json::parse(o.dump()));
    box->pack_start(*Gtk::make_managed<StayOrderCard>(c, order, [&changed] { ++changed; }), false, false);
  }
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->add(*box);
  KvPageOpts opts;
  open(new KvPageScaffold(*scroll, opts));
  // The box and the cards were put together by hand, and GTK 3 widgets start out hidden until they
  // are shown.
  w.win.show_all();
  shot("stay_cards");

  auto& detail = open(new StayOrderDetailPage(c, paid));
  ASSERT_TRUE(waitFor("入住凭证"));
  EXPECT_TRUE(shows("取消订单"));
  EXPECT_TRUE(shows("佣金 5% 在离店后才产生;取消或未入住,平台分文不取"));
  EXPECT_TRUE(shows("联系酒店"));
  shot("stay_detail_paid");
  // Cancel: the preview, "再想想" sends nothing.
  auto cancel = detail.cancel();
  ASSERT_TRUE(waitFor("确认取消?"));
  ASSERT_TRUE(press("再想想"));
  // The cancelling task has to be over before the requests are counted; otherwise the zero below
  // could just mean that nothing was sent yet.
  test_loop::await(std::move(cancel));
  EXPECT_EQ(count("POST", "/stays/orders/" + paid + "/cancel"), 0u);
  w.nav.pop();
  test_window::settle();

  const std::string completed = stayIn("completed");
  auto& done = open(new StayOrderDetailPage(c, completed));
  ASSERT_TRUE(waitFor("评价这次入住"));
  EXPECT_TRUE(shows("平台佣金(5%)"));
  EXPECT_TRUE(showsPart("(平台收取)"));
  EXPECT_TRUE(showsPart("(含商家违约金 ¥"));
  EXPECT_TRUE(shows("已通过"));
  shot("stay_detail_completed");
  auto review = done.reviewSheet();
  ASSERT_TRUE(waitFor("这次住得怎么样?"));
  shot("stay_review_sheet");
  ASSERT_TRUE(press("review-submit"));
  test_loop::await(std::move(review));
  ASSERT_TRUE(until([&] { return count("POST", "/stays/orders/" + completed + "/review") == 1; }));
  // The sheet is submitted untouched, so this is its default review: five stars, no comment, tags
  // or pictures, and not anonymous. The text is compared exactly, so the order of the keys counts
  // too.
  EXPECT_EQ(fp.requestsTo("POST", "/stays/orders/" + completed + "/review")[0].body,
            R"({"rating":5,"comment":"","tags":[],"image_urls":[],"is_anonymous":false})");
  ASSERT_TRUE(waitFor("我的评价"));
  w.nav.pop();
  test_window::settle();

  open(new StayOrderDetailPage(c, stayIn("rejected")));
  ASSERT_TRUE(waitFor("商家拒单:当天房间已满,抱歉"));
  EXPECT_TRUE(showsPart("订单已终止:"));
  EXPECT_TRUE(shows("退回给你"));
  shot("stay_detail_rejected");
}

TEST_F(Pages, ErrandsBothModes) {
  auto& page = open(new ErrandPage(c));
  EXPECT_TRUE(shows("先选好取送地址"));
  EXPECT_FALSE(page.orderButton().get_sensitive());
  const auto from = address("春熙路 1 号", 30.65, 104.07, "张三", "13800000001");
  const auto to = address("天府广场", 30.67, 104.08, "李四", "13800000002", 9, false);
  // The flag names the end of the trip: true sets the pickup, false the delivery. The quote is
  // awaited after both are set.
  page.state().setPlace(true, from);
  page.state().setPlace(false, to);
  ASSERT_TRUE(until([&] { return page.state().quote().has_value(); }));
  test_window::settle();
  EXPECT_TRUE(showsPart("全程 "));
  EXPECT_TRUE(shows("其中平台服务费"));
  ASSERT_TRUE(pointer::press(page.whatField()));
  pointer::key(page.whatField(), GDK_KEY_a, GDK_CONTROL_MASK);
  pointer::type(page.whatField(), "一把钥匙");
  test_window::settle();
  EXPECT_FALSE(page.orderButton().get_sensitive());  // not confirmed yet
  shot("errand_send");
  page.setMode(true);
  ASSERT_TRUE(until([&] { return page.state().quote().has_value(); }));
  test_window::settle();
  EXPECT_TRUE(shows("帮我买"));
  EXPECT_TRUE(shows("商品款(预付)"));
  EXPECT_TRUE(shows("去哪买") == false);
  ASSERT_TRUE(pointer::press(page.budgetField()));
  pointer::key(page.budgetField(), GDK_KEY_a, GDK_CONTROL_MASK);
  pointer::type(page.budgetField(), "88");
  // 88 yuan is 8800 cents. A quote for the earlier budget may still be there, so waiting for any
  // quote would be too early; the amount shows that it is the new one.
  ASSERT_TRUE(until([&] { return page.state().quote() && page.state().quote()->goodsBudgetCents == 8800; }));
  test_window::settle();
  shot("errand_buy");
}

TEST_F(Pages, RiderMapAndFoodSafety) {
  std::string no;
  for (const auto& [n, o] : orders().orders)
    if (o["status"] == "picked_up" && !o.value("rider_id", nlohmann::json()).is_null()) no = n;
  auto order = test_loop::await(api.getOrder(no));
  auto& map = open(new DeliveryMapPage(c, order));
  ASSERT_TRUE(until([&] { return map.state().animatedPos().has_value(); }));
  test_window::settle();
  EXPECT_TRUE(shows("骑手位置 5 秒自动刷新"));
  EXPECT_TRUE(map.map().showsFallback());
  EXPECT_TRUE(shows("送达地址"));
  const auto points = map.points();
  // Stops here when there are fewer than two points, because the index below, size minus 2, is
  // unsigned and would wrap around. The rider comes just before the destination, which is last.
  ASSERT_GE(points.size(), 2u);
  EXPECT_EQ(points[points.size() - 2].label, "骑手");
  EXPECT_EQ(points.back().label, "送达地址");
  shot("rider_map");
  w.nav.pop();
  test_window::settle();

  auto& records = open(new FoodSafetyRecordsPage(c));
  ASSERT_TRUE(until([&] { return records.state().records().has_value(); }));
  test_window::settle();
  EXPECT_TRUE(showsPart("异物 · 订单 "));
  EXPECT_TRUE(shows("投诉成立,平台已处理"));
  EXPECT_TRUE(shows("调查后未认定"));
  EXPECT_TRUE(shows("平台受理中"));
  EXPECT_TRUE(shows("平台回复:商家已整改,全额退款并赔付 20 元"));
  shot("food_safety");
}

// 到店导航 asks the platform first; the dialog may be gone by the answer. What follows
// then never touches the dialog's widgets (under the sanitizer, a use would fail here).
TEST_F(Pages, NavigationAnsweredAfterTheTicketDialogClosedDoesNothing) {
  kvembed::Messenger plugins;
  // The channel is given a pointer to a local object, which is why the end of the test sets it
  // back to null.
  channel::setMessenger(&plugins);
  std::vector<kvembed::MethodResult> asked;
  std::vector<std::string> methods;
  plugins.setMethodHandler(url_launcher::kChannel, [&](const std::string& method, const channel::json&,
                                                       kvembed::MethodResult r) {
    methods.push_back(method);
    // Only the first question is held back. Later ones get false at once, so if the navigation
    // went on after its dialog had closed, its further attempts would run and show up in the list
    // of methods.
    if (asked.empty()) {
      asked.push_back(r);  // held: the answer comes after the dialog has closed
    } else {
      r.success(false);
    }
  });
  auto& mine = open(new MyVouchersPage(c));
  ASSERT_TRUE(until([&] { return mine.state().tickets().has_value(); }));
  models::VoucherTicket v1;
  for (const auto& t : *mine.state().tickets())
    if (t.purchaseNo == "V1") v1 = t;
  // The shop's position is what the navigation button depends on, so the ticket must have one for
  // this test to mean anything.
  ASSERT_TRUE(v1.merchantLat && v1.merchantLng);
  auto dialog = mine.showTicket(v1);
  test_window::settle();
  ASSERT_TRUE(press("ticket-navigate"));
  // The question has to be pending before the dialog is closed; closing earlier would test a
  // navigation that had not started.
  ASSERT_TRUE(until([&] { return !asked.empty(); }));
  w.host.closeTop();
  test_loop::await(std::move(dialog));
  test_loop::settle(500ms);  // its fade-out ends, and the dialog with it
  test_window::settle();
  asked.front().success(false);  // nothing opens geo: the web planners would follow
  test_loop::settle();
  test_window::settle();
  // No map app looked for, no web planner opened: the navigation ended with its dialog.
  EXPECT_EQ(methods, std::vector<std::string>{"canLaunch"});
  channel::setMessenger(nullptr);
}

}  // namespace
