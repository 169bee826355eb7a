// The browse pages in one window over the fake platform: charts with the server's ranks,
// the formula's parameters in order, the genre's play-all, the search's history and tabs,
// a release's numbering and collect, an artist's follow and its all-tracks button, my
// music signed out and in, a playlist by owner with reorder, removal, edit and delete,
// and the comments' pages, answers, likes, replies and delete.
#include <gtest/gtest.h>

#include "app/music/api.h"
#include "app/music/pages/chart_pages.h"
#include "app/music/pages/browse_state.h"
#include "app/music/pages/comments_page.h"
#include "app/music/pages/genre_search_pages.h"
#include "app/music/pages/my_music.h"
#include "app/music/pages/playlist_pages.h"
#include "app/music/pages/release_artist_pages.h"
#include "held.h"
#include "player_fixture.h"
#include "shared/client/api_errors.h"
#include "shared/common/common.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_text_area.h"
#include "support/page_test.h"
#include "support/pointer.h"

namespace {

using namespace std::chrono_literals;
namespace am = area_music;

// Joins the window harness to the player fixture: the constructor opens one 900 by 1000 window on
// the root page 首页 and makes the player at once, so every test starts at navigation depth 1. Pages
// are pushed over that root and popped back to it, which lets one test look at several pages in
// turn while the fake server's model and its list of requests carry on between them.
class BrowseTest : public WindowTestOf<PlayerTest> {
 protected:
  BrowseTest() : WindowTestOf(900, 1000, "首页") { makePlayer(); }
  // The root api is set through a free function, so it is not tied to the life of this object.
  // Clearing it here keeps the session from holding on to an api that belongs to a finished test.
  ~BrowseTest() override { session::setRootApi(nullptr); }

  // Pushes a page and hands it back by reference, for use while the page is on the stack. The
  // push's task is detached, not awaited, so the call returns with the page still open. Pass
  // motion as false to look at a page before its first reply: the caller then has to advance the
  // clock itself.
  template <class P>
  P& push(P* p, bool motion = true) {
    detach(pages.ctx.push(p));
    if (motion) test_loop::advance(1000ms);  // the push's motion
    test_window::settle();
    return *p;
  }
  bool shows(const std::string& t) { return widget_texts::shows(win.win, t); }
  // Waits for the text, where shows() looks once at what is there now. Use this after an action
  // whose reply is still due. A check that a text is absent means little until something else on
  // the page has been waited for.
  bool see(const std::string& t) { return waitFor([&] { return shows(t); }); }
  std::vector<Gtk::Widget*> all(const std::string& cls) { return widget_texts::ofClass(win.win, cls); }
  // Takes the first widget with the class. The result is null when there is none, or when that
  // first widget is not a button, so a test can compare with nullptr to prove absence; callers
  // that go straight through the pointer rely on the button being there.
  Gtk::Button* button(const std::string& cls) {
    auto found = all(cls);
    return found.empty() ? nullptr : dynamic_cast<Gtk::Button*>(found.front());
  }
  // Pressed through the pointer once it can be.
  bool click(const std::string& clsOrText) {
    // The string may be a style class or a visible text. The window is settled whether or not the
    // press worked, and the result tells the caller which it was, hence the ASSERT_TRUE around the
    // calls.
    const bool pressed = pointer::pressWhenReady(win.win, clsOrText);
    test_window::settle();
    return pressed;
  }
  // Same as click(); the name tells the reader that the argument is a text on the screen and not a
  // style class.
  bool clickText(const std::string& t) { return click(t); }
  // The focused field's text selected and typed over (empty: cleared).
  void retype(const std::string& text) {
    // The keys go to the window and from there to whatever has the focus, so a caller presses the
    // field first unless the focus is still in it. With everything selected, the first typed
    // character replaces the old text; an empty text types nothing, so BackSpace has to delete the
    // selection.
    pointer::key(win.win, GDK_KEY_a, GDK_CONTROL_MASK);
    if (text.empty()) pointer::key(win.win, GDK_KEY_BackSpace);
    else pointer::type(win.win, text);
    test_window::settle();
  }
  // "path?query" of the requests so far with this method and path start.
  std::vector<std::string> hits(const std::string& method, const std::string& path) {
    // The list covers the whole test, earlier pages included, and the path is matched as a prefix.
    // A start such as "/music/v1/playlists/" therefore also counts requests below one playlist,
    // like its order or its tracks, and expected sizes have to allow for that.
    std::vector<std::string> out;
    for (const auto& r : fp.requests()) {
      // The question mark is added only when there is a query, so a request without one compares
      // equal to its bare path.
      const std::string full = r.path + (r.rawQuery.empty() ? "" : "?" + r.rawQuery);
      if (r.method == method && full.rfind(path, 0) == 0) out.push_back(full);
    }
    return out;
  }
  // The fake server's data, by reference: a change here shows in the replies that follow, while a
  // page that has already loaded keeps what it has. Several tests use that gap to tell the
  // server's view from the page's.
  am::Model& m() { return fp.model<am::Model>(); }
  // Starts `t` and waits for its end.
  void finish(Task<void> t) { test_loop::await(std::move(t), std::chrono::seconds(10)); }
  // The depth counts the root page, so popTo(1) leaves just 首页. The clock is advanced once after
  // all the pops, then the loop and the window are settled, so that the next push starts from a
  // window at rest.
  void popTo(size_t depth) {
    while (win.nav.depth() > depth) win.nav.pop();
    test_loop::advance(1000ms);
    test_loop::settle();
    test_window::settle();
  }
  // Adds n tracks titled with the prefix and a number from 1, and returns the id of the first, or
  // an empty string when n is 0. Without an artist they go to aid, the fixture's own.
  std::string tracks(int n, const std::string& prefix, const std::string& artist = "") {
    const std::string a = artist.empty() ? aid : artist;
    std::string first;
    for (int i = 0; i < n; ++i) {
      const std::string tid = am::addTrack(fp, a, prefix + std::to_string(i + 1));
      if (first.empty()) first = tid;
    }
    return first;
  }
  // Closes the top sheet or dialog and lets its motion end.
  void closeTop() {
    win.host.closeTop();
    test_loop::advance(1000ms);
    test_window::settle();
  }
  // The user is passed in with id 0, and the id to use is the one on the user that the fake
  // returns.
  int64_t other(const std::string& name) { return fp.addUser({0, "", name}).id; }
};

TEST_F(BrowseTest, ChartsWithTheServersRanksAndTheFormulaInOrder) {
  std::vector<std::string> ids;
  for (const char* t : {"晚风", "海边", "回家"}) ids.push_back(am::addTrack(fp, aid, t));
  // The trailing 2 makes the fake number the three tracks 2, 3 and 4. A page that counted its rows
  // from 1 would show a 1 and miss the 4, and both are checked below.
  m().charts = {{"hot", "热歌榜", ids, 2}, {"none", "空榜", {}}};
  // The name given here differs from the model's 热歌榜 on purpose of the title check: with equal
  // names it could not tell which of the two the page kept.
  auto& chart = push(Gtk::make_managed<music::MusicChartPage>(pages.ctx, *player, "hot", "叫法不同"));
  ASSERT_TRUE(see("回家"));
  EXPECT_EQ(title(), "叫法不同") << "the caller's name stays";
  // Ranks 2, 3, 4 from the server: the first two highlighted, whatever their place.
  EXPECT_EQ(all("music-rank-top").size(), 2u);
  // Rank 4 is the one row left with the plain class, so a highlighted rank carries music-rank-top
  // in place of music-rank, not beside it: two and one make the three rows.
  EXPECT_EQ(all("music-rank").size(), 1u);
  EXPECT_TRUE(shows("4"));
  EXPECT_FALSE(shows("1"));
  test_window::screenshot(win.win, "music_chart");
  // "播放全部" with its play icon.
  auto* playAll = button("music-play-all");
  ASSERT_TRUE(playAll);
  // Both casts give null for a button without an image or with another kind of widget in it, and
  // the assertion then stops the test before the text is read.
  auto* icon = dynamic_cast<KvIcon*>(playAll->get_image());
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->get_text(), "play_arrow");
  ASSERT_TRUE(click("music-play-all"));
  // The context names where the queue came from, as kind and key: "chart:hot" here, "genre:folk"
  // for the genre page. Waiting for it also makes sure that the queue is in place before its size
  // is read.
  until([&] { return player->context() == "chart:hot"; });
  EXPECT_EQ(player->queue().size(), 3u);
  (void)chart;
  popTo(1);

  push(Gtk::make_managed<music::MusicChartPage>(pages.ctx, *player, "none", "空榜"));
  ASSERT_TRUE(see("这个榜上暂时还没有歌"));
  EXPECT_TRUE(shows("刚刚更新 · 共 0 首"));
  // An empty chart has no play-all button at all, unlike an empty release, which keeps the button
  // and disables it.
  EXPECT_EQ(button("music-play-all"), nullptr);
  popTo(1);

  push(Gtk::make_managed<music::MusicChartsPage>(pages.ctx));
  // A chart's line joins its top tracks as "title - artist" with slashes between them. The empty
  // chart still gets its own row, hence two rows below.
  ASSERT_TRUE(see("晚风 - 青柠 / 海边 - 青柠 / 回家 - 青柠"));
  EXPECT_EQ(all("music-chart-row").size(), 2u);
  popTo(1);

  push(Gtk::make_managed<music::MusicDailyPage>(pages.ctx, *player));
  ASSERT_TRUE(see("按你听过、喜欢过的算;近 7 天听过的不再推给你"));
  EXPECT_EQ(all("music-daily-date").size(), 1u);
  popTo(1);

  // The keys are deliberately not in alphabetical order: a JSON object that sorts its keys
  // anywhere on the way would put alpha before window_days and fail the comparison. The values
  // cover an integer, a fraction, a boolean and a text, and the text is shown without quotes.
  m().formulaParams = {{"window_days", 7}, {"alpha", 0.5}, {"exclude_recent", true}, {"note", "每小时重算"}};
  push(Gtk::make_managed<music::MusicFormulaPage>(pages.ctx));
  ASSERT_TRUE(see("参数"));
  std::vector<std::string> rows;
  for (Gtk::Widget* w : all("music-formula-param")) {
    // The first text of a row is the key and the second the value. A row with fewer than two makes
    // at() throw, which fails the test.
    const auto t = widget_texts::texts(*w);
    rows.push_back(t.at(0) + "=" + t.at(1));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"window_days=7", "alpha=0.5", "exclude_recent=true", "note=每小时重算"}));
  test_window::screenshot(win.win, "music_formula");
  popTo(1);
  // An empty object, not null, so the reply still has parameters but none to list. The page then
  // leaves out the heading too, which is checked after the closing note has shown that the page is
  // loaded.
  m().formulaParams = nlohmann::ordered_json::object();
  push(Gtk::make_managed<music::MusicFormulaPage>(pages.ctx));
  ASSERT_TRUE(see("这份公式和服务端跑的是同一份"));
  EXPECT_FALSE(shows("参数"));
}

TEST_F(BrowseTest, TheGenrePlaysOnlyLoadedTracksAndSearchKeepsItsHistory) {
  // The genre is set on the artist, and the tracks added to that artist then count as folk. There
  // are 25 of them, more than the 20 of a first page.
  m().artists.at(aid).genres = {"folk"};
  tracks(25, "民谣 ");
  // The first page late, the second (the list asks for it to fill the view) later still.
  // Late enough that the page is shown and checked well before it, on a loaded machine too.
  fp.fault("GET", "/music/v1/genres/{key}/tracks", fake::Fault::lateHead(1500ms).times(1));
  // Each fault is used up by one request, in the order they were added: page 0 takes the 1500 ms
  // and page 1 the 3000 ms. Play-all is pressed between the two replies, when 20 of the 25 tracks
  // are there, so the queue must hold 20.
  fp.fault("GET", "/music/v1/genres/{key}/tracks", fake::Fault::lateHead(3000ms).times(1));
  auto& genre = push(Gtk::make_managed<music::MusicGenrePage>(pages.ctx, *player, "folk", "民谣"));
  EXPECT_FALSE(genre.playAllEnabled()) << "before the first page";
  EXPECT_FALSE(button("music-play-all")->get_sensitive());
  ASSERT_TRUE(waitFor([&] { return genre.pager().loaded(); }));
  EXPECT_TRUE(button("music-play-all")->get_sensitive());
  ASSERT_TRUE(click("music-play-all"));
  until([&] { return player->context() == "genre:folk"; });
  EXPECT_EQ(player->queue().size(), 20u) << "the first page only";
  EXPECT_EQ(hits("GET", "/music/v1/genres/folk/tracks").front(), "/music/v1/genres/folk/tracks?page=0");
  popTo(1);
  push(Gtk::make_managed<music::MusicGenrePage>(pages.ctx, *player, "jazz", "爵士"));
  // The empty text uses the name passed to the page, 爵士, and not the key jazz.
  ASSERT_TRUE(see("「爵士」下还没有歌"));
  popTo(1);

  am::addTrack(fp, aid, "晚风");
  auto& search = push(Gtk::make_managed<music::MusicSearchPage>(pages.ctx, *player));
  ASSERT_TRUE(see("搜歌名、歌手名、专辑名或者歌单名"));
  // The field has the focus as the page opens; Return is the search key.
  ASSERT_TRUE(waitFor([&] { return pointer::focus(win.win) == &search.field(); }));
  // The spaces at both ends are there to be trimmed: after Return the field itself reads 晚风, and
  // the request carries the trimmed word as percent-encoded UTF-8, three bytes for each character.
  pointer::type(win.win, "  晚风 ");
  EXPECT_TRUE(hits("GET", "/music/v1/search").empty()) << "typing never searches";
  pointer::key(win.win, GDK_KEY_Return);
  EXPECT_EQ(search.field().get_text(), "晚风");
  ASSERT_TRUE(waitFor([&] { return all("music-search-results").size() == 1 && shows("晚风"); }));
  // Comparing the whole list proves two things at once: Return sent a single request, and the tabs
  // that have not been opened have asked for nothing.
  EXPECT_EQ(hits("GET", "/music/v1/search"), (std::vector<std::string>{"/music/v1/search?q=%E6%99%9A%E9%A3%8E&type=track&page=0"}));
  ASSERT_TRUE(clickText("歌单"));
  ASSERT_TRUE(see("没有找到和「晚风」有关的歌单"));
  KvTabBar* bar = nullptr;
  for (Gtk::Widget* w : widget_texts::shown(win.win))
    if (auto* b = dynamic_cast<KvTabBar*>(w)) bar = b;
  ASSERT_NE(bar, nullptr);
  // Tabs count from 0 with 单曲 first, so 3 is 歌单. The later check for 0 after a new query relies on
  // the bar having been moved away from there.
  EXPECT_EQ(bar->selected(), 3);
  test_window::screenshot(win.win, "music_search_results");
  // Emptied by editing: the history, with the query as a chip.
  ASSERT_TRUE(pointer::press(search.field()));
  // The tab was clicked since the field was last used, so the press above brings the focus back
  // before the keys are sent.
  retype("");
  ASSERT_TRUE(waitFor([&] { return all("music-search-chip").size() == 1; }));
  EXPECT_TRUE(shows("搜索历史"));
  pointer::type(win.win, "民谣");
  pointer::key(win.win, GDK_KEY_Return);
  ASSERT_TRUE(waitFor([&] { return all("music-search-results").size() == 1; }));
  // No press is needed this time: Return leaves the focus in the field.
  retype("");
  ASSERT_TRUE(waitFor([&] { return all("music-search-chip").size() == 2; }));
  test_window::screenshot(win.win, "music_search_history");
  // A chip searches again and opens on 单曲 with fresh lists.
  ASSERT_TRUE(clickText("晚风"));
  ASSERT_TRUE(waitFor([&] { return all("music-search-results").size() == 1; }));
  EXPECT_EQ(search.state().history().front(), "晚风");
  // The last search is for tracks from page 0 again although the same word was searched before, so
  // the chip starts new lists and does not bring back the old ones. The playlists' empty text from
  // the first search must be gone for the same reason.
  EXPECT_EQ(hits("GET", "/music/v1/search").back(), "/music/v1/search?q=%E6%99%9A%E9%A3%8E&type=track&page=0");
  EXPECT_FALSE(shows("没有找到和「晚风」有关的歌单"));
  for (Gtk::Widget* w : widget_texts::shown(win.win))
    if (auto* b = dynamic_cast<KvTabBar*>(w)) {
      EXPECT_EQ(b->selected(), 0) << "a new query opens on 单曲";
    }
  ASSERT_TRUE(pointer::press(search.field()));
  retype("");
  ASSERT_TRUE(click("music-search-clear"));
  EXPECT_TRUE(shows("搜歌名、歌手名、专辑名或者歌单名"));
  // Clearing takes the key out of the store; it does not leave an empty list behind.
  EXPECT_FALSE(prefs::instance().contains("music_search_history"));
}

// A result reply with a field of the wrong type fails its tab's load in the call: the
// tab shows the error with 重试, the window lives, and the retry shows the good reply.
TEST_F(BrowseTest, ASearchTabWithAWrongTypedFieldShowsItsErrorAndRetries) {
  am::addTrack(fp, aid, "晚风");
  am::Playlist pl{"mp2222222222", "晚风歌单"};
  // The playlist's title contains the 晚 searched for below, and its owner's name is part of the
  // line that the last case waits for after its retry.
  pl.ownerId = other("歌单主");
  m().playlists[pl.pid] = pl;
  using nlohmann::json;
  // One tab, a reply with status 200 that is valid JSON but has one field of the wrong type, and
  // the line that proves that the retry got the real reply.
  struct Case {
    const char* tab;
    json reply;
    const char* good;  // what the retry shows
  };
  // The wrong field sits in a different place each time: a number as next_cursor, a boolean as
  // next_cursor after a good item, and a number as the username inside an item's owner. The items
  // titled 坏 must not appear, so a reply that fails part way leaves no rows behind.
  const Case cases[] = {
      {"单曲", {{"items", json::array()}, {"next_cursor", 5}}, "青柠 · 晚风"},
      {"专辑", {{"items", json::array({{{"rid", "mr2222222222"}, {"title", "坏"}}})}, {"next_cursor", true}}, "单曲 · 青柠 · 2025-03-07"},
      {"歌单", {{"items", json::array({{{"pid", pl.pid}, {"title", "坏"}, {"owner", {{"id", 1}, {"username", 5}}}}})}}, "0 首 · 歌单主"},
  };
  auto& search = push(Gtk::make_managed<music::MusicSearchPage>(pages.ctx, *player));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    const bool first = std::string(c.tab) == "单曲";
    // The fault answers one request and is then used up, so 重试 reaches the fake's own data.
    const fake::Fault bad = fake::Fault::reply(200, c.reply.dump()).times(1);
    if (first) fp.fault("GET", "/music/v1/search", bad);
    // A new query: every tab starts afresh on 单曲, the others load when first shown.
    ASSERT_TRUE(pointer::press(search.field()));
    retype("晚");
    pointer::key(win.win, GDK_KEY_Return);
    ASSERT_TRUE(waitFor([&] { return all("music-search-results").size() == 1; }));
    // The fault goes to the next search request, whichever tab sends it. 单曲 loads on Return, so
    // its fault is set before the query. For the other tabs the track list has to be seen first
    // and the fault set after it; set any earlier, the track request would take it and the tab
    // under test would load well.
    if (!first) {
      ASSERT_TRUE(see("青柠 · 晚风"));
      fp.fault("GET", "/music/v1/search", bad);
      ASSERT_TRUE(clickText(c.tab));
    }
    ASSERT_TRUE(see(api_errors::kFormat));
    EXPECT_FALSE(shows("坏"));
    ASSERT_TRUE(clickText("重试"));
    ASSERT_TRUE(see(c.good));
  }
}

TEST_F(BrowseTest, AReleaseNumbersItsTracksAndCollectsAfterSignIn) {
  const std::string t1 = am::addTrack(fp, aid, "一"), t2 = am::addTrack(fp, aid, "二"), t3 = am::addTrack(fp, aid, "三");
  // A track number of 0 stands for none, and the row then shows its place counted from 1. With 0,
  // 7 and 0 the rows read 1, 7 and 3: the second keeps its own number and the third does not go on
  // from it.
  m().tracks.at(t1).trackNo = 0;
  m().tracks.at(t2).trackNo = 7;
  m().tracks.at(t3).trackNo = 0;
  am::Release album{"mr2222222222", "专辑一", "album", aid};
  album.tids = {t1, t2, t3};
  // One short of 12000, so that the user's own collect brings the count to exactly 12000, printed
  // as 1.2万.
  for (int64_t u = 0; u < 11999; ++u) album.collectedBy.insert(50000 + u);
  m().releases[album.rid] = album;
  push(Gtk::make_managed<music::MusicReleasePage>(pages.ctx, *player, album.rid));
  ASSERT_TRUE(see("专辑 · 3 首 · 2025-03-07"));
  std::vector<std::string> numbers;
  for (Gtk::Widget* w : all("music-track-no")) numbers.push_back(widget_texts::texts(*w).at(0));
  EXPECT_EQ(numbers, (std::vector<std::string>{"1", "7", "3"}));
  EXPECT_EQ(all("music-release-artist").size(), 1u);
  test_window::screenshot(win.win, "music_release");

  // Signed out: sign-in first; abandoning it sends nothing.
  const ApiClient::TestSession kept = session();
  // An empty session signs the user out while the page stays open; the copy in kept restores the
  // same user later.
  api.testSession({});
  ASSERT_TRUE(click("music-collect"));
  // Root, release and sign-in page make three. Popping the last one without signing in is how the
  // sign-in is abandoned.
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == 3; }));
  win.nav.pop();
  test_loop::settle();
  EXPECT_TRUE(hits("POST", "/music/v1/releases/").empty());
  api.testSession(kept);
  ASSERT_TRUE(click("music-collect"));
  ASSERT_TRUE(see("已收藏 1.2万"));
  // One request in all: the first press, dropped with the sign-in page, is not made up for once
  // the session is back.
  EXPECT_EQ(hits("POST", "/music/v1/releases/").size(), 1u);
  popTo(1);

  // The empty last field means a release without an artist, and no track ids are given. The page
  // must then do without the artist's row and without 查看音乐人 in its menu.
  am::Release loose{"mr3333333333", "无名合辑", "ep", ""};
  m().releases[loose.rid] = loose;
  auto& page = push(Gtk::make_managed<music::MusicReleasePage>(pages.ctx, *player, loose.rid));
  ASSERT_TRUE(see("这个作品里还没有歌"));
  EXPECT_TRUE(shows("EP · 0 首 · 2025-03-07"));
  EXPECT_TRUE(all("music-release-artist").empty());
  EXPECT_FALSE(button("music-play-all")->get_sensitive());
  ASSERT_TRUE(click("music-page-more"));
  // Waiting for 举报 makes sure that the menu is open, so that the missing row checked further down
  // is really missing and not just late.
  ASSERT_TRUE(see("举报"));
  EXPECT_TRUE(shows("分享"));
  (void)page;
  EXPECT_FALSE(shows("查看音乐人"));
  closeTop();
}

TEST_F(BrowseTest, AnArtistFollowsBusyAndPagesItsTracksByTheButton) {
  m().artists.at(aid).status = "suspended";
  // With two tracks to its name, the artist lacks 全部歌曲 because of the suspension and not for want
  // of songs.
  tracks(2, "停 ");
  push(Gtk::make_managed<music::MusicArtistPage>(pages.ctx, *player, aid));
  ASSERT_TRUE(see("已停用"));
  EXPECT_TRUE(all("music-follow").empty()) << "no platform user";
  EXPECT_FALSE(shows("全部歌曲"));
  popTo(1);

  const int64_t uid = other("长歌");
  // Passing a user's id ties the artist to a platform account, which is what gives the page its
  // follow button. The 30 tracks take two pages.
  const std::string many = am::addArtist(fp, "长歌", uid);
  m().artists.at(many).hotCount = 5;
  tracks(30, "长歌 ", many);
  auto& page = push(Gtk::make_managed<music::MusicArtistPage>(pages.ctx, *player, many));
  ASSERT_TRUE(see("全部歌曲"));
  ASSERT_TRUE(waitFor([&] { return page.allTracks() && page.allTracks()->loaded() && button("music-load-more"); }));
  // One request so far: this list waits for its button, where the genre's list asks for a second
  // page by itself to fill the view.
  EXPECT_EQ(hits("GET", "/music/v1/artists/" + many + "/tracks"),
            (std::vector<std::string>{"/music/v1/artists/" + many + "/tracks?page=0"}));
  ASSERT_TRUE(click("music-load-more"));
  ASSERT_TRUE(see("没有更多了"));
  EXPECT_EQ(hits("GET", "/music/v1/artists/" + many + "/tracks").back(), "/music/v1/artists/" + many + "/tracks?page=1");
  EXPECT_EQ(page.allTracks()->count(), 30u);

  // Long enough that a slow turn of a loaded machine still sees the spinner.
  fp.fault("POST", "/social/v1/users/{user}/follow", fake::Fault::lateHead(1500ms).times(1));
  ASSERT_TRUE(click("music-follow"));
  ASSERT_TRUE(waitFor([&] { return page.followBusy(); }));
  // While the follow is under way the class may be gone or sit on something that is not a button;
  // either way there is nothing to press a second time.
  EXPECT_TRUE(all("music-follow").empty() || !dynamic_cast<Gtk::Button*>(all("music-follow").front()));
  ASSERT_TRUE(see("已关注"));
  EXPECT_FALSE(page.followBusy());
  // The new account had no followers, so the follow takes the count to 1, and the line below it is
  // built from that count and the 30 tracks.
  EXPECT_EQ(page.state().value()->fans, 1);
  EXPECT_TRUE(shows("1 粉丝 · 30 首歌"));
  test_window::screenshot(win.win, "music_artist");
  popTo(1);

  // Releases without hot tracks: the strip, no empty state.
  const std::string bare = am::addArtist(fp, "空谷", 0);
  am::Release r{"mr4444444444", "未上架", "album", bare};
  m().releases[r.rid] = r;
  push(Gtk::make_managed<music::MusicArtistPage>(pages.ctx, *player, bare));
  ASSERT_TRUE(see("作品"));
  EXPECT_FALSE(shows("这位音乐人还没有上架的作品"));
}

TEST_F(BrowseTest, MyMusicSignedOutAndIn) {
  const ApiClient::TestSession kept = session();
  // Signed out before the page is pushed, so the page is built for a visitor from the start.
  api.testSession({});
  push(Gtk::make_managed<music::MyMusicPage>(pages.ctx, *player));
  ASSERT_TRUE(see("登录后能看到我喜欢的音乐、最近播放和歌单"));
  EXPECT_TRUE(shows("登录 / 注册"));
  test_window::screenshot(win.win, "music_my_signed_out");
  // Signed in elsewhere: the pull looks again.
  api.testSession(kept);
  KvRefreshableEmpty* pull = nullptr;
  for (Gtk::Widget* w : widget_texts::shown(win.win))
    if (auto* p = dynamic_cast<KvRefreshableEmpty*>(w)) pull = p;
  ASSERT_NE(pull, nullptr);
  // Called on the widget directly in place of a pull with the pointer; what is tested is what the
  // pull leads to.
  pull->refresh();
  ASSERT_TRUE(see("我喜欢的音乐"));
  EXPECT_TRUE(shows("还没有自己建的歌单"));
  EXPECT_FALSE(button("music-play-all")->get_sensitive()) << "no liked tracks";
  EXPECT_TRUE(all("music-history-clear").empty());
  popTo(1);

  // One failing load fails them all.
  fp.fault("GET", "/music/v1/me/settings", fake::Fault::html500().times(1));
  push(Gtk::make_managed<music::MyMusicPage>(pages.ctx, *player));
  // The fault hits the settings alone. The liked songs could still have loaded, so their absence
  // shows that the page waits for all its parts and does not show some of them.
  ASSERT_TRUE(see("重试"));
  EXPECT_FALSE(shows("我喜欢的音乐"));
  popTo(1);

  const int64_t someone = other("别人");
  // The last field is false on both lists, so both are private, and the second is listed because
  // the user has collected it. The count of 私密 below can therefore tell a mark on the user's own
  // list from a mark on each private one.
  am::Playlist mine{"mp2222222222", "私房歌", "", me.id, false};
  am::Playlist theirs{"mp3333333333", "别人的", "", someone, false};
  theirs.collectedBy = {me.id};
  m().playlists[mine.pid] = mine;
  m().playlists[theirs.pid] = theirs;
  m().history[me.id] = {am::addTrack(fp, aid, "听过")};
  auto& again = push(Gtk::make_managed<music::MyMusicPage>(pages.ctx, *player));
  ASSERT_TRUE(see("收藏的歌单"));
  const auto texts = widget_texts::texts(win.win);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "私密"), 1) << "on the created one only";
  EXPECT_TRUE(shows("0 首 · 别人"));
  EXPECT_EQ(all("music-history-clear").size(), 1u);
  test_window::screenshot(win.win, "music_my_music");

  // The switch moves only with the reply; a failure keeps it.
  fp.fault("PUT", "/music/v1/me/settings", fake::Fault::reply(500, R"({"detail":"设置没存上"})").times(1));
  ASSERT_TRUE(click("music-personalize"));
  ASSERT_TRUE(see("设置没存上"));
  // Still on after the refused change. The fault is used up by then, so the same click sent again
  // gets through and turns the switch off.
  EXPECT_TRUE(dynamic_cast<KvSwitch*>(all("music-personalize").front())->value());
  ASSERT_TRUE(click("music-personalize"));
  ASSERT_TRUE(waitFor([&] { return !dynamic_cast<KvSwitch*>(all("music-personalize").front())->value(); }));
  (void)again;

  // Create: a blank name refused, a valid one sent trimmed and public, then opened.
  ASSERT_TRUE(click("新建"));
  ASSERT_TRUE(see("新建歌单"));
  ASSERT_TRUE(pointer::press(dynamic_cast<KvLimitedField*>(all("kv-limited-field").front())->input()));
  // The next text is typed without another press, so a refused name has to leave the prompt open
  // with the focus in its field.
  retype("   ");
  ASSERT_TRUE(click("v-prompt-ok"));
  ASSERT_TRUE(see("起个名字吧"));
  retype("  夜跑 ");
  ASSERT_TRUE(click("v-prompt-ok"));
  // The new playlist's id is made by the server, so only the start of the route can be compared.
  ASSERT_TRUE(waitFor([&] { return win.nav.currentRouteName().rfind("/music/p/", 0) == 0; }));
  // A copy, so that both ends of the backward walk belong to the same list. The path is compared
  // in full, which keeps requests below a playlist out, and the body is compared whole, so an
  // extra field would fail too.
  const auto posted = fp.requests();
  for (auto it = posted.rbegin(); it != posted.rend(); ++it)
    if (it->method == "POST" && it->path == "/music/v1/playlists") {
      EXPECT_EQ(it->jsonBody(), (nlohmann::json{{"title", "夜跑"}, {"is_public", true}}));
      break;
    }
}

TEST_F(BrowseTest, APlaylistByItsOwner) {
  const int64_t someone = other("别人");
  am::Playlist theirs{"mp3333333333", "别人的", "", someone};
  theirs.tids = {am::addTrack(fp, aid, "甲")};
  m().playlists[theirs.pid] = theirs;
  // From here on the local name hides the fixture's other(), so any further user has to be added
  // above this line.
  auto& other = push(Gtk::make_managed<music::MusicPlaylistPage>(pages.ctx, *player, theirs.pid));
  ASSERT_TRUE(see("甲"));
  EXPECT_FALSE(other.mine());
  EXPECT_TRUE(all("music-playlist-tidy").empty());
  EXPECT_EQ(all("music-collect").size(), 1u);
  ASSERT_TRUE(click("music-page-more"));
  ASSERT_TRUE(see("举报"));
  // The visibility row is named after the change it would make, so both of its names are looked
  // for.
  for (const char* row : {"改歌单信息", "设为公开", "设为私密", "删除歌单"}) EXPECT_FALSE(shows(row)) << row;
  closeTop();
  popTo(1);

  am::Playlist mine{"mp2222222222", "通勤", "早上听", me.id};
  for (const char* t : {"一", "二", "三"}) mine.tids.push_back(am::addTrack(fp, aid, t));
  m().playlists[mine.pid] = mine;
  // Late enough that the page is looked at before it, on a loaded machine too.
  fp.fault("GET", "/music/v1/playlists/{pid}", fake::Fault::lateHead(2000ms).times(1));
  // Pushed without its motion, so that the checks below run while the playlist's delayed reply is
  // still on its way. The button for the menu is already there but disabled, and the one for
  // reordering is not there yet.
  auto& page = push(Gtk::make_managed<music::MusicPlaylistPage>(pages.ctx, *player, mine.pid), false);
  EXPECT_FALSE(button("music-page-more")->get_sensitive()) << "while loading";
  EXPECT_TRUE(all("music-playlist-tidy").empty());
  test_loop::advance(1000ms);  // the push's motion
  ASSERT_TRUE(see("播放全部(3)"));
  ASSERT_TRUE(waitFor([&] { return button("music-playlist-tidy") != nullptr; }));
  EXPECT_TRUE(button("music-page-more")->get_sensitive());
  EXPECT_TRUE(all("music-collect").empty());
  ASSERT_TRUE(click("music-page-more"));
  ASSERT_TRUE(see("删除歌单"));
  // The playlist is public, so the visibility row offers 设为私密.
  for (const char* row : {"改歌单信息", "设为私密", "分享"}) EXPECT_TRUE(shows(row)) << row;
  EXPECT_FALSE(shows("举报"));
  closeTop();
  test_loop::settle();

  // Reorder: its own place sends nothing, another place the whole order once.
  ASSERT_TRUE(click("music-playlist-tidy"));
  ASSERT_TRUE(see("完成"));
  ASSERT_TRUE(waitFor([&] { return all("music-playlist-reorder").size() == 1; }));
  test_window::screenshot(win.win, "music_playlist_reorder");
  // Rows dragged by their handles through the pointer, `rows` row heights down.
  auto dragRow = [&](size_t i, double rows) {
    // The handles are looked up anew for every drag and the distance is measured in the height of
    // the handle's row. An ASSERT that fails in here leaves only the lambda; the test goes on to
    // its next check.
    const auto handles = all("music-drag-handle");
    ASSERT_GT(handles.size(), i);
    test_window::settle();
    auto held = holdAt(*handles[i]);
    ASSERT_TRUE(held);
    held->moveTo(0, rows * handles[i]->get_parent()->get_allocated_height(), 6);
    held->release();
    test_loop::settle();
    test_window::settle();
  };
  // A fifth of a row is too little to change places, so the row drops where it was and no request
  // goes out.
  dragRow(1, 0.2);
  EXPECT_TRUE(hits("PUT", "/music/v1/playlists/").empty());
  // A little over two rows takes the first track to the end: 一, 二, 三 becomes 二, 三, 一, and the one
  // PUT carries that order.
  dragRow(0, 2.2);
  ASSERT_TRUE(waitFor([&] { return hits("PUT", "/music/v1/playlists/").size() == 1; }));
  EXPECT_EQ(m().playlists.at(mine.pid).tids, (std::vector<std::string>{mine.tids[1], mine.tids[2], mine.tids[0]}));
  // Refused: the toast, then the server's order again.
  fake::Fault refused = fake::Fault::reply(409, R"({"detail":"顺序变了"})").times(1);
  refused.headDelay = 1500ms;  // the moved order is looked at before it comes back
  fp.fault("PUT", "/music/v1/playlists/{pid}/order", refused);
  ASSERT_TRUE(waitFor([&] { return all("music-drag-handle").size() == 3; }));
  // From 二, 三, 一 the first row goes down one place, giving 三, 二, 一. The page shows 三 in front at
  // once, while the refusal is still on its way, and goes back to 二 in front after it.
  dragRow(0, 1.2);
  EXPECT_EQ(music::trackIds(page.state().value()->tracks)[0], mine.tids[2]);
  ASSERT_TRUE(see("顺序变了"));
  ASSERT_TRUE(waitFor([&] { return music::trackIds(page.state().value()->tracks)[0] == mine.tids[1]; }));

  // Removal takes the server's count.
  m().playlists.at(mine.pid).tids.push_back(am::addTrack(fp, aid, "别处加的"));
  finish(page.remove(page.state().value()->tracks.front()));
  ASSERT_TRUE(see("3 首 · 0 收藏"));
  EXPECT_EQ(page.state().value()->tracks.size(), 2u);

  // Edit: a blank title is refused; cancelling the second prompt saves nothing.
  ASSERT_TRUE(click("music-page-more"));
  ASSERT_TRUE(click("改歌单信息"));
  ASSERT_TRUE(see("歌单名"));
  ASSERT_TRUE(pointer::press(dynamic_cast<KvLimitedField*>(all("kv-limited-field").front())->input()));
  retype("  ");
  ASSERT_TRUE(click("v-prompt-ok"));
  ASSERT_TRUE(see("起个名字吧"));
  retype(" 新名 ");
  ASSERT_TRUE(click("v-prompt-ok"));
  ASSERT_TRUE(see("歌单简介"));
  // The name and the description are asked for in two prompts, and the change is sent only after
  // the second. Closing that one drops the new name as well, which is why the question before the
  // delete still says 通勤.
  closeTop();
  test_loop::settle();
  EXPECT_TRUE(hits("PATCH", "/music/v1/playlists/").empty());

  // Delete: the page stays until the server has answered.
  // Late enough that the page is still there when looked at, on a loaded machine too.
  fp.fault("DELETE", "/music/v1/playlists/{pid}", fake::Fault::lateHead(3000ms).times(1));
  ASSERT_TRUE(click("music-page-more"));
  ASSERT_TRUE(clickText("删除歌单"));
  ASSERT_TRUE(see("删除「通勤」?"));
  ASSERT_TRUE(click("v-confirm-ok"));
  test_loop::advance(1000ms);
  // The prefix also matches the removal of a track earlier in this test, so the playlist's own
  // delete is the second one.
  ASSERT_TRUE(waitFor([&] { return hits("DELETE", "/music/v1/playlists/").size() == 2; }));
  EXPECT_EQ(hits("DELETE", "/music/v1/playlists/").back(), "/music/v1/playlists/" + mine.pid);
  // Root and playlist are both still there while the reply is due; the page pops itself once it
  // has come.
  EXPECT_EQ(win.nav.depth(), 2u);
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == 1; }));
  EXPECT_FALSE(m().playlists.contains(mine.pid));
}

TEST_F(BrowseTest, CommentsPagesAnswersLikesRepliesAndDelete) {
  const std::string tid = am::addTrack(fp, aid, "晚风");
  const int64_t a = other("阿木"), b = other("小鹿");
  for (int i = 0; i < 45; ++i) {
    // The two authors take turns, and the 0 after the text is the parent's id, which marks a
    // comment that is no reply.
    am::Comment c{fp.nextId(), tid, i % 2 ? a : b, "评论 " + std::to_string(i + 1), 0, {}};
    m().comments[c.id] = c;
  }
  // Shared with the page, which raises the comment count on this very object when an answer is
  // sent; the test reads it from here further down.
  auto track = std::make_shared<music::MTrack>(music::MTrack::fromJson(am::trackJson(fp, m().tracks.at(tid), 0)));
  auto& page = push(Gtk::make_managed<music::MusicCommentsPage>(pages.ctx, track));
  ASSERT_TRUE(waitFor([&] { return page.hot().pager->loaded() && page.latest().pager->loaded(); }));
  // The track's title stands under "评论", in the app bar.
  ASSERT_EQ(all("music-comments-track").size(), 1u);
  Gtk::Widget* sub = all("music-comments-track").front();
  // Walks up from the track's line until it meets the app bar. It ends with null when there is
  // none above, and the assertion catches that.
  Gtk::Widget* bar = sub;
  while (bar && !bar->get_style_context()->has_class("kv-appbar")) bar = bar->get_parent();
  ASSERT_TRUE(bar) << "under the title, in the bar";
  EXPECT_TRUE(widget_texts::shows(*bar, "评论"));
  EXPECT_TRUE(widget_texts::shows(*bar, "晚风"));
  finish(page.hot().pager->more());
  finish(page.hot().pager->more());
  // The 45 comments end with page 2, so this third call asks past the end. The exact list of
  // requests below proves that it sends nothing.
  finish(page.hot().pager->more());
  EXPECT_EQ(hits("GET", "/music/v1/tracks/" + tid + "/comments?sort=hot"),
            (std::vector<std::string>{"/music/v1/tracks/" + tid + "/comments?sort=hot&page=0",
                                      "/music/v1/tracks/" + tid + "/comments?sort=hot&page=1",
                                      "/music/v1/tracks/" + tid + "/comments?sort=hot&page=2"}));
  EXPECT_EQ(page.hot().pager->count(), 45u);
  // The list by time goes on from the cursor that the server gave, n20 after the first 20, and not
  // by page number like the hot one.
  finish(page.latest().pager->more());
  EXPECT_EQ(hits("GET", "/music/v1/tracks/" + tid + "/comments?sort=new").back(),
            "/music/v1/tracks/" + tid + "/comments?sort=new&cursor=n20");

  // Only spaces: nothing sent and no sign-in asked, even signed out.
  const ApiClient::TestSession kept = session();
  api.testSession({});
  ASSERT_TRUE(click("music-comment-input"));
  pointer::type(win.win, "   ");
  ASSERT_TRUE(click("music-comment-send"));
  test_loop::settle();
  // Root and comments page alone: a sign-in page on top would make it three.
  EXPECT_EQ(win.nav.depth(), 2u);
  api.testSession(kept);
  EXPECT_TRUE(hits("POST", "/music/v1/tracks/").empty());

  // An answer: the reply line goes, the input empties, 最新 shows, the count grows.
  const music::MComment first = page.hot().pager->items().front();
  ASSERT_TRUE(click("music-comment-reply"));
  ASSERT_TRUE(see("回复 " + first.user.name));
  EXPECT_EQ(all("music-reply-stop").size(), 1u);
  test_window::screenshot(win.win, "music_comments_replying");
  ASSERT_TRUE(click("music-comment-input"));
  retype("  同意 ");
  // Read before the send, because the page changes the count on the shared track itself.
  const int64_t before = track->comments;
  ASSERT_TRUE(click("music-comment-send"));
  ASSERT_TRUE(waitFor([&] { return !page.replyTo().has_value() && page.tab() == 1; }));
  EXPECT_FALSE(page.replyTo().has_value());
  EXPECT_TRUE(all("music-reply-stop").empty());
  EXPECT_EQ(page.input().text(), "");
  EXPECT_EQ(page.tab(), 1);
  EXPECT_EQ(track->comments, before + 1);
  ASSERT_EQ(hits("POST", "/music/v1/tracks/").size(), 1u);
  EXPECT_EQ(fp.requests().back().method, "GET") << "the lists reloaded after the answer";

  // 赞, then the server's count in the accent colour.
  ASSERT_TRUE(waitFor([&] { return page.latest().pager->loaded() && page.latest().pager->count() > 0; }));
  // The id is kept, not the comment, and the comment is looked up again at each check, as its
  // entry may have been replaced by then.
  const int64_t id = page.latest().pager->items().front().id;
  ASSERT_TRUE(see("赞"));
  ASSERT_TRUE(click("music-comment-like"));
  ASSERT_TRUE(waitFor([&] { return page.latest().find(id) && page.latest().find(id)->liked; }));
  EXPECT_EQ(page.latest().find(id)->likes, 1);
  popTo(1);

  // Replies: embedded ones that are all there give no link; more give "展开 N 条回复".
  const std::string small = am::addTrack(fp, aid, "小"), lone = am::addTrack(fp, aid, "孤");
  am::Comment two{fp.nextId(), small, a, "两条回复", 0, {}}, four{fp.nextId(), small, b, "四条回复", 0, {}};
  m().comments[two.id] = two;
  m().comments[four.id] = four;
  // The replies go in with an id of 0, since the key is made in the same statement; the loop below
  // then copies every key into its comment. The fifth field points to the comment they answer.
  for (int i = 0; i < 2; ++i) m().comments[fp.nextId()] = {0, small, b, "回一", two.id, {}};
  for (int i = 0; i < 4; ++i) m().comments[fp.nextId()] = {0, small, a, "回二", four.id, {}};
  for (auto& [k, c] : m().comments) c.id = k;
  auto t2 = std::make_shared<music::MTrack>(music::MTrack::fromJson(am::trackJson(fp, m().tracks.at(small), 0)));
  auto& replies = push(Gtk::make_managed<music::MusicCommentsPage>(pages.ctx, t2));
  ASSERT_TRUE(see("四条回复"));
  // The comment with two replies has them all embedded and needs no link. Pressing the other's
  // link loads the rest, and the link goes away with nothing left to load.
  EXPECT_EQ(all("music-comment-expand").size(), 1u) << "for the comment of four only";
  EXPECT_TRUE(shows("展开 4 条回复"));
  ASSERT_TRUE(click("展开 4 条回复"));
  ASSERT_TRUE(waitFor([&] { return all("music-comment-expand").empty(); })) << "all four shown";
  (void)replies;
  popTo(1);

  // Deleting the last comment shows the empty text; another's comment the fake refuses.
  am::Comment own{fp.nextId(), lone, me.id, "我的唯一一条", 0, {}};
  m().comments[own.id] = own;
  auto t3 = std::make_shared<music::MTrack>(music::MTrack::fromJson(am::trackJson(fp, m().tracks.at(lone), 0)));
  auto& del = push(Gtk::make_managed<music::MusicCommentsPage>(pages.ctx, t3));
  // The user's own comment is the only one on this track, so deleting it has to bring back the
  // empty text.
  ASSERT_TRUE(waitFor([&] { return del.hot().pager->count() == 1; }));
  ASSERT_TRUE(click("music-comment-more"));
  ASSERT_TRUE(clickText("删除"));
  ASSERT_TRUE(see("删除这条评论?"));
  ASSERT_TRUE(click("v-confirm-ok"));
  test_loop::advance(1000ms);
  ASSERT_TRUE(see("还没有人评论,来说第一句"));
  // Asked of the api directly, past the page. The comment was copied by value before the lists
  // reloaded, so its id is still good here, and its author is one of the two other users.
  EXPECT_EQ(failure(mapi.deleteComment(first.id)).status, 403);
}

}  // namespace
