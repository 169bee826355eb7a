// The music home: which discover blocks show under which reply (a table), the chart
// card's lines, a daily tile that plays its list at the de-duplicated place; the loader's
// 503 empty state, retry, a failure after a success and overlapping reloads; the page
// over the fake platform.
#include <gtest/gtest.h>

#include "app/music/cards.h"
#include "app/music/loader.h"
#include "app/music/music_home.h"
#include "app/music/nav.h"
#include "app/session.h"
#include "player_fixture.h"
#include "shared/kit/kv_style.h"
#include "support/main_loop.h"
#include "support/page_context.h"
#include "support/pointer.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace {

using nlohmann::json;

// An empty artist leaves the "artist" key out altogether instead of sending an empty name, so
// track("mt2", "纯音", "") is a track without an artist and its chart line is the bare title.
json track(const std::string& tid, const std::string& title, const std::string& artist = "青柠") {
  json t = {{"tid", tid}, {"title", title}, {"duration_ms", 1000}};
  if (!artist.empty()) t["artist"] = {{"aid", "ma1"}, {"name", artist}};
  return t;
}

class MusicHomeTest : public PlayerTest {
 protected:
  // makePlayer() has to run here, before a test body: home() and the tile test dereference player
  // to build their widgets.
  MusicHomeTest() {
    kv_style::installTheme();
    session::setRootApi(&api);
    makePlayer();
  }
  // Packs w into a page of its own, pushes that and steps the clock by a second, so the push's
  // motion is over before texts are looked up or a press is aimed. The page owns w, so the
  // returned reference is good only while the page lives.
  Gtk::Widget& show(Gtk::Widget* w) {
    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    page->pack_start(*w, true, true);
    page->show_all();
    detach(win.nav.push(page));
    test_loop::advance(std::chrono::milliseconds(1000));
    test_window::settle();
    return *w;
  }
  // The reply goes through MHome::fromJson, so the cases cover the lenient reading and the layout
  // together.
  Gtk::Widget& home(const json& reply) { return show(music::discoverList(pages, *player, music::MHome::fromJson(reply))); }
  // Settles the window before every check, so done() looks at widgets that have caught up with the
  // last state change.
  bool waitFor(const std::function<bool()>& done) {
    return test_loop::runUntil([&] {
      test_window::settle();
      return done();
    });
  }
  // Declared before pages, which is built from it: members are constructed in this order and
  // destroyed in the reverse one.
  test_window::Window win{420, 900};
  test_pages::Context pages{api, win};
};

TEST_F(MusicHomeTest, BlocksByTheReply) {
  // The same list serves as "daily" and as "new_tracks", so "全部 >" showing in one case and not in
  // the other comes from the block, not from its data.
  const json daily = json::array({track("mt1", "晚风")});
  struct Case {
    const char* name;
    json reply;
    std::vector<std::string> shown, hidden;
  } cases[] = {
      {"only genres",
       {{"genres", {{{"key", "folk"}, {"name", "民谣"}}}}},
       {"搜歌曲、歌手、专辑、歌单", "民谣", "还没有上架的作品。\n音乐人传上来、过了审就会出现在这里", "开通音乐人"},
       {"每日推荐", "榜单", "推荐歌单", "新歌"}},
      {"daily, personalised by default",
       {{"daily", daily}},
       {"每日推荐", "按你听过、喜欢过的算,公式公开", "晚风", "全部 >"},
       {"开通音乐人", "已关掉个性化,按热歌榜分数排"}},
      {"daily, not personalised", {{"daily", daily}, {"daily_personalized", false}}, {"已关掉个性化,按热歌榜分数排"}, {}},
      {"daily_personalized not a flag", {{"daily", daily}, {"daily_personalized", 0}}, {"按你听过、喜欢过的算,公式公开"}, {}},
      {"new tracks: no action", {{"new_tracks", daily}}, {"新歌", "晚风"}, {"全部 >", "开通音乐人"}},
      {"playlists: no action",
       {{"playlists", {{{"pid", "mp1"}, {"title", "夏夜"}, {"track_count", 6}, {"collects", 12000}}}}},
       {"推荐歌单", "至少 5 首歌的公开歌单才推荐", "夏夜", "6 首 · 1.2万 收藏"},
       {"全部 >"}},
  };
  // A key missing from the reply means its block is hidden. The flag case sends 0, which is not
  // the literal false, so the personalised line stays.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gtk::Widget& w = home(c.reply);
    for (const auto& t : c.shown) EXPECT_TRUE(widget_texts::shows(w, t)) << t;
    for (const auto& t : c.hidden) EXPECT_FALSE(widget_texts::shows(w, t)) << t;
    // w goes with its page, so nothing may use it from here on. The wait lets the pop finish
    // before the next case pushes its own page.
    win.nav.pop();
    test_loop::advance(std::chrono::milliseconds(1000));
    test_window::settle();
  }
}

TEST_F(MusicHomeTest, ChartCards) {
  const json reply = {{"charts",
                       {{{"key", "hot"}, {"name", "热歌榜"}, {"top", {track("mt1", "晚风"), track("mt2", "纯音", "")}}},
                        {{"key", "new"}, {"name", "新歌榜"}, {"top", json::array()}}}}};
  Gtk::Widget& w = home(reply);
  EXPECT_TRUE(widget_texts::shows(w, "晚风 - 青柠"));
  EXPECT_TRUE(widget_texts::shows(w, "纯音"));
  EXPECT_TRUE(widget_texts::shows(w, "新歌榜"));
  EXPECT_FALSE(widget_texts::shows(w, "更新")) << "no update time without updated_at";
  // The second chart's "top" is empty and still gets a card: two charts, two cards.
  EXPECT_EQ(widget_texts::ofClass(w, "music-chart-card").size(), 2u);
  test_window::screenshot(win.win, "music_home_charts");
}

TEST_F(MusicHomeTest, ADailyTilePlaysItsListAtTheKeptPlace) {
  // An empty and a repeated id come first: the player keeps [a, b], so b is place 1.
  music::Tracks q = {offline(""), offline("a"), offline("a"), offline("b")};
  // Set before the tile is built, since the press below finds the tile by this text.
  q[3]->title = "第二首";
  EXPECT_EQ(music::queueIndexOf(q, "b"), 1);
  EXPECT_EQ(music::queueIndexOf(q, "a"), 0);
  // An unknown id gives no place at all, which a caller can tell from place 0.
  EXPECT_EQ(music::queueIndexOf(q, "zz"), std::nullopt);
  auto& tile = show(Gtk::make_managed<music::MTrackTile>(pages, *player, q[3], q, "daily", music::MTrackTileOpts{.rankLine = true}));
  ASSERT_TRUE(pointer::press(tile, "第二首"));
  // Playback starts after the press returns, and current() may still be null while polling, hence
  // the check before the dereference.
  until([&] { return player->current() && player->current()->tid == "b"; });
  EXPECT_EQ(player->context(), "daily");
  EXPECT_EQ(player->queue().size(), 2u);
  settle();
  test_window::settle();
  EXPECT_TRUE(static_cast<music::MTrackTile&>(tile).highlighted());
}

// The test ends each load by hand, in the order it likes. Calls are numbered from 0: 0 is the
// first load, 1 a reload, 2 the pressed retry, 3 the failure after a success, 4 and 5 the
// overlapping pair.
TEST_F(MusicHomeTest, TheLoader) {
  test_loop::HandReplies<int> replies;
  CancelScope scope;
  // Filled by the loader through the pointer it is given; the test reloads through it, without a
  // widget to press.
  std::shared_ptr<music::MLoaderState<int>> state;
  auto* loader = Gtk::make_managed<music::MLoader<int>>(
      [&] { return replies.call(scope); },
      [](const int& v, std::function<void()>) -> Gtk::Widget* { return Gtk::make_managed<Gtk::Label>("值 " + std::to_string(v)); }, &state);
  show(loader);
  ASSERT_EQ(replies.count(), 1u);
  // A 503 before anything loaded: the service's message, no retry.
  replies.fail(0, std::make_exception_ptr(ApiException(503, "音乐服务维护中")));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(*loader, "音乐服务维护中"); }));
  EXPECT_FALSE(widget_texts::shows(*loader, "重试"));
  // Another failure gives a retry, which loads again.
  detach(state->reload());
  replies.fail(1, std::make_exception_ptr(ApiException(500, "出错了")));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(*loader, "重试"); }));
  ASSERT_TRUE(pointer::press(*loader, "重试"));
  ASSERT_EQ(replies.count(), 3u);
  replies.answer(2, 1);
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(*loader, "值 1"); }));
  // A failure after a success keeps the content and shows nothing.
  detach(state->reload());
  replies.fail(3, std::make_exception_ptr(ApiException(500, "出错了")));
  // Nothing on the page should change here, so there is no text to wait for: settle, then look.
  test_loop::settle();
  test_window::settle();
  EXPECT_TRUE(widget_texts::shows(*loader, "值 1"));
  EXPECT_FALSE(widget_texts::shows(*loader, "出错了"));
  // The failure is still recorded in the state, though the page does not draw it.
  EXPECT_TRUE(state->error().has_value());
  // Overlapping reloads: the latest wins, whatever answers last.
  detach(state->reload());
  detach(state->reload());
  // Call 5 is the later reload and answers first, with 3. The 2 from call 4 arrives afterwards and
  // has to be dropped; if the last answer won, the value would be 2.
  replies.answer(5, 3);
  replies.answer(4, 2);
  test_loop::settle();
  test_window::settle();
  EXPECT_EQ(*state->value(), 3);
  EXPECT_TRUE(widget_texts::shows(*loader, "值 3"));
}

TEST_F(MusicHomeTest, ThePageOverThePlatform) {
  area_music::addTrack(fp, aid, "晚风", 30000);
  // A page underneath, so that the back arrow has somewhere to lead.
  detach(win.nav.push(test_window::page("首页")));
  Task<void> open = nav::openMusicHome(pages);
  test_loop::advance(std::chrono::milliseconds(1000));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "每日推荐"); }));
  EXPECT_EQ(win.nav.currentRouteName(), "/music");
  EXPECT_TRUE(widget_texts::shows(win.win, "发现"));
  EXPECT_TRUE(widget_texts::shows(win.win, "我的"));
  EXPECT_TRUE(widget_texts::shows(win.win, "流行"));
  test_window::screenshot(win.win, "music_home");
  // A pushed page: its back arrow leads back to where it was opened.
  const size_t depth = win.nav.depth();
  ASSERT_TRUE(pointer::press(win.win, "kv-back"));
  test_loop::advance(std::chrono::milliseconds(1000));
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == depth - 1; }));
  EXPECT_NE(win.nav.currentRouteName(), "/music");
}

}  // namespace
