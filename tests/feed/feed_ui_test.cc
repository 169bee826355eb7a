// The feed's screens in a window against the fake platform: the home feed at two widths
// with and without the location notice, paging as cards are built, the filter sheet and
// dialog, the filtered and category empty states, a card with every tag, the category
// pages and the search page. Each writes a screenshot to build/screens/.
#include <gtest/gtest.h>

#include "app/feed/category_page.h"
#include "app/feed/feed_view.h"
#include "app/feed/merchant_card.h"
#include "app/feed/search_page.h"
#include "area_shops.h"
#include "feed_support.h"
#include "runtime/prefs.h"
#include "shared/kit/page_kit.h"
#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "shared/start/analytics.h"
#include "support/lazy_rows.h"
#include "support/main_loop.h"
#include "support/page_context.h"
#include "support/pointer.h"

namespace {

using feed::FeedState;
using feed::MerchantListView;
using feed_ui::press;
using feed_ui::settle;
using feed_ui::shows;

// Runs the feed's screens in a real window and checks them from outside: by the text shown, the
// raw queries the fake platform received, the navigator's depth and what was recorded or queued. A
// test puts shops into the fake first, then opens a page, since the first request goes out at
// once. FeedUi holds the page context, the feed's state and its view, and CategoryUi and SearchUi
// build on it with openers for their own pages. Loading and transitions finish on the main loop,
// so the tests wait for a state or a request count, then let the widgets settle before looking.
class FeedUi : public FeedWindowTest {
 protected:
  // The page context is built from *win, so the window has to be open before it.
  FeedUi() {
    openWindow();
    pages = std::make_unique<test_pages::Context>(api, *win);
  }

  // Builds a feed, pushes its page and returns once the first load has been laid out. A second
  // call replaces `state` and `view`, so later checks through them concern the newer feed. Without
  // an address the feed has to find a position by itself.
  MerchantListView& openFeed(std::optional<models::Address> address = std::nullopt) {
    FeedState::Host host;
    // Captures the address by value: the feed may ask for it long after this call has returned.
    host.address = [address] { return address; };
    state = std::make_shared<FeedState>(api, app.prefs(), "food", std::nullopt, host);
    view = Gtk::make_managed<MerchantListView>(state, *pages);
    view->get_style_context()->add_class("kv-root");
    view->show_all();
    state->start();
    detach(win->nav.push(view));
    loaded();
    return *view;
  }
  // Both conditions matter: before the first load nothing is reloading either, so hasResult()
  // tells "done" from "not begun". On a later reload a result is already there, and the wait then
  // relies on reloading() having been set before this is called.
  void loaded() {
    waitFor([&] { return !state->reloading() && state->hasResult(); });
    settle();
  }
  // Root for looking up text and buttons in sheets and dialogs as well as in the pages.
  Gtk::Widget& top() { return win->host; }
  // Varied shops around the demo point.
  void shops(int n) {
    // The shops differ by index so that cards show varied tags. Each lies 0.0007 degrees of
    // latitude, about 78 m, beyond the one before, so sorting by distance gives them in id order:
    // 100, 101, 102 and so on. Ratings run from 4.0 to 4.9 and start over after ten shops.
    for (int i = 0; i < n; ++i) {
      nlohmann::json extra = {{"rating_avg", (40 + i % 10) / 10.0}, {"monthly_sales", 30 * i},
                              {"avg_spend_cents", 1800 + 150 * i}, {"min_order_cents", 1500}};
      if (i % 3 == 0) extra["promo_rules"] = {{{"threshold_cents", 3000}, {"off_cents", 500}}};
      if (i % 4 == 1) extra["kitchen_cam"] = true;
      // Has to come after the rating set above, which it overwrites: shops 2, 7, 12 and so on have
      // no rating at all.
      if (i % 5 == 2) extra["rating_avg"] = nullptr;
      addShops(1, feed::kDemoLat + i * 0.0007, feed::kDemoLng, extra, 100 + i);
    }
    auto& m = fp.model<area_shops::Model>();
    // Names are written into the model after the shops exist, counting from 1: id 100 becomes
    // number 1.
    for (int i = 0; i < n; ++i) m.merchants[100 + i]["name"] = std::string("老街面馆 ").append(std::to_string(i + 1)).append(" 号店");
  }

  std::unique_ptr<test_pages::Context> pages;
  std::shared_ptr<FeedState> state;
  MerchantListView* view = nullptr;
};

TEST_F(FeedUi, HomeFeedAtTwoWidthsWithAndWithoutTheNotice) {
  shops(8);
  // No address is given and geo.fix is unset, so the position fails and the feed falls back to the
  // demo point, which is what brings up the notice.
  auto& v = openFeed();
  EXPECT_TRUE(shows(v, "搜店铺、菜名"));
  EXPECT_TRUE(shows(v, "未获取到定位,正在展示演示区域的商家(下拉重试)"));
  EXPECT_TRUE(shows(v, "离我近"));
  EXPECT_TRUE(shows(v, "筛选"));
  EXPECT_TRUE(shows(v, "老街面馆 1 号店"));
  shot("home_expanded_notice");
  win->resize(420, 800);
  settle();
  shot("home_compact_notice");
  // Rows are built as they come into view, so the closing line at the end can be found only after
  // scrolling there.
  v.list().scrollToIndex(v.list().rowCount() - 1, 1);
  settle();
  EXPECT_TRUE(shows(v, "没有竞价排名 · 排序只按你选的口径"));
  EXPECT_TRUE(v.pinnedShown());  // the sort row stays at the top
  shot("home_compact_scrolled");
  win->nav.pop();
  settle(300);
  win->resize(1280, 720);
  models::Address a;
  a.id = 3;
  a.address = "天府大道 88 号";
  // The address lies exactly on the demo point, so the same shops are in reach and the missing
  // notice is due to the address alone.
  a.lat = feed::kDemoLat;
  a.lng = feed::kDemoLng;
  auto& w = openFeed(a);
  EXPECT_FALSE(shows(w, "未获取到定位,正在展示演示区域的商家(下拉重试)"));
  shot("home_expanded");
}

TEST_F(FeedUi, TheLastCardOfAFullPageAsksForTheNext) {
  // A page holds 50 shops, so 60 make one full page and a second one of 10. A page shorter than 50
  // tells the feed there is nothing more to ask for.
  shops(60);
  auto& v = openFeed();
  EXPECT_EQ(queries("/merchants").size(), 1u);
  // Bringing the last card into view is what triggers the request; the test does not call
  // loadMore() here.
  v.list().scrollToIndex(v.list().rowCount() - 1, 1);
  settle();
  waitFor([&] { return state->count() == 60; });
  settle();
  const auto q = queries("/merchants");
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[1], "lat=30.6612&lng=104.0823&sort=distance&offset=50");
  v.list().scrollToIndex(v.list().rowCount() - 1, 1);
  settle();
  EXPECT_EQ(queries("/merchants").size(), 2u);  // the short page ended it
  // F5 reloads from the first page.
  v.grab_focus();
  // GTK passes a key sent to the window on to the focused widget, hence the grab just before.
  test_window::sendKey(win->win, GDK_KEY_F5);
  // Waits for the request itself first: the old result is still there, so loaded() alone could
  // return before the reload has begun.
  waitFor([&] { return queries("/merchants").size() == 3; });
  loaded();
  EXPECT_EQ(queries("/merchants").back(), "lat=30.6612&lng=104.0823&sort=distance");
  EXPECT_EQ(state->count(), 50u);
  // A pull past the top refreshes too; a short one does not.
  v.list().scrollToOffset(0);
  // The trigger distance is pinned loosely: 30 is too short, 80 is far enough. Pulling does
  // nothing by itself until releasePull() decides.
  v.pullBy(30);
  v.releasePull();
  EXPECT_FALSE(v.refreshing());
  v.pullBy(80);
  v.releasePull();
  EXPECT_TRUE(v.refreshing());
  loaded();
  EXPECT_EQ(queries("/merchants").size(), 4u);
}

// A next page goes in after the cards: the rows built, the header among them, keep their
// widgets and heights while it is on its way and once it is in, and the view stays.
TEST_F(FeedUi, ANextPageKeepsTheRowsBuiltAndTheView) {
  shops(60);
  auto& v = openFeed();
  auto& list = v.list();
  // Far enough to move the view off the top, yet with the header still partly visible, so that the
  // header's widget is among those compared.
  list.scrollToOffset(120);
  settle();
  // A snapshot of the built rows, taken before the page is asked for; expectKept() compares the
  // list with it at the end.
  const auto before = lazy_rows::of(list);
  ASSERT_LT(before.visible.first, before.visible.second);
  ASSERT_NE(before.widgets[0], nullptr);  // the header, in view
  const size_t rowsBefore = list.rowCount();
  // Called directly, because the view is near the top and must stay there, so no card at the end
  // would ask for the page.
  detach(state->loadMore());
  waitFor([&] { return state->count() == 60; });
  settle();
  // The second page brings 60 - 50 = 10 shops, and the list grows by exactly as many rows: one for
  // each card.
  EXPECT_EQ(list.rowCount(), rowsBefore + 10);
  lazy_rows::expectKept(before, list);
}

TEST_F(FeedUi, AFailedPageIsAskedAgainByTheNextScroll) {
  shops(60);
  auto& v = openFeed();
  // Set after the first page is in, and for one request, so it hits the second page and the retry
  // gets through.
  fp.fault("GET", "/merchants", fake::Fault::reply(500, "{}").times(1));
  v.list().scrollToIndex(v.list().rowCount() - 1, 1);
  waitFor([&] { return state->moreFailed(); });
  settle();
  // The failed request counts too: the first page and the refused second one.
  EXPECT_EQ(queries("/merchants").size(), 2u);
  EXPECT_EQ(state->count(), 50u);
  EXPECT_FALSE(shows(top(), "请求失败(500)"));  // the list stays, no error view
  // Nothing asks again by itself; a turn of the wheel at the end does.
  settle();
  EXPECT_EQ(queries("/merchants").size(), 2u);
  GdkEvent* e = gdk_event_new(GDK_SCROLL);
  // gdk_event_free() drops a reference to the event's window, so the event needs one of its own;
  // without the ref the list's window would lose a reference it still needs.
  e->scroll.window = GDK_WINDOW(g_object_ref(v.list().get_window()->gobj()));
  e->scroll.direction = GDK_SCROLL_DOWN;
  gtk_widget_event(GTK_WIDGET(v.list().gobj()), e);
  gdk_event_free(e);
  waitFor([&] { return state->count() == 60; });
  const auto q = queries("/merchants");
  ASSERT_EQ(q.size(), 3u);
  // The retry asks for the same offset: a failed page does not move the paging on, so no shops are
  // skipped.
  EXPECT_EQ(q[2], "lat=30.6612&lng=104.0823&sort=distance&offset=50");
  EXPECT_FALSE(state->moreFailed());
}

TEST_F(FeedUi, TheFilterSheetKeepsItsChoicesPendingUntilSeeResults) {
  shops(3);
  auto& v = openFeed();
  const size_t before = queries("/merchants").size();
  detach(v.openFilterSheet());
  settle();
  EXPECT_TRUE(shows(top(), "配送距离"));
  EXPECT_TRUE(shows(top(), "优惠是商家自己出的满减满赠,平台不出补贴也不摊派"));
  // A choice made in the sheet and then abandoned by closing it, so that the count of requests and
  // of filters can be shown to stay as they were.
  ASSERT_TRUE(press(top(), "4.5 分以上"));
  shot("filter_dialog");
  win->host.closeTop();  // dismissed: nothing changes
  settle(300);
  EXPECT_EQ(queries("/merchants").size(), before);
  EXPECT_EQ(state->filters().count(), 0);
  detach(v.openFilterSheet());
  settle();
  ASSERT_TRUE(press(top(), "1km 内"));
  ASSERT_TRUE(press(top(), "只看有优惠的"));
  // Drops the 1 km and promotion choices made just before, so the query below carries neither; the
  // minimum order picked afterwards is the one filter left.
  ASSERT_TRUE(press(top(), "清空"));  // only the pending choices
  EXPECT_EQ(queries("/merchants").size(), before);
  ASSERT_TRUE(press(top(), "¥20 以内"));
  ASSERT_TRUE(press(top(), "看结果"));
  loaded();
  settle(300);
  // The sheet speaks in yuan and the query in cents: ¥20 becomes max_min_order_cents=2000.
  EXPECT_EQ(queries("/merchants").back(), "lat=30.6612&lng=104.0823&sort=distance&max_min_order_cents=2000");
  EXPECT_TRUE(shows(v, "筛选 · 1"));
  // On a narrow window the sheet comes up from the bottom.
  win->resize(420, 800);
  // The sheet picks its form from the window's width, so the narrow layout has to be in place
  // before it is opened again.
  settle();
  detach(v.openFilterSheet());
  settle(300);
  shot("filter_sheet");
  win->host.closeTop();
  settle(300);
}

TEST_F(FeedUi, AFilteredEmptyListOffersToClearTheFiltersKeepingTheSort) {
  shops(3);
  auto& v = openFeed();
  state->setSort("sales");
  feed::Filters f;
  f.radiusM = 1000;
  // This is the filter that empties the list: the three shops are at most about 156 m away, well
  // within 1000 m, but are rated 4.0, 4.1 and not at all.
  f.minRating = 4.9;
  state->applyFilters(f);
  loaded();
  EXPECT_TRUE(shows(v, "当前筛选条件下附近没有商家"));
  shot("filtered_empty");
  ASSERT_TRUE(press(v, "清空筛选"));
  loaded();
  // Clearing the filters takes the radius and the rating out of the query, while sort=sales,
  // chosen before them, stays.
  EXPECT_EQ(queries("/merchants").back(), "lat=30.6612&lng=104.0823&sort=sales");
  EXPECT_FALSE(shows(v, "当前筛选条件下附近没有商家"));
}

TEST_F(FeedUi, ACardWithEveryTagAndOneImpressionPerShop) {
  signIn();
  Analytics::instance().init(api);
  // Three promotion rules are given, but the card shows tags for two of them; the one for 50 yuan
  // is left out. Amounts are in cents and lose trailing zeros when shown: 250 becomes 2.5 and 2350
  // becomes 23.5.
  addShops(1, feed::kDemoLat, feed::kDemoLng,
           {{"promo_rules", {{{"threshold_cents", 3000}, {"off_cents", 500}},
                             {{"threshold_cents", 2000}, {"off_cents", 250}},
                             {{"threshold_cents", 5000}, {"off_cents", 1200}}}},
            {"busy_active", true}, {"food_seal", true}, {"dine_in_label", "堂食正常"}, {"kitchen_cam", true},
            {"avg_spend_cents", 2350}, {"rating_avg", 4.5}, {"monthly_sales", 300}});
  fp.model<area_shops::Model>().merchants[1]["name"] = "每个标签都有的店";
  auto& v = openFeed();
  for (const char* t : {"满30减5", "满20减2.5", "出餐较慢", "封签", "堂食正常 · 有明厨亮灶", "4.5", " 分", "月售 300",
                        "人均 ¥23.5", "起送 ¥15"})
    EXPECT_TRUE(shows(v, t)) << t;
  EXPECT_FALSE(shows(v, "满50减12"));
  shot("card_all_tags");
  // One shop on screen gives one queued event. The reload below shows the same card again and must
  // not add a second, since an impression counts once per shop and session.
  const size_t once = Analytics::instance().queued();
  EXPECT_EQ(once, 1u);
  state->reload();
  loaded();
  EXPECT_EQ(Analytics::instance().queued(), once);
  Analytics::resetSession();  // a sign-out forgets what was seen
  merchant_card::trackImpression(1);
  EXPECT_EQ(Analytics::instance().queued(), 1u);
  // A tap opens the shop.
  const size_t depth = win->nav.depth();
  ASSERT_FALSE(feed_ui::ofClass(v, "kv-merchant-card").empty());
  // The cast is unchecked, so the class kv-merchant-card must stay on a Gtk::Button. The card is
  // scrolled into view first because the press is made with the pointer.
  pointer::reveal(*(static_cast<Gtk::Button*>(feed_ui::ofClass(v, "kv-merchant-card").front())));
  EXPECT_TRUE(pointer::press(*(static_cast<Gtk::Button*>(feed_ui::ofClass(v, "kv-merchant-card").front()))));
  settle(300);
  EXPECT_EQ(win->nav.depth(), depth + 1);
  EXPECT_TRUE(shows(top(), "每个标签都有的店"));
}

TEST_F(FeedUi, ChannelsOpenTheirPagesAndUnknownKeysNothing) {
  shops(2);
  // Gives the deals destination a plain page with a known title, so the voucher channel can be
  // followed without that area's own screen.
  pages->dest.stays.deals = [](const PageContext& ctx) { detach(ctx.push(page_kit::emptyPage("超值团购", ""))); };
  auto& v = openFeed();
  const size_t depth = win->nav.depth();
  // A key the feed does not know is ignored: no page is pushed, so the depth stays the same.
  v.openChannel(KvChannel{"nope", "", "", "", 0, {}});
  settle();
  EXPECT_EQ(win->nav.depth(), depth);
  v.openChannel(KvChannel{"voucher", "", "", "", 0, {}});
  settle(300);
  EXPECT_EQ(win->nav.depth(), depth + 1);
  EXPECT_TRUE(shows(top(), "超值团购"));
  win->nav.pop();
  settle(300);
  v.openChannel(KvChannel{"food", "", "", "", 0, {}});
  settle(300);
  // The category page may be the pushed page itself or a widget inside it; either is accepted.
  EXPECT_TRUE(dynamic_cast<CategoryPage*>(win->nav.currentPage()) != nullptr ||
              !feed_ui::ofClass(*win->nav.currentPage(), "kv-category-page").empty());
  EXPECT_TRUE(shows(*win->nav.currentPage(), "点外卖"));
}

// Other areas' pages are reached through the destinations: the errand's order is paid,
// then opened; a form left without an order goes no further.
TEST_F(FeedUi, ChannelsAndTheErrandGoThroughTheDestinations) {
  test_pages::Recorder rec;
  rec.fill(pages->dest.stays.hotels, "stays.hotels");
  rec.fill(pages->dest.music.openMusicHome, "music");
  rec.fill(pages->dest.forum.openForumHome, "forum");
  models::Order created;
  created.orderNo = "E1";
  rec.fill(pages->dest.stays.errand, "stays.errand", std::optional<models::Order>(created));
  rec.fill(pages->dest.checkout.payPending, "checkout.payPending");
  rec.fill(pages->dest.orders.open, "orders.open");
  auto& v = openFeed();
  // Four taps give six recorded calls: the errand channel goes on by itself to payment and then to
  // the order, as its form returned one.
  for (const char* key : {"stay", "music", "forum", "errand"}) v.openChannel(KvChannel{key, "", "", "", 0, {}});
  settle();
  std::vector<std::string> entries;
  for (const auto& c : rec.calls()) entries.push_back(c.entry);
  EXPECT_EQ(entries, (std::vector<std::string>{"stays.hotels", "music", "forum", "stays.errand", "checkout.payPending",
                                               "orders.open"}));
  const auto hotels = rec.callsOf("stays.hotels").at(0);
  // Hotels are searched around the feed's own origin, passed as latitude, then longitude.
  EXPECT_EQ(test_pages::Recorder::arg<double>(hotels, 0), state->originLat());
  EXPECT_EQ(test_pages::Recorder::arg<double>(hotels, 1), state->originLng());
  // Payment receives the whole order, while opening it afterwards takes just its number.
  EXPECT_EQ(test_pages::Recorder::arg<models::Order>(rec.callsOf("checkout.payPending").at(0), 0).orderNo, "E1");
  EXPECT_EQ(test_pages::Recorder::arg<std::string>(rec.callsOf("orders.open").at(0), 0), "E1");

  // Filling the entry again replaces its answer with none but keeps the calls recorded so far, so
  // the counts below add up over both errands: two forms, one payment.
  rec.fill(pages->dest.stays.errand, "stays.errand");  // left without an order
  v.openChannel(KvChannel{"errand", "", "", "", 0, {}});
  settle();
  EXPECT_EQ(rec.callsOf("stays.errand").size(), 2u);
  EXPECT_EQ(rec.callsOf("checkout.payPending").size(), 1u);
}

TEST_F(FeedUi, ClosingThePledgeHidesItWithASnackbar) {
  auto& v = openFeed();
  EXPECT_TRUE(shows(v, "5%"));
  EXPECT_TRUE(shows(v, "商家总负担封顶,配送费 100% 归骑手"));
  EXPECT_TRUE(shows(v, "怎么算的 →"));
  auto strips = feed_ui::ofClass(v, "kv-pledge-strip");
  ASSERT_FALSE(strips.empty());
  Gtk::Button* close = nullptr;
  // The close button is found by its tooltip, and the search is limited to the strip because other
  // widgets in the feed may share the class kv-tap.
  for (auto* b : feed_ui::ofClass(*strips.front(), "kv-tap"))
    if (b->get_tooltip_text() == "不再显示这条承诺") close = static_cast<Gtk::Button*>(b);
  ASSERT_NE(close, nullptr);
  pointer::reveal(*close);
  EXPECT_TRUE(pointer::press(*close));
  settle();
  EXPECT_FALSE(shows(v, "怎么算的 →"));
  EXPECT_EQ(win->host.currentSnackbarText(), std::string("已收起。想看分账明细,「我的 → 这钱怎么算的」一直在"));
}

// ---------------------------------------------------------------- category pages

class CategoryUi : public FeedUi {
 protected:
  // Opens the page without a given position, finds it by its style class and waits for its feed's
  // first load, so that a test starts with no request on its way.
  CategoryPage& openPage(const std::string& channel) {
    detach(win->nav.push(category_page::create(*pages, std::nullopt, channel)));
    settle(300);
    auto found = feed_ui::ofClass(*win->nav.currentPage(), "kv-category-page");
    EXPECT_FALSE(found.empty());
    page = static_cast<CategoryPage*>(found.front());
    waitFor([&] { return !page->feedView()->state().reloading(); });
    settle();
    return *page;
  }
  CategoryPage* page = nullptr;
};

TEST_F(CategoryUi, FoodExpandedAndAFreshFeedPerCategory) {
  // All three shops are in one category, so choosing another one below leads to an empty list.
  addShops(3, feed::kDemoLat, feed::kDemoLng, {{"category", "noodles"}});
  auto& p = openPage("food");
  // Collapsed, the grid has ten cells: the recommendation, eight categories and the one that
  // expands it.
  EXPECT_EQ(p.cellLabels(), (std::vector<std::string>{"推荐", "品质正餐", "饮品甜点", "快餐便当", "轻食沙拉", "汉堡披萨",
                                                      "米粉面馆", "烤串炸鸡", "卤味鸭脖", "展开全部"}));
  EXPECT_EQ(queries("/merchants").back(), "lat=30.6612&lng=104.0823&sort=distance");
  p.feedView()->state().setSort("rating");
  p.toggleExpanded();
  settle();
  EXPECT_EQ(p.cellLabels().size(), 25u);
  EXPECT_EQ(p.cellLabels().back(), "收起");
  p.select("noodles");
  waitFor([&] { return !p.feedView()->state().reloading(); });
  settle();
  // The new category has a feed of its own, so the rating sort chosen above is gone and the
  // default is back.
  EXPECT_EQ(p.feedView()->state().sort(), "distance");
  EXPECT_EQ(queries("/merchants").back(), "lat=30.6612&lng=104.0823&sort=distance&category=noodles");
  EXPECT_EQ(p.feedView()->get_name(), "cat-food-noodles");
  shot("category_food_expanded");
  // Tapping the chosen category again keeps its feed: the same state, sort and list.
  p.feedView()->state().setSort("rating");
  waitFor([&] { return !p.feedView()->state().reloading(); });
  const auto* before = p.feedView();
  // Counted after the re-sorted list has arrived; otherwise that request could be taken for one
  // caused by the tap.
  const size_t asked = queries("/merchants").size();
  ASSERT_TRUE(test_window::clickText(win->win, p, "米粉面馆"));
  settle();
  // Compares the widget's address: an equal but rebuilt feed would fail here.
  EXPECT_EQ(p.feedView(), before);
  EXPECT_EQ(p.feedView()->state().sort(), "rating");
  EXPECT_EQ(queries("/merchants").size(), asked);
  // Collapsing keeps a hidden category chosen.
  p.select("pastry");
  waitFor([&] { return !p.feedView()->state().reloading(); });
  p.toggleExpanded();
  settle();
  EXPECT_EQ(p.selected(), "pastry");
  // A category without shops shows the vacancy; its action opens the join page.
  EXPECT_TRUE(shows(*p.feedView(), "我有店,去入驻"));
  ASSERT_TRUE(press(*p.feedView(), "我有店,去入驻"));
  // The link goes through the plugin channel and arrives later, so the test waits for the fake to
  // record it.
  waitFor([&] { return !opened.empty(); });
  EXPECT_EQ(opened.back(), api.baseUrl() + "/join/merchant");
}

TEST_F(CategoryUi, RetailCollapsedSendsItsBusinessType) {
  auto& p = openPage("retail");
  EXPECT_EQ(p.cellLabels().size(), 10u);
  EXPECT_EQ(p.cellLabels()[1], "超市便利");
  // Retail adds its business type to the query, whereas the food page sends none.
  EXPECT_EQ(queries("/merchants").back(), "lat=30.6612&lng=104.0823&sort=distance&biz_type=retail");
  // 推荐 without shops: the plain empty state.
  EXPECT_TRUE(shows(*p.feedView(), "附近暂时没有营业的商家\n下拉刷新试试"));
  shot("category_retail_collapsed");
}

// ---------------------------------------------------------------- search

class SearchUi : public FeedUi {
 protected:
  // Opens the search around a fixed point, which appears as lat and lng in its queries, and
  // returns the page found inside the pushed one.
  SearchPage& openSearch() {
    detach(win->nav.push(search_page::create(*pages, 30.66, 104.08)));
    settle(300);
    auto found = feed_ui::ofClass(*win->nav.currentPage(), "kv-search-page");
    EXPECT_FALSE(found.empty());
    return *static_cast<SearchPage*>(found.front());
  }
};

TEST_F(SearchUi, IdleSuggestionsResultsAndEmpty) {
  addShops(3, 30.66, 104.08, {{"kitchen_cam", true}, {"kitchen_cam_label", "明厨亮灶"}});
  // Gives shop 1 a dish whose name starts with the character typed below, so there is something to
  // suggest.
  fp.model<area_shops::Model>().dishes[1].push_back(area_shops::makeDish(9, 1, "牛肉面", 1800));
  // Stored before the page opens, because the history is read when the page starts.
  app.prefs().setStringList(feed::kSearchHistoryKey, {"奶茶", "米线"});
  auto& p = openSearch();
  waitFor([&] { return !p.state().hotKeywords().empty(); });
  settle();
  EXPECT_TRUE(shows(p, "搜索历史"));
  EXPECT_TRUE(shows(p, "大家都在点"));
  EXPECT_TRUE(shows(p, "奶茶"));
  shot("search_idle");
  // The press gives the field the focus that the typed keys need.
  ASSERT_TRUE(pointer::press(p.field()));
  pointer::type(p.field(), "牛");
  waitFor([&] { return !p.state().suggestions().empty(); });
  settle();
  EXPECT_TRUE(shows(p, "牛肉面"));
  shot("search_suggestions");
  p.search("店");
  waitFor([&] { return !p.state().loading() && p.state().results(); });
  settle(300);
  EXPECT_TRUE(shows(p, "综合"));
  EXPECT_TRUE(shows(p, "店1"));
  EXPECT_TRUE(shows(p, "明厨亮灶"));  // the dense chip: the label alone, not tappable
  EXPECT_FALSE(shows(p, "明厨亮灶 · 后厨直播中"));
  EXPECT_EQ(p.field().get_text(), "店");
  shot("search_results");
  p.search("没有这家店");
  // Asks for an empty result too, as the three shops of the earlier search stay in place until the
  // new reply is in.
  waitFor([&] { return !p.state().loading() && p.state().results() && p.state().results()->empty(); });
  settle();
  EXPECT_TRUE(shows(p, "没有找到相关的店铺或菜品\n换个关键词或放宽筛选"));
  shot("search_empty");
  // Clearing the history and with no hot keywords: the starting hint.
  ASSERT_TRUE(pointer::press(p.field()));
  // Select all and delete, done with keys so that the change passes through the field as a user's
  // would.
  pointer::key(p.field(), GDK_KEY_a, GDK_CONTROL_MASK);
  pointer::key(p.field(), GDK_KEY_BackSpace);
  settle();
  p.state().clearHistory();
  settle();
  EXPECT_TRUE(shows(p, "大家都在点"));
}

TEST_F(SearchUi, TheFilterSheetSearchesAgainWhenItCloses) {
  addShops(2, 30.66, 104.08);
  auto& p = openSearch();
  p.search("店");
  waitFor([&] { return !p.state().loading() && p.state().results(); });
  const size_t before = queries("/merchants/search").size();
  detach(p.openFilterSheet());
  settle(300);
  EXPECT_TRUE(shows(top(), "只看有优惠(满减/满赠)"));
  ASSERT_TRUE(press(top(), "4.0 星+"));
  ASSERT_TRUE(press(top(), "2km 内"));
  shot("search_filter");
  ASSERT_TRUE(press(top(), "查看结果"));
  // Two choices, one request: picking them sends nothing, and the search runs when the sheet
  // closes.
  waitFor([&] { return queries("/merchants/search").size() == before + 1; });
  waitFor([&] { return !p.state().loading(); });
  settle();
  EXPECT_EQ(queries("/merchants/search").back(),
            "q=%E5%BA%97&sort=comprehensive&lat=30.66&lng=104.08&max_distance_m=2000&min_rating=4.0");
  EXPECT_TRUE(shows(p, "筛选·已启用"));
  // 重置 and closing by dismissal search again without filters.
  detach(p.openFilterSheet());
  settle(300);
  ASSERT_TRUE(press(top(), "重置"));
  // Unlike the home feed's sheet, where dismissal discards the choices, this one applies them
  // however it is closed, so the reset takes effect here.
  win->host.closeTop();
  waitFor([&] { return queries("/merchants/search").size() == before + 2; });
  EXPECT_EQ(queries("/merchants/search").back(), "q=%E5%BA%97&sort=comprehensive&lat=30.66&lng=104.08");
}

}  // namespace
