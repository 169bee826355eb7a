// The music area's links, openers and share flow: which links name a track, release,
// playlist or artist; the pages the openers push and their route names; the link handler
// reached through the chat area's link entry; a track link whose page closed before the
// track loaded; the share sheet's rows with and without the forum, and clipboard texts.
#include <gtest/gtest.h>

#include "app/destinations.h"
#include "app/music/nav.h"
#include "app/music/player/music_player.h"
#include "app/session.h"
#include "area_account.h"
#include "area_music.h"
#include "runtime/clipboard.h"
#include "runtime/prefs.h"
#include "shared/client/api_config.h"
#include "shared/client/app_links.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"
#include "shared/start/channel_config.h"
#include "support/page_context.h"
#include "support/pointer.h"
#include "support/page_test.h"
#include "support/signed_in.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace {

// Pins the web origin during static initialization, so it is set before any test body parses or
// builds a link. The two link tests call plain functions over tables. The window tests drive
// openers, handlers and sheets through a page stack, and read the results from its depth, its
// route name, the visible texts and the clipboard. Pages and replies arrive on the main loop, so a
// check first waits for the state it needs. Where nothing should happen, the loop is settled
// before the depth is compared.
[[maybe_unused]] const bool webOriginSet = api_config::setWebOriginForTests("https://corvane.com");

using Target = std::optional<std::pair<std::string, std::string>>;

TEST(MusicLinks, WhichLinksNameMusic) {
  const std::string mt = "mt23456789ab";
  const Target track = std::make_pair(mt, std::string("track"));
  struct Case {
    std::string link;
    Target want;
  } cases[] = {
      {"https://corvane.com/music/t/" + mt, track},
      {"https://CORVANE.COM/music/t/" + mt, track},
      {"https://WWW.Corvane.com/music/t/" + mt, track},
      {"http://corvane.com:8080/music/t/" + mt + "?c=12#x", track},
      {"https://other.com/music/t/" + mt, std::nullopt},
      {"https://corvane.com.evil.cn/music/t/" + mt, std::nullopt},
      {"https://m.corvane.com/music/t/" + mt, std::nullopt},
      {"https://corvane.com/music/t/mr23456789ab", std::nullopt},
      {"https://corvane.com/music/t/mt23456789a", std::nullopt},
      {"https://corvane.com/music/t/mt23456789abc", std::nullopt},
      {"https://corvane.com/music/t/mt234567890b", std::nullopt},
      {"https://corvane.com/music/t/mt23456789aO", std::nullopt},
      {"https://corvane.com/music/t/mt23456789aI", std::nullopt},
      {"https://corvane.com/music/t/mt23456789al", std::nullopt},
      {"https://corvane.com/music/t/" + mt + "/more", std::nullopt},
      {"https://corvane.com/music//t/" + mt + "/", track},
      {"https://corvane.com/Music/t/" + mt, std::nullopt},
      {"https://corvane.com/music/x/" + mt, std::nullopt},
      {"https://corvane.com/music/r/mr23456789ab", std::make_pair(std::string("mr23456789ab"), std::string("release"))},
      {"https://corvane.com/music/p/mp23456789ab", std::make_pair(std::string("mp23456789ab"), std::string("playlist"))},
      {"https://corvane.com/music/a/ma23456789ab", std::make_pair(std::string("ma23456789ab"), std::string("artist"))},
      {"https://corvane.com/music/a/mp23456789ab", std::nullopt},
      {"not a link", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(nav::musicLinkOf(c.link), c.want) << c.link;
}

// The last row fixes the fallback: a kind without a path letter of its own, here video, gets the
// track form /t/. Building does not check the id, so the short mt1 is accepted here although
// reading such a link back would give nothing.
TEST(MusicLinks, LinksForEachKind) {
  const std::pair<const char*, const char*> cases[] = {
      {"track", "https://corvane.com/music/t/mt1"},    {"release", "https://corvane.com/music/r/mt1"},
      {"playlist", "https://corvane.com/music/p/mt1"}, {"artist", "https://corvane.com/music/a/mt1"},
      {"video", "https://corvane.com/music/t/mt1"},
  };
  for (const auto& [kind, link] : cases) EXPECT_EQ(nav::musicLinkFor(kind, "mt1"), link) << kind;
  // An id can never add path segments.
  EXPECT_EQ(nav::musicLinkFor("track", "a/b"), "https://corvane.com/music/t/a%2Fb");
  // Dots are legal unescaped in a URL, so ordinary percent-encoding would leave this id as a
  // parent-directory segment; the builder has to encode them itself.
  EXPECT_EQ(nav::musicLinkFor("track", ".."), "https://corvane.com/music/t/%2E%2E");
  // What is built is read back.
  EXPECT_EQ(nav::musicLinkOf(nav::musicLinkFor("playlist", "mp23456789ab")),
            Target(std::make_pair(std::string("mp23456789ab"), std::string("playlist"))));
}

class MusicNavTest : public WindowTestOf<PlatformTest> {
 protected:
  // The stack starts with one page, so a single push gives depth 2 and popping it gives 1.
  MusicNavTest() : WindowTestOf(800, 600, "聊天") {}
};

TEST_F(MusicNavTest, OpenersPushTheirPagesUnderTheirRoutes) {
  // An empty route string means the page is pushed without a route name; an empty title means its
  // bar shows none.
  const std::tuple<std::function<Task<void>()>, const char*, const char*> openers[] = {
      {[&] { return nav::openMusicHome(pages); }, "音乐", "/music"},
      {[&] { return nav::openArtist(pages, "ma23456789ab"); }, "音乐人", "/music/a/ma23456789ab"},
      {[&] { return nav::openRelease(pages, "mr23456789ab"); }, "作品", "/music/r/mr23456789ab"},
      {[&] { return nav::openPlaylist(pages, "mp23456789ab"); }, "歌单", "/music/p/mp23456789ab"},
      {[&] { return nav::openMusicPlayer(pages); }, "播放", "/music/player"},
      {[&] { return nav::openMusicStudio(pages); }, "音乐人中心", "/music/studio"},
      {[&] { return nav::openMusicCharts(pages); }, "榜单", ""},
      {[&] { return nav::openMusicChart(pages, "hot", "热歌榜"); }, "热歌榜", ""},
      {[&] { return nav::openMusicFormula(pages); }, "榜单和推荐是怎么算的", ""},
      {[&] { return nav::openMusicDaily(pages); }, "每日推荐", ""},
      {[&] { return nav::openMusicSearch(pages); }, "", ""},  // its field stands for the title
      {[&] { return nav::openMusicGenre(pages, "folk", "民谣"); }, "民谣", ""},
      {[&] { return nav::openTrackList(pages, "likes", "我喜欢的", {}); }, "我喜欢的", ""},
      {[&] { return nav::openMusicComments(pages, nullptr); }, "评论", ""},
  };
  for (const auto& [open, name, route] : openers) {
    SCOPED_TRACE(name);
    // The task is held while the page is inspected and awaited only after the pop, so each opener
    // has run to its end and the depth is back to 1 before the next row expects 2.
    Task<void> shown = open();
    ASSERT_TRUE(waitFor([&] { return win.nav.depth() == 2; }));
    EXPECT_EQ(title(), name);
    EXPECT_EQ(win.nav.currentRouteName(), route);
    win.nav.pop();
    test_loop::await(std::move(shown));
  }
  // Other areas reach the music home and artists through the destination table.
  pages.dest.music.openMusicHome(pages);
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == 2; }));
  EXPECT_EQ(win.nav.currentRouteName(), "/music");
  // The music home is still open underneath, hence depth 3 here.
  pages.dest.music.openArtist(pages, "ma23456789ab");
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == 3; }));
  EXPECT_EQ(win.nav.currentRouteName(), "/music/a/ma23456789ab");
}

TEST_F(MusicNavTest, ChatLinksReachTheMusicHandler) {
  const Destinations::Home hooks = destinations::installed().home;
  ASSERT_TRUE(hooks.registerMusicLinks);
  hooks.registerMusicLinks();
  // Registering a second time must not add the handler again; the count below compares function
  // pointers and expects exactly one.
  hooks.registerMusicLinks();
  const auto& handlers = links::moduleHandlers();
  EXPECT_EQ(std::count(handlers.begin(), handlers.end(), &nav::musicAppLinkHandler), 1);

  // A true result means some handler took the link.
  EXPECT_TRUE(test_loop::await(pages.dest.chat.openAppLink(pages, "https://corvane.com/music/p/mp23456789ab")));
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == 2; }));
  EXPECT_EQ(win.nav.currentRouteName(), "/music/p/mp23456789ab");
  // An mr id under /p/ names no playlist, so the handler declines with false and pushes nothing.
  EXPECT_FALSE(test_loop::await(nav::musicAppLinkHandler(pages, "https://corvane.com/music/p/mr23456789ab")));
  test_loop::settle();
  EXPECT_EQ(win.nav.depth(), 2u);
}

TEST_F(MusicNavTest, ATrackLinkWhosePageClosedPlaysNothing) {
  const std::string aid = area_music::addArtist(fp, "青柠");
  const std::string tid = area_music::addTrack(fp, aid, "晚风", 30000);
  auto* page = test_window::page("歌单");
  detach(win.nav.push(page));
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == 2; }));
  // The reply comes after the page has gone.
  fp.fault("GET", "/music/v1/tracks/{tid}", fake::Fault::lateHead(std::chrono::milliseconds(800)).times(1));
  // The opener gets the page by reference and is still waiting for its delayed reply when the pop
  // below removes that page, so it has to notice the closing before it plays or pushes anything.
  Task<void> opening = nav::openTrack(pages, *page, tid);
  win.nav.pop();
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == 1; }));
  test_loop::await(std::move(opening));
  test_loop::settle();
  EXPECT_EQ(win.nav.depth(), 1u);
  // This player is the process-wide instance, so the check relies on no earlier test having left
  // tracks in its queue.
  EXPECT_TRUE(music::MusicPlayer::instance().queue().empty());

  // An unknown track: the failure shows where the link was tapped; no player page.
  Task<void> failing = nav::openTrack(pages, *win.nav.currentPage(), "mt99999999zz");
  test_loop::await(std::move(failing));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "歌曲不存在"); }));
  EXPECT_EQ(win.nav.depth(), 1u);
}

TEST_F(MusicNavTest, TheShareSheetsRowsAndClipboardTexts) {
  auto* anchor = Gtk::make_managed<Gtk::Label>("歌");
  auto* page = Gtk::make_managed<Gtk::Box>();
  page->pack_start(*anchor);
  page->show_all();
  detach(win.nav.push(page));
  // The anchor has to be laid out in the window before a sheet is opened from it.
  test_window::settle();
  const std::string link = "https://corvane.com/music/t/mt23456789ab";
  int shared = 0;
  // Stands in for the chat picker: it records the call and reports one send, so no further page
  // opens.
  pages.dest.chat.shareCardToChat = [&](const PageContext&, std::string id, std::string type) -> Task<int> {
    ++shared;
    EXPECT_EQ(id, "mt23456789ab");
    EXPECT_EQ(type, "track");
    co_return 1;
  };
  std::optional<Destinations::Json> composed;
  // Returns no value, as a composer left without posting would, and keeps the card for the check
  // at the end.
  pages.dest.forum.openCompose = [&](const PageContext&, Destinations::Json card) -> Task<std::optional<Destinations::Json>> {
    composed = card;
    co_return std::nullopt;
  };
  // The copy-link row is present with and without the forum, so its text signals that the sheet is
  // up. A failed ASSERT in here leaves only the lambda; the test itself goes on.
  const auto choose = [&](const std::string& row) {
    detach(nav::shareMusic(pages, *anchor, "track", "mt23456789ab", "晚风"));
    ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "复制链接"); }));
    ASSERT_TRUE(pointer::press(win.win, row));
    test_window::settle();
  };

  // Clears any loaded channel list, so the first half runs without the forum whatever ran earlier.
  ChannelConfig::resetForTests();
  EXPECT_EQ(nav::musicShareChoices(), (std::vector<std::string>{"chat", "link", "other"}));
  choose("发到消息");
  ASSERT_TRUE(waitFor([&] { return shared == 1; }));
  choose("复制链接");
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "链接已复制"); }));
  EXPECT_EQ(test_loop::await(clipboard::getText()), link);
  choose("更多");
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "已复制"); }));
  EXPECT_EQ(test_loop::await(clipboard::getText()), "晚风 " + link);

  // With the forum enabled its row comes second and sends the card to the composer.
  fp.model<area_account::Model>().channels = {{"enabled", {"food", "forum"}}};
  // The choices change only once the new channel list has been loaded from the fake platform.
  test_loop::await(ChannelConfig::load(api, prefs::instance()));
  EXPECT_EQ(nav::musicShareChoices(), (std::vector<std::string>{"chat", "forum", "link", "other"}));
  detach(nav::shareMusic(pages, *anchor, "release", "mr23456789ab", "夏天"));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "发到动态"); }));
  test_window::screenshot(win.win, "music_share_sheet");
  ASSERT_TRUE(pointer::press(win.win, "发到动态"));
  ASSERT_TRUE(waitFor([&] { return composed.has_value(); }));
  // The card carries just type and id; the title given to the sheet is not part of it.
  EXPECT_EQ(*composed, (Destinations::Json{{"type", "release"}, {"id", "mr23456789ab"}}));
  // The channel list is shared state, so it is cleared again to keep the forum from staying
  // enabled in later tests.
  ChannelConfig::resetForTests();
}

}  // namespace
