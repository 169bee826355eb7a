// The search, zones, ranking and space pages in a real window against the fake platform:
// what each shows, the next result page asked once a short page is laid out, the formula
// sheet, and the space's own and other forms; each main screen leaves a screenshot.
#include <gtest/gtest.h>

#include <ctime>

#include "app/destinations.h"
#include "app/session.h"
#include "app/video/pages/space_page.h"
#include "app/video/pages/space_state.h"
#include "app/video/pages/video_search_page.h"
#include "app/video/pages/video_search_state.h"
#include "app/video/pages/zones_page.h"
#include "app/video/pages/zones_state.h"
#include "area_video.h"
#include "runtime/prefs.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"
#include "support/page_context.h"
#include "support/page_test.h"
#include "support/pointer.h"
#include "support/signed_in.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace {

using namespace std::chrono_literals;

// Every test here starts with a 1280 by 900 window and one uploader already on the fake platform.
// Tests change the platform's model directly, then open a page and wait for it to catch up.
class BrowsePagesTest : public PageWindowTest {
 protected:
  BrowsePagesTest() : PageWindowTest(1280, 900) {
    // The id comes from the returned user, not from the 0 passed in. Tests use it both as the
    // owner of videos and as the space to visit.
    up = fp.addUser({0, "13900000300", "阿饭的厨房", "customer"}).id;
    // The username differs from the display name, so a test can tell the @ line from the title.
    // The bio and the 厨房 tag are also looked up by tests below.
    vm().profiles[up] = {{"username", "afan"}, {"bio", "家常菜,一周三更。"}, {"tags", {"家常菜", "厨房"}}};
  }
  // Unlike shows, which looks once, this waits for the text, as pages fill in only after a reply.
  // Use plain shows for text that must already be there.
  bool showsNow(const std::string& text) {
    return until([&] { return shows(text); });
  }
  size_t count(const std::string& cls) { return all(cls).size(); }
  area_video::Model& vm() { return fp.model<area_video::Model>(); }
  // Video i is i + 1 minutes long and has 1000 * (i + 1) * (i + 3) views: 3000, 8000, 15000 and so
  // on. An owner of 0 stands for up.
  void videos(int n, const std::string& prefix, int64_t owner = 0) {
    for (int i = 0; i < n; ++i) {
      const std::string vid = area_video::addVideo(fp, owner ? owner : up, prefix + " 第 " + std::to_string(i + 1) + " 期", {60000 * (i + 1)});
      auto& v = vm().videos.at(vid);
      v.views = 1000 * (i + 1) * (i + 3);
      // Zones alternate starting with life, so an even n splits in half: videos(8) puts four in
      // food and four in life, the counts the zone and ranking tests rely on.
      v.zone = i % 2 ? "food" : "life";
      // The time offsets fall as the views rise, so ordering by time and ordering by views do not
      // give the same list.
      v.publishedAt = fake::stamp(-(i + 1) * 100);
    }
  }
  size_t asked(const std::string& path) { return fp.requestsTo("GET", path).size(); }
  // The term typed into the search field (focused first if it is not) and sent with Return.
  void search(video::VideoSearchPage& page, const std::string& term) {
    // Typed keys go to the window and reach whatever has the focus, so the field must hold it
    // first.
    if (pointer::focus(win.win) != &page.field()) {
      // A failed ASSERT in a helper returns from the helper only; the calling test goes on and
      // fails at its next wait.
      ASSERT_TRUE(pointer::press(page.field()));
    }
    pointer::type(win.win, term);
    pointer::key(win.win, GDK_KEY_Return);
  }
  // Presses the shown tab whose label starts with `prefix` ("收藏夹 " and its count).
  void pressTab(const std::string& prefix) {
    Gtk::Widget* tab = nullptr;
    // The result of until is dropped because tab itself tells whether a match was found. rfind
    // with position 0 can match only at the start, which makes it a prefix test; if several labels
    // match, the last one wins.
    until([&] {
      for (Gtk::Widget* w : widget_texts::shown(win.win))
        if (auto* l = dynamic_cast<Gtk::Label*>(w); l && std::string(l->get_text()).rfind(prefix, 0) == 0) tab = w;
      return tab != nullptr;
    });
    ASSERT_NE(tab, nullptr) << prefix;
    ASSERT_TRUE(pointer::press(*tab));
  }

  // Set by the constructor before any test body runs.
  int64_t up = 0;
};

// ---- search

TEST_F(BrowsePagesTest, SearchStartResultsUsersAndBack) {
  videos(4, "厨房红烧肉");
  const int64_t now = std::time(nullptr);
  const std::pair<const char*, int64_t> hot[] = {{"红烧肉", 9}, {"糖醋排骨", 7}, {"探店", 6}, {"修车", 5}};
  // Each term gets n different searcher ids from 1001 up, all searching now, so 红烧肉 must read 9
  // 人在搜. The smallest count is five, the fewest searchers that make a term hot.
  for (const auto& [term, n] : hot)
    for (int64_t u = 1; u <= n; ++u) vm().searches.push_back({term, 1000 + u, now});
  // Stored before the page opens, so the start view already has two history chips.
  pages.ctx.prefs().setStringList(video_search::kHistoryKey, {"糖醋排骨", "周末去哪儿"});
  auto* page = open<video::VideoSearchPage>();
  ASSERT_TRUE(showsNow("9 人在搜"));
  EXPECT_TRUE(shows("搜索历史"));
  EXPECT_EQ(count("video-search-history"), 2u);
  // The first three hot words are accented and the fourth is plain.
  EXPECT_EQ(count("video-hot-accent"), 3u);
  EXPECT_EQ(count("video-hot-plain"), 1u);
  shot("video_search_start");

  search(*page, "  厨房 ");
  ASSERT_TRUE(until([&] { return count("video-search-row") == 4; }));
  // The spaces typed around the term are gone from the field as well, not just from the request.
  EXPECT_EQ(page->field().get_text(), "厨房");
  EXPECT_TRUE(shows("没有更多了"));
  EXPECT_TRUE(shows("综合"));
  EXPECT_TRUE(shows("全部时长"));
  EXPECT_TRUE(shows("全部分区"));
  shot("video_search_results");

  ASSERT_TRUE(pointer::press(win.win, "用户"));
  // The people tab reuses the term 厨房, which is part of the uploader's display name, not of the
  // username.
  ASSERT_TRUE(until([&] { return one("video-search-person") != nullptr; }));
  EXPECT_TRUE(shows("@afan · 0 粉丝 · 4 个视频"));
  shot("video_search_users");

  // Emptying the field brings the start view back with the term at the front.
  pointer::key(win.win, GDK_KEY_a, GDK_CONTROL_MASK);
  pointer::key(win.win, GDK_KEY_BackSpace);
  test_window::settle();
  // The two stored terms and the one just searched make three chips. The null results show that
  // the result view itself is gone.
  ASSERT_TRUE(until([&] { return page->results() == nullptr && count("video-search-history") == 3; }));
  auto* first = dynamic_cast<KvChip*>(one("video-search-history"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->label().get_text(), "厨房");
}

TEST_F(BrowsePagesTest, ChoosingAFilterReloadsWithTheOthersKept) {
  videos(3, "红烧肉");
  auto* page = open<video::VideoSearchPage>();
  search(*page, "红烧肉");
  ASSERT_TRUE(until([&] { return count("video-search-row") == 3; }));
  ASSERT_TRUE(pointer::press(win.win, "video-search-order"));
  ASSERT_TRUE(until([&] { return count("video-search-option") == 4; }));
  shot("video_search_order_menu");
  ASSERT_TRUE(test_window::clickText(win.win, win.win, "最多播放"));
  // The open menu also contains 最多播放, so the text alone proves nothing; with no options left, it
  // must be on the filter chip.
  ASSERT_TRUE(until([&] { return shows("最多播放") && count("video-search-option") == 0; }));
  const auto last = fp.requestsTo("GET", "/video/v1/search").back();
  // The untouched duration goes out again with its value, and the page number starts over at 0.
  EXPECT_NE(last.rawQuery.find("order=views&duration=0&page=0"), std::string::npos) << last.rawQuery;
  ASSERT_TRUE(until([&] { return count("video-search-row") == 3; }));
}

// A first page that does not reach 400 px past the view asks for the next one once it is
// laid out, without any scrolling.
TEST_F(BrowsePagesTest, AShortFirstPageAsksForTheNextOnceLaidOut) {
  // Thirteen is more than one result page of ten, so all the rows can show only after a second
  // request.
  videos(13, "红烧肉");
  auto* page = open<video::VideoSearchPage>();
  search(*page, "红烧肉");
  ASSERT_TRUE(until([&] { return count("video-search-row") == 13; }));
  // Exactly two: ten cards, then three, and the short second page ends the list without a third
  // request.
  EXPECT_EQ(asked("/video/v1/search"), 2u);
  EXPECT_TRUE(showsNow("没有更多了"));
}

TEST_F(BrowsePagesTest, NoResultsAndNoPeople) {
  auto* page = open<video::VideoSearchPage>();
  // No searches were put into the model, so the start view has neither hot words nor a history
  // heading.
  EXPECT_TRUE(showsNow("暂时还没有热搜"));
  EXPECT_FALSE(shows("搜索历史"));
  search(*page, "不存在的词");
  EXPECT_TRUE(showsNow("没有找到「不存在的词」相关的视频"));
  ASSERT_TRUE(pointer::press(win.win, "用户"));
  EXPECT_TRUE(showsNow("没有找到叫「不存在的词」的人"));
}

// ---- zones and ranking

TEST_F(BrowsePagesTest, ZonesZonePageRankingAndFormula) {
  // Half of the eight videos are food and half life, so those tiles read 4 个 and the empty zones 0
  // 个.
  videos(8, "家常");
  open<video::ZonesPage>();
  ASSERT_TRUE(until([&] { return count("video-zone-tile") == 15; }));
  EXPECT_TRUE(shows("排行榜"));
  EXPECT_TRUE(shows("4 个"));
  EXPECT_TRUE(shows("0 个"));
  shot("video_zones");

  ASSERT_TRUE(test_window::clickText(win.win, win.win, "美食"));
  // The page is replaced after the click, so wait for the new type before taking the pointer; the
  // cast gives null while another page is current.
  ASSERT_TRUE(until([&] { return dynamic_cast<video::ZonePage*>(win.nav.currentPage()) != nullptr; }));
  auto* zone = dynamic_cast<video::ZonePage*>(win.nav.currentPage());
  // The tile shows 美食 but the page carries the zone key, which is what its requests use.
  EXPECT_EQ(zone->zone, "food");
  ASSERT_TRUE(until([&] { return asked("/video/v1/zones/food") >= 1; }));
  EXPECT_NE(fp.requestsTo("GET", "/video/v1/zones/food").back().rawQuery.find("order=hot"), std::string::npos);
  // The wait above ends when the request is recorded, not when its reply is drawn; this leaves
  // time for the cards before the screenshot.
  test_loop::spin(400ms);
  shot("video_zone_page");
  ASSERT_TRUE(pointer::press(*zone, "最新"));
  ASSERT_TRUE(until([&] {
    const auto r = fp.requestsTo("GET", "/video/v1/zones/food");
    // The empty check must come first, as back() on an empty list is undefined.
    return !r.empty() && r.back().rawQuery.find("order=new") != std::string::npos;
  }));

  auto* rank = open<video::RankPage>(std::optional<std::string>("food"), std::optional<std::string>("美食"));
  // The key limits the list to the four food videos, while the second argument supplies the name
  // in the title.
  ASSERT_TRUE(until([&] { return count("video-rank-row") == 4; }));
  EXPECT_EQ(page_kit::titleOf(*rank)->get_text(), "美食排行榜");
  EXPECT_EQ(count("video-rank-accent"), 3u);
  EXPECT_EQ(count("video-rank-plain"), 1u);
  EXPECT_TRUE(one("video-rank-footer") != nullptr);
  shot("video_rank");

  ASSERT_TRUE(press("video-rank-how"));
  ASSERT_TRUE(until([&] { return one("video-formula-sheet") != nullptr; }));
  EXPECT_TRUE(shows("推荐、热门、排行榜怎么排"));
  auto* why = dynamic_cast<Gtk::Label*>(one("video-formula-why"));
  ASSERT_NE(why, nullptr);
  EXPECT_NE(std::string(why->get_text()).find("代码在 video/ranking/score.py。"), std::string::npos);
  shot("video_rank_formula");
}

TEST_F(BrowsePagesTest, AnEmptyRankingAndAFailedFormula) {
  // The fault covers the formula path only, so the ranking itself still loads and shows its normal
  // empty text.
  fp.fault("GET", "/video/v1/rank/formula", fake::Fault::reply(500, R"({"detail":"坏了"})"));
  open<video::RankPage>();
  EXPECT_TRUE(showsNow("这个时间段还没有上榜的视频"));
  // Opened without a zone, the page takes the title of the whole site's ranking.
  EXPECT_TRUE(shows("全站排行榜"));
  ASSERT_TRUE(press("video-rank-how"));
  ASSERT_TRUE(until([&] { return one("video-formula-sheet") != nullptr; }));
  EXPECT_TRUE(shows("没取到公式,稍后再试"));
}

// ---- the space

TEST_F(BrowsePagesTest, AnotherUploadersSpaceFollowsMessagesAndSwitchesOrder) {
  videos(6, "家常菜");
  // The flag after the title makes the folder public, which lets a visitor see it. Its empty list
  // gives the 0 个视频 checked at the end.
  area_video::Folder pub{fp.nextId(), up, "下饭菜合集", true, false, {}};
  vm().folders[pub.id] = pub;
  test_pages::Recorder rec;
  // The recorder takes the place of the chat destination, so pressing the message button leaves a
  // call to inspect. It has to be in place before the press.
  rec.fill(pages.dest.chat.openPrivateWith, "private");
  auto* page = open<video::SpacePage>(up);
  ASSERT_TRUE(until([&] { return one("video-space-follow") != nullptr; }));
  EXPECT_EQ(page_kit::titleOf(*page)->get_text(), "阿饭的厨房");
  EXPECT_TRUE(shows("@afan"));
  EXPECT_TRUE(shows("家常菜,一周三更。"));
  EXPECT_TRUE(shows("+ 关注"));
  EXPECT_TRUE(shows("投稿 6"));
  EXPECT_TRUE(shows("收藏夹 1"));
  // The video list is a request of its own, apart from the space. Waiting for it here also means
  // back() below has an element.
  ASSERT_TRUE(until([&] { return asked("/video/v1/users/" + std::to_string(up) + "/videos") >= 1; }));
  test_loop::spin(400ms);
  shot("video_space_other");

  ASSERT_TRUE(press("video-space-follow"));
  EXPECT_TRUE(showsNow("已关注"));
  // The button text could change on the page alone; this checks that the follow reached the
  // platform, stored as follower first, then followed.
  EXPECT_TRUE(vm().follows.contains({me.id, up}));

  ASSERT_TRUE(press("video-space-message"));
  ASSERT_TRUE(until([&] { return rec.callsOf("private").size() == 1; }));
  EXPECT_EQ(test_pages::Recorder::arg<int64_t>(rec.callsOf("private")[0], 0), up);

  const std::string path = "/video/v1/users/" + std::to_string(up) + "/videos";
  ASSERT_TRUE(test_window::clickText(win.win, win.win, "最多播放"));
  // The whole query is compared, so a new order must start again at page 0 and send nothing else.
  ASSERT_TRUE(until([&] { return fp.requestsTo("GET", path).back().rawQuery == "order=views&page=0"; }))
      << fp.requestsTo("GET", path).back().rawQuery;
  EXPECT_EQ(page->state().order(), "views");

  pressTab("收藏夹 ");
  ASSERT_TRUE(until([&] { return one("video-space-folder") != nullptr; }));
  EXPECT_TRUE(shows("0 个视频"));
  shot("video_space_folders");
}

TEST_F(BrowsePagesTest, OwnSpaceHasNoButtonsAndItsOwnEmptyTexts) {
  open<video::SpacePage>(me.id);
  ASSERT_TRUE(showsNow("还没有投稿"));
  EXPECT_EQ(one("video-space-follow"), nullptr);
  EXPECT_EQ(one("video-space-message"), nullptr);
  // No profile was set for the signed-in user, so there is no username and no @ line.
  EXPECT_FALSE(shows("@"));
  shot("video_space_own");
  pressTab("收藏夹 ");
  EXPECT_TRUE(showsNow("还没有收藏夹"));
}

// Own tags open the editor and the space loads again after it; others' tags do nothing.
TEST_F(BrowsePagesTest, OwnTagsOpenTheEditorOthersDoNot) {
  vm().profiles[me.id] = {{"tags", {"周末"}}, {"badges", {{{"key", "early"}, {"name", "早期用户"}}}}};
  test_pages::Recorder rec;
  rec.fill(pages.dest.chat.tagsBadgesPage, "tags");
  const std::string path = "/video/v1/users/" + std::to_string(me.id) + "/space";
  open<video::SpacePage>(me.id);
  ASSERT_TRUE(showsNow("早期用户"));
  ASSERT_TRUE(test_window::clickText(win.win, win.win, "周末"));
  // One space request comes from opening the page and the second from the reload after the editor.
  ASSERT_TRUE(until([&] { return rec.callsOf("tags").size() == 1 && asked(path) == 2; }));

  open<video::SpacePage>(up);
  ASSERT_TRUE(showsNow("厨房"));
  ASSERT_TRUE(test_window::clickText(win.win, win.win, "厨房"));
  // Something that must not happen cannot be waited for, so the test gives a wrong call a fixed
  // time to show up. The count stays at 1 from the first half.
  test_loop::spin(300ms);
  EXPECT_EQ(rec.callsOf("tags").size(), 1u);
}

TEST_F(BrowsePagesTest, AClosedServiceShowsItsNoticeWithoutRetry) {
  vm().closed = true;
  auto* space = open<video::SpacePage>(up);
  ASSERT_TRUE(showsNow("视频功能暂未开放"));
  EXPECT_FALSE(widget_texts::shows(*space, "重试"));
  // The title is the uploader's name, which is unknown until a space has loaded.
  EXPECT_EQ(page_kit::titleOf(*space)->get_text(), "");
  auto* zones = open<video::ZonesPage>();
  // Looks inside the zones page only, since the space page opened before it shows the same notice
  // in the same window.
  ASSERT_TRUE(until([&] { return widget_texts::shows(*zones, "视频功能暂未开放"); }));
  EXPECT_FALSE(widget_texts::shows(*zones, "重试"));
}

TEST_F(BrowsePagesTest, AnUnfollowableUploaderAndAPrivateFolder) {
  vm().unfollowable.insert(up);
  // The user already follows the uploader, yet the refusal wins: the button reads 不能关注, not 已关注,
  // and cannot be pressed.
  vm().follows.insert({me.id, up});
  area_video::Folder secret{fp.nextId(), me.id, "私藏", false, false, {}};
  vm().folders[secret.id] = secret;
  open<video::SpacePage>(up);
  ASSERT_TRUE(showsNow("不能关注"));
  EXPECT_FALSE(dynamic_cast<Gtk::Button*>(one("video-space-follow"))->get_sensitive());
  EXPECT_TRUE(shows("TA 还没有公开的视频"));

  // The owner sees the private folder, marked as such in its subtitle.
  open<video::SpacePage>(me.id);
  pressTab("收藏夹 ");
  EXPECT_TRUE(showsNow("0 个视频 · 私密"));
}

}  // namespace
