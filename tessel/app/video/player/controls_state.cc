/*
 * Pointer places and playback times meet here as fractions from 0 to 1. A drag stores such a
 * fraction, barValue prefers it to the playback position, and previewAt and ScrubDrag::end
 * multiply it by the duration to get milliseconds. The density curve takes two steps: shownDensity
 * returns no levels when nothing should be drawn, and densityPath turns an empty list into an
 * empty path.
 */
#include "app/video/player/controls_state.h"

#include <algorithm>
#include <cmath>

#include "app/video/danmaku/danmaku_controller.h"
#include "app/video/danmaku/engine.h"

namespace video::controls {

std::string spriteCacheKey(int64_t partId, int64_t sheet) {
  return "vsprite-" + std::to_string(partId) + "-" + std::to_string(sheet);
}

Size spriteThumbSize(const SpriteInfo& sprite, double boxW, double boxH) {
  if (sprite.w < 1 || sprite.h < 1) return {boxW, boxH};
  // The smaller ratio wins, so the cell keeps its shape: 160x120 in a 160x90 box scales by 0.75 to
  // 120x90. Small cells are enlarged.
  const double s = std::min(boxW / static_cast<double>(sprite.w), boxH / static_cast<double>(sprite.h));
  return {static_cast<double>(sprite.w) * s, static_cast<double>(sprite.h) * s};
}

double barValue(std::optional<double> dragValue, int64_t positionMs, int64_t durationMs) {
  if (dragValue) return *dragValue;
  if (durationMs < 1) return 0;
  return std::clamp(static_cast<double>(positionMs) / static_cast<double>(durationMs), 0.0, 1.0);
}

double fractionAt(double x, double width) { return width > 0 ? std::clamp(x / width, 0.0, 1.0) : 0.0; }

std::optional<int64_t> tapSeekMs(double x, double width, int64_t durationMs) {
  if (width <= 0 || durationMs <= 0) return std::nullopt;
  // x = 150 on a 600 wide bar of a 120000 ms part seeks to 30000. The clamp catches places outside
  // the bar.
  return std::clamp<int64_t>(std::llround(x / width * static_cast<double>(durationMs)), 0, durationMs);
}

Preview previewAt(int64_t durationMs, double barWidth, double value, const std::optional<SpriteInfo>& sprite) {
  Preview p;
  p.targetMs = std::llround(static_cast<double>(durationMs) * value);
  if (sprite) p.thumb = sprite->w < 1 || sprite->h <= 0 ? Size{160, 90} : spriteThumbSize(*sprite, 160, 90);
  p.width = std::max(p.thumb ? p.thumb->w : 0.0, kPreviewMinWidth);
  // Centred on the value, then kept inside the bar: width 160 on a 600 wide bar gives 220 at 0.5
  // and 0 at 0. The inner max keeps the upper bound from going below 0 when the bar is narrower
  // than the preview.
  p.left = std::clamp(value * barWidth - p.width / 2, 0.0, std::max(barWidth - p.width, 0.0));
  return p;
}

std::optional<int64_t> ScrubDrag::end(int64_t durationMs) {
  const auto v = value_;
  value_.reset();
  if (!v) return std::nullopt;
  return std::llround(*v * static_cast<double>(durationMs));
}

Track trackOf(double height, bool active) {
  return {.y = height / 2 + 4, .thickness = active ? 4.0 : 3.0, .knob = active ? 8.0 : 6.0, .dot = active ? 3.5 : 2.5};
}

std::vector<PathOp> densityPath(const std::vector<double>& levels, double width, double height) {
  const size_t n = levels.size();
  if (n == 0 || width <= 0) return {};
  // A single level sits in the middle, as n - 1 would divide by zero.
  auto px = [&](size_t i) { return n == 1 ? width / 2 : width * static_cast<double>(i) / static_cast<double>(n - 1); };
  auto py = [&](size_t i) { return height * (1 - levels[i]); };
  std::vector<PathOp> out;
  out.push_back({.kind = PathOp::move, .x = 0, .y = height});
  out.push_back({.kind = PathOp::line, .x = px(0), .y = py(0)});
  double cx = px(0), cy = py(0);  // the current point
  // Each piece ends midway between two samples and bends towards the earlier one, which keeps the
  // joins smooth. With three levels over width 100 the pieces end at 25 and 75, and the line after
  // the loop covers the rest.
  for (size_t i = 1; i < n; ++i) {
    const double qx = px(i - 1), qy = py(i - 1);
    const double ex = (qx + px(i)) / 2, ey = (qy + py(i)) / 2;
    // Cairo draws cubics only: the quadratic (c, q, e) is the cubic with controls ⅔ of the way to q.
    out.push_back({.kind = PathOp::cubic,
                   .x1 = cx + 2.0 / 3 * (qx - cx),
                   .y1 = cy + 2.0 / 3 * (qy - cy),
                   .x2 = ex + 2.0 / 3 * (qx - ex),
                   .y2 = ey + 2.0 / 3 * (qy - ey),
                   .x = ex,
                   .y = ey});
    cx = ex;
    cy = ey;
  }
  out.push_back({.kind = PathOp::line, .x = px(n - 1), .y = py(n - 1)});
  out.push_back({.kind = PathOp::line, .x = width, .y = height});
  out.push_back({.kind = PathOp::close});
  return out;
}

std::vector<double> shownDensity(DanmakuController& danmaku) {
  if (!danmaku.allowed() || !danmaku.settings().enabled() || !engine::danmakuDensityWorthShowing(danmaku.density()))
    return {};
  const auto& levels = danmaku.densityLevels();
  if (std::none_of(levels.begin(), levels.end(), [](double l) { return l > 0; })) return {};
  return levels;
}

}  // namespace video::controls
