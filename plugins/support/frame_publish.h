// Video samples from an appsink into the frame registry, shared by the plugins that
// show video (a call's tracks, a playing video). Header-only like plugin_support.h.
#pragma once

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <kvembed/channel.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

namespace plugin_support {

// The caps of a raw video sample; false for anything else.
inline bool videoInfoOf(GstSample* sample, GstVideoInfo& info) {
  GstCaps* caps = gst_sample_get_caps(sample);
  return caps != nullptr && gst_sample_get_buffer(sample) != nullptr && gst_video_info_from_caps(&info, caps);
}

// Copies a BGRA sample (Cairo's ARGB32 on this little-endian desktop) into the
// registry under `id`. False when nothing was published.
inline bool publishFrame(kvembed::FrameRegistry* frames, const std::string& id, GstSample* sample) {
  GstVideoInfo info;
  if (frames == nullptr || !videoInfoOf(sample, info)) return false;
  GstVideoFrame vf;
  if (!gst_video_frame_map(&vf, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) return false;
  kvembed::Frame f;
  f.width = GST_VIDEO_INFO_WIDTH(&info);
  f.height = GST_VIDEO_INFO_HEIGHT(&info);
  f.stride = f.width * 4;
  f.pixels.resize(size_t(f.stride) * f.height);
  const auto* src = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&vf, 0));
  const int srcStride = GST_VIDEO_FRAME_PLANE_STRIDE(&vf, 0);
  for (int y = 0; y < f.height; ++y) std::copy_n(src + size_t(y) * srcStride, f.stride, f.pixels.data() + size_t(y) * f.stride);
  gst_video_frame_unmap(&vf);
  frames->publish(id, std::move(f));
  return true;
}

// Pulls one sample with `pull` and hands it to the callback's function.
template <GstSample* (*pull)(GstAppSink*)>
GstFlowReturn handSample(GstAppSink* sink, gpointer fn) {
  GstSample* s = pull(sink);
  if (s != nullptr) {
    (*static_cast<std::function<void(GstSample*)>*>(fn))(s);
    gst_sample_unref(s);
  }
  return GST_FLOW_OK;
}

// Hands an appsink's samples to `fn` on its streaming thread; with `prerolls` the
// sample a paused pipeline holds (after an open or a seek) as well.
inline void onSamples(GstElement* appsink, std::function<void(GstSample*)> fn, bool prerolls = false) {
  GstAppSinkCallbacks cbs{};
  cbs.new_sample = handSample<gst_app_sink_pull_sample>;
  if (prerolls) cbs.new_preroll = handSample<gst_app_sink_pull_preroll>;
  gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &cbs, new std::function<void(GstSample*)>(std::move(fn)),
                             [](gpointer p) { delete static_cast<std::function<void(GstSample*)>*>(p); });
}

}  // namespace plugin_support
