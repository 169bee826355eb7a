// The player's decisions as tables of cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/video/player/player_logic.h"

namespace {

using namespace video::player_logic;
using video::Rendition;

// Renditions named by height; the address tells equal heights apart.
std::vector<Rendition> heights(const std::vector<int64_t>& qs) {
  std::vector<Rendition> out;
  // The suffix is the position in qs, so {360, 720, 720} gets /r0, /r1, /r2. An expected url below
  // names a place in its own list and must change when that list is reordered.
  for (size_t i = 0; i < qs.size(); ++i) out.push_back({qs[i], "/r" + std::to_string(i)});
  return out;
}

TEST(PlayerLogic, PickRendition) {
  struct Case {
    std::vector<int64_t> qs;
    int64_t preferred;
    // No value means no pick at all, which only the empty list gives.
    std::optional<std::string> url;  // of the pick
  };
  // A preferred height of 0 works like 720, and the fallback to the lowest still applies: {480,
  // 360} gives 480, {1080} gives 1080.
  const Case cases[] = {
      {{1080, 720, 480}, 0, "/r1"},    // automatic is 720
      {{1080, 720, 480}, 1080, "/r0"},
      {{1080, 720, 480}, 900, "/r1"},  // highest not above
      {{1080, 720, 480}, 360, "/r2"},  // all above: the lowest
      {{480, 360}, 0, "/r0"},
      {{1080}, 0, "/r0"},
      {{360, 720, 720}, 720, "/r1"},   // equal heights: the first
      {{480, 480, 360}, 720, "/r0"},
      {{1080, 1080}, 480, "/r0"},
      {{720}, -5, "/r0"},
      {{}, 720, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto pick = pickRendition(heights(c.qs), c.preferred);
    SCOPED_TRACE(testing::Message() << "preferred " << c.preferred << " of " << c.qs.size());
    // Both sides must agree on having a value before either is read. As an ASSERT it also ends the
    // test, so later cases do not run after a mismatch.
    ASSERT_EQ(pick.has_value(), c.url.has_value());
    if (pick) {
      EXPECT_EQ(pick->url, *c.url);
    }
  }
}

TEST(PlayerLogic, EffectiveSpeedAndLabels) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    bool boosting;
    double speed, effective;
  };
  // Without boosting, the speed is held between 0.5 and 2.0, so 0.25 becomes 0.5 and 5 becomes
  // 2.0, and NaN falls back to 1.0. Boosting gives 3.0 whatever the chosen speed, even NaN.
  for (const Case& c : std::vector<Case>{{false, 0.25, 0.5}, {false, 5, 2.0}, {true, 0.5, 3.0}, {false, nan, 1.0},
                                         {true, nan, 3.0}, {false, 1.25, 1.25}}) {
    // Exact comparison holds because the expected speeds have exact binary forms and none of them
    // is NaN, which would not equal itself.
    EXPECT_EQ(effectiveSpeed(c.boosting, c.speed), c.effective) << c.speed;
  }
  struct Label {
    double speed;
    const char* text;
    const char* label;
  };
  // speedText keeps at least one decimal and drops no digits. speedLabel puts the word in place of
  // a number close to 1: 1.0005 still counts as 1, 0.999 does not.
  for (const Label& l : std::vector<Label>{{1.0, "1.0x", "倍速"},
                                           {2.0, "2.0x", "2.0x"},
                                           {0.5, "0.5x", "0.5x"},
                                           {0.75, "0.75x", "0.75x"},
                                           {1.25, "1.25x", "1.25x"},
                                           {1.5, "1.5x", "1.5x"},
                                           {1.0005, "1.0005x", "倍速"},
                                           {0.999, "0.999x", "0.999x"}}) {
    EXPECT_EQ(speedText(l.speed), l.text);
    EXPECT_EQ(speedLabel(l.speed), l.label);
  }
  EXPECT_EQ(qualityShort(720), "720P");
  EXPECT_EQ(qualityShort(1080), "1080P");
}

TEST(PlayerLogic, SeekTarget) {
  struct Case {
    int64_t duration, start;
    // With a width of 120000, one pixel of dx is one millisecond of a long video, so the last rows
    // can test half milliseconds directly.
    double dx, width;
    int64_t target;
  };
  // The drag adds dx / width of the duration, or of two minutes if that is shorter: 250 / 1000 *
  // 120000 = 30000, and 60000 + 30000 = 90000. The sum is rounded, not the offset: 10 - 1.5 = 8.5
  // gives 9, while rounding -1.5 first would give 8.
  const Case cases[] = {
      {600000, 60000, 250, 1000, 90000},   // a quarter of two minutes
      {600000, 30000, -1000, 1000, 0},     // clamped at the start
      {600000, 42000, 300, 0, 42000},      // no width: stays
      {600000, -10, 300, -1, 0},           // no width, negative start
      {0, 5000, 300, 1000, 5000},          // no duration
      {90000, 0, 1000, 1000, 90000},       // a short part moves its whole length
      {90000, 60000, 1000, 1000, 90000},   // clamped at the end
      {600000, 0, 0.5, 120000, 1},         // half a millisecond rounds up
      {600000, 10, -0.5, 120000, 10},      // -0.5 ms rounds away from zero: 9.5 -> 10
      {600000, 10, -1.5, 120000, 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(seekTargetMs(c.duration, c.start, c.dx, c.width), c.target)
        << c.duration << " " << c.start << " " << c.dx << " " << c.width;
  }
}

TEST(PlayerLogic, ClassifyTapUp) {
  struct Case {
    // The earlier tap counts only when its time and both coordinates are present; the last three
    // rows drop one each and get a single tap.
    std::optional<int64_t> lastUp;
    std::optional<double> lastX, lastY;
    int64_t now;
    double x, y;
    PlayerGesture g;
  };
  // Both limits are inclusive, and distance is the straight line: 30 and 40 px are each below 48
  // but make 50 and fail, while 24 and 32 make 40 and pass.
  const Case cases[] = {
      {1000, 100, 100, 1300, 148, 100, PlayerGesture::doubleTap},   // 300 ms, 48 px
      {1000, 100, 100, 1301, 100, 100, PlayerGesture::tap},         // 301 ms
      {1000, 100, 100, 1100, 148.1, 100, PlayerGesture::tap},       // 48.1 px
      {1000, 100, 100, 1100, 130, 140, PlayerGesture::tap},         // 50 px diagonally
      {1000, 100, 100, 1100, 124, 132, PlayerGesture::doubleTap},   // 40 px diagonally
      {1000, 100, 100, 999, 100, 100, PlayerGesture::tap},          // clock went back
      {std::nullopt, 100, 100, 1100, 100, 100, PlayerGesture::tap},
      {1000, std::nullopt, 100, 1100, 100, 100, PlayerGesture::tap},
      {1000, 100, std::nullopt, 1100, 100, 100, PlayerGesture::tap},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classifyTapUp(c.lastUp, c.lastX, c.lastY, c.now, c.x, c.y), c.g) << c.now << " " << c.x << "," << c.y;
  }
}

TEST(PlayerLogic, PlayerClock) {
  // Milliseconds are cut off, not rounded, so 999 is still 00:00 and 3599999 still 59:59. Hours
  // appear from 3600000 on and are not padded; negative times count as zero.
  const std::pair<int64_t, const char*> cases[] = {
      {3599999, "59:59"}, {3600000, "1:00:00"}, {-5, "00:00"}, {5000, "00:05"},
      {754000, "12:34"},  {3723000, "1:02:03"}, {36000000, "10:00:00"}, {999, "00:00"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(playerClock(ms), text) << ms;
}

TEST(PlayerLogic, SpriteAlignment) {
  struct Case {
    int64_t col, cols, row, rows;
    double x, y;
  };
  // The first cell maps to -1, the last to 1, the rest evenly between: column 1 of 3 gives 2 * 1 /
  // 2 - 1 = 0. A count of 1 or 0 gives 0, where that division would have no usable divisor.
  const Case cases[] = {
      {0, 10, 9, 10, -1, 1}, {4, 1, 0, 1, 0, 0}, {9, 10, 0, 10, 1, -1}, {1, 3, 1, 3, 0, 0}, {2, 5, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const auto [x, y] = spriteAlignment(c.col, c.cols, c.row, c.rows);
    EXPECT_DOUBLE_EQ(x, c.x);
    EXPECT_DOUBLE_EQ(y, c.y);
  }
}

}  // namespace
