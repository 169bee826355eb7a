/*
 * Turns a cover into a small blurred Cairo surface once, then stretches that surface over the page
 * at each paint. blurred crops, shrinks, converts the pixels and blurs, in that order; paint
 * accepts its null result and then draws the plain page colour.
 */
#include "app/music/cover_blur.h"

#include <algorithm>
#include <cstdint>

#include "shared/kit/box_blur.h"

namespace cover_blur {

Surface blurred(GdkPixbuf* cover) {
  if (!cover) return nullptr;
  const int w = gdk_pixbuf_get_width(cover), h = gdk_pixbuf_get_height(cover);
  if (w < 1 || h < 1) return nullptr;
  // The middle square, scaled down first: the blur works on few pixels.
  const int side = std::min(w, h);
  // For a 300 × 200 cover the side is 200 and the crop starts at (50, 0). The sub-pixbuf shares
  // the cover's pixels, so nothing is copied yet.
  GdkPixbuf* square = gdk_pixbuf_new_subpixbuf(cover, (w - side) / 2, (h - side) / 2, side, side);
  GdkPixbuf* small = gdk_pixbuf_scale_simple(square, kSide, kSide, GDK_INTERP_BILINEAR);
  g_object_unref(square);
  if (!small) return nullptr;
  Surface out(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide), cairo_surface_destroy);
  const int n = gdk_pixbuf_get_n_channels(small), from = gdk_pixbuf_get_rowstride(small);
  const bool alpha = gdk_pixbuf_get_has_alpha(small);
  const guint8* src = gdk_pixbuf_read_pixels(small);
  uint8_t* dst = cairo_image_surface_get_data(out.get());
  const int to = cairo_image_surface_get_stride(out.get());
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const guint8* p = src + y * from + x * n;
      const uint32_t a = alpha ? p[3] : 255;
      // Premultiplied, native-endian ARGB.
      const uint32_t px = a << 24 | (p[0] * a / 255) << 16 | (p[1] * a / 255) << 8 | (p[2] * a / 255);
      *reinterpret_cast<uint32_t*>(dst + y * to + x * 4) = px;
    }
  g_object_unref(small);
  // Cairo must be told that its pixels were written directly.
  cairo_surface_mark_dirty(out.get());
  // Sigma shrinks with the picture: 40 * 72 / 720 = 4.
  box_blur::gaussian(out.get(), kSigma * kSide / kPageSide);
  return out;
}

void paint(cairo_t* cr, const Surface& blur, int w, int h, double r, double g, double b) {
  if (blur) {
    cairo_save(cr);
    // The longer side sets the scale: at 400 × 600 the square becomes 600 wide and is shifted 100
    // left.
    const double s = std::max(w, h) / double(kSide);
    cairo_translate(cr, (w - kSide * s) / 2, (h - kSide * s) / 2);
    cairo_scale(cr, s, s);
    cairo_set_source_surface(cr, blur.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  cairo_set_source_rgba(cr, r, g, b, blur ? 0.86 : 1.0);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
}

}  // namespace cover_blur
