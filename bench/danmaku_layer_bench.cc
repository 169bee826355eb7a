// The danmaku layer at 1280 × 720 with 2,000 comments in every 8-second window: paint per
// frame from cached text surfaces and, in the same run, laid out with Pango every frame;
// then advance + paint at 60 Hz for 60 s (frames over 16.7 ms) and the cache's memory.
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/video/danmaku/danmaku_layer_state.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kW = 1280, kH = 720;
// Multiplying before dividing keeps the count exact: 2000 * 90000 / 8000 gives 22500 comments, one
// every 4 ms. The 90 s of comments outlast the 60 s run, so the last frames are as crowded as the
// others.
constexpr int64_t kWindowMs = 8000, kPerWindow = 2000, kLengthMs = 90000;

std::vector<video::Danmaku> comments() {
  std::vector<video::Danmaku> out;
  const int64_t n = kPerWindow * kLengthMs / kWindowMs;
  uint32_t seed = 7;
  for (int64_t i = 0; i < n; ++i) {
    // The fixed seed and wrapping 32-bit arithmetic give the same comments on every run. The
    // remainder by 4 cycles 2, 1, 0, 3, so exactly every fourth comment gets the second colour.
    seed = seed * 1664525u + 1013904223u;
    video::Danmaku d;
    d.id = i + 1;
    d.timeMs = i * kLengthMs / n;
    // The choices share one seed and so are linked: a multiple of 10 is also a multiple of 5, so
    // every mode 5 comment has size 18, while mode 4 seeds are odd and stay white.
    d.mode = seed % 10 == 0 ? 5 : seed % 10 == 1 ? 4 : 1;
    d.color = seed % 4 == 0 ? 0xFFD302 : 0xFFFFFF;
    d.size = seed % 5 == 0 ? 18 : 25;
    // The index makes each text different, so no two comments could share a surface through equal
    // text.
    d.text = "弹幕 " + std::to_string(i) + (seed % 3 ? " 前方高能" : " 哈哈哈哈哈");
    out.push_back(std::move(d));
  }
  return out;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Stats {
  double median = 0, p95 = 0;
};
Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // Needs at least one sample. With 600 samples these are indexes 300 and 570 of the sorted copy;
  // an even count takes the upper middle value.
  return {v[v.size() / 2], v[v.size() * 95 / 100]};
}

// Paint times of `frames` frames from `startMs`, one 60 Hz step apart.
std::vector<double> paintRun(video::DanmakuLayerState& layer, cairo_t* cr, int64_t startMs, int frames) {
  std::vector<double> out;
  for (int f = 0; f < frames; ++f) {
    // Multiplying first keeps truncation from adding up: the offsets run 0, 16, 33, 50 ms.
    // Advancing and clearing both come before the timer starts, so only painting is measured.
    layer.engine().advance(startMs + f * 1000 / 60);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_restore(cr);
    const auto t0 = Clock::now();
    layer.paint(cr, kW);
    out.push_back(ms(Clock::now() - t0));
  }
  return out;
}

}  // namespace

int main() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_t* cr = cairo_create(surface);
  video::DanmakuLayerState layer([] { return int64_t{0}; });
  layer.setFontFamily("Noto Sans CJK SC");
  layer.layout(kW, kH);
  layer.engine().setItems(comments());
  layer.engine().seek(20000);
  std::printf("on screen at 20 s: %zu slots\n", layer.engine().active().size());

  paintRun(layer, cr, 20000, 60);  // warm the cache
  // The warm-up ended at 20983 ms, so this run carries straight on from it. The Pango run below
  // starts at the same position but takes only 120 frames.
  const Stats cached = stats(paintRun(layer, cr, 21000, 600));
  layer.setUncached(true);
  const Stats pango = stats(paintRun(layer, cr, 21000, 120));
  layer.setUncached(false);
  std::printf("paint per frame, cached surfaces: median %.2f ms, p95 %.2f ms (target p95 <= 4 ms)\n", cached.median, cached.p95);
  std::printf("paint per frame, Pango every frame: median %.2f ms, p95 %.2f ms\n", pango.median, pango.p95);

  layer.engine().seek(0);
  int over = 0;
  double worst = 0;
  size_t peakBytes = 0;
  // The frames run back to back without waiting; 60 Hz exists only in the positions passed to
  // advance, the last being 59983 ms.
  for (int f = 0; f < 60 * 60; ++f) {
    const auto t0 = Clock::now();
    layer.engine().advance(int64_t{f} * 1000 / 60);
    layer.paint(cr, kW);
    const double took = ms(Clock::now() - t0);
    worst = std::max(worst, took);
    if (took > 16.7) ++over;
    // Read after the time is taken, so the query does not count towards the frame.
    peakBytes = std::max(peakBytes, layer.cacheBytes());
  }
  std::printf("advance + paint at 60 Hz for 60 s: %d of 3600 frames over 16.7 ms (worst %.2f ms; target none)\n", over, worst);
  std::printf("paint cache: peak %.1f MB, %zu entries now (target <= 32 MB)\n", peakBytes / 1048576.0, layer.cacheSize());
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return 0;
}
