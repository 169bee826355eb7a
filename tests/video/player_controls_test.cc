// The scrub bar's numbers: taps at the edges, a drag that ends or is cancelled, the
// preview's size and place, the track, and the density curve's path.
#include <gtest/gtest.h>

#include "app/video/player/controls_state.h"

namespace {

using namespace video::controls;
using video::SpriteInfo;

SpriteInfo sprite(int64_t w, int64_t h, size_t sheets = 1) {
  SpriteInfo s;
  s.intervalMs = 1000;
  s.cols = s.rows = 10;
  s.w = w;
  s.h = h;
  s.count = 300;
  for (size_t i = 0; i < sheets; ++i) s.urls.push_back("/sprites/" + std::to_string(i) + ".jpg");
  return s;
}

TEST(ScrubBar, TapsAndDrags) {
  struct Tap {
    double x, width;
    int64_t dur;
    std::optional<int64_t> seek;
  } taps[] = {{0, 300, 60000, 0},        {300, 300, 60000, 60000}, {-5, 300, 60000, 0},
              {150, 300, 60001, 30001},  {10, 0, 60000, std::nullopt}, {10, 300, 0, std::nullopt}};
  for (const auto& t : taps) EXPECT_EQ(tapSeekMs(t.x, t.width, t.dur), t.seek) << t.x << " of " << t.width;

  ScrubDrag drag;
  drag.update(10, 100);
  EXPECT_FALSE(drag.value()) << "no update before a start";
  drag.start(75, 300);
  EXPECT_EQ(drag.value(), 0.25);
  drag.update(900, 300);
  EXPECT_EQ(drag.value(), 1.0);
  drag.cancel();
  EXPECT_EQ(drag.end(60000), std::nullopt) << "a cancelled drag seeks nowhere";
  drag.start(100, 300);
  EXPECT_EQ(drag.end(60000), 20000);
  EXPECT_FALSE(drag.value());

  EXPECT_EQ(barValue(0.3, 0, 0), 0.3);
  EXPECT_EQ(barValue(std::nullopt, 30000, 60000), 0.5);
  EXPECT_EQ(barValue(std::nullopt, 70000, 60000), 1.0);
  EXPECT_EQ(barValue(std::nullopt, 500, 0), 0.0);
}

TEST(ScrubBar, PreviewSizeAndPlace) {
  struct Case {
    std::optional<SpriteInfo> sprite;
    double value, barWidth;
    std::optional<Size> thumb;
    double width, left;
  } cases[] = {
      {sprite(160, 90), 0.5, 600, Size{160, 90}, 160, 220},
      {sprite(90, 160), 0.5, 600, Size{50.625, 90}, 96, 252},
      {std::nullopt, 0.5, 600, std::nullopt, 96, 252},
      {sprite(0, 90), 0.5, 600, Size{160, 90}, 160, 220},
      {sprite(160, 90), 0.0, 600, Size{160, 90}, 160, 0},    // stops at the left edge
      {sprite(160, 90), 1.0, 600, Size{160, 90}, 160, 440},  // and at the right one
      {sprite(160, 90), 0.5, 100, Size{160, 90}, 160, 0},    // wider than the bar
  };
  for (const auto& c : cases) {
    const Preview p = previewAt(600000, c.barWidth, c.value, c.sprite);
    EXPECT_EQ(p.thumb, c.thumb);
    EXPECT_DOUBLE_EQ(p.width, c.width);
    EXPECT_DOUBLE_EQ(p.left, c.left) << c.value;
    EXPECT_EQ(p.targetMs, static_cast<int64_t>(600000 * c.value));
  }
  EXPECT_EQ(spriteThumbSize(sprite(160, 90), 200, 113), (Size{200, 112.5}));
  EXPECT_EQ(spriteThumbSize(sprite(0, 0), 144, 81), (Size{144, 81}));
  // A time on a sheet that is not listed picks no cell: the frame stays empty.
  EXPECT_TRUE(sprite(160, 90).cellAt(99000));
  EXPECT_FALSE(sprite(160, 90).cellAt(150000));
  EXPECT_EQ(spriteCacheKey(42, 0), "vsprite-42-0");
}

TEST(ScrubBar, Track) {
  const Track idle = trackOf(32, false), active = trackOf(32, true);
  EXPECT_EQ(idle.y, 20);
  EXPECT_EQ(idle.thickness, 3);
  EXPECT_EQ(idle.knob, 6);
  EXPECT_EQ(active.thickness, 4);
  EXPECT_EQ(active.knob, 8);
  EXPECT_EQ(active.dot, 3.5);
}

TEST(DensityCurve, Paths) {
  EXPECT_TRUE(densityPath({}, 100, 14).empty());
  EXPECT_TRUE(densityPath({1}, 0, 14).empty());
  // One level: a mound peaking at the middle.
  const auto mound = densityPath({1}, 100, 14);
  ASSERT_EQ(mound.size(), 5u);
  EXPECT_EQ(mound[1].x, 50);
  EXPECT_EQ(mound[1].y, 0);
  EXPECT_EQ(mound[3].x, 100);
  EXPECT_EQ(mound[3].y, 14);
  // Each quadratic (current point, control, midpoint) as its cubic.
  const auto p = densityPath({0, 1, 0}, 100, 10);
  ASSERT_EQ(p.size(), 7u);
  EXPECT_EQ(p[2].kind, PathOp::cubic);
  EXPECT_NEAR(p[2].x2, 25 - 50.0 / 3, 1e-9);
  EXPECT_NEAR(p[2].y2, 5 + 10.0 / 3, 1e-9);
  EXPECT_EQ(p[2].x, 25);
  EXPECT_NEAR(p[3].x1, 25 + 50.0 / 3, 1e-9);
  EXPECT_NEAR(p[3].y1, 5 - 10.0 / 3, 1e-9);
  EXPECT_NEAR(p[3].x2, 75 - 50.0 / 3, 1e-9);
  EXPECT_EQ(p[3].x, 75);
  EXPECT_EQ(p[4].x, 100);
  EXPECT_EQ(p[6].kind, PathOp::close);
}

}  // namespace
