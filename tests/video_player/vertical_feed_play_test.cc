// The vertical feed on the real video channel, playing the fake platform's portrait media
// in a window: the page on screen plays upright video over its cover, its neighbour waits
// prerolled, and a step plays the neighbour from its first frame.
#include <gtest/gtest.h>

#include <chrono>

#include "app/session.h"
#include "app/video/vertical/vertical_feed.h"
#include "app/video/vertical/vertical_item.h"
#include "area_video_vertical.h"
#include "runtime/prefs.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/video_surface.h"
#include "support/main_loop.h"
#include "support/page_context.h"
#include "support/signed_in.h"
#include "support/widget_texts.h"
#include "support/window.h"
#include "video_player/video_fixture.h"

using namespace std::chrono_literals;

namespace {

class VerticalFeedPlayTest : public SignedInTest {
 protected:
  // The feed is built later, in the test body, so the root API, the device id and the 360 quality
  // setting are all in place before it can look at them.
  VerticalFeedPlayTest() {
    kv_style::installTheme();
    session::setRootApi(&api);
    video::vertical::resetDeviceIdForTests();
    prefs::instance().setInt(video::vertical::kQualityKey, 360);
    up = fp.signedInUser("UP").first;
  }
  // The pages go first, so the feed and its players are gone while the channel is still open. The
  // 200 ms of settling lets their closing work run, and only then is the channel released, with
  // the messenger and frame registry still alive as members.
  ~VerticalFeedPlayTest() override {
    while (win.nav.pop()) test_window::settle();
    test_loop::settle(200ms);
    video_fixture::release(channel);
  }
  // Settles the window before each check, so that conditions on layout or drawing see the current
  // state and not that of an earlier poll.
  static bool within(const std::function<bool()>& done, std::chrono::milliseconds d = 20s) {
    return test_loop::runUntil(
        [&] {
          test_window::settle();
          return done();
        },
        d);
  }
  // Takes a null slot, and looks at the player's value only once the slot is ready and has a
  // player, so it can be polled from the moment the feed is pushed.
  bool playing(video::VSlot* s) { return s && s->ready && s->player && s->player->value().isPlaying; }

  kvembed::Messenger plugins;
  kvembed::FrameRegistry frames;
  // Members are initialised in declaration order, so this has to stay below `plugins` and
  // `frames`, which it uses.
  std::shared_ptr<void> channel = video_fixture::attachChannel(plugins, frames);
  test_window::Animations still{false};
  test_window::Window win{360, 640};
  test_pages::Context pages{api, win};
  fake::User up;
};

TEST_F(VerticalFeedPlayTest, ThePageOnScreenPlaysUprightAndAStepPlaysThePrerolledNext) {
  for (int i = 0; i < 3; ++i) area_video_vertical::addUpright(fp, up.id, "真的竖着放 " + std::to_string(i + 1), 10);
  auto* feed = Gtk::make_managed<video::VerticalFeed>(pages.ctx, true, [] {});
  detach(win.nav.push(feed));
  auto& st = feed->state();
  ASSERT_TRUE(within([&] { return playing(st.slot(0)) && st.slot(0)->player->value().positionMs > 300; }));
  const auto& v = st.slot(0)->player->value();
  EXPECT_LT(v.width, v.height) << "portrait media";
  EXPECT_EQ(v.width, 360);
  // Prerolled means ready yet paused at position 0. That is what lets the step below start from
  // the first frame.
  ASSERT_TRUE(within([&] { return st.slot(1) && st.slot(1)->ready; })) << "the next page is prerolled";
  EXPECT_FALSE(st.slot(1)->player->value().isPlaying);
  EXPECT_EQ(st.slot(1)->player->value().positionMs, 0);
  // The flag alone would also hold for a black picture, so more than 30% of the surface's pixels
  // must be lit as well.
  ASSERT_TRUE(within([&] { return feed->item(0)->showingVideo() && video_fixture::litShare(feed->item(0)->surface()) > 0.3; }));
  // The rail and the texts stay above the picture.
  EXPECT_NE(test_window::findClass(*feed->item(0), "vertical-rail"), nullptr);
  EXPECT_TRUE(widget_texts::shows(*feed->item(0), "@UP"));
  test_window::screenshot(win.win, "vertical_playing");

  test_window::sendKey(win.win, GDK_KEY_Down);
  test_window::sendKeyRelease(win.win, GDK_KEY_Down);
  ASSERT_TRUE(within([&] { return st.index() == 1 && playing(st.slot(1)); }, 5s));
  // The page left behind is paused but keeps its slot and player, which are still read here and
  // below.
  EXPECT_FALSE(st.slot(0)->player->value().isPlaying);
  ASSERT_TRUE(within([&] { return st.slot(1)->player->value().positionMs > 200; }));
  EXPECT_GT(st.slot(0)->playedMs, 0);
  EXPECT_LE(st.slots().size(), 3u);
}

}  // namespace
