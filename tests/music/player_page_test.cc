// The player page over a player of the test's own and the fake platform: nothing playing,
// then the full page over the blurred cover; the face flipped by the pointer both ways;
// lyrics that follow the rows' real places (blank lines are half height), no highlight
// before the first line, plain lyrics without one, a track change while lyrics load; the
// seek bar with a zero duration, a drag told on release and a thumb held across a track
// end; the comment count after posting one; the quality and sleep sheets, the mode toast,
// like signed out. The page's arithmetic (sleep labels, follow offsets) as tables.
#include <gtest/gtest.h>

#include "app/music/player_page.h"
#include "held.h"
#include "app/session.h"
#include "player_fixture.h"
#include "shared/kit/kv_style.h"
#include "shared/models/media_records.h"
#include "support/page_context.h"
#include "support/pointer.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace {

using music::MusicPlayerPage;
using Secs = std::chrono::seconds;

TEST(PlayerPageText, SleepLabelsAndFollowOffsets) {
  struct Case {
    bool afterTrack;
    std::optional<kv_clock::Duration> left;
    const char* label;
  } cases[] = {
      {false, std::nullopt, "定时关闭"},         {true, std::nullopt, "播完这首"},
      {true, Secs(600), "播完这首"},             {false, Secs(61), "还有 2 分钟"},
      {false, Secs(59), "还有 1 分钟"},          {false, Secs(0), "还有 1 分钟"},
      {false, std::chrono::minutes(15), "还有 16 分钟"},
  };
  for (const Case& c : cases) EXPECT_EQ(music::sleepLabel(c.afterTrack, c.left), c.label);
  // The row's middle to the viewport's middle, inside the scroll range.
  EXPECT_EQ(music::lyricsFollowOffset(400, 34, 300, 1000), 400 + 17 - 150);
  EXPECT_EQ(music::lyricsFollowOffset(34, 34, 300, 1000), 0);
  EXPECT_EQ(music::lyricsFollowOffset(2000, 17, 300, 1000), 1000);
  EXPECT_EQ(music::lyricRowHeight({1000, ""}), 17);
  EXPECT_EQ(music::lyricRowHeight({1000, "词"}), 34);
}

class PlayerPageTest : public PlayerTest {
 protected:
  PlayerPageTest() {
    kv_style::installTheme();
    session::setRootApi(&api);
    makePlayer();
    detach(win.nav.push(test_window::page("首页")));
    test_window::settle();
  }
  MusicPlayerPage& open() {
    page_ = Gtk::make_managed<MusicPlayerPage>(pages.ctx, *player);
    detach(win.nav.push(page_));
    test_loop::advance(std::chrono::milliseconds(1000));
    test_window::settle();
    return *page_;
  }
  bool waitFor(const std::function<bool()>& done) {
    return test_loop::runUntil([&] {
      test_window::settle();
      return done();
    });
  }
  // A served track with these lyrics and a cover of its own.
  music::TrackRef withLyrics(const std::string& title, const std::string& kind, const std::string& text, int64_t ms = 30000) {
    const std::string tid = area_music::addTrack(fp, aid, title, ms);
    auto& t = fp.model<area_music::Model>().tracks.at(tid);
    t.lyricsKind = kind;
    t.lyrics = text;
    t.cover = area_music::coverPath(tid);
    return std::make_shared<music::MTrack>(music::MTrack::fromJson(area_music::trackJson(fp, t, 0)));
  }
  void at(int64_t ms) {
    be->onPosition.emit(Ms(ms));
    test_loop::advance(std::chrono::milliseconds(300));  // the follow's motion
    test_window::settle();
  }
  int accentRows() {
    int n = 0;
    for (KvLabel* l : page_->lyricLabels()) n += l && l->style().color.role == KvRole::accent;
    return n;
  }

  test_window::Window win{420, 760};
  test_pages::Context pages{api, win};
  MusicPlayerPage* page_ = nullptr;
};

// Lines every 2 s from 1 s, a blank (instrumental) line after every second one.
std::string timedLyrics() {
  std::string out = "[ti:晚风]\n";
  for (int i = 0; i < 24; ++i) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "[00:%02d.00]", 1 + i * 2);
    out += tag + (i % 3 == 2 ? std::string() : "第" + std::to_string(i) + "句歌词") + "\n";
  }
  return out;
}

TEST_F(PlayerPageTest, FromNothingPlayingToTheCoverAndLyricsThatFollow) {
  MusicPlayerPage& page = open();
  EXPECT_TRUE(widget_texts::shows(page, "还没有在放的歌"));
  EXPECT_TRUE(widget_texts::shows(page, "去听点什么"));

  // Started elsewhere: the page turns into the player without reopening.
  const music::TrackRef a = withLyrics("晚风", "lrc", timedLyrics());
  run(player->playContext({a}, "daily"));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(page, "点封面看歌词") && page.coverBlurred(); }));
  EXPECT_TRUE(widget_texts::shows(page, "青柠"));
  EXPECT_FALSE(widget_texts::shows(page, "还没有在放的歌"));
  ASSERT_TRUE(waitFor([&] { return !page.state().lyricsLoading && !page.state().shownLyrics.empty(); }));
  test_window::screenshot(win.win, "music_player_cover");

  // A tap on the cover flips the face to the lyrics; before the first line's time nothing
  // is highlighted.
  ASSERT_TRUE(waitFor([&] { return pointer::find(page, "music-player-cover") != nullptr; }));
  ASSERT_TRUE(pointer::press(page, "music-player-cover"));
  ASSERT_TRUE(waitFor([&] { return page.lyricsScroller() && page.lyricsScroller()->get_mapped(); }));
  at(500);
  EXPECT_EQ(accentRows(), 0);
  EXPECT_EQ(page.state().followedLine, -1);
  EXPECT_EQ(page.lyricsScroller()->get_vadjustment()->get_value(), 0);

  // Line 15 (five blank rows of 17 px before it): the list follows the row's real place.
  at(31000);
  ASSERT_EQ(page.state().currentLine(), 15);
  EXPECT_EQ(accentRows(), 1);
  const auto& rows = page.lyricRows();
  ASSERT_EQ(rows.size(), 24u);
  double top = 0;
  for (int i = 0; i < 15; ++i) top += rows[size_t(i)]->get_allocated_height();
  EXPECT_EQ(rows[2]->get_allocated_height(), 17);
  EXPECT_EQ(top, 15 * 34 - 5 * 17);
  auto adj = page.lyricsScroller()->get_vadjustment();
  const double want = std::clamp(top + rows[15]->get_allocated_height() / 2.0 - adj->get_page_size() / 2, 0.0,
                                 adj->get_upper() - adj->get_page_size());
  EXPECT_NEAR(adj->get_value(), want, 2);
  // The highlighted row is on screen, whatever the blank rows did.
  EXPECT_GE(top, adj->get_value());
  EXPECT_LE(top + 34, adj->get_value() + adj->get_page_size());
  test_window::screenshot(win.win, "music_player_lyrics");
  // A pause leaves the list as it is, at the line.
  Gtk::ScrolledWindow* list = page.lyricsScroller();
  run(player->toggle());
  test_window::settle();
  EXPECT_EQ(page.lyricsScroller(), list);
  EXPECT_NEAR(list->get_vadjustment()->get_value(), want, 2);
  run(player->toggle());
  // A tap on the lyrics flips back to the cover, and on the cover again to the lyrics.
  ASSERT_TRUE(pointer::press(*list));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(page, "点封面看歌词") && !page.lyricsScroller(); }));
  ASSERT_TRUE(waitFor([&] { return pointer::find(page, "music-player-cover") != nullptr; }));
  ASSERT_TRUE(pointer::press(page, "music-player-cover"));
  ASSERT_TRUE(waitFor([&] { return page.lyricsScroller() != nullptr; }));

  // A track change while the lyrics load: the reply for the older track is not shown.
  const music::TrackRef b = withLyrics("海边", "plain", "海风\n浪花");
  const music::TrackRef c = withLyrics("回家", "plain", "路灯\n晚归\n门口");
  run(player->playContext({b, c}, "new"));
  EXPECT_EQ(page.state().lyricsTrackId, b->tid);
  run(player->next());
  ASSERT_TRUE(waitFor([&] { return page.state().lyricsTrackId == c->tid && !page.state().lyricsLoading; }));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(page, "门口"); }));
  EXPECT_FALSE(widget_texts::shows(page, "浪花"));
  // Plain lyrics: no highlight and no following.
  at(1500);
  EXPECT_EQ(accentRows(), 0);
  EXPECT_EQ(page.state().followedLine, -1);

  // No lyrics at all.
  const music::TrackRef d = withLyrics("纯音", "none", "");
  run(player->playContext({d}, "new"));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(page, "暂无歌词"); }));
}

TEST_F(PlayerPageTest, TheSeekBarWithZeroDurationAndADragToldOnRelease) {
  run(player->playContext({offline("t1", 0)}, "daily"));
  MusicPlayerPage& page = open();
  ASSERT_NE(page.seekBar(), nullptr);
  EXPECT_FALSE(page.seekBar()->get_sensitive());
  int zeros = 0;
  for (const std::string& t : widget_texts::texts(page)) zeros += t == models::vDuration(0);
  EXPECT_EQ(zeros, 2) << "both time labels show zero";

  be->onDuration.emit(Ms(200000));
  be->onPosition.emit(Ms(20000));
  test_window::settle();
  ASSERT_TRUE(waitFor([&] { return page.seekBar()->get_sensitive(); }));
  EXPECT_TRUE(widget_texts::shows(page, models::vDuration(20000)));
  const size_t told = be->calls.size();
  page.state().dragTo(0.5);
  be->onPosition.emit(Ms(21000));  // ticks go on under the thumb
  test_window::settle();
  EXPECT_TRUE(widget_texts::shows(page, models::vDuration(100000)));
  EXPECT_EQ(be->calls.size(), told) << "the player is not told while dragging";
  run(page.state().release(0.5));
  EXPECT_EQ(be->calls.back(), "seek 100000");
  EXPECT_FALSE(page.state().dragValue.has_value());
}

// The thumb held by the pointer while the track ends and the next one's duration arrives:
// the same slider takes the release, and the player is told to seek there.
TEST_F(PlayerPageTest, ASeekDragHeldAcrossATrackEndIsToldOnRelease) {
  run(player->playContext({offline("t1", 200000), offline("t2", 100000)}, "daily"));
  MusicPlayerPage& page = open();
  be->onDuration.emit(Ms(200000));
  be->onPosition.emit(Ms(20000));
  ASSERT_TRUE(waitFor([&] { return page.seekBar() && page.seekBar()->get_sensitive(); }));
  Gtk::Scale* bar = page.seekBar();
  auto held = holdAt(*bar, 0.25);
  ASSERT_TRUE(held);
  held->moveTo(bar->get_allocated_width() * 0.1, 0);
  test_window::settle();
  ASSERT_TRUE(page.state().dragValue.has_value());
  // The track ends under the thumb; the next one starts and reports its length.
  be->onComplete.emit();
  ASSERT_TRUE(waitFor([&] { return player->current() && player->current()->tid == "t2"; }));
  be->onDuration.emit(Ms(100000));
  be->onPosition.emit(Ms(500));
  test_window::settle();
  EXPECT_EQ(page.seekBar(), bar) << "the pressed slider stays";
  held->moveTo(bar->get_allocated_width() * 0.25, 0);
  test_window::settle();
  const double at = *page.state().dragValue;
  EXPECT_TRUE(widget_texts::shows(page, models::vDuration(std::llround(at * 100000))));
  const size_t told = be->calls.size();
  held->release();
  ASSERT_TRUE(waitFor([&] { return be->calls.size() > told; }));
  EXPECT_EQ(be->calls.back(), "seek " + std::to_string(std::llround(at * 100000)));
  EXPECT_FALSE(page.state().dragValue.has_value());
  EXPECT_GT(at, 0.4);
}

// A comment posted from the player page's comments shows in its count on the way back.
TEST_F(PlayerPageTest, TheCommentCountAfterPostingOne) {
  run(player->playContext({served("晚风")}, "daily"));
  MusicPlayerPage& page = open();
  ASSERT_TRUE(waitFor([&] { return pointer::find(page, "music-player-comments") != nullptr; }));
  const size_t depth = win.nav.depth();
  ASSERT_TRUE(pointer::press(page, "music-player-comments"));
  test_loop::advance(std::chrono::milliseconds(1000));
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == depth + 1 && pointer::find(win.win, "music-comment-input"); }));
  ASSERT_TRUE(pointer::press(*pointer::find(win.win, "music-comment-input")));
  pointer::type(win.win, "好听");
  ASSERT_TRUE(pointer::press(win.win, "music-comment-send"));
  ASSERT_TRUE(waitFor([&] { return player->current()->comments == 1; }));
  ASSERT_TRUE(pointer::press(win.win, "kv-back"));
  test_loop::advance(std::chrono::milliseconds(1000));
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == depth; }));
  auto* comments = pointer::find(page, "music-player-comments");
  ASSERT_TRUE(comments);
  EXPECT_TRUE(waitFor([&] { return widget_texts::shows(*comments, "1"); }));
}

TEST_F(PlayerPageTest, SheetsModeToastAndLikeSignedOut) {
  run(player->playContext({served("晚风"), served("海边")}, "daily"));
  MusicPlayerPage& page = open();

  // Quality: the sheet, the choice to the player.
  ASSERT_TRUE(pointer::press(page, "music-player-quality"));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "AAC 128k,省流量"); }));
  test_loop::advance(std::chrono::milliseconds(1000));
  test_window::settle();
  test_window::screenshot(win.win, "music_player_quality");
  ASSERT_TRUE(pointer::press(win.win, "高品质"));
  ASSERT_TRUE(waitFor([&] { return player->quality() == "hq"; }));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(page, "高品质"); }));
  test_loop::advance(std::chrono::milliseconds(1000));  // the sheet's closing motion

  // Sleep: 15 minutes, its toast and its label counting minutes up.
  ASSERT_TRUE(pointer::press(page, "music-player-sleep"));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "播完这首再停"); }));
  test_loop::advance(std::chrono::milliseconds(1000));
  test_window::settle();
  test_window::screenshot(win.win, "music_player_sleep");
  ASSERT_TRUE(pointer::press(win.win, "15 分钟后"));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "15 分钟后停"); }));
  // Whole minutes left plus one: 15:00 shows 16, 13:59 shows 14.
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(page, "还有 16 分钟"); }));
  test_loop::advance(std::chrono::seconds(61));
  be->onPosition.emit(Ms(500));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(page, "还有 14 分钟"); }));

  // Mode: one step and its name as a toast.
  ASSERT_TRUE(pointer::press(page, "music-player-mode"));
  EXPECT_EQ(player->mode(), music::MusicMode::single);
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "单曲循环"); }));

  // Like while signed out: the sign-in page first; left, nothing is sent.
  test_loop::await(api.clearSession());
  const size_t depth = win.nav.depth();
  ASSERT_EQ(widget_texts::ofClass(page, "music-player-like").size(), 1u);
  ASSERT_TRUE(pointer::press(page, "music-player-like"));
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() > depth; }));
  win.nav.pop();
  test_loop::settle(std::chrono::milliseconds(200));
  const auto& model = fp.model<area_music::Model>();
  EXPECT_TRUE(model.tracks.at(player->current()->tid).likedBy.empty());
  // Signed in, the like goes through and the record shows it.
  signIn();
  test_loop::advance(std::chrono::milliseconds(1000));  // the sign-in page's fade
  ASSERT_TRUE(waitFor([&] { return pointer::whyNot(*widget_texts::ofClass(page, "music-player-like").at(0)).empty(); }));
  ASSERT_TRUE(pointer::press(page, "music-player-like"));
  ASSERT_TRUE(waitFor([&] { return player->current()->liked; }));
  EXPECT_EQ(player->current()->likes, 1);
  EXPECT_EQ(model.tracks.at(player->current()->tid).likedBy.size(), 1u);
  ASSERT_TRUE(waitFor([&] { return !widget_texts::ofClass(page, "music-player-like").empty() &&
                                   widget_texts::ofClass(page, "music-player-like")[0]->get_tooltip_text() == "取消喜欢"; }));
}

}  // namespace
