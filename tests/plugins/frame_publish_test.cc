// Samples reach the frame registry without a copy: the frame points into the sample's
// buffer, keeps it alive after the publisher lets go, and frees it once replaced.
#include <gtest/gtest.h>

#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "support/frame_publish.h"

namespace {

TEST(FramePublish, FramesHoldTheSampleWithoutACopy) {
  gst_init(nullptr, nullptr);
  for (const char* format : {"BGRx", "BGRA"}) {
    kvembed::FrameRegistry frames;
    // Four pixels of 4 bytes make a row of 16, and two rows make 32 bytes. The fill below writes 0
    // to 31, so the last byte must read 31.
    GstBuffer* buf = gst_buffer_new_allocate(nullptr, 4 * 4 * 2, nullptr);
    GstMapInfo map;
    ASSERT_TRUE(gst_buffer_map(buf, &map, GST_MAP_WRITE));
    for (gsize i = 0; i < map.size; ++i) map.data[i] = static_cast<guint8>(i);
    // Kept past the unmap for comparison alone: an equal address later proves that no copy was
    // made.
    const guint8* memory = map.data;
    gst_buffer_unmap(buf, &map);
    bool freed = false;
    // A weak reference doesn't keep the buffer alive. Its callback runs when the buffer is freed,
    // which makes `freed` show the exact moment the last holder lets go.
    gst_mini_object_weak_ref(GST_MINI_OBJECT(buf), [](gpointer f, GstMiniObject*) { *static_cast<bool*>(f) = true; }, &freed);
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, format, "width", G_TYPE_INT, 4, "height",
                                        G_TYPE_INT, 2, nullptr);
    GstSample* sample = gst_sample_new(buf, caps, nullptr, nullptr);
    // The sample took its own references to the buffer and caps, so dropping these leaves it as
    // their holder.
    gst_buffer_unref(buf);
    gst_caps_unref(caps);
    ASSERT_TRUE(plugin_support::publishFrame(&frames, "v", sample)) << format;
    gst_sample_unref(sample);

    auto f = frames.latest("v");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->data(), memory) << format << ": the buffer's own memory";
    EXPECT_EQ(f->stride, 16);
    EXPECT_EQ(f->size(), 32u);
    EXPECT_EQ(f->data()[31], 31);
    EXPECT_EQ(f->opaque, std::strcmp(format, "BGRx") == 0) << format;
    EXPECT_FALSE(freed) << format << ": kept while the registry holds the frame";
    // This handle has to go before the replacement, or it would keep the old frame alive and
    // `freed` would stay false.
    f.reset();
    kvembed::Frame next;
    next.width = next.height = 1;
    next.stride = 4;
    next.pixels = {0, 0, 0, 255};
    frames.publish("v", std::move(next));
    EXPECT_TRUE(freed) << format << ": released once replaced";
  }
}

}  // namespace

// Planar 4:2:0 into BGRx against the exact sums, on sizes that take every path of a row
// (16 and 8 at a time, and single pixels) and an odd height.
struct Planar {
  GstVideoInfo info;
  GstBuffer* buf;
  Planar(GstVideoFormat format, int w, int h, const char* colorimetry) {
    // The format call fills in the whole info, with default colorimetry among the rest, so the
    // wanted colorimetry has to be set after it.
    gst_video_info_set_format(&info, format, w, h);
    gst_video_colorimetry_from_string(&info.colorimetry, colorimetry);
    buf = gst_buffer_new_allocate(nullptr, info.size, nullptr);
    GstVideoFrame f;
    gst_video_frame_map(&f, &info, buf, GST_MAP_WRITE);
    // A fixed seed gives the same picture on each run. The shift takes bits 16 to 23, since the
    // low bits of such a generator repeat after few steps.
    guint32 seed = 7;
    for (int p = 0; p < 3; ++p) {
      auto* d = static_cast<guint8*>(GST_VIDEO_FRAME_PLANE_DATA(&f, p));
      // `p` serves as both plane and component number. The two differ for YV12, where V comes
      // before U, but both chroma planes have the same height. Row padding is filled too.
      for (int i = 0; i < GST_VIDEO_FRAME_PLANE_STRIDE(&f, p) * GST_VIDEO_FRAME_COMP_HEIGHT(&f, p); ++i)
        d[i] = static_cast<guint8>((seed = seed * 1103515245 + 12345) >> 16);
    }
    gst_video_frame_unmap(&f);
  }
  ~Planar() { gst_buffer_unref(buf); }
  // The caller owns the returned sample, which holds its own reference to the shared buffer.
  GstSample* sample() const {
    GstCaps* caps = gst_video_info_to_caps(&info);
    GstSample* s = gst_sample_new(buf, caps, nullptr, nullptr);
    gst_caps_unref(caps);
    return s;
  }
  // The exact colour of pixel (x, y), channel c of B, G, R.
  int expected(int x, int y, int c) const {
    GstVideoFrame f;
    gst_video_frame_map(&f, &info, buf, GST_MAP_READ);
    auto at = [&](int comp, int cx, int cy) {
      return static_cast<const guint8*>(GST_VIDEO_FRAME_COMP_DATA(&f, comp))[cy * GST_VIDEO_FRAME_COMP_STRIDE(&f, comp) + cx];
    };
    // One chroma sample covers a 2x2 block and is taken as it is, without blending: pixel (5, 3)
    // reads chroma (2, 1). Reading by component rather than plane makes this hold for YV12 too.
    // The values are copied out before the unmap ends access to them.
    const double Y = at(0, x, y), U = at(1, x / 2, y / 2) - 128.0, V = at(2, x / 2, y / 2) - 128.0;
    gst_video_frame_unmap(&f);
    gdouble kr = 0, kb = 0;
    gst_video_color_matrix_get_Kr_Kb(info.colorimetry.matrix, &kr, &kb);
    const bool full = info.colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255;
    // Limited range puts luma in 16 to 235 (219 steps) and chroma in 224 steps around 128. Y = 235
    // with neutral chroma gives 255 / 219 * 219 = 255 in all three channels.
    const double ys = full ? 1 : 255.0 / 219, cs = full ? 1 : 255.0 / 224, kg = 1 - kr - kb;
    const double yy = ys * (Y - (full ? 0 : 16));
    const double v[3] = {yy + 2 * (1 - kb) * cs * U, yy - 2 * kb * (1 - kb) / kg * cs * U - 2 * kr * (1 - kr) / kg * cs * V,
                         yy + 2 * (1 - kr) * cs * V};
    // The clamp is needed because random Y, U and V often name a colour outside RGB.
    return std::clamp(static_cast<int>(std::lround(v[c])), 0, 255);
  }
};

TEST(FramePublish, PlanarFramesConvertToCairosOpaqueFormat) {
  gst_init(nullptr, nullptr);
  struct Case {
    GstVideoFormat format;
    int w, h;
    const char* colorimetry;
  };
  // 37 is two sixteens and five single pixels, 24 a sixteen and an eight, 30 a sixteen, an eight
  // and six singles, and 7 singles alone. With height 5, the last luma row, 4, has chroma row 2 to
  // itself.
  for (const Case& c : {Case{GST_VIDEO_FORMAT_I420, 37, 5, "bt601"}, Case{GST_VIDEO_FORMAT_I420, 24, 4, "bt709"},
                        Case{GST_VIDEO_FORMAT_YV12, 30, 3, "bt709"}, Case{GST_VIDEO_FORMAT_I420, 7, 2, "jpeg"}}) {
    const std::string what = std::string(gst_video_format_to_string(c.format)) + " " + std::to_string(c.w) + "x" +
                             std::to_string(c.h) + " " + c.colorimetry;
    Planar in(c.format, c.w, c.h, c.colorimetry);
    kvembed::FrameRegistry frames;
    plugin_support::FramePool pool;
    GstSample* s = in.sample();
    ASSERT_TRUE(plugin_support::publishConverted(&frames, "v", s, pool)) << what;
    gst_sample_unref(s);
    auto f = frames.latest("v");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->opaque) << what;
    ASSERT_EQ(f->stride, c.w * 4) << what;
    ASSERT_EQ(f->size(), size_t(c.w * c.h * 4)) << what;
    // Gathering the largest error gives one message per case instead of one for each wrong
    // channel.
    int worst = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        for (int ch = 0; ch < 3; ++ch) worst = std::max(worst, std::abs(f->data()[y * f->stride + 4 * x + ch] - in.expected(x, y, ch)));
        EXPECT_EQ(f->data()[y * f->stride + 4 * x + 3], 0xff);
      }
    EXPECT_LE(worst, 1) << what << ": off the exact colour by at most rounding";
  }
}

TEST(FramePublish, ConvertedFramesReuseTheirPixelsOnceLetGo) {
  gst_init(nullptr, nullptr);
  Planar in(GST_VIDEO_FORMAT_I420, 16, 2, "bt709");
  kvembed::FrameRegistry frames;
  auto pool = std::make_unique<plugin_support::FramePool>();
  // Hands back a handle to the frame just published, so it is held twice: by the registry and by
  // the caller.
  auto publish = [&] {
    GstSample* s = in.sample();
    EXPECT_TRUE(plugin_support::publishConverted(&frames, "v", s, *pool));
    gst_sample_unref(s);
    return frames.latest("v");
  };
  auto first = publish();
  auto second = publish();
  const uint8_t* a = first->data();
  const uint8_t* b = second->data();
  EXPECT_NE(a, b) << "a frame still held keeps its pixels";
  first.reset();
  second.reset();
  // The registry still holds the second frame after both handles are gone, so it has to let go as
  // well before both buffers are free.
  frames.remove("v");
  const uint8_t* again = publish()->data();
  EXPECT_TRUE(again == a || again == b) << "a let-go buffer is taken again";
  auto held = frames.latest("v");
  pool.reset();  // frames may outlive the player's pool
  // The last hold on the frame ends here with the pool already destroyed, so releasing the pixels
  // must not depend on it.
  held.reset();
  frames.remove("v");
}
