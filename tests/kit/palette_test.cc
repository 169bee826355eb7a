// The brand theme as data: palettes, accessors' fallbacks, interpolation, the
// ledger palette, the tab underline and the generated stylesheet.
#include <gtest/gtest.h>

#include "shared/kit/brand.h"

namespace {

TEST(KitPalette, ThemesCarryTheirPalettes) {
  const BrandTheme light = brand::brandTheme(false), dark = brand::brandTheme(true);
  EXPECT_EQ(brand::kv(light).accent, KvColor::hex(0xC15F3C));
  EXPECT_EQ(brand::kv(dark).accent, KvColor::hex(0xE08A6B));
  EXPECT_EQ(light.onPrimary, KvColor::hex(0xFBFAF6));
  EXPECT_EQ(dark.onPrimary, KvColor::hex(0x1B1A17));
  EXPECT_EQ(brand::kv(dark).tones.size(), 8u);
  EXPECT_EQ(brand::kv(dark).tones[3], KvColor::hex(0x56C7FF));
  EXPECT_EQ(light.text.bodyMedium.size, 15);
  EXPECT_EQ(light.text.bodyMedium.height, 1.6);
  // A sub-theme without extensions falls back to the light palette, browse and motion on.
  BrandTheme bare = brand::brandTheme(true);
  // The theme is built dark on purpose: a fallback that followed the theme's brightness would give
  // the dark palette and fail the check below.
  bare.colors.reset();
  bare.metrics.reset();
  bare.motion.reset();
  // Addresses are compared, not values: the fallback has to be the shared light palette itself,
  // not an equal copy.
  EXPECT_EQ(&brand::kv(bare), &brand_palette::light());
  EXPECT_EQ(brand::kvMetrics(bare).density, KvDensity::browse);
  EXPECT_TRUE(brand::kvMotion(bare).enabled);
}

TEST(KitPalette, LerpAndCopyWith) {
  const KvColors& l = brand_palette::light();
  const KvColors& d = brand_palette::dark();
  EXPECT_EQ(l.lerp(nullptr, 0.5), l);
  EXPECT_EQ(l.lerp(&d, 0), l);
  EXPECT_EQ(l.lerp(&d, 1), d);
  // Palettes may carry tone lists of different lengths. With two tones on the far side, a full
  // step to it takes tones 0 and 1 from there, while 2 to 7 have no partner and stay as they were,
  // so the result keeps all eight.
  KvColors shortTones = d;
  shortTones.tones.resize(2);
  const KvColors mid = l.lerp(&shortTones, 1);
  EXPECT_EQ(mid.tones.size(), 8u);
  EXPECT_EQ(mid.tones[1], d.tones[1]);
  EXPECT_EQ(mid.tones[5], l.tones[5]);
  const KvMetrics a, b;
  EXPECT_EQ(a.lerp(&b, 0.49), a);
  EXPECT_EQ(a.lerp(nullptr, 0.9), a);
  const KvMotionStyle on{true}, off{false};
  // An on/off setting has no middle value, so it switches at the halfway point: 0.49 still gives
  // the near side, 0.5 already the far one.
  EXPECT_TRUE(on.lerp(&off, 0.49).enabled);
  EXPECT_FALSE(on.lerp(&off, 0.5).enabled);
  const KvColors c = l.copyWith({.page = KvColor::hex(0x000001)});
  EXPECT_EQ(c.page, KvColor::hex(0x000001));
  EXPECT_EQ(c.surface, l.surface);
  EXPECT_EQ(c.tones, l.tones);
  // Eight tones make 0 to 7 the valid indexes; one past either end gives the accent instead of
  // reading outside the list.
  EXPECT_EQ(l.tone(8), l.accent);
  EXPECT_EQ(l.tone(-1), l.accent);
}

TEST(KitPalette, LedgerPalette) {
  for (bool dark : {false, true}) {
    const KvColors& p = brand_palette::ledger(dark);
    const KvColor card = brand_palette::of(dark).deep;
    EXPECT_EQ(p.page, card);
    EXPECT_EQ(p.surface, card);
    EXPECT_EQ(p.raised, card);
    EXPECT_EQ(p.hairline, KvColor::hex(0xFFFFFF, 0x22));
    EXPECT_EQ(p.ink, KvColor::hex(0xF2F0E8));
  }
}

TEST(KitPalette, TextStyles) {
  EXPECT_EQ(brand::kvMoney(15).weight, 600);
  EXPECT_EQ(brand::kvTabular().weight, 400);
  EXPECT_EQ(brand::kvDisplay(20, KvRole::ink).weight, 600);
  // The weight is optional: here it stays unset, which differs from the explicit 400 of the
  // tabular style.
  EXPECT_FALSE(brand::kvSans(12).weight.has_value());
  EXPECT_EQ(brand::kvFigure(12).features, std::vector<std::string>{"onum"});
  EXPECT_EQ(brand::kvMoney(12).features, (std::vector<std::string>{"tnum", "lnum"}));
  const auto fams = brand::kvDisplay(20, KvRole::ink).families();
  // An assert, not an expect: the indexing below would read past the end of a shorter list.
  ASSERT_GE(fams.size(), 3u);
  EXPECT_EQ(fams[0], "KvSerif");
  EXPECT_EQ(fams[1], "KvSerifCJK");
  EXPECT_EQ(fams[2], "PingFang SC");
}

TEST(KitPalette, TabUnderline) {
  // The line is centred and rests on the tab's bottom edge: x = 10 + (100 − 24) / 2 = 48, y = 0 +
  // 48 − 2 = 46.
  const auto r = brand::tabUnderlineRect({10, 0, 100, 48}, 24, 2);
  EXPECT_EQ(r, (brand::Rect{48, 46, 24, 2}));
}

TEST(KitPalette, StylesheetNamesOnlyPaletteColours) {
  const std::string css = brand::themeCss(brand_palette::dark(), true, 1.4);
  EXPECT_NE(css.find(".kv-c-accent { color: #E08A6B; }"), std::string::npos);
  EXPECT_NE(css.find("font-feature-settings: \"tnum=1, lnum=1\""), std::string::npos);
  // Sizes follow the text scale: 15 px buttons at 1.4 are 21 px.
  EXPECT_NE(css.find("font-size: 21.00px"), std::string::npos);
  // With a scope, the selector goes in front of the colour classes, and the window rule is left
  // out.
  const std::string scoped = brand::themeCss(brand_palette::ledger(false), true, 1, ".kv-ledger");
  EXPECT_NE(scoped.find(".kv-ledger .kv-c-ink { color: #F2F0E8; }"), std::string::npos);
  EXPECT_EQ(scoped.find("window.kv-window"), std::string::npos);
}

}  // namespace
