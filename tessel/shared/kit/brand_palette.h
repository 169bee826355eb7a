// The brand palette (fourteen colours and eight tones, light and dark), the
// placeholder tone tables, layout metrics and the motion style. Pure values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct KvColor {
  uint8_t r = 0, g = 0, b = 0, a = 0xFF;

  static constexpr KvColor hex(uint32_t rgb, uint8_t alpha = 0xFF) {
    return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), alpha};
  }
  double red() const { return r / 255.0; }
  double green() const { return g / 255.0; }
  double blue() const { return b / 255.0; }
  double alpha() const { return a / 255.0; }
  KvColor withAlpha(double opacity) const;
  // This colour laid over `below` (source-over), opaque when `below` is.
  KvColor over(KvColor below) const;
  // "#RRGGBB" when opaque, else "rgba(r,g,b,a)": the form GTK CSS reads.
  std::string css() const;
  bool operator==(const KvColor&) const = default;
};

// Channel-wise linear interpolation, as the toolkit's colour lerp does.
KvColor lerpColor(KvColor a, KvColor b, double t);

struct KvColors {
  KvColor page, surface, raised, ink, secondary, tertiary, hairline, accent, accentSoft,
      green, amber, red, deep, blue;
  std::vector<KvColor> tones;

  struct Changes {
    std::optional<KvColor> page{}, surface{}, raised{}, ink{}, secondary{}, tertiary{}, hairline{},
        accent{}, accentSoft{}, green{}, amber{}, red{}, deep{}, blue{};
  };
  KvColors copyWith(const Changes& c) const;
  // Absent `other` returns this palette; tones beyond other's list lerp with themselves.
  KvColors lerp(const KvColors* other, double t) const;
  // Tone i, or `accent` outside the list.
  KvColor tone(int i) const;
  bool operator==(const KvColors&) const = default;
};

struct KvTone {
  KvColor background, foreground;
  bool operator==(const KvTone&) const = default;
};

enum class KvDensity { browse };

struct KvMetrics {
  KvDensity density = KvDensity::browse;
  KvMetrics lerp(const KvMetrics* other, double t) const;
  bool operator==(const KvMetrics&) const = default;
};

struct KvMotionStyle {
  bool enabled = true;
  KvMotionStyle lerp(const KvMotionStyle* other, double t) const;
  bool operator==(const KvMotionStyle&) const = default;
};

namespace brand_palette {

// Shared constants: no allocation on lookup.
const KvColors& light();
const KvColors& dark();
const KvColors& of(bool dark);
// The ledger card's palette: the dark set with page/surface/raised replaced by the
// current brightness's `deep` and hairline by #22FFFFFF.
const KvColors& ledger(bool currentDark);
// The six placeholder tones of a brightness.
const std::vector<KvTone>& toneTable(bool dark);

}  // namespace brand_palette
