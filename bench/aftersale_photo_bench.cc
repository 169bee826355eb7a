// Evidence photos: a 4000 × 3000 camera photo decoded, scaled to 1280 px wide and
// encoded as JPEG at quality 85, the way a form prepares it before the upload; then the
// file form to 1600 px, synchronous beside off the loop, with the longest gap between
// ticks of a 4 ms timer (a frame would wait that long) while it runs.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <glib/gstdio.h>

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

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Ticks of a 4 ms timer while the main loop runs until `done`: the longest gap.
struct Ticks {
  Clock::time_point last = Clock::now();
  double longest = 0;
  static gboolean tick(gpointer p) {
    auto* t = static_cast<Ticks*>(p);
    t->longest = std::max(t->longest, msSince(t->last));
    t->last = Clock::now();
    return G_SOURCE_CONTINUE;
  }
};

void fileForm(const evidence_photo::Bytes& photo) {
  gchar* dir = g_dir_make_tmp("photo-bench-XXXXXX", nullptr);
  const std::string path = std::string(dir) + "/camera.jpg";
  g_file_set_contents(path.c_str(), reinterpret_cast<const gchar*>(photo.data()), gssize(photo.size()), nullptr);
  constexpr int kRuns = 7;
  std::vector<double> syncMs, asyncMs, syncGap, asyncGap;
  for (int i = 0; i < kRuns; ++i) {
    for (bool offLoop : {false, true}) {
      Ticks ticks;
      const guint timer = g_timeout_add(4, Ticks::tick, &ticks);
      bool done = false;
      double took = 0;
      const auto t0 = Clock::now();
      ticks.last = t0;
      auto run = [&]() -> Task<void> {
        if (offLoop) {
          Task<evidence_photo::Jpeg> reading = evidence_photo::readJpeg(path, 1600, 85);
          co_await reading;
        } else {
          gchar* contents = nullptr;
          gsize n = 0;
          g_file_get_contents(path.c_str(), &contents, &n, nullptr);
          evidence_photo::Bytes raw(reinterpret_cast<uint8_t*>(contents), reinterpret_cast<uint8_t*>(contents) + n);
          g_free(contents);
          evidence_photo::toJpeg(raw, 1600, 85);
        }
        took = msSince(t0);
        done = true;
      };
      Task<void> task = run();
      // The gap the synchronous form leaves is the time it held the loop.
      Ticks::tick(&ticks);
      while (!done) g_main_context_iteration(nullptr, TRUE);
      g_source_remove(timer);
      (offLoop ? asyncMs : syncMs).push_back(took);
      (offLoop ? asyncGap : syncGap).push_back(ticks.longest);
      detach(std::move(task));
    }
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("photo file 4000x3000 -> 1600 px q85 on the loop:  to bytes median %.1f ms, longest loop stall %.1f ms\n",
              median(syncMs), *std::max_element(syncGap.begin(), syncGap.end()));
  std::printf("photo file 4000x3000 -> 1600 px q85 off the loop: to bytes median %.1f ms, longest loop stall %.1f ms"
              " (goal: under 16 ms)\n",
              median(asyncMs), *std::max_element(asyncGap.begin(), asyncGap.end()));
  g_unlink(path.c_str());
  g_rmdir(dir);
  g_free(dir);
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
  fileForm(photo);
  return 0;
}
