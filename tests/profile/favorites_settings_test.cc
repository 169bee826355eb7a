// The merchant favourites and the settings and About pages in a real window.
#include "app/profile/favorites_page.h"
#include "app/profile/profile_view.h"
#include "app/profile/settings_page.h"
#include "app/session.h"
#include "area_shops.h"
#include "runtime/lazy_list.h"
#include "runtime/navigator.h"
#include "runtime/prefs.h"
#include "runtime/text_scale.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/net_image.h"
#include "support/page_context.h"
#include "support/page_test.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The tests fill the fake shop model, open the page and compare its rows and paging flags with the
// queries the fake platform received. Because the model is read when a request is answered,
// favourites have to be added before the page opens.
class FavoritesTest : public PageWindowTest {
 protected:
  FavoritesTest() : PageWindowTest(480, 800) {}
  // Ids run from 1000 and names from 店铺0, so a row's index gives its shop. New ids are appended to
  // the user's list without clearing it, so a test that calls this repeatedly must empty the list
  // first or get duplicates.
  void favourites(int n) {
    auto& shops = fp.model<area_shops::Model>();
    auto& ids = shops.favorites[me.id];
    for (int i = 0; i < n; ++i) {
      const int64_t id = 1000 + i;
      shops.merchants[id] = area_shops::makeMerchant(id, "店铺" + std::to_string(i), 30.66, 104.06);
      ids.push_back(id);
    }
  }
  profile::FavoritesPage* openPage() {
    auto* p = open<profile::FavoritesPage>();
    // The first page of rows has to be in before a test scrolls or counts. Settling afterwards
    // lays the list out.
    EXPECT_TRUE(until([&] { return !p->state().pending(); }));
    test_window::settle();
    return p;
  }
  // Scrolls to the end until no further page comes.
  void reachEnd(profile::FavoritesPage* p) {
    // Six rounds are more than the data needs: 45 shops take two further pages. The remaining
    // rounds scroll to the end again, so a page that kept asking would show up as extra queries.
    for (int i = 0; i < 6; ++i) {
      ASSERT_NE(p->list(), nullptr);
      p->list()->scrollToIndex(p->list()->rowCount() - 1);
      test_window::settle();
      // The wait has a limit and its result is ignored, because a round that starts no request is
      // normal here.
      test_loop::runUntil([&] { return !p->state().loadingMore(); }, 2s);
      test_window::settle();
    }
  }
  std::vector<std::string> queries() {
    std::vector<std::string> out;
    for (const auto& r : fp.requestsTo("GET", "/favorites")) out.push_back(r.rawQuery);
    return out;
  }
};

TEST_F(FavoritesTest, PagesOnlyAfterAFullPage) {
  using Q = std::vector<std::string>;
  struct Row {
    int n;
    Q asked;
  };
  // The page size is 20, and a short page ends the list. 19 rows need one request. 20 rows fill
  // the page, so a second request has to find out that nothing follows. 45 rows come as 20, 20 and
  // 5, and the short third page stops the paging.
  for (const Row& r : std::vector<Row>{{19, Q{"limit=20"}},
                                       {20, Q{"limit=20", "limit=20&offset=20"}},
                                       {45, Q{"limit=20", "limit=20&offset=20", "limit=20&offset=40"}}}) {
    // All rows of this table share one user and one platform, so both the favourites and the
    // recorded requests start from nothing each time.
    fp.model<area_shops::Model>().favorites[me.id].clear();
    fp.clearRequests();
    favourites(r.n);
    auto* p = openPage();
    reachEnd(p);
    EXPECT_EQ(queries(), r.asked) << r.n;
    EXPECT_EQ(p->list()->rowCount(), size_t(r.n));
    // The flag is checked only from 20 rows up, where a further page was actually asked for.
    EXPECT_TRUE(r.n < 20 || p->state().noMore());
    if (r.n == 45) shot("favorites");
    win.nav.pop();
    test_window::settle();
  }
}

TEST_F(FavoritesTest, AFailedSecondPageEndsPagingQuietly) {
  favourites(30);
  auto* p = openPage();
  // The fault is set after the first page has loaded, so it hits the request for offset 20. The
  // failure counts as the end of the list: of 30 favourites 20 stay visible, and the later scrolls
  // in reachEnd send nothing more.
  fp.fault("GET", "/favorites", fake::Fault::reply(500, R"({"detail":"忙"})"));
  reachEnd(p);
  EXPECT_EQ(queries().size(), 2u);
  EXPECT_EQ(p->list()->rowCount(), 20u);
  EXPECT_TRUE(p->state().noMore());
}

TEST_F(FavoritesTest, TwoQuickReachesSendOneRequest) {
  favourites(25);
  auto* p = openPage();
  // Holding the reply for 300 ms keeps the first load running when the second call comes.
  fp.fault("GET", "/favorites", fake::Fault::lateHead(300ms));
  // The first page's own GET is dropped from the record, so the count below covers the two
  // loadMore calls alone.
  fp.clearRequests();
  detach(p->state().loadMore(20));
  detach(p->state().loadMore(20));
  // Both conditions matter: the five remaining shops make a short page, so the one load that ran
  // must also have marked the end.
  ASSERT_TRUE(until([&] { return !p->state().loadingMore() && p->state().noMore(); }));
  EXPECT_EQ(queries().size(), 1u);
}

TEST_F(FavoritesTest, RowsAndAFailedFirstPage) {
  favourites(2);
  auto& shops = fp.model<area_shops::Model>();
  shops.merchants[1000]["is_open"] = false;
  shops.merchants[1000]["rating_count"] = 0;
  shops.merchants[1001]["is_open"] = true;
  shops.merchants[1001]["rating_avg"] = 4.5;
  shops.merchants[1001]["rating_count"] = 12;
  // The fault answers once, so the retry button gets the real list.
  fp.fault("GET", "/favorites", fake::Fault::reply(500, R"({"detail":"服务忙"})").times(1));
  auto* p = open<profile::FavoritesPage>();
  ASSERT_TRUE(until([&] { return shows("服务忙"); }));
  ASSERT_TRUE(press("重试"));
  // After a failed first page there is no list yet, and it is created once rows have come.
  ASSERT_TRUE(until([&] { return p->list() != nullptr; }));
  test_window::settle();
  // A rating count of zero shows 暂无评分 in place of an average, and a closed shop adds 休息中.
  EXPECT_TRUE(shows("暂无评分 · 休息中"));
  EXPECT_TRUE(shows("★ 4.5 · 12 条评价"));
}

class SettingsTest : public PageWindowTest {
 protected:
  // Preferences outlive a single test, so the stored switch is removed to give each test the state
  // of a fresh install.
  SettingsTest() : PageWindowTest(480, 800) { prefs::instance().remove(settings_page::kNotifyKey); }
};

TEST_F(SettingsTest, SignedOutRowsAndTheNotificationSwitch) {
  // The session is cleared before the page opens, so the rows that need an account are left out
  // when it is built.
  run(api.clearSession());
  auto* page = open<SettingsPage>();
  for (const char* cls : {"settings-chat", "settings-miniapps", "settings-devices", "settings-logout", "settings-delete"})
    EXPECT_EQ(one(cls), nullptr) << cls;
  EXPECT_TRUE(page->notifyOn()) << "a fresh install shows it on";
  ASSERT_TRUE(press("settings-notify"));
  EXPECT_FALSE(page->notifyOn());
  EXPECT_EQ(prefs::instance().getBool(settings_page::kNotifyKey), false);
  EXPECT_TRUE(until([&] { return shows("已关闭订单通知(仍可在 App 内查看订单状态)"); }));
  // A second page has only the stored preference to go by, so being off here proves that the tap
  // was saved and not just drawn.
  auto* again = open<SettingsPage>();
  EXPECT_FALSE(again->notifyOn());
  // The switch at the row's end takes its own click, and shows what it set.
  ASSERT_TRUE(press("notify-switch"));
  EXPECT_TRUE(again->notifyOn());
  EXPECT_TRUE(dynamic_cast<KvSwitch*>(pointer::find(win.win, "notify-switch"))->value());
  EXPECT_TRUE(until([&] { return shows("已开启订单通知"); }));
  shot("settings_signed_out");
}

TEST_F(SettingsTest, ClearingAnEmptyCache) {
  net_image::clearMemory();
  // Sizes are in units of 1048576 bytes, rounded to one decimal: 13002342 / 1048576 is just under
  // 12.4. Dividing by a million would have given 13.0.
  EXPECT_EQ(settings_page::clearedText(0), "已清理图片缓存(0.0 MB)");
  EXPECT_EQ(settings_page::clearedText(13002342), "已清理图片缓存(12.4 MB)");
  open<SettingsPage>();
  ASSERT_TRUE(press("settings-cache"));
  EXPECT_TRUE(until([&] { return shows("已清理图片缓存(0.0 MB)"); }));
}

TEST_F(SettingsTest, TwoQuickTapsStartOneCheck) {
  // The delay keeps the check running long enough to look at the row while it is busy.
  fp.fault("GET", "/appdist/versions.json", fake::Fault::lateHead(400ms));
  auto* page = open<SettingsPage>();
  shot("settings");
  ASSERT_TRUE(press("settings-update"));
  EXPECT_TRUE(page->checking());
  // The row takes no tap while it checks.
  EXPECT_FALSE(pointer::whyNot(*one("settings-update")).empty());
  ASSERT_TRUE(until([&] { return !page->checking(); }));
  EXPECT_EQ(fp.requestsTo("GET", "/appdist/versions.json").size(), 1u);
  EXPECT_TRUE(until([&] { return shows("已是最新版本(有新版会弹窗提示)"); }));
}

TEST_F(SettingsTest, SignOutEndsTheSessionOnceAndGoesHome) {
  open<SettingsPage>();
  open<SettingsPage>();  // a page above, to be closed too
  // The token is copied now because signing out removes it, and the last loop compares later
  // requests against it.
  const std::string token = *api.token();
  int ticks = 0;
  auto c = session::authTick().listen([&] { ++ticks; });
  ASSERT_TRUE(press("settings-logout"));
  ASSERT_TRUE(until([&] { return win.nav.depth() == 1; }));
  c.disconnect();
  // Whatever listens to the session must hear of one sign-out once, even with two settings pages
  // open.
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(api.signedIn());
  // Nothing of the session is left to restore.
  EXPECT_FALSE(run(api.restoreSession()));
  fp.clearRequests();
  run(api.platformConfig());
  for (const auto& r : fp.requests()) EXPECT_NE(r.header("Authorization"), "Bearer " + token);
}

TEST_F(SettingsTest, AboutPage) {
  auto* about = open<AboutPage>();
  (void)about;
  EXPECT_TRUE(shows(std::string("v") + KV_APP_VERSION + " (" + KV_BUILD_NUMBER + ")"));
  EXPECT_TRUE(shows("运营主体"));
  EXPECT_NE(one("about-icp"), nullptr);
  EXPECT_EQ(one("about-av"), nullptr) << "no licence text: the card ends with the registration row";
  shot("about");
}

}  // namespace

namespace {

// Large text on a short window: the page scrolls instead of growing the window, and the
// account rows at its end are reached by scrolling.
class ElderSettingsTest : public PageWindowTest {
 protected:
  // The text scale is global, so the destructor has to switch it back or later tests would run
  // with large text.
  ElderSettingsTest() : PageWindowTest(1280, 600) { text_scale::apply(true); }
  ~ElderSettingsTest() override { text_scale::apply(false); }
  // The scroller around the page's rows.
  Gtk::ScrolledWindow* scrollerOf(Gtk::Widget& row) {
    // The walk starts at the widget itself and goes up through its parents, so the nearest
    // scroller wins. Without one the result is null.
    for (Gtk::Widget* w = &row; w != nullptr; w = w->get_parent())
      if (auto* sc = dynamic_cast<Gtk::ScrolledWindow*>(w)) return sc;
    return nullptr;
  }
};

TEST_F(ElderSettingsTest, SettingsAndAboutScrollToTheirEnds) {
  test_pages::Recorder rec;
  rec.fill(pages.dest.profile.accountDeletion, "deletion");
  open<SettingsPage>();
  ASSERT_TRUE(until([&] { return one("settings-delete") != nullptr; }));
  test_window::settle();
  // A GTK window grows when its content asks for more height, so staying at 600 shows that the
  // scroller absorbs the excess.
  EXPECT_EQ(win.win.get_allocated_height(), 600) << "the page does not stretch the window";
  Gtk::ScrolledWindow* sc = scrollerOf(*one("settings-delete"));
  ASSERT_NE(sc, nullptr);
  auto adj = sc->get_vadjustment();
  // The upper bound is the content's height and the page size the visible part. Without this check
  // the test could pass on a page that simply fits.
  EXPECT_GT(adj->get_upper(), adj->get_page_size());
  // An adjustment's largest value is its upper bound minus the page size, which puts the last row
  // at the bottom edge.
  adj->set_value(adj->get_upper() - adj->get_page_size());
  test_window::settle();
  shot("settings_elder_end");
  ASSERT_TRUE(press("settings-delete"));
  EXPECT_EQ(rec.callsOf("deletion").size(), 1u);

  open<AboutPage>();
  ASSERT_TRUE(until([&] { return one("about-legal") != nullptr; }));
  test_window::settle();
  EXPECT_EQ(win.win.get_allocated_height(), 600);
  EXPECT_NE(scrollerOf(*one("about-legal")), nullptr);

  // A section's page of six rows and its browse button.
  ProfileSection section{"外卖", "碗", "food", {}, [] {}, "去点外卖"};
  for (const char* t : {"我的订单", "优惠券", "收货地址", "我的收藏", "我的食安投诉", "开发票"})
    section.entries.push_back({"receipt_long", t, "说明文字", 0, std::nullopt, [] {}});
  open<ProfileSectionPage>(section);
  ASSERT_TRUE(until([&] { return one("section-browse") != nullptr; }));
  test_window::settle();
  EXPECT_EQ(win.win.get_allocated_height(), 600);
  EXPECT_NE(scrollerOf(*one("section-browse")), nullptr);
}

TEST_F(SettingsTest, AFailedCheckSaysSo) {
  // The reply is an error page and not a version list, so the row has to fall back to its own
  // message and also leave the checking state.
  fp.fault("GET", "/appdist/versions.json", fake::Fault::html500());
  auto* page = open<SettingsPage>();
  ASSERT_TRUE(press("settings-update"));
  ASSERT_TRUE(until([&] { return !page->checking(); }));
  EXPECT_TRUE(until([&] { return shows("检查更新失败,请稍后再试"); }));
  EXPECT_FALSE(shows("已是最新版本(有新版会弹窗提示)"));
}

TEST_F(SettingsTest, AccountDeletionEndsAtHomeWithOneTick) {
  test_pages::Recorder rec;
  rec.fill(pages.dest.profile.accountDeletion, "deletion");
  open<SettingsPage>();
  ASSERT_TRUE(press("settings-delete"));
  ASSERT_EQ(rec.callsOf("deletion").size(), 1u);
  // The recorder stands in for the deletion page and keeps the callback passed to it. Calling that
  // callback plays the part of a completed deletion, and the settings side then has to announce
  // the change and close the pages.
  auto done = test_pages::Recorder::arg<std::function<void(const PageContext&)>>(rec.callsOf("deletion")[0], 0);
  int ticks = 0;
  auto c = session::authTick().listen([&] { ++ticks; });
  done(pages.ctx);
  c.disconnect();
  EXPECT_EQ(ticks, 1);
  EXPECT_TRUE(until([&] { return win.nav.depth() == 1; }));
}

TEST_F(FavoritesTest, ARowOpensItsShop) {
  test_pages::Recorder rec;
  rec.fill(pages.dest.shop.open, "shop");
  favourites(3);
  auto* p = openPage();
  (void)p;
  auto rows = all("favorite-row");
  ASSERT_EQ(rows.size(), 3u);
  // The second row is used because a page that opened the first shop for every row would pass with
  // the first.
  ASSERT_TRUE(tap(rows[1]));
  ASSERT_EQ(rec.callsOf("shop").size(), 1u);
  EXPECT_EQ(test_pages::Recorder::arg<models::Merchant>(rec.callsOf("shop")[0], 0).name, "店铺1");
}

}  // namespace
