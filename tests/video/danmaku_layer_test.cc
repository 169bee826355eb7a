// The danmaku layer's state on an image surface with a stepped stopwatch: the comment
// clock between reports (holds, jumps, rates), the viewer's own comments forced in,
// switching players, a font change, the outline table and where the pixels land.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <vector>

#include "app/video/api.h"
#include "app/video/danmaku/danmaku_controller.h"
#include "app/video/danmaku/danmaku_layer_state.h"
#include "area_video.h"
#include "support/main_loop.h"
#include "support/signed_in.h"

using namespace std::chrono_literals;

namespace {

using video::Danmaku;
using video::DanmakuController;
using video::DanmakuLayerState;
using video::PlayerClockReport;

// Boosting travels beside the speed and not inside it, so a test can report speed 1.0 with
// boosting on.
PlayerClockReport playingAt(int64_t ms, double speed = 1, bool boosting = false) {
  return {.positionMs = ms, .playing = true, .boosting = boosting, .speed = speed};
}
// Sets the position and leaves the rest at the struct's defaults; the tests count on that meaning
// not playing.
PlayerClockReport pausedAt(int64_t ms) { return {.positionMs = ms}; }

// Tests drive the layer by hand: they report a player state, move the stopwatch with step() and
// read the result back. No time passes for the layer between two reports unless step() is called.
class DanmakuLayerTest : public SignedInTest {
 protected:
  // The settings are shared between controllers, so they are reset before anything is created; an
  // opacity set by an earlier test would otherwise carry over. The two durations give the video
  // two parts, which is what makes switching possible.
  DanmakuLayerTest() {
    DanmakuController::resetForTests();
    up = fp.signedInUser("UP").first;
    vid = area_video::addVideo(fp, up.id, "层", {600000, 600000});
    part = model().videos.at(vid).parts[0].id;
    other = model().videos.at(vid).parts[1].id;
  }
  // The body runs before the members are destroyed, so the controllers are disposed while api_ and
  // the layer still exist. The shared settings are reset last.
  ~DanmakuLayerTest() override {
    for (auto& c : made) c->dispose();
    DanmakuController::resetForTests();
  }
  area_video::Model& model() { return fp.model<area_video::Model>(); }
  // A controller on `partId` with its comments loaded.
  std::shared_ptr<DanmakuController> loaded(int64_t partId, size_t count) {
    // The fixture keeps its own reference to each controller so that its destructor can dispose
    // it, even after the test has dropped the returned one.
    auto c = made.emplace_back(DanmakuController::create(true, false, api_));
    c->attachPart(partId, 600000);
    // Runs the main loop until the count matches, for at most 5 s. A timeout records a failure but
    // still returns the controller. With count 0 the condition asks for no comment to have
    // arrived, so it does not prove that loading has finished.
    EXPECT_TRUE(test_loop::runUntil([&] { return c->visible().size() == count; }, 5s));
    return c;
  }
  std::vector<std::string> shownTexts() {
    std::vector<std::string> out;
    for (const auto& s : layer.engine().active()) out.push_back(s.item->text);
    return out;
  }
  // The stopwatch moves before the tick, because the layer reads it through its callback during
  // onTick().
  void step(int64_t ms) {
    clockMs += ms;
    layer.onTick();
  }

  test_loop::VirtualClock clock;
  video::VideoApi api_{api};
  std::vector<std::shared_ptr<DanmakuController>> made;
  fake::User up;
  std::string vid;
  int64_t part = 0, other = 0;
  int64_t clockMs = 0;
  // The callback reads clockMs through the fixture, so the field is declared above the layer and
  // outlives it.
  DanmakuLayerState layer{[this] { return clockMs; }};
};

TEST_F(DanmakuLayerTest, TheClockHoldsSmallCorrectionsAndJumpsOnLargeOnes) {
  layer.attach(loaded(part, 0), playingAt(10000));
  layer.layout(1280, 720);
  std::vector<bool> ticking;
  // Connected after attach() and layout(), so starting the ticker is not recorded. The single
  // false expected below also shows that neither the hold nor the jump back stops or restarts it.
  layer.ticking.connect([&](bool on) { ticking.push_back(on); });
  EXPECT_TRUE(layer.running());
  step(500);
  EXPECT_EQ(layer.shownMs(), 10500);
  // Two values now differ: the estimate starts again from 9700, while the shown clock waits at
  // 10500 until the estimate has caught up.
  layer.onPlayer(playingAt(9700));  // 800 ms behind the estimate: held
  EXPECT_EQ(layer.shownMs(), 10500);
  // The estimate is 9700 + 300 = 10000, still short of 10500.
  step(300);
  EXPECT_EQ(layer.shownMs(), 10500) << "never backwards while playing";
  // The estimate is 9700 + 1200 = 10900, past the held value, so the shown clock follows it again.
  step(900);
  EXPECT_EQ(layer.shownMs(), 10900);
  layer.onPlayer(playingAt(9700));  // 1200 ms behind: jumps back
  EXPECT_EQ(layer.shownMs(), 9700);
  layer.onPlayer(pausedAt(50000));  // a seek while paused moves at once and stops the ticker
  EXPECT_EQ(layer.shownMs(), 50000);
  EXPECT_EQ(layer.engine().time(), 50000);
  EXPECT_EQ(ticking, (std::vector<bool>{false}));
  step(1000);
  EXPECT_EQ(layer.shownMs(), 50000);
}

TEST_F(DanmakuLayerTest, FasterPlaybackMovesTheClockFaster) {
  layer.attach(loaded(part, 0), pausedAt(0));
  layer.layout(1280, 720);
  // Speed 1.5 gives 1500 ms per second, and 3.0 is cut to 2 and gives 2000. Boosting at speed 1.0
  // gives 3000, so the cap of 2 does not apply to it.
  struct Case {
    double speed;
    bool boosting;
    int64_t after1s;
  } cases[] = {{1.5, false, 1500}, {1.0, true, 3000}, {3.0, false, 2000}};  // speeds cap at 2
  for (const auto& c : cases) {
    // A paused report moves the clock at once, so each case starts from 0 and not from where the
    // last one ended, such as 1500.
    layer.onPlayer(pausedAt(0));
    layer.onPlayer(playingAt(0, c.speed, c.boosting));
    step(1000);
    EXPECT_EQ(layer.shownMs(), c.after1s) << c.speed;
  }
}

TEST_F(DanmakuLayerTest, OwnCommentsNearTheClockAreForcedIn) {
  auto c = loaded(part, 0);
  layer.attach(c, pausedAt(20000));
  layer.layout(1280, 720);
  // With the clock at 20000 this comment lies 3 s ahead and the next one 6 s ahead; only the first
  // is near enough to be forced in. Both sends are awaited so that one onDanmaku() call sees the
  // two together.
  test_loop::await(c->send(0xFFFFFF, 1, 25, "三秒", 23000));
  test_loop::await(c->send(0xFFFFFF, 1, 25, "六秒", 26000));
  layer.onDanmaku();
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{"三秒"}));
  EXPECT_TRUE(layer.engine().active()[0].item->mine);
  // Comments sent before a layer existed are not forced in by it.
  DanmakuLayerState later([this] { return clockMs; });
  // The controller already holds both comments here, so the new layer counts them as old, although
  // the first is still only 3 s ahead.
  later.attach(c, pausedAt(20000));
  later.layout(1280, 720);
  later.onDanmaku();
  EXPECT_TRUE(later.engine().active().empty());
}

TEST_F(DanmakuLayerTest, SwitchingControllersClearsAndShowsTheNewVideo) {
  area_video::addDanmaku(fp, part, up.id, {{"time_ms", 1000}, {"mode", 5}, {"text", "第一P"}});
  area_video::addDanmaku(fp, other, up.id, {{"time_ms", 30000}, {"mode", 5}, {"text", "第二P"}});
  // The comment starts at 1000 and the clock stands at 1500, so it is already on screen when the
  // layer is laid out.
  layer.attach(loaded(part, 1), pausedAt(1500));
  layer.layout(1280, 720);
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{"第一P"}));
  // The new video's comment starts at 30000, so at 1500 nothing of it is due. An empty list
  // therefore proves that the old comment was removed.
  layer.attach(loaded(other, 1), pausedAt(1500));
  EXPECT_TRUE(shownTexts().empty());
  layer.onPlayer(pausedAt(30500));
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{"第二P"}));
}

TEST_F(DanmakuLayerTest, AFontChangeRemeasures) {
  area_video::addDanmaku(fp, part, up.id, {{"time_ms", 1000}, {"mode", 5}, {"text", "Wide Words Here"}});
  // Set before any comment is laid out, so the first width is measured in this font.
  layer.setFontFamily("DejaVu Sans Mono");
  layer.attach(loaded(part, 1), pausedAt(1500));
  layer.layout(1280, 720);
  const double mono = layer.engine().active().at(0).width;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, 720);
  cairo_t* cr = cairo_create(s);
  // Painting fills the cache, one entry for the one comment; without it the later check for an
  // empty cache would prove nothing.
  layer.paint(cr, 1280);
  EXPECT_EQ(layer.cacheSize(), 1u);
  layer.setFontFamily("Noto Serif CJK SC");
  layer.onFonts();
  EXPECT_EQ(layer.cacheSize(), 0u);
  EXPECT_NE(layer.engine().active().at(0).width, mono);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

// The font is 25 times the scale at heights 360 and 720, and also at 0, where no height is known.
// It shrinks for low windows but stops at 15.5, as 180 and 100 show. The outline is a eleventh of
// the font and at least 1.5: 37.5 gives about 3.41, while 15.5 would give 1.41 and is raised.
TEST(DanmakuLayerLook, FontsAndOutlines) {
  struct Case {
    double height, fontScale, font, outline;
  } sizes[] = {{720, 1, 25, 25.0 / 11}, {360, 1, 25, 25.0 / 11}, {180, 1, 15.5, 1.5}, {0, 1, 25, 25.0 / 11},
               {720, 1.5, 37.5, 37.5 / 11}, {100, 1, 15.5, 1.5}};
  for (const auto& c : sizes) {
    const double font = DanmakuLayerState::baseFont(c.height, c.fontScale);
    EXPECT_DOUBLE_EQ(font, c.font) << c.height;
    EXPECT_DOUBLE_EQ(DanmakuLayerState::outlineOf(0xFFFFFF, font).width, c.outline) << c.height;
  }
  for (int64_t color : {0xFFFFFF, 0xFE0302, 0xFF7204, 0xFFD302, 0x00CD00, 0x00A2FF, 0xCC0273, 0x89D5FF})
    EXPECT_TRUE(DanmakuLayerState::outlineOf(color, 25).black) << std::hex << color;
  EXPECT_FALSE(DanmakuLayerState::outlineOf(0x000000, 25).black);
  EXPECT_FALSE(DanmakuLayerState::outlineOf(0x202060, 25).black);
}

// Lone comments are painted at the opacity one by one and only overlapping ones share a
// group; the frame must come out byte for byte as one group over everything would.
TEST(DanmakuLayerLook, SplitGroupsPaintTheBytesOfOneGroup) {
  DanmakuController::resetForTests();
  std::vector<Danmaku> items;
  // Start times run from 0 to 7980 ms in steps of 20, so comments keep starting throughout the
  // sampled span of 4000 to 6000.
  for (int64_t i = 0; i < 400; ++i) {
    Danmaku d;
    d.id = i + 1;
    d.timeMs = i * 20;
    d.mode = i % 7 == 0 ? 5 : i % 7 == 1 ? 4 : 1;  // fixed ones cover scrolling ones
    // The conditions are tried in order, so 15 takes the first colour although it also divides by
    // 5. The dark colour gets an outline that is not black, so both kinds of outline are painted.
    d.color = i % 3 == 0 ? 0xFFD302 : i % 5 == 0 ? 0x202060 : 0xFFFFFF;
    d.size = i % 4 == 0 ? 18 : 25;
    d.text = "弹幕 " + std::to_string(i) + (i % 2 ? " 前方高能" : " 哈哈");
    d.mine = i % 37 == 0;
    items.push_back(std::move(d));
  }
  for (const double opacity : {0.8, 0.35}) {
    // No controller is attached to the layer below, so the opacity reaches it through the shared
    // settings.
    DanmakuController::shared().set(DanmakuController::shared().value().copyWith({.opacity = opacity}));
    for (const int scale : {1, 2}) {
      // The stopwatch stands still; time moves only through the engine calls below.
      DanmakuLayerState layer([] { return int64_t{0}; });
      layer.layout(640, 360);
      layer.engine().setItems(items);
      layer.engine().seek(4000);
      // Called twice for each t, once per way of grouping. The second advance() goes to the time
      // already reached, so both frames show the same comments in the same places.
      auto frame = [&](bool oneGroup, int64_t t) {
        layer.setOneGroup(oneGroup);
        layer.engine().advance(t);
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640 * scale, 360 * scale);
        cairo_surface_set_device_scale(s, scale, scale);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 0.2, 0.5, 0.3);  // a picture under the layer
        cairo_paint(cr);
        layer.paint(cr, 640);
        cairo_destroy(cr);
        // Cairo requires a flush before the pixels are read directly.
        cairo_surface_flush(s);
        const auto* data = cairo_image_surface_get_data(s);
        // The bytes are copied because destroying the surface frees them. At scale 2 there are 720
        // rows, hence the scale in the length.
        std::vector<uint8_t> bytes(data, data + size_t(cairo_image_surface_get_stride(s)) * 360 * scale);
        cairo_surface_destroy(s);
        return bytes;
      };
      bool overlapped = false;
      // Gives 21 frames, from 4000 to 5940. As 97 is no multiple of 20, the frames fall at
      // changing distances from the start times.
      for (int64_t t = 4000; t < 6000; t += 97) {
        const auto active = layer.engine().active();
        overlapped = overlapped || std::any_of(active.begin(), active.end(), [](const auto& a) { return a.mode != 1; });
        const auto split = frame(false, t), whole = frame(true, t);
        EXPECT_TRUE(split == whole) << "opacity " << opacity << ", scale " << scale << ", at " << t << " ms";
      }
      EXPECT_TRUE(overlapped) << "the frames must hold fixed comments over scrolling ones";
    }
  }
  DanmakuController::resetForTests();
}

TEST_F(DanmakuLayerTest, PixelsLandInTheSlot) {
  area_video::addDanmaku(fp, part, up.id, {{"time_ms", 1000}, {"mode", 5}, {"color", 0xFFFFFF}, {"text", "■■■■■"}});
  layer.attach(loaded(part, 1), pausedAt(1500));
  layer.layout(640, 360);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 360);
  cairo_t* cr = cairo_create(s);
  layer.paint(cr, 640);
  cairo_surface_flush(s);
  // A new image surface is fully transparent, so any alpha found comes from the layer. The stride
  // counts bytes, so the row is found before the cast; alpha is the top byte of the 32-bit pixel
  // in either byte order.
  auto alphaAt = [&](int x, int y) {
    const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const uint32_t*>(row)[x] >> 24;
  };
  // 25 * 1.4 is 35, so the first probe is at y = 17. Five blocks about 25 wide centre on x = 320,
  // which falls inside the third, with expected alpha 0.8 * 255 = 204.
  const double line = 25 * 1.4;  // lane 0 of a top comment: the first line box, centred
  EXPECT_NEAR(alphaAt(320, static_cast<int>(line / 2)), 0.8 * 255, 3) << "white at the settings' opacity";
  EXPECT_EQ(alphaAt(320, static_cast<int>(line * 2)), 0u) << "nothing in the second line";
  EXPECT_EQ(alphaAt(5, static_cast<int>(line / 2)), 0u) << "nothing left of the centred text";
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

}  // namespace
