// The scrub bar's geometry and drag, the danmaku density curve and the sprite preview's
// sizes: what the bar draws and where it seeks, without a widget.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/video/models.h"

namespace video {

class DanmakuController;

namespace controls {

// The player's accent: selected and active elements.
inline constexpr uint32_t kPlayerAccent = 0xFFE08A6B;
inline constexpr double kBarHeight = 32;
inline constexpr double kDensityHeight = 14;
inline constexpr double kPreviewLift = 30;  // the preview's bottom above the bar's bottom
inline constexpr double kPreviewMinWidth = 96;

// The image-cache key of one sprite sheet: "vsprite-<part>-<sheet>".
std::string spriteCacheKey(int64_t partId, int64_t sheet);

struct Size {
  double w = 0, h = 0;
  bool operator==(const Size&) const = default;
};

// A sprite cell fitted into a box; the box itself for cells without a size.
Size spriteThumbSize(const SpriteInfo& sprite, double boxW, double boxH);

// The bar's value: the drag while dragging, else the position's fraction of the duration.
double barValue(std::optional<double> dragValue, int64_t positionMs, int64_t durationMs);
// A fraction of the width, 0..1 (0 for no width).
double fractionAt(double x, double width);
// Where a tap-up seeks: none without a width or a duration.
std::optional<int64_t> tapSeekMs(double x, double width, int64_t durationMs);

// The floating preview over a drag.
struct Preview {
  int64_t targetMs = 0;
  std::optional<Size> thumb;  // none without sprites
  double left = 0, width = 0;
};
Preview previewAt(int64_t durationMs, double barWidth, double value, const std::optional<SpriteInfo>& sprite);

// The scrub drag: the value while it runs; `end` gives where to seek.
class ScrubDrag {
 public:
  void start(double x, double width) { value_ = fractionAt(x, width); }
  void update(double x, double width) {
    if (value_) value_ = fractionAt(x, width);
  }
  std::optional<int64_t> end(int64_t durationMs);
  void cancel() { value_.reset(); }
  const std::optional<double>& value() const { return value_; }

 private:
  std::optional<double> value_;
};

// The track: centre line, thickness and the knob's radii.
struct Track {
  double y = 0, thickness = 3, knob = 6, dot = 2.5;
};
Track trackOf(double height, bool active);

// The density curve as a path: each quadratic written as its cubic.
struct PathOp {
  enum Kind { move, line, cubic, close } kind = move;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, x = 0, y = 0;  // controls only for cubic
};
std::vector<PathOp> densityPath(const std::vector<double>& levels, double width, double height);
// The levels drawn: the controller's when danmaku are allowed, enabled and worth a curve.
std::vector<double> shownDensity(DanmakuController& danmaku);

}  // namespace controls
}  // namespace video
