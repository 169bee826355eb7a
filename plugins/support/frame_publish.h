// Video samples from an appsink into the frame registry, shared by the plugins that
// show video (a call's tracks, a playing video). Header-only like plugin_support.h.
#pragma once

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <kvembed/channel.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace plugin_support {

// The caps of a raw video sample; false for anything else.
inline bool videoInfoOf(GstSample* sample, GstVideoInfo& info) {
  GstCaps* caps = gst_sample_get_caps(sample);
  return caps != nullptr && gst_sample_get_buffer(sample) != nullptr && gst_video_info_from_caps(&info, caps);
}

// Publishes a BGRA or BGRx sample (Cairo's ARGB32 or RGB24 on this little-endian desktop) under `id`
// without copying it: the frame keeps the sample and its buffer mapped until the last
// reader lets it go. False when nothing was published.
inline bool publishFrame(kvembed::FrameRegistry* frames, const std::string& id, GstSample* sample) {
  GstVideoInfo info;
  if (frames == nullptr || !videoInfoOf(sample, info)) return false;
  struct Mapped {
    GstSample* sample;
    GstVideoFrame vf;
    ~Mapped() {
      gst_video_frame_unmap(&vf);
      gst_sample_unref(sample);
    }
  };
  GstVideoFrame vf;
  if (!gst_video_frame_map(&vf, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) return false;
  auto held = std::shared_ptr<Mapped>(new Mapped{gst_sample_ref(sample), vf});
  kvembed::Frame f;
  f.width = GST_VIDEO_INFO_WIDTH(&info);
  f.height = GST_VIDEO_INFO_HEIGHT(&info);
  f.stride = GST_VIDEO_FRAME_PLANE_STRIDE(&held->vf, 0);
  f.opaque = GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_BGRx;
  f.external = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&held->vf, 0));
  f.hold = std::move(held);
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
