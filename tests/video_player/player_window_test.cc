// The player in a real window on the real video channel, playing the fake platform's
// media, with pointer events found as the pointer finds them: a click pauses after
// 300 ms, a mouse drag seeks, keys play and seek, a double click goes full screen, where
// the lock refuses Escape and a double click, and back.
#include <gtest/gtest.h>

#include <chrono>

#include "app/video/api.h"
#include "app/video/danmaku/danmaku_controller.h"
#include "app/video/player/kv_video_controller.h"
#include "app/video/player/kv_video_view.h"
#include "area_video.h"
#include "shared/kit/kv_style.h"
#include "support/main_loop.h"
#include "support/page_context.h"
#include "support/signed_in.h"
#include "support/window.h"
#include "video_player/video_fixture.h"

using namespace std::chrono_literals;

namespace {

class PlayerWindowTest : public SignedInTest {
 protected:
  PlayerWindowTest() {
    kv_style::installTheme();
    video::DanmakuController::resetForTests();
    video::kv_video_controller::resetForTests();
    up = fp.signedInUser("UP").first;
  }
  ~PlayerWindowTest() override {
    while (win.nav.pop()) test_window::settle();
    for (auto& c : made) c->dispose();
    test_loop::settle();
    video_fixture::release(channel);
    video::DanmakuController::resetForTests();
    video::kv_video_controller::resetForTests();
  }

  // A 20 s video (the clip's length) playing in a 640 px view on a page of its own.
  std::shared_ptr<video::KvVideoController> show() {
    const std::string vid = area_video::addVideo(fp, up.id, "真的在放", {20000});
    auto c = made.emplace_back(video::KvVideoController::create(run(api_.detail(vid)), 0, api_));
    view = Gtk::make_managed<video::KvVideoView>(pages.ctx, c, [] {}, "真的在放");
    view->set_size_request(640, -1);
    view->set_halign(Gtk::ALIGN_START);
    view->set_valign(Gtk::ALIGN_START);
    view->show_all();
    detach(win.nav.push(view));
    EXPECT_TRUE(test_loop::runUntil([&] { return c->playing() && c->positionMs() > 300; }, 30s));
    test_window::settle();
    return c;
  }
  // A point of `w` in window coordinates.
  std::pair<int, int> at(Gtk::Widget& w, int x, int y) {
    int wx = 0, wy = 0;
    w.translate_coordinates(win.win, x, y, wx, wy);
    return {wx, wy};
  }
  Gtk::Widget* clickOn(Gtk::Widget& w, int x, int y) {
    auto [wx, wy] = at(w, x, y);
    return test_window::clickAt(win.win, wx, wy);
  }
  void doubleClickOn(Gtk::Widget& w) {
    clickOn(w, w.get_allocated_width() / 2, w.get_allocated_height() / 2);
    test_loop::spin(80ms);
    clickOn(w, w.get_allocated_width() / 2, w.get_allocated_height() / 2);
  }
  void key(guint k) {
    test_window::sendKey(win.win, k);
    test_window::sendKeyRelease(win.win, k);
  }
  static bool within(const std::function<bool()>& done, std::chrono::milliseconds d = 5s) { return test_loop::runUntil(done, d); }

  kvembed::Messenger plugins;
  kvembed::FrameRegistry frames;
  std::shared_ptr<void> channel = video_fixture::attachChannel(plugins, frames);
  test_window::Animations still{false};
  test_window::Window win{960, 600};
  test_pages::Context pages{api, win};
  video::VideoApi api_{api};
  std::vector<std::shared_ptr<video::KvVideoController>> made;
  fake::User up;
  video::KvVideoView* view = nullptr;
};

TEST_F(PlayerWindowTest, AClickPausesAfter300MsADragSeeksAndKeysPlayAndSeek) {
  auto c = show();
  auto& frame = view->frame();
  auto* gestures = test_window::findClass(frame, "player-gestures");
  ASSERT_NE(gestures, nullptr);

  // A click on the bottom bar's empty strip reaches the frame: nothing for 300 ms, then a pause.
  auto* bottom = test_window::findClass(frame, "player-bottom-bar");
  ASSERT_NE(bottom, nullptr);
  const auto clicked = std::chrono::steady_clock::now();
  EXPECT_EQ(clickOn(*bottom, bottom->get_allocated_width() / 2, 6), gestures);
  test_loop::spin(250ms);
  EXPECT_TRUE(c->playing()) << "a click waits for a second one";
  ASSERT_TRUE(within([&] { return !c->playing(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - clicked, 300ms);

  // Space plays on; a mouse drag to the right seeks on by its share of the span (the
  // part's length, at most two minutes).
  key(GDK_KEY_space);
  ASSERT_TRUE(within([&] { return c->playing(); }));
  const int64_t from = c->positionMs();
  auto [x, y] = at(frame, 100, frame.get_allocated_height() / 2);
  EXPECT_EQ(test_window::dragAt(win.win, x, y, 200, 4), gestures);
  const int64_t jump = std::llround(200.0 / frame.get_allocated_width() * std::min<int64_t>(c->duration().count(), 120000));
  EXPECT_GT(jump, 5000);
  ASSERT_TRUE(within([&] { return c->positionMs() >= from + jump - 200; }))
      << "from " << from << " at " << c->positionMs();
  EXPECT_LT(c->positionMs(), from + jump + 2000);
  test_loop::spin(500ms);
  EXPECT_TRUE(c->playing()) << "the drag was no click";

  // Left goes back five seconds.
  const int64_t before = c->positionMs();
  key(GDK_KEY_Left);
  ASSERT_TRUE(within([&] { return c->positionMs() < before - 3000; }));
  EXPECT_GT(c->positionMs(), before - 6000);
  EXPECT_TRUE(c->playing());
}

TEST_F(PlayerWindowTest, ADoubleClickGoesFullScreenWhereTheLockHoldsAndBack) {
  auto c = show();
  doubleClickOn(view->frame());
  ASSERT_TRUE(within([&] { return win.nav.hasRoute("video-fullscreen"); }));
  test_loop::spin(400ms);
  EXPECT_TRUE(c->playing()) << "a double click leaves playback alone";
  EXPECT_TRUE(c->fullscreen());
  auto* full = dynamic_cast<video::PlayerFrame*>(test_window::findClass(*win.nav.currentPage(), "player-frame"));
  ASSERT_NE(full, nullptr);
  ASSERT_TRUE(within([&] { return full->surface() && frames.latest(c->player()->frameId()) != nullptr; }));

  // The lock button takes its click through its pass-through layer.
  auto* lock = test_window::findClass(*full, "player-lock");
  ASSERT_NE(lock, nullptr);
  auto* lockButton = dynamic_cast<Gtk::Bin*>(lock)->get_child();
  clickOn(*lockButton, 20, 20);
  ASSERT_TRUE(within([&] { return full->state().locked(); }));
  // The bars go on the frame's next redraw, an idle turn behind the picture's frames.
  ASSERT_TRUE(within([&] { return !test_window::findClass(*full, "player-top-bar")->get_child_visible(); }));
  test_loop::spin(500ms);  // the clock's labels keep asking for layout: let one land
  test_window::screenshot(win.win, "video_player_real_fullscreen_locked");
  key(GDK_KEY_Escape);
  test_loop::spin(400ms);
  EXPECT_TRUE(win.nav.hasRoute("video-fullscreen")) << "locked: Escape is refused";
  doubleClickOn(*full);
  test_loop::spin(500ms);
  EXPECT_TRUE(win.nav.hasRoute("video-fullscreen")) << "locked: a double click is refused";
  EXPECT_TRUE(c->playing());

  if (!full->state().controlsShown()) {
    clickOn(*full, full->get_allocated_width() / 2, full->get_allocated_height() / 2);
    ASSERT_TRUE(within([&] { return full->state().controlsShown(); }));
    test_window::settle();
  }
  clickOn(*lockButton, 20, 20);
  ASSERT_TRUE(within([&] { return !full->state().locked(); }));
  doubleClickOn(*full);
  ASSERT_TRUE(within([&] { return !win.nav.hasRoute("video-fullscreen"); }));
  EXPECT_FALSE(c->fullscreen());
  EXPECT_EQ(view->frame().inputs().videoKey, "inline-1");
  EXPECT_TRUE(within([&] { return view->frame().surface() != nullptr; }));
  EXPECT_TRUE(c->playing()) << "playback went on across both changes";
}

}  // namespace
