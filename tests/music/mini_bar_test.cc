// The mini bar and the queue sheet over a player of the test's own: no strip without a
// track, the titles or the notice in red, next under two tracks, the tap that opens the
// player page, one bar for every home; the queue's rows, mode, removal, drop places and
// the clear that can be cancelled.
#include <gtest/gtest.h>

#include "app/destinations.h"
#include "app/music/mini_bar.h"
#include "app/music/queue_sheet.h"
#include "app/session.h"
#include "held.h"
#include "player_fixture.h"
#include "runtime/overlay.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_reorder_list.h"
#include "shared/kit/kv_style.h"
#include "support/page_context.h"
#include "support/pointer.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace {

using music::MusicMiniBar;

using music::Tracks;

class MiniBarTest : public PlayerTest {
 protected:
  MiniBarTest() {
    kv_style::installTheme();
    session::setRootApi(&api);
    makePlayer();
    detach(win.nav.push(test_window::page("首页")));
    test_window::settle();
  }
  MusicMiniBar& bar() {
    if (!bar_) {
      bar_ = Gtk::make_managed<MusicMiniBar>(*player, [this] { return std::optional<PageContext>(pages.ctx); });
      auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
      page->pack_end(*bar_, false, false);
      page->show_all();
      detach(win.nav.push(page));
      test_loop::advance(std::chrono::milliseconds(1000));  // the push's motion
      settleUi();
    }
    return *bar_;
  }
  void settleUi() {
    settle();
    test_window::settle();
  }
  bool waitFor(const std::function<bool()>& done) {
    return test_loop::runUntil([&] {
      test_window::settle();
      return done();
    });
  }
  Tracks named(std::initializer_list<const char*> titles) {
    Tracks q;
    for (const char* t : titles) {
      q.push_back(offline(std::string("t") + std::to_string(q.size())));
      q.back()->title = t;
      q.back()->artist = music::MArtistRef{"ma1", "青柠"};
    }
    return q;
  }
  test_window::Window win{420, 720};
  test_pages::Context pages{api, win};
  MusicMiniBar* bar_ = nullptr;
};

TEST_F(MiniBarTest, NoStripWithoutATrackThenTitlesNextAndNotice) {
  MusicMiniBar& b = bar();
  EXPECT_FALSE(b.get_visible());
  EXPECT_LE(b.get_allocated_height(), 1);

  run(player->playContext(named({"晚风"}), "daily"));
  settleUi();
  ASSERT_TRUE(b.get_visible());
  EXPECT_TRUE(widget_texts::shows(b, "晚风"));
  EXPECT_TRUE(widget_texts::shows(b, "青柠"));
  EXPECT_EQ(b.get_allocated_height(), 58);
  EXPECT_FALSE(b.nextButton()->get_sensitive()) << "one track: no next";
  EXPECT_EQ(b.playButton()->get_tooltip_text(), "暂停");
  test_window::screenshot(win.win, "music_mini_bar_compact");

  run(player->playContext(named({"晚风", "夏天"}), "daily"));
  settleUi();
  EXPECT_TRUE(b.nextButton()->get_sensitive());

  // A broken track: its notice replaces the artist line, in red.
  Tracks broken = {offline("bad1"), offline("bad2")};
  broken[0]->title = "坏一";
  broken[1]->title = "坏二";
  be->failing = {"bad"};
  run(player->playContext(broken, "new"));
  until([&] { return notices.size() == 2; });
  settleUi();
  EXPECT_TRUE(widget_texts::shows(b, *player->notice()));
  EXPECT_FALSE(widget_texts::shows(b, "青柠"));
  EXPECT_EQ(widget_texts::ofClass(b, "music-mini-notice").size(), 1u);
  EXPECT_EQ(b.playButton()->get_tooltip_text(), "播放");

  // Emptied: the strip goes and takes no space.
  run(player->clearQueue());
  settleUi();
  EXPECT_FALSE(b.get_visible());
}

TEST_F(MiniBarTest, TappingTheStripOpensThePlayerPage) {
  run(player->playContext(named({"晚风", "夏天"}), "daily"));
  MusicMiniBar& b = bar();
  const size_t depth = win.nav.depth();
  ASSERT_EQ(widget_texts::ofClass(b, "music-mini-open").size(), 1u);
  ASSERT_TRUE(pointer::press(b, "music-mini-open"));
  ASSERT_TRUE(waitFor([&] { return win.nav.depth() == depth + 1; }));
  EXPECT_EQ(win.nav.currentRouteName(), "/music/player");
}

TEST_F(MiniBarTest, OneBarForEveryHome) {
  session::setRootApi(&api);
  const Destinations::Home first = destinations::installed().home;
  const Destinations::Home second = destinations::installed().home;
  ASSERT_TRUE(first.musicMiniBar && first.musicBarContext);
  Gtk::Widget* bar = first.musicMiniBar();
  EXPECT_NE(bar, nullptr);
  EXPECT_EQ(second.musicMiniBar(), bar);
}

TEST_F(MiniBarTest, TheQueueSheet) {
  run(player->playContext(named({"晚风", "夏天", "远方"}), "daily", 1));
  MusicMiniBar& b = bar();
  ASSERT_TRUE(pointer::press(*b.queueButton()));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "播放队列"); }));
  EXPECT_TRUE(widget_texts::shows(win.win, "3 首"));
  EXPECT_TRUE(widget_texts::shows(win.win, "列表循环"));
  EXPECT_TRUE(widget_texts::shows(win.win, "1"));
  EXPECT_TRUE(widget_texts::shows(win.win, "3"));
  EXPECT_FALSE(widget_texts::shows(win.win, "2")) << "the current row shows the speaker";
  test_loop::advance(std::chrono::milliseconds(1000));  // the sheet's opening motion
  test_window::settle();
  test_window::screenshot(win.win, "music_queue_sheet");

  // Mode: one tap, one step, no message.
  ASSERT_EQ(widget_texts::ofClass(win.win, "music-queue-mode").size(), 1u);
  ASSERT_TRUE(pointer::press(win.win, "music-queue-mode"));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "单曲循环"); }));
  EXPECT_EQ(player->mode(), music::MusicMode::single);

  // Drop places follow the rows' real offsets.
  auto* sheet = static_cast<music::MusicQueueSheet*>(widget_texts::ofClass(win.win, "music-queue-sheet").at(0));
  const int rowH = widget_texts::ofClass(win.win, "music-queue-row").at(0)->get_allocated_height();
  ASSERT_GT(rowH, 0);
  EXPECT_EQ(sheet->dropIndex(0, 0), 0);
  EXPECT_EQ(sheet->dropIndex(0, rowH * 1.2), 1);
  EXPECT_EQ(sheet->dropIndex(0, rowH * 10), 2);
  EXPECT_EQ(sheet->dropIndex(2, -rowH * 10), 0);

  // Dragged by its handle below the current row, held while the current track ends and
  // the next one starts: the rows stay with the pointer, the marks follow, and the drop
  // moves the row; the current track stays current.
  player->setMode(music::MusicMode::listLoop);  // a track end then moves on
  settleUi();
  auto* list = static_cast<KvReorderList*>(widget_texts::ofClass(win.win, "kv-reorder-list").at(0));
  auto held = holdAt(*widget_texts::ofClass(win.win, "music-queue-handle").at(0));
  ASSERT_TRUE(held);
  held->moveTo(0, rowH * 0.8);
  EXPECT_EQ(list->held(), 0);
  be->onComplete.emit();
  ASSERT_TRUE(waitFor([&] { return player->current()->title == "远方"; }));
  settleUi();
  EXPECT_EQ(widget_texts::ofClass(win.win, "kv-reorder-list").at(0), list) << "the held list stays";
  EXPECT_EQ(list->held(), 0);
  held->moveTo(0, rowH * 1.6);
  EXPECT_EQ(list->drawnOffset(1), -rowH) << "the passed row steps up while the row is held";
  held->release();
  ASSERT_TRUE(waitFor([&] { return player->queue()[0]->title == "夏天"; }));
  EXPECT_EQ(player->queue()[1]->title, "晚风");
  EXPECT_EQ(player->current()->title, "远方");
  EXPECT_EQ(player->index(), 2);
  run(player->playAt(1));
  ASSERT_TRUE(waitFor([&] { return player->current()->title == "晚风"; }));
  player->reorder(1, 0);  // back as it was, 晚风 current at the top
  run(player->playAt(1));
  settleUi();

  // Removing the current row starts the one that takes its place.
  const auto removes = widget_texts::ofClass(win.win, "music-queue-remove");
  ASSERT_EQ(removes.size(), 3u);
  ASSERT_TRUE(pointer::press(*removes[1]));
  until([&] { return player->queue().size() == 2; });
  EXPECT_EQ(player->current()->title, "远方");
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "2 首"); }));

  // Clearing asks first; cancelled, nothing changes and the sheet stays.
  ASSERT_TRUE(pointer::press(win.win, "music-queue-clear"));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "清空播放队列?"); }));
  test_loop::advance(std::chrono::milliseconds(500));  // the dialog's motion
  ASSERT_TRUE(pointer::press(win.win, "取消"));
  test_loop::advance(std::chrono::milliseconds(1000));  // the dialog's closing motion
  settleUi();
  EXPECT_EQ(player->queue().size(), 2u);
  EXPECT_TRUE(widget_texts::shows(win.win, "播放队列"));
  ASSERT_TRUE(pointer::press(win.win, "music-queue-clear"));
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(win.win, "清空播放队列?"); }));
  test_loop::advance(std::chrono::milliseconds(500));
  ASSERT_TRUE(pointer::press(win.win, "清空"));
  ASSERT_TRUE(waitFor([&] { return player->queue().empty(); }));
  test_loop::advance(std::chrono::milliseconds(1000));  // the sheet's closing motion
  ASSERT_TRUE(waitFor([&] { return !widget_texts::shows(win.win, "播放队列"); }));
  EXPECT_FALSE(b.get_visible());
}

}  // namespace
