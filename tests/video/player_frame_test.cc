// The player frame's decisions over a playing controller, on the virtual clock: mouse and
// touch taps, the 300 ms and 48 px edges, a tap on a comment, auto-hide, the lock, keys and
// drags.
#include <gtest/gtest.h>

#include "app/video/player/player_frame_state.h"
#include "video/player_fixture.h"

using namespace std::chrono_literals;

namespace {

using video::FramePanel;
using video::PlayerFrameState;
using video::PlayerKey;

// Sends taps, keys and drags to a PlayerFrameState over a playing controller. A test opens a video
// with playing(), wraps it with frame(), lets virtual time pass and then reads the frame's state,
// the hook counters kept here or the calls that reached the channel. Channel events arrive later
// on the loop, so land() or wait() comes before a check that depends on them.
class PlayerFrameTest : public PlayerFixture {
 protected:
  std::unique_ptr<PlayerFrameState> frame(std::shared_ptr<video::KvVideoController> c, bool fullscreen = false) {
    // The hooks capture this, so a frame must not outlive the fixture; the tests hold it in a
    // local. hitTest ignores the position: once hit is set, a tap anywhere finds that comment.
    video::FrameHooks hooks{
        .onFullscreen = [this] { ++fullscreens; },
        .hitTest = [this](double, double) { return hit; },
        .openActions = [this](const video::Danmaku& d) { opened.push_back(d.text); },
        .precacheSprites = [this] { ++precached; },
    };
    return std::make_unique<PlayerFrameState>(std::move(c), fullscreen, std::move(hooks));
  }
  // The channel and the frame live on the loop alone: idle stretches are skipped.
  void wait(std::chrono::milliseconds d) {
    // Steps of 1 ms keep waits such as 299 and 301 ms on the intended side of a 300 ms limit.
    test_loop::advance(d, {.step = 1ms, .each = 0ms, .after = 0ms, .skipIdle = true});
  }
  // Pauses and plays sent to the channel.
  size_t toggles() { return calls("pause") + calls("play"); }

  int fullscreens = 0, precached = 0;
  std::optional<video::Danmaku> hit;
  std::vector<std::string> opened;
};

TEST_F(PlayerFrameTest, MouseAndTouchTaps) {
  auto c = playing();
  auto f = frame(c);
  // A baseline, because starting the video may already have sent a play.
  const size_t before = toggles();
  f->tapUp(100, 100, true);
  wait(299ms);
  EXPECT_EQ(toggles(), before) << "a click waits for a second one";
  wait(2ms);
  EXPECT_EQ(toggles(), before + 1);
  land();
  EXPECT_FALSE(c->playing());

  // A double click: full screen, playback untouched.
  f->tapUp(100, 100, true);
  // The second click is 150 ms and 10 px away, inside both limits. The 400 ms wait after it shows
  // that the first click's pending toggle was dropped.
  wait(150ms);
  f->tapUp(110, 100, true);
  wait(400ms);
  EXPECT_EQ(fullscreens, 1);
  EXPECT_EQ(toggles(), before + 1);

  // Touch: a tap toggles the controls, a double tap playback.
  const bool shown = f->controlsShown();
  f->tapUp(50, 50, false);
  wait(301ms);
  EXPECT_NE(f->controlsShown(), shown);
  f->tapUp(50, 50, false);
  f->tapUp(52, 52, false);
  land();
  EXPECT_EQ(toggles(), before + 2);
  EXPECT_TRUE(f->controlsShown());
}

TEST_F(PlayerFrameTest, TapsJustTooFarApartAreTwoSingles) {
  auto c = playing();
  auto f = frame(c);
  // 301 ms apart: the first click has acted by the time the second comes.
  size_t before = toggles();
  f->tapUp(100, 100, true);
  wait(301ms);
  f->tapUp(100, 100, true);
  wait(400ms);
  EXPECT_EQ(fullscreens, 0);
  EXPECT_EQ(toggles(), before + 2);
  // 48.1 px apart: a single tap, which takes the place of the pending one.
  before = toggles();
  f->tapUp(100, 100, true);
  wait(100ms);
  f->tapUp(148.1, 100, true);
  wait(400ms);
  EXPECT_EQ(fullscreens, 0);
  EXPECT_EQ(toggles(), before + 1);
}

TEST_F(PlayerFrameTest, ATapOnACommentOpensItsActionsWhileDanmakuAreOn) {
  auto c = playing();
  auto f = frame(c);
  hit.emplace();
  hit->id = 7;
  hit->text = "点我";
  const size_t before = toggles();
  f->tapUp(100, 100, true);
  wait(301ms);
  EXPECT_EQ(opened, (std::vector<std::string>{"点我"}));
  EXPECT_EQ(toggles(), before);
  // hit stays set, so the next tap shows that the frame checks the danmaku setting as well as
  // hitTest before it opens the actions.
  run(c->danmaku()->setEnabled(false));
  f->tapUp(100, 100, true);
  wait(301ms);
  EXPECT_EQ(opened.size(), 1u) << "display off: the comment is not hit";
  EXPECT_EQ(toggles(), before + 1);
}

TEST_F(PlayerFrameTest, ControlsHideWhilePlayingOnlyAndPopUpWhenItStops) {
  auto c = playing();
  auto f = frame(c);
  wait(3001ms);
  EXPECT_FALSE(f->controlsShown());
  f->hover();
  EXPECT_TRUE(f->controlsShown());
  f->openPanel(FramePanel::speed);
  wait(4s);
  EXPECT_TRUE(f->controlsShown()) << "an open panel keeps them";
  f->tapUp(10, 10, true);  // closes the panel and does nothing else
  EXPECT_EQ(f->panel(), FramePanel::none);
  f->onScrub(true);
  wait(4s);
  EXPECT_TRUE(f->controlsShown()) << "scrubbing keeps them";
  EXPECT_EQ(precached, 0) << "the bar preloads its sprites itself";
  f->onScrub(false);
  wait(3001ms);
  EXPECT_FALSE(f->controlsShown());
  // This pause comes from the channel and not from a tap or key, so the frame has to follow the
  // controller's state.
  ch->playing(ch->lastOpened(), false);
  land();
  EXPECT_TRUE(f->controlsShown()) << "a pause shows them";
  wait(5s);
  EXPECT_TRUE(f->controlsShown()) << "and they stay while paused";
}

TEST_F(PlayerFrameTest, TheLockKeepsOnlyItsButton) {
  auto c = playing();
  auto f = frame(c, true);
  f->openPanel(FramePanel::more);
  f->toggleLock();
  EXPECT_TRUE(f->locked());
  EXPECT_EQ(f->panel(), FramePanel::none);
  EXPECT_FALSE(f->barsVisible());
  ch->playing(ch->lastOpened(), false);
  land();
  wait(3001ms);
  EXPECT_FALSE(f->controlsShown()) << "locked, the button hides even while paused";
  // mayClose is more than a query: a refusal also brings the hidden button back.
  EXPECT_FALSE(f->mayClose());
  EXPECT_TRUE(f->controlsShown()) << "a refused close shows the lock button";
  const size_t before = toggles();
  f->tapUp(100, 100, true);
  f->tapUp(100, 100, true);
  wait(400ms);
  EXPECT_EQ(fullscreens, 0);
  EXPECT_EQ(toggles(), before);
  f->dragStart(true, 10, 800, 450);
  EXPECT_FALSE(f->drag());
  f->toggleLock();
  EXPECT_TRUE(f->mayClose());
}

TEST_F(PlayerFrameTest, Keys) {
  auto c = playing({600000});
  auto f = frame(c);
  const size_t before = toggles();
  EXPECT_TRUE(f->key(PlayerKey::space, false));
  EXPECT_FALSE(f->key(PlayerKey::space, true));
  land();
  EXPECT_EQ(toggles(), before + 1);

  // An arrow moves 5 s and is held inside the video: 3000 goes to 0, not below, and 598000 stops
  // at 599500, half a second before the end.
  struct Seek {
    int64_t from;
    PlayerKey key;
    int64_t to;
  } seeks[] = {{10000, PlayerKey::right, 15000}, {3000, PlayerKey::left, 0}, {598000, PlayerKey::right, 599500}};
  for (const auto& s : seeks) {
    // The key seeks from the position last reported, so the report must land first.
    ch->position(ch->lastOpened(), s.from);
    land();
    EXPECT_TRUE(f->key(s.key, true)) << "arrows repeat";
    land();
    EXPECT_EQ(ch->callsOf("seek").back().args["positionMs"], s.to) << s.from;
  }

  // At full volume the up key is still handled and stays at 100%; one step down is 10%.
  c->setVolume(1);
  EXPECT_TRUE(f->key(PlayerKey::up, false));
  EXPECT_EQ(f->toast(), "音量 100%");
  EXPECT_TRUE(f->key(PlayerKey::down, true));
  EXPECT_EQ(f->toast(), "音量 90%");
  EXPECT_TRUE(f->key(PlayerKey::f, false));
  EXPECT_FALSE(f->key(PlayerKey::f, true));
  EXPECT_EQ(fullscreens, 1);
  EXPECT_TRUE(f->key(PlayerKey::d, false));
  land();
  EXPECT_EQ(f->toast(), "弹幕已关闭");
  EXPECT_FALSE(c->danmaku()->settings().enabled());
  EXPECT_FALSE(f->key(PlayerKey::other, false));

  auto closed = playing({600000}, false);
  auto g = frame(closed);
  EXPECT_FALSE(g->key(PlayerKey::d, false)) << "the uploader turned danmaku off";
}

TEST_F(PlayerFrameTest, DragsSeekLightenAndSetTheVolume) {
  auto c = playing({600000});
  auto f = frame(c);
  ch->position(ch->lastOpened(), 300000);
  land();
  f->dragStart(true, 10, 800, 450);
  EXPECT_EQ(precached, 1);
  // The shift is 120 s times the distance over the width: 800 of 800 px takes 300000 to 420000.
  // The 3 px of vertical movement do not count.
  f->dragUpdate(800, 3);
  EXPECT_EQ(f->dragTargetMs(), 420000) << "a full-width drag moves two minutes";
  EXPECT_EQ(f->seekIndicatorText(), "07:00 / 10:00   +120 秒");
  // Updates add up: 800 - 1000 leaves -200 px, a quarter of the width, so -30 s from the start at
  // 05:00. The text uses the minus sign U+2212, not a hyphen.
  f->dragUpdate(-1000, 0);
  EXPECT_EQ(f->seekIndicatorText(), "04:30 / 10:00   \u221230 秒");
  f->dragEnd();
  land();
  EXPECT_EQ(ch->callsOf("seek").back().args["positionMs"], 270000);

  c->setVolume(0);
  f->dragStart(false, 700, 800, 450);  // right half: volume
  // Upward movement is negative and raises the value: 450 of 450 px is the full range, and the 225
  // px below give 0.5.
  f->dragUpdate(0, -450);
  EXPECT_DOUBLE_EQ(c->volume(), 1.0);
  f->dragEnd();
  c->setBrightness(0);
  f->dragStart(false, 100, 800, 450);  // left half: brightness
  f->dragUpdate(0, -225);
  EXPECT_DOUBLE_EQ(c->brightness(), 0.5);
  f->dragEnd();
  EXPECT_FALSE(f->drag());
}

TEST_F(PlayerFrameTest, ToastsSitAboveTheResumeHint) {
  // Set before playing(), which copies it into the viewer's progress before the controller is
  // created.
  resumeAt = 30000;
  auto c = playing();
  auto f = frame(c, true);
  ASSERT_TRUE(f->resumeHintShown());
  f->showToast("一");
  EXPECT_EQ(f->bottomInset(20), 120);
  EXPECT_EQ(f->toastBottom(20), 120 + 38) << "above the shown hint";
  // The controls hide after three seconds, which lowers the inset from 120 to 30, while the hint
  // stays and keeps its 38 px.
  wait(3001ms);
  EXPECT_EQ(f->bottomInset(20), 30);
  EXPECT_EQ(f->toastBottom(20), 30 + 38);
  wait(3s);
  EXPECT_FALSE(f->resumeHintShown()) << "gone after six seconds";
  EXPECT_EQ(f->toastBottom(20), 30);
}

TEST_F(PlayerFrameTest, WithoutAResumeHintToastsSitAtTheInsetAndLastTwoSeconds) {
  auto c = playing();
  auto f = frame(c, true);
  EXPECT_FALSE(f->resumeHintShown());
  EXPECT_EQ(f->bottomInset(20), 120);
  EXPECT_EQ(f->toastBottom(20), 120);
  wait(3001ms);
  EXPECT_EQ(f->bottomInset(20), 30);
  EXPECT_EQ(f->toastBottom(20), 30);
  f->showToast("一");
  wait(1s);
  f->showToast("二");
  // The second toast is now 1.5 s old and the first would be 2.5 s old, so a timer left over from
  // the first would already have cleared the text.
  wait(1500ms);
  EXPECT_EQ(f->toast(), "二") << "a newer toast has its own two seconds";
  wait(600ms);
  EXPECT_FALSE(f->toast());
}

}  // namespace
