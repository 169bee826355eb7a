// The kitchen camera plays the camera's stream through the video player.
#include <gtest/gtest.h>

#include "audio_player/video_player_channel.h"
#include "runtime/channel.h"
#include "runtime/navigator.h"
#include "shared/kit/kv_style.h"
#include "shared/service/kitchen_cam_player.h"
#include "support/main_loop.h"
#include "support/window.h"
#include "video_player/video_fixture.h"

namespace {

using Shown = KitchenCamPlayer::Shown;

// Shows one camera player in a real window, on top of the video fixture's channel, frames and fake
// server. Tests call show() once, then follow the widget through waitShown().
class KitchenCamTest : public video_fixture::VideoTest {
 protected:
  KitchenCamTest() { kv_style::installTheme(); }  // the icon fonts
  // A camera player of `url` at the top of a window 480 wide.
  KitchenCamPlayer& show(const std::string& url) {
    cam = std::make_unique<KitchenCamPlayer>(url);
    column.pack_start(*cam, false, false);
    // The window takes its child only once.
    if (!win.get_child()) {
      win.set_default_size(480, 400);
      win.add(column);
    }
    win.show_all();
    // The widget's height and the tap position in the tests both follow from this width, so the
    // allocation has to be in place first.
    test_loop::runUntil([&] { return cam->get_allocated_width() == 480; });
    test_window::settle();
    return *cam;
  }
  bool waitShown(Shown s, int seconds = 30) {
    return test_loop::runUntil([&] { return cam->shown() == s; }, std::chrono::seconds(seconds));
  }

  // Members are built in the order declared, so gtkmm is ready before the window and box exist.
  // The player comes last and is therefore destroyed first, while its container is still alive.
  bool gtkmm = navigator::gtkmmReady("") != nullptr;
  Gtk::Window win;
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<KitchenCamPlayer> cam;
};

TEST_F(KitchenCamTest, WithoutTheVideoChannelTheNoticeShows) {
  // Must come before show(), so the player finds no channel from its first call.
  channel.reset();  // nothing answers "corvane/video_player"
  auto& c = show(url(fake_media::kCamera));
  ASSERT_TRUE(waitShown(Shown::notice));
  EXPECT_FALSE(c.hasController());
  EXPECT_FALSE(c.ready());
  // The box keeps 16:9 even without a picture: 480 * 9 / 16 = 270.
  EXPECT_EQ(c.get_allocated_height(), 270);
  test_window::screenshot(win, "kitchen_cam_unsupported");
}

TEST_F(KitchenCamTest, TheCameraClipPlaysAndLoops) {
  auto& c = show(url(fake_media::kCamera));
  ASSERT_TRUE(waitShown(Shown::picture));
  EXPECT_TRUE(c.ready());
  ASSERT_TRUE(test_loop::runUntil([&] { return frames.latest(c.frameId()) != nullptr; }));
  test_window::settle();
  EXPECT_GT(litShare(c), 0.6);
  test_window::screenshot(win, "kitchen_cam_playing");

  // At the clip's end it starts again.
  kvembed::Reply reply;
  bool answered = false;
  // The frame id is "video/" followed by the player's id, and the channel wants the bare id.
  const std::string playerId = c.frameId().substr(std::string("video/").size());
  plugins.invoke(video_player::kChannel, "seek", {{"playerId", playerId}, {"positionMs", 9500}}, [&](kvembed::Reply r) {
    reply = std::move(r);
    answered = true;
  });
  ASSERT_TRUE(test_loop::runUntil([&] { return answered; }));
  ASSERT_TRUE(reply.ok);
  ASSERT_TRUE(test_loop::runUntil([&] { return !eventsNamed("ended").empty(); }, std::chrono::seconds(15)));
  ASSERT_TRUE(test_loop::runUntil([&] {
    const auto pos = eventsNamed("position");
    // The seek went to 9500 ms, so a latest position between 200 and 3000 ms can only come from a
    // new pass that is really moving.
    return !pos.empty() && pos.back()["positionMs"].get<int64_t>() > 200 && pos.back()["positionMs"].get<int64_t>() < 3000;
  }, std::chrono::seconds(15)));
  EXPECT_EQ(c.shown(), Shown::picture);
}

TEST_F(KitchenCamTest, AStreamThatCannotPlayOffersARetry) {
  auto& c = show("rtmp://cam.example/live/106");
  ASSERT_TRUE(waitShown(Shown::failed));
  EXPECT_FALSE(c.hasController());
  // A failed open must not leave its pipeline behind.
  EXPECT_EQ(video_player_channel::livePipelines(), 0);
  test_window::screenshot(win, "kitchen_cam_failed");

  // A camera that fails once comes back on a tap.
  const std::string path = fake_media::path(fake_media::kCamera);
  // Only the first request gets the 404; the one made by the tap is served normally.
  fake.fault("GET", path, fake::Fault::reply(404, "{\"detail\":\"gone\"}").times(1));
  c.setUrl(fake.origin() + path);
  ASSERT_TRUE(waitShown(Shown::failed));
  // The centre of the 480 by 270 box.
  test_window::click(c, 240, 135);
  ASSERT_TRUE(waitShown(Shown::picture));
}

TEST_F(KitchenCamTest, ANewUrlReleasesTheOldPlayer) {
  auto& c = show(url(fake_media::kCamera));
  ASSERT_TRUE(waitShown(Shown::picture));
  // A copy, to compare with after the player has been replaced.
  const std::string first = c.frameId();
  EXPECT_EQ(video_player_channel::livePipelines(), 1);

  c.setUrl(url(fake_media::kCamera));  // the same address changes nothing
  EXPECT_EQ(c.frameId(), first);

  const fake_media::Clip next{fake_media::Format::webm, 360, 20};
  // The response head is held back for 1.5 s, so the check after 400 ms surely falls while the
  // stream is still opening.
  fake.fault("GET", fake_media::path(next), fake::Fault::lateHead(std::chrono::milliseconds(1500)));
  c.setUrl(url(next));
  EXPECT_FALSE(c.ready());
  test_loop::spin(std::chrono::milliseconds(400));
  EXPECT_EQ(c.shown(), Shown::opening);  // a spinner on the black box
  test_window::screenshot(win, "kitchen_cam_opening");
  ASSERT_TRUE(waitShown(Shown::picture));
  EXPECT_NE(c.frameId(), first);
  // Waited for, since the old pipeline may go a little after the new picture shows. One left means
  // the old player was released, not merely hidden.
  EXPECT_TRUE(test_loop::runUntil([] { return video_player_channel::livePipelines() == 1; }));
  EXPECT_EQ(frames.latest(first), nullptr);

  // The reference c dangles from here on, so only the pipeline count is checked.
  cam.reset();  // the widget goes, and its player with it
  EXPECT_TRUE(test_loop::runUntil([] { return video_player_channel::livePipelines() == 0; }));
}

}  // namespace
