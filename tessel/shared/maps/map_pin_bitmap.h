// The delivery map's pins, drawn by the app into PNG images for the native map: a
// coloured disc with a white glyph over a soft shadow, and the place's label on a tag.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/task.h"
#include "shared/kit/brand_palette.h"

// A glyph of an icon font: one code point in a family.
struct IconGlyph {
  char32_t codePoint = 0;
  std::string fontFamily = "Material Icons";
  bool operator==(const IconGlyph&) const = default;
};

namespace map_pin_bitmap {

// The pin in logical units; the image is ceil(width × ratio) by ceil(height × ratio).
inline constexpr double kWidth = 96, kHeight = 66;
// A label wider than this is cut with "…"; its tag is never wider than kWidth.
inline constexpr double kLabelMax = 88;

struct PinSize {
  int width, height;
};
PinSize pixelSize(double ratio);

// The PNG of one pin. Glyph and label keep their sizes whatever the app's text scale.
Task<std::vector<uint8_t>> buildPinBitmap(KvColor pin, IconGlyph icon, std::string label, KvColor tagFill,
                                          KvColor tagText, double ratio);

}  // namespace map_pin_bitmap
