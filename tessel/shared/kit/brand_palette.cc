/*
 * Does the colour arithmetic and supplies the shared light and dark palettes. Each table is a
 * function-local static, built on first use and returned by reference, so callers share one copy.
 * The ledger palettes are derived from those tables through copyWith, and of and toneTable merely
 * choose by brightness. The lerp methods blend colours channel by channel but switch the settings
 * that have no middle value.
 */
#include "shared/kit/brand_palette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

KvColor KvColor::withAlpha(double opacity) const {
  KvColor c = *this;
  // Replaces the present alpha instead of multiplying it, and clamps first so the byte cannot
  // wrap: 0.5 becomes 127.5 and rounds to 128.
  c.a = uint8_t(std::lround(std::clamp(opacity, 0.0, 1.0) * 255.0));
  return c;
}

// White at alpha 0x22 over opaque #1F1E1B has sa of about 0.133, so red is 34 + 26.9, rounded to
// 61, and the result is opaque #3D3C39.
KvColor KvColor::over(KvColor below) const {
  const double sa = alpha(), da = below.alpha();
  const double oa = sa + da * (1 - sa);
  // Two fully transparent colours would otherwise divide by zero in mix.
  if (oa <= 0) return {0, 0, 0, 0};
  auto mix = [&](uint8_t s, uint8_t d) {
    return uint8_t(std::lround((s * sa + d * da * (1 - sa)) / oa));
  };
  return {mix(r, below.r), mix(g, below.g), mix(b, below.b), uint8_t(std::lround(oa * 255))};
}

std::string KvColor::css() const {
  char buf[48];
  if (a == 0xFF)
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", r, g, b);
  else
    std::snprintf(buf, sizeof buf, "rgba(%d,%d,%d,%.4g)", r, g, b, alpha());
  return buf;
}

KvColor lerpColor(KvColor a, KvColor b, double t) {
  auto ch = [t](uint8_t x, uint8_t y) {
    // t may lie outside 0 to 1, as in an overshooting animation; from 10 to 250 at 1.5 the sum is
    // 370 and is held at 255.
    return uint8_t(std::clamp<long>(std::lround(x + (double(y) - x) * t), 0, 255));
  };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

KvColors KvColors::copyWith(const Changes& c) const {
  KvColors o = *this;
  // An unset field keeps the old colour. Changes has no tones, so the copy always carries over
  // this palette's list.
  auto put = [](KvColor& dst, const std::optional<KvColor>& v) { if (v) dst = *v; };
  put(o.page, c.page); put(o.surface, c.surface); put(o.raised, c.raised); put(o.ink, c.ink);
  put(o.secondary, c.secondary); put(o.tertiary, c.tertiary); put(o.hairline, c.hairline);
  put(o.accent, c.accent); put(o.accentSoft, c.accentSoft); put(o.green, c.green);
  put(o.amber, c.amber); put(o.red, c.red); put(o.deep, c.deep); put(o.blue, c.blue);
  return o;
}

KvColors KvColors::lerp(const KvColors* other, double t) const {
  if (other == nullptr) return *this;
  KvColors o = *this;
  // A colour added to KvColors must be added here and in copyWith too, or the blend would keep
  // this palette's value for it at every t.
  KvColor KvColors::*const fields[] = {&KvColors::page, &KvColors::surface, &KvColors::raised,
      &KvColors::ink, &KvColors::secondary, &KvColors::tertiary, &KvColors::hairline,
      &KvColors::accent, &KvColors::accentSoft, &KvColors::green, &KvColors::amber,
      &KvColors::red, &KvColors::deep, &KvColors::blue};
  for (auto f : fields) o.*f = lerpColor(this->*f, other->*f, t);
  // The result has as many tones as this palette; extra tones in `other` are not taken up.
  for (size_t i = 0; i < tones.size(); ++i)
    o.tones[i] = lerpColor(tones[i], i < other->tones.size() ? other->tones[i] : tones[i], t);
  return o;
}

KvColor KvColors::tone(int i) const {
  if (i < 0 || size_t(i) >= tones.size()) return accent;
  return tones[size_t(i)];
}

KvMetrics KvMetrics::lerp(const KvMetrics* other, double t) const {
  // There is nothing between two settings, so the whole value changes over at the halfway point,
  // with 0.5 itself already giving `other`.
  return (other != nullptr && t >= 0.5) ? *other : *this;
}

KvMotionStyle KvMotionStyle::lerp(const KvMotionStyle* other, double t) const {
  return (other != nullptr && t >= 0.5) ? *other : *this;
}

namespace brand_palette {
namespace {
constexpr KvColor H(uint32_t v) { return KvColor::hex(v); }
}  // namespace

// The initialisers are positional and must follow the order in which KvColors declares its fields,
// with the tones last.
const KvColors& light() {
  static const KvColors p{H(0xF0EEE6), H(0xFBFAF6), H(0xF5F3EC), H(0x141413), H(0x6B6862),
      H(0x9A968C), H(0xE2DED2), H(0xC15F3C), H(0xEFDDD3), H(0x4E6B4F), H(0xA6763E),
      H(0xD03030), H(0x1F1E1B), H(0x2C5F87),
      {H(0x943F2F), H(0x4E7054), H(0x88611C), H(0x2B5F7A), H(0x7A59A0), H(0x01756C),
       H(0x29763E), H(0x944F8D)}};
  return p;
}

const KvColors& dark() {
  static const KvColors p{H(0x1B1A17), H(0x24231F), H(0x2C2A25), H(0xF2F0E8), H(0xA8A49A),
      H(0x7A766D), H(0x37342D), H(0xE08A6B), H(0x3A2C25), H(0x8FB08D), H(0xD2A86C),
      H(0xE06B6B), H(0x100F0D), H(0x7FB2D9),
      {H(0xD98573), H(0xA2C4A7), H(0xE1B473), H(0x56C7FF), H(0xAA91C4), H(0x28A79B),
       H(0xFAA0CC), H(0xBE9455)}};
  return p;
}

const KvColors& of(bool isDark) { return isDark ? dark() : light(); }

const KvColors& ledger(bool currentDark) {
  auto make = [](const KvColor card) {
    return dark().copyWith({.page = card, .surface = card, .raised = card,
                            .hairline = KvColor::hex(0xFFFFFF, 0x22)});
  };
  // Both variants start from the dark set; only the card colour, taken from each brightness's
  // `deep`, differs.
  static const KvColors onLight = make(light().deep);
  static const KvColors onDark = make(dark().deep);
  return currentDark ? onDark : onLight;
}

const std::vector<KvTone>& toneTable(bool isDark) {
  static const std::vector<KvTone> lightTones{{H(0xE9DCD2), H(0x8C5B41)}, {H(0xDDE3DA), H(0x4E6B4F)},
      {H(0xEBE1CD), H(0x8A6B34)}, {H(0xE4E1D9), H(0x6B6862)}, {H(0xE9DDD9), H(0x8A5A55)},
      {H(0xDCE1E3), H(0x566368)}};
  static const std::vector<KvTone> darkTones{{H(0x3A2C25), H(0xD9A184)}, {H(0x2A322A), H(0x8FB08D)},
      {H(0x383026), H(0xD2A86C)}, {H(0x302E29), H(0xA8A49A)}, {H(0x362A28), H(0xC79490)},
      {H(0x2A3033), H(0x93A3A9)}};
  return isDark ? darkTones : lightTones;
}

}  // namespace brand_palette
