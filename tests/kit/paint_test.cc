// The brand painters at the pixel level: scale invariance, theme colours,
// the enlarged arc of the offline cloud, the rail painter.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>

#include "shared/kit/brand_art.h"
#include "shared/kit/brand_paint.h"

namespace {

struct Surface {
  cairo_surface_t* s;
  cairo_t* cr;
  explicit Surface(int side, int h = -1) {
    s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, h < 0 ? side : h);
    cr = cairo_create(s);
  }
  ~Surface() {
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  uint32_t at(int x, int y) {
    cairo_surface_flush(s);
    const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const uint32_t*>(row)[x];  // premultiplied ARGB
  }
};

constexpr uint32_t rgb(uint32_t argb) { return argb & 0xFFFFFF; }

TEST(KitPaint, ArtScalesAndKeepsBackdropInside) {
  for (BrandArt a : {BrandArt::bowl, BrandArt::ticket, BrandArt::receipt, BrandArt::offline, BrandArt::search}) {
    Surface small(112), big(224);
    brand_paint::art(small.cr, a, 112, false);
    brand_paint::art(big.cr, a, 224, false);
    // Same drawing scaled: sample the backdrop centre region and a corner.
    EXPECT_EQ(small.at(0, 0), 0u) << int(a);
    EXPECT_EQ(big.at(223, 223), 0u) << int(a);
    int differ = 0;
    for (int y = 4; y < 112; y += 9)
      for (int x = 4; x < 112; x += 9) {
        const uint32_t p = small.at(x, y), q = big.at(2 * x, 2 * y);
        const int da = int(p >> 24) - int(q >> 24);
        if (std::abs(da) > 120) ++differ;
      }
    EXPECT_LT(differ, 8) << int(a);
  }
}

TEST(KitPaint, ArtColoursFollowBrightness) {
  Surface light(100), dark(100);
  brand_paint::art(light.cr, BrandArt::bowl, 100, false);
  brand_paint::art(dark.cr, BrandArt::bowl, 100, true);
  // The backdrop at (0.5, 0.9): #FFEDE4 in light, a faint accent in dark.
  EXPECT_EQ(rgb(light.at(50, 90)), 0xFFEDE4u);
  EXPECT_LT(dark.at(50, 90) >> 24, 0x20u);
  // The first sparkle keeps the accent in both.
  EXPECT_EQ(rgb(light.at(16, 30)), 0xC15F3Cu);
  EXPECT_EQ(rgb(dark.at(16, 30)), 0xC15F3Cu);
}

TEST(KitPaint, ArcToScalesShortRadii) {
  Surface s(100);
  cairo_move_to(s.cr, 10, 50);
  brand_paint::arcTo(s.cr, 90, 50, 10);  // radius far below half the chord
  double x, y;
  cairo_get_current_point(s.cr, &x, &y);
  EXPECT_NEAR(x, 90, 1e-6);
  EXPECT_NEAR(y, 50, 1e-6);
  // Scaled up to a half circle, clockwise from left to right: it bulges upwards.
  double x1, y1, x2, y2;
  cairo_path_extents(s.cr, &x1, &y1, &x2, &y2);
  EXPECT_NEAR(y1, 10, 0.5);
  EXPECT_NEAR(y2, 50, 0.5);
}

// Radii above half the chord: the short arc, not the long way round (a half circle hides
// which side the centre is on, these do not).
TEST(KitPaint, ArcToTakesTheShortArc) {
  struct Case {
    double x0, y0, x1, y1, r;
    double left, top, right, bottom;  // the arc's extents
  } cases[] = {
      // The bowl: rim 0.24–0.76 at 0.48, radius 0.30, lowest at 0.48 + 0.30 − √(0.30² − 0.26²).
      {76, 48, 24, 48, 30, 24, 48, 76, 63.03},
      // The search art's small bowl: 0.36–0.52 at 0.45, radius 0.09.
      {52, 45, 36, 45, 9, 36, 45, 52, 49.88},
      // The cloud's first puff, (0.30, 0.55) to (0.38, 0.38), radius 0.13: bulges up and left.
      {30, 55, 38, 38, 13, 29.13, 38, 38, 55},
  };
  for (const auto& c : cases) {
    Surface s(100);
    cairo_move_to(s.cr, c.x0, c.y0);
    brand_paint::arcTo(s.cr, c.x1, c.y1, c.r);
    double x1, y1, x2, y2;
    cairo_path_extents(s.cr, &x1, &y1, &x2, &y2);
    EXPECT_NEAR(x1, c.left, 0.05) << c.r;
    EXPECT_NEAR(y1, c.top, 0.05) << c.r;
    EXPECT_NEAR(x2, c.right, 0.05) << c.r;
    EXPECT_NEAR(y2, c.bottom, 0.05) << c.r;
  }
}

TEST(KitPaint, BowlSitsOnItsFoot) {
  Surface s(200);
  brand_paint::art(s.cr, BrandArt::bowl, 200, false);
  // Down the middle column: the bowl's outline at 0.63 of the side, then the foot at 0.79,
  // and no stroke between them (the long arc put the bowl's bottom at 0.93, below the foot).
  auto outlineAt = [&](int y) { return rgb(s.at(100, y)) == 0x5C544Eu; };
  EXPECT_TRUE(outlineAt(126));
  EXPECT_TRUE(outlineAt(158));
  for (int y = 132; y < 154; ++y) EXPECT_FALSE(outlineAt(y)) << y;
  for (int y = 162; y < 200; ++y) EXPECT_FALSE(outlineAt(y)) << y;
}

TEST(KitPaint, LogoAndMark) {
  Surface logo(512);
  brand_paint::logo(logo.cr, 512);
  EXPECT_EQ(logo.at(0, 0), 0u);  // rounded corner
  EXPECT_EQ(rgb(logo.at(300, 270)), 0xFFFFFFu);  // the white block above the bars
  EXPECT_NE(rgb(logo.at(300, 295)), 0xFFFFFFu);  // a bar cut into it
  EXPECT_EQ(rgb(logo.at(140, 330)), 0xFFD34Du);  // the yellow post
  Surface mark(512);
  brand_paint::mark(mark.cr, 512, KvColor::hex(0xE08A6B));
  EXPECT_EQ(rgb(mark.at(300, 295)), 0xE08A6Bu);
  EXPECT_EQ(mark.at(20, 20), 0u);  // no tile
}

TEST(KitPaint, RailStates) {
  const KvColors& p = brand_palette::light();
  Surface first(22, 40), now(22, 40);
  brand_paint::rail(first.cr, p, KvStepState::done, true, true, 40);
  EXPECT_EQ(first.at(6, 2), 0u);   // no line above the first
  EXPECT_EQ(first.at(6, 30), 0u);  // none below the last
  EXPECT_EQ(rgb(first.at(6, 9)), 0xC15F3Cu);
  brand_paint::rail(now.cr, p, KvStepState::now, false, false, 40);
  EXPECT_EQ(rgb(now.at(6 + 8, 9)), 0xEFDDD3u);  // the halo
  EXPECT_NE(now.at(6, 30), 0u);
}

TEST(KitPaint, EmptyStateArtTable) {
  EXPECT_EQ(brand_art::forIcon("search", false), BrandArt::search);
  EXPECT_EQ(brand_art::forIcon("storefront", true), BrandArt::bowl);
  EXPECT_EQ(brand_art::forIcon("storefront", false), std::nullopt);
  EXPECT_EQ(brand_art::forIcon("wifi_off", false), BrandArt::offline);
  EXPECT_EQ(brand_art::forIcon("inbox", false), std::nullopt);
}

}  // namespace
