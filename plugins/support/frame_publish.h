// Video samples from an appsink into the frame registry, shared by the plugins that
// show video (a call's tracks, a playing video). Header-only like plugin_support.h.
#pragma once

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <kvembed/channel.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/yuv_convert.h"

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

// Pixel buffers of one size, reused: a 720p frame is 3.7 MB, which malloc would map
// and fault in anew for every frame. A buffer goes back when its last frame is let go,
// from any thread; the pool may go first.
class FramePool {
 public:
  std::shared_ptr<uint8_t> take(size_t bytes) {
    std::unique_ptr<uint8_t[]> buf;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->bytes != bytes) {
        state_->free.clear();
        state_->bytes = bytes;
      }
      if (!state_->free.empty()) {
        buf = std::move(state_->free.back());
        state_->free.pop_back();
      }
    }
    if (!buf) buf.reset(new uint8_t[bytes]);
    std::weak_ptr<State> home = state_;
    return std::shared_ptr<uint8_t>(buf.release(), [home, bytes](uint8_t* p) {
      std::unique_ptr<uint8_t[]> owned(p);
      auto s = home.lock();
      if (!s) return;
      std::lock_guard lock(s->mutex);
      if (s->bytes == bytes && s->free.size() < kKept) s->free.push_back(std::move(owned));
    });
  }

 private:
  static constexpr size_t kKept = 4;  // the registry's, the widget's and one being drawn, plus one
  struct State {
    std::mutex mutex;
    size_t bytes = 0;
    std::vector<std::unique_ptr<uint8_t[]>> free;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Publishes a sample as publishFrame does; a planar 4:2:0 one (what the decoders give)
// is first converted into one of `pool`'s buffers, which stays cheaper than a
// converting element before the sink.
inline bool publishConverted(kvembed::FrameRegistry* frames, const std::string& id, GstSample* sample, FramePool& pool) {
  GstVideoInfo info;
  if (frames == nullptr || !videoInfoOf(sample, info)) return false;
  if (!yuv_convert::converts(GST_VIDEO_INFO_FORMAT(&info))) return publishFrame(frames, id, sample);
  GstVideoFrame vf;
  if (!gst_video_frame_map(&vf, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) return false;
  kvembed::Frame f;
  f.width = GST_VIDEO_INFO_WIDTH(&info);
  f.height = GST_VIDEO_INFO_HEIGHT(&info);
  f.stride = f.width * 4;
  f.opaque = true;
  auto pixels = pool.take(size_t(f.stride) * size_t(f.height));
  yuv_convert::toBgrx(vf, pixels.get(), f.stride);
  gst_video_frame_unmap(&vf);
  f.external = pixels.get();
  f.hold = std::move(pixels);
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
