/*
 * Loads a picture with GdkPixbuf, flattens it to one grey byte per pixel and has zbar scan that
 * buffer, returning the symbols' texts in the order zbar lists them. A file that cannot be loaded
 * gives an empty list and leaves `width` untouched.
 */
#include "support/qr_read.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <zbar.h>

namespace qr_read {

std::vector<std::string> texts(const std::string& path, int* width) {
  using namespace zbar;
  GdkPixbuf* pix = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  if (!pix) return {};
  const int w = gdk_pixbuf_get_width(pix), h = gdk_pixbuf_get_height(pix), n = gdk_pixbuf_get_n_channels(pix);
  if (width) *width = w;
  const int stride = gdk_pixbuf_get_rowstride(pix);
  const guchar* px = gdk_pixbuf_get_pixels(pix);
  std::vector<unsigned char> grey(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Rows start `stride` bytes apart, which can be more than w * n because of padding.
      const guchar* p = px + y * stride + x * n;
      // Without a fourth channel the pixel is opaque. Black at alpha 128 gives 0 + 127 = 127, at
      // alpha 0 it gives 255.
      const int alpha = n == 4 ? p[3] : 255;
      // Transparent counts as white, as the picture shows on a light page.
      grey[static_cast<size_t>(y) * w + x] =
          static_cast<unsigned char>((p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000 * alpha / 255 + (255 - alpha));
    }
  g_object_unref(pix);
  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
  zbar_image_t* image = zbar_image_create();
  zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(image, w, h);
  // zbar reads `grey` in place, so the vector must outlive the image.
  zbar_image_set_data(image, grey.data(), grey.size(), nullptr);
  zbar_scan_image(scanner, image);
  std::vector<std::string> out;
  for (const zbar_symbol_t* s = zbar_image_first_symbol(image); s; s = zbar_symbol_next(s))
    out.emplace_back(zbar_symbol_get_data(s));
  zbar_image_destroy(image);
  zbar_image_scanner_destroy(scanner);
  return out;
}

}  // namespace qr_read
