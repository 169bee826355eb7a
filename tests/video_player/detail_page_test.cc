// The video detail page plays its video: from the viewer's saved point, on to the next
// part at a part's end (told once), the platform's text where nothing plays, the retry
// text where the media is broken, a report when it closes.
#include <gtest/gtest.h>

#include "app/session.h"
#include "app/video/api.h"
#include "app/video/comments/comments_view.h"
#include "app/video/models.h"
#include "app/video/nav.h"
#include "app/video/pages/video_detail_page.h"
#include "app/video/pages/video_detail_state.h"
#include "app/video/player/kv_video_controller.h"
#include "area_video.h"
#include "audio_player/video_player_channel.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/video_surface.h"
#include "support/page_context.h"
#include "support/signed_in.h"
#include "support/widget_texts.h"
#include "support/window.h"
#include "video_player/video_fixture.h"

namespace {

using video::KvVideoController;
using video::VideoDetailPage;

class DetailPageTest : public SignedInTest {
 protected:
  DetailPageTest() {
    kv_style::installTheme();
    session::setRootApi(&api);
    up = fp.addUser({0, "13900000088", "弹幕研究所", "customer"}).id;
    vid = area_video::addVideo(fp, up, "两P的弹幕实验", {90000, 60000});
    detach(win.nav.push(test_window::page("首页")));
  }
  ~DetailPageTest() override {
    while (win.nav.pop()) test_window::settle();
    video_fixture::release(channel);
    session::setRootApi(nullptr);
  }

  VideoDetailPage& open(const std::string& vid, std::optional<int> part = std::nullopt) {
    detach(nav::openVideo(pages, vid, part));
    test_window::settle();
    auto* page = dynamic_cast<VideoDetailPage*>(win.nav.currentPage());
    EXPECT_NE(page, nullptr);
    return *page;
  }
  // The user stopped at `positionMs` of the part with index `partIdx`.
  void saved(const std::string& vid, int64_t partIdx, int64_t positionMs) {
    fp.model<area_video::Model>().history[me.id] = {{{"vid", vid}, {"part_idx", partIdx}, {"position_ms", positionMs},
                                                     {"duration_ms", 90000}, {"watched_at", fake::stamp(-5)}}};
  }
  static bool playing(VideoDetailPage& page) {
    return test_loop::runUntil([&] { return page.controller() && page.controller()->playing(); },
                               std::chrono::seconds(30));
  }

  // A one-part video playing `clip`.
  std::string oneClip(const std::string& title, const fake_media::Clip& clip) {
    const std::string v = area_video::addVideo(fp, up, title, {20000});
    fp.model<area_video::Model>().videos.at(v).parts[0].clips = {clip};
    return v;
  }

  int64_t up = 0;
  std::string vid;
  kvembed::Messenger plugins;
  kvembed::FrameRegistry frames;
  std::shared_ptr<void> channel = video_fixture::attachChannel(plugins, frames);
  test_window::Window win{1280, 720};
  test_pages::Context pages{api, win};
};

TEST_F(DetailPageTest, PlaysFromTheSavedPointAndGoesOnToTheNextPart) {
  saved(vid, 0, 12000);
  auto& page = open(vid);
  ASSERT_TRUE(playing(page));
  auto c = page.controller();
  EXPECT_EQ(c->partIndex(), 0);
  EXPECT_EQ(c->resumedFromMs(), 12000);
  EXPECT_GE(c->positionMs(), 12000);
  EXPECT_TRUE(widget_texts::shows(page, "两P的弹幕实验"));
  ASSERT_TRUE(test_loop::runUntil([&] { return frames.latest(c->player()->frameId()) != nullptr; }));
  // The surface comes with the first picture and is laid out on a later frame: GTK draws
  // only allocated widgets.
  ASSERT_TRUE(test_loop::runUntil([&] {
    test_window::settle();
    return page.surface() && video_fixture::litShare(*page.surface()) > 0.5;
  }));
  EXPECT_EQ(page.playerMessage(), "");
  test_window::screenshot(win.win, "video_detail_playing");

  // The clip is 20 s long: near its end the part ends and the second part opens from its start.
  c->seekTo(std::chrono::milliseconds(19000));
  ASSERT_TRUE(test_loop::runUntil([&] { return c->partIndex() == 1 && c->playing(); }, std::chrono::seconds(30)));
  EXPECT_LT(c->positionMs(), 5000);
}

TEST_F(DetailPageTest, AnAskedPartWinsAndClosingReportsTheWatchedPoint) {
  saved(vid, 0, 12000);
  auto& page = open(vid, 1);
  ASSERT_TRUE(playing(page));
  auto c = page.controller();
  EXPECT_EQ(c->partIndex(), 1);
  EXPECT_FALSE(c->resumedFromMs());  // the saved point is the first part's
  c->seekTo(std::chrono::milliseconds(8000));
  ASSERT_TRUE(test_loop::runUntil([&] { return c->player()->value().positionMs >= 8000; }));

  ASSERT_TRUE(win.nav.pop());
  test_window::settle();
  EXPECT_TRUE(test_loop::runUntil([&] { return c->disposed(); }));
  const auto& rows = fp.model<area_video::Model>().history[me.id];
  ASSERT_TRUE(test_loop::runUntil([&] { return !rows.empty() && rows.front()["part_idx"] == 1; }));
  EXPECT_GE(rows.front()["position_ms"].get<int64_t>(), 8000) << rows.front().dump();
  EXPECT_TRUE(test_loop::runUntil([] { return video_player_channel::livePipelines() == 0; }));
}

TEST_F(DetailPageTest, WithoutTheVideoChannelThePlatformTextShows) {
  video_fixture::release(channel);  // nothing answers the video channel
  auto& page = open(vid);
  ASSERT_TRUE(test_loop::runUntil([&] { return page.playerMessage() == KvVideoController::kUnsupported; }))
      << testing::PrintToString(widget_texts::texts(page));
  EXPECT_TRUE(widget_texts::shows(page, "两P的弹幕实验"));
  test_window::screenshot(win.win, "video_detail_unsupported");
}

TEST_F(DetailPageTest, ThePartsEndIsToldOnce) {
  auto& page = open(oneClip("一P", {fake_media::Format::webm, 360, 20}));
  ASSERT_TRUE(playing(page));
  auto c = page.controller();
  std::vector<int64_t> ends;
  c->onPartEnded = [&ends, inner = c->onPartEnded](int64_t index) {
    ends.push_back(index);
    if (inner) inner(index);
  };
  c->seekTo(std::chrono::milliseconds(18500));
  ASSERT_TRUE(test_loop::runUntil([&] { return c->ended(); }, std::chrono::seconds(30)));
  test_loop::spin(std::chrono::milliseconds(1500));  // later positions and state events
  EXPECT_EQ(ends, std::vector<int64_t>{0});
  EXPECT_EQ(c->partIndex(), 0);  // the last part stays at its end
  EXPECT_EQ(page.playerMessage(), "");
}

// The player's failure reaches the page as its retry text, not only as an error code.
TEST_F(DetailPageTest, AMissingOrTruncatedRenditionShowsTheRetryText) {
  struct Case {
    const char* name;
    fake_media::Clip clip;
  } cases[] = {{"404", {fake_media::Format::missing, 360, 20}}, {"truncated", {fake_media::Format::truncated, 360, 10}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto& page = open(oneClip(std::string("坏的媒体 ") + k.name, k.clip));
    ASSERT_TRUE(test_loop::runUntil([&] { return page.playerMessage() == KvVideoController::kLoadFailed; },
                                    std::chrono::seconds(30)))
        << testing::PrintToString(widget_texts::texts(page));
    EXPECT_TRUE(test_loop::runUntil([&] { return widget_texts::shows(page, KvVideoController::kLoadFailed); }));
    EXPECT_EQ(page.controller()->error(), KvVideoController::kLoadFailed);
    EXPECT_FALSE(page.controller()->playing());
    test_window::screenshot(win.win, std::string("video_detail_broken_") + k.name);
    ASSERT_TRUE(win.nav.pop());
    test_window::settle();
  }
  EXPECT_TRUE(test_loop::runUntil([] { return video_player_channel::livePipelines() == 0; }));
}

TEST_F(DetailPageTest, ACoveringPagePausesAndItsLeavingResumesButFullScreenDoesNot) {
  auto& page = open(vid);
  ASSERT_TRUE(playing(page));
  auto c = page.controller();
  detach(win.nav.push(test_window::page("UP 主空间")));
  test_window::settle();
  EXPECT_TRUE(test_loop::runUntil([&] { return !c->playing(); }));
  EXPECT_TRUE(page.state().pausedByCover());
  ASSERT_TRUE(win.nav.pop());
  EXPECT_TRUE(test_loop::runUntil([&] { return c->playing(); }));
  EXPECT_FALSE(page.state().pausedByCover());
  // The player's own full-screen page covers the page without pausing it.
  c->setFullscreen(true);
  page.routeCovered();
  test_window::settle();
  EXPECT_TRUE(c->playing());
  EXPECT_FALSE(page.state().pausedByCover());
  c->setFullscreen(false);
}

// The comments list keeps drawing while frames come in: its first rows, then the other
// order after a switch.
TEST_F(DetailPageTest, TheCommentsListShowsItsRowsWhileTheVideoPlays) {
  video::VideoApi v{api};
  for (int i = 0; i < 25; ++i) run(v.comment(vid, "播放中的评论 " + std::to_string(i)));
  auto& page = open(vid);
  ASSERT_TRUE(playing(page));
  page.selectTab(1);
  ASSERT_TRUE(test_loop::runUntil([&] { return page.comments() != nullptr; }));
  auto shown = [&](const std::string& text) {
    return test_loop::runUntil([&] { return widget_texts::shows(page, text); }, std::chrono::seconds(10));
  };
  EXPECT_TRUE(shown("播放中的评论 0"));
  page.comments()->state().switchSort();
  EXPECT_TRUE(shown("播放中的评论 24"));
  EXPECT_FALSE(widget_texts::shows(page, "播放中的评论 0"));
  EXPECT_TRUE(page.controller()->playing());
  test_window::settle();
  test_window::screenshot(win.win, "video_detail_comments_playing");
}

// A page that leaves the stack takes its pipeline and player with it once its fade ends
// (no later timeout): playing, paused under another page, or still prerolling.
TEST_F(DetailPageTest, AClosedPageReleasesItsPipelineAtOnce) {
  enum class Before { playing, coveredPaused, prerolling };
  const struct {
    const char* name;
    Before before;
  } cases[] = {{"playing", Before::playing}, {"covered and paused", Before::coveredPaused}, {"prerolling", Before::prerolling}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto& page = open(vid);
    auto c = page.controller();
    ASSERT_NE(c, nullptr);
    std::weak_ptr<video_player::VideoPlayer> player;
    if (k.before == Before::prerolling) {
      ASSERT_TRUE(test_loop::runUntil([] { return video_player_channel::livePipelines() == 1; }));
      EXPECT_FALSE(c->initialized());
    } else {
      ASSERT_TRUE(playing(page));
      player = c->player();
    }
    if (k.before == Before::coveredPaused) {
      detach(win.nav.push(test_window::page("UP 主空间")));
      ASSERT_TRUE(test_loop::runUntil([&] { return !c->playing(); }));
      // The paused pipeline's one preroll picture, late on a loaded machine: the picture
      // is taken once it stood still for 200 ms.
      auto held = frames.latest(c->player()->frameId());
      ASSERT_TRUE(test_loop::runUntil(
          [&] {
            test_loop::spin(std::chrono::milliseconds(200));
            const auto now = frames.latest(c->player()->frameId());
            const bool still = now == held;
            held = now;
            return still;
          },
          std::chrono::seconds(5)));
      // Under the cover the picture holds: nothing more is decoded.
      test_loop::spin(std::chrono::milliseconds(300));
      EXPECT_EQ(frames.latest(c->player()->frameId()), held);
      ASSERT_TRUE(win.nav.removeRoute(page));
    } else {
      ASSERT_TRUE(win.nav.pop());
    }
    // Silent from the pop on, not from the fade's end: a playing player pauses while the
    // page still fades (not yet disposed); an open under way is dropped at once.
    if (k.before == Before::playing) {
      ASSERT_TRUE(test_loop::runUntil([&] { return !c->playing() || c->disposed(); }));
      EXPECT_FALSE(c->disposed());
    }
    if (k.before == Before::prerolling) {
      EXPECT_TRUE(c->disposed());
    }
    // The pop's fade is a quarter of a second; a pipeline left to a timeout or to the
    // clip's end would take far longer.
    EXPECT_TRUE(test_loop::runUntil([&] { return video_player_channel::livePipelines() == 0 && player.expired(); },
                                    std::chrono::seconds(1)));
    EXPECT_TRUE(c->disposed());
    EXPECT_EQ(c->player(), nullptr);
    while (win.nav.pop()) test_window::settle();
  }
}

TEST_F(DetailPageTest, AVideoThatCannotLoadOffersARetry) {
  fp.fault("GET", std::string("/video/v1/videos/") + vid, fake::Fault::reply(500, "{}").times(1));
  auto& page = open(vid);
  ASSERT_TRUE(test_loop::runUntil([&] { return widget_texts::shows(page, "重试"); }));
  EXPECT_EQ(page.controller(), nullptr);
  ASSERT_TRUE(test_window::clickText(win.win, page, "重试"));
  EXPECT_TRUE(playing(page));
}

}  // namespace
