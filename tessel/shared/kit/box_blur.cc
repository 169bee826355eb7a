/*
 * Blurs image pixels in place by sliding a moving average along rows, then columns, three times
 * over. gaussian checks the format, picks the box from sigma and drives pass, which reuses one
 * scratch line between calls.
 */
#include "shared/kit/box_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace box_blur {

namespace {

// One pass of a box of `size` pixels along rows (or columns) for each of `bpp` bytes.
void pass(uint8_t* px, int w, int h, int stride, int bpp, int size, bool rows, std::vector<int>& line) {
  const int lines = rows ? h : w, len = rows ? w : h;
  // An even box reaches one pixel further back than forward: size 4 covers i-2 to i+1.
  const int before = size / 2, after = size - before - 1;
  line.resize(static_cast<size_t>(len));
  for (int l = 0; l < lines; ++l) {
    for (int c = 0; c < bpp; ++c) {
      auto at = [&](int i) -> uint8_t& { return rows ? px[l * stride + i * bpp + c] : px[i * stride + l * bpp + c]; };
      // The line is copied first because results overwrite pixels that later sums still need.
      for (int i = 0; i < len; ++i) line[static_cast<size_t>(i)] = at(i);
      int sum = 0;
      // Pixels past either end count as zero, so the edges fade.
      for (int i = -before; i <= after; ++i) sum += (i >= 0 && i < len) ? line[static_cast<size_t>(i)] : 0;
      for (int i = 0; i < len; ++i) {
        at(i) = uint8_t((sum + size / 2) / size);
        const int out = i - before, in = i + after + 1;
        if (out >= 0) sum -= line[static_cast<size_t>(out)];
        if (in < len) sum += line[static_cast<size_t>(in)];
      }
    }
  }
}

}  // namespace

// Sigma 2 gives floor(3.76 + 0.5) = 4; sigma 0 gives 1, which gaussian takes as nothing to do.
int boxSize(double sigma) { return std::max(1, int(std::floor(sigma * 3 * std::sqrt(2 * M_PI) / 4 + 0.5))); }

void gaussian(cairo_surface_t* surface, double sigma) {
  const cairo_format_t f = cairo_image_surface_get_format(surface);
  const int bpp = f == CAIRO_FORMAT_A8 ? 1 : (f == CAIRO_FORMAT_ARGB32 || f == CAIRO_FORMAT_RGB24) ? 4 : 0;
  const int size = boxSize(sigma);
  if (bpp == 0 || size < 2) return;
  // Cairo wants pending drawing flushed before the bytes are touched, and the mark_dirty below to
  // notice the change.
  cairo_surface_flush(surface);
  uint8_t* px = cairo_image_surface_get_data(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<int> line;
  for (int i = 0; i < 3; ++i) {
    pass(px, w, h, stride, bpp, size, true, line);
    pass(px, w, h, stride, bpp, size, false, line);
  }
  cairo_surface_mark_dirty(surface);
}

}  // namespace box_blur
