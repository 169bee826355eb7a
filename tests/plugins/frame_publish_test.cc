// Samples reach the frame registry without a copy: the frame points into the sample's
// buffer, keeps it alive after the publisher lets go, and frees it once replaced.
#include <gtest/gtest.h>

#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstring>

#include "support/frame_publish.h"

namespace {

TEST(FramePublish, FramesHoldTheSampleWithoutACopy) {
  gst_init(nullptr, nullptr);
  for (const char* format : {"BGRx", "BGRA"}) {
    kvembed::FrameRegistry frames;
    GstBuffer* buf = gst_buffer_new_allocate(nullptr, 4 * 4 * 2, nullptr);
    GstMapInfo map;
    ASSERT_TRUE(gst_buffer_map(buf, &map, GST_MAP_WRITE));
    for (gsize i = 0; i < map.size; ++i) map.data[i] = static_cast<guint8>(i);
    const guint8* memory = map.data;
    gst_buffer_unmap(buf, &map);
    bool freed = false;
    gst_mini_object_weak_ref(GST_MINI_OBJECT(buf), [](gpointer f, GstMiniObject*) { *static_cast<bool*>(f) = true; }, &freed);
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, format, "width", G_TYPE_INT, 4, "height",
                                        G_TYPE_INT, 2, nullptr);
    GstSample* sample = gst_sample_new(buf, caps, nullptr, nullptr);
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
