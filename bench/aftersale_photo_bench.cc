// Evidence photos: a 4000 × 3000 camera photo decoded, scaled to 1280 px wide and
// encoded as JPEG at quality 85, the way a form prepares it before the upload.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "shared/service/evidence_photo.h"

namespace {

// A photo-like picture (gradients and noise, so JPEG has real work), as camera JPEG bytes.
evidence_photo::Bytes cameraPhoto(int w, int h) {
  GdkPixbuf* pix = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, w, h);
  guchar* px = gdk_pixbuf_get_pixels(pix);
  const int stride = gdk_pixbuf_get_rowstride(pix);
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      guchar* p = px + y * stride + x * 3;
      p[0] = static_cast<guchar>((x * 255 / w + (seed >> 28)) & 0xff);
      p[1] = static_cast<guchar>((y * 255 / h + (seed >> 27)) & 0xff);
      p[2] = static_cast<guchar>(((x + y) * 127 / (w + h) + (seed >> 26)) & 0xff);
    }
  gchar* buf = nullptr;
  gsize n = 0;
  gdk_pixbuf_save_to_buffer(pix, &buf, &n, "jpeg", nullptr, "quality", "92", nullptr);
  evidence_photo::Bytes out(reinterpret_cast<uint8_t*>(buf), reinterpret_cast<uint8_t*>(buf) + n);
  g_free(buf);
  g_object_unref(pix);
  return out;
}

}  // namespace

int main() {
  const evidence_photo::Bytes photo = cameraPhoto(4000, 3000);
  constexpr int kRuns = 15;
  std::vector<double> ms;
  size_t outBytes = 0;
  for (int i = 0; i < kRuns; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    const auto jpeg = evidence_photo::toJpeg(photo);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    outBytes = jpeg.bytes.size();
  }
  std::sort(ms.begin(), ms.end());
  std::printf("evidence photo 4000x3000 (%zu KB) -> 1280 px JPEG q85 (%zu KB): median %.1f ms, min %.1f ms over %d runs\n",
              photo.size() / 1024, outBytes / 1024, ms[kRuns / 2], ms.front(), kRuns);
  return 0;
}
