// Video playback figures: 720p30 VP8 from the fake platform over loopback, through the
// video channel into a VideoSurface in a real window. Prints open → first frame drawn
// (median of 20), seek → first new frame, the gap of a quality switch, and CPU and
// dropped frames over 10 s of playing against the floor of playbin into a fakesink (three
// pairs side by side, the ratio of their medians), then the same into a surface of a quarter
// the area.
#include <gst/gst.h>
#include <gtkmm.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "audio_player/video_player_channel.h"
#include "fake_media.h"
#include "fake_platform.h"
#include "runtime/channel.h"
#include "runtime/navigator.h"
#include "runtime/video_player.h"
#include "shared/kit/video_surface.h"
#include "support/main_loop.h"

namespace {

using Clock = std::chrono::steady_clock;
using video_player::VideoPlayer;

constexpr fake_media::Clip k720{fake_media::Format::webm, 720, 20};
constexpr fake_media::Clip k480{fake_media::Format::webm, 480, 20};

double msBetween(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double cpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

template <typename T>
void run(Task<T> t) {
  test_loop::await(std::move(t), std::chrono::seconds(60));
}

class Stage {
 public:
  Stage() {
    channel::setMessenger(&plugins_);
    channel::setFrames(&frames_);
    channel_ = video_player_channel::attach(plugins_, &frames_, {.audioSink = "fakesink sync=true"});
    surface_.setFit(video_surface::Fit::contain);
    win_.set_default_size(1280, 720);
    win_.add(surface_);
    win_.show_all();
    surface_.signalFrame().connect([this] {
      lastFrame_ = Clock::now();
      ++shown_;
      if (auto f = frames_.latest(surface_.source())) lastSeq_ = f->seq;
    });
    surface_.signal_draw().connect(
        [this](const Cairo::RefPtr<Cairo::Context>&) {
          if (surface_.videoSize().width > 0) lastDraw_ = Clock::now();
          return false;
        },
        false);
    test_loop::runUntil([&] { return surface_.get_allocated_width() == 1280; });
  }
  ~Stage() {
    channel_.reset();
    channel::setFrames(nullptr);
    channel::setMessenger(nullptr);
  }

  std::string url(const fake_media::Clip& c) { return fake_media::address(fake_, c); }

  // The surface's size (the window holds only it).
  void resize(int w, int h) {
    win_.resize(w, h);
    test_loop::runUntil([&] { return surface_.get_allocated_width() == w && surface_.get_allocated_height() == h; });
  }

  // Opens `url` with the surface showing it; returns the player once its first frame is drawn.
  std::shared_ptr<VideoPlayer> open(const std::string& url, double* firstDrawnMs) {
    surface_.clearSource();
    lastDraw_ = {};
    const auto t0 = Clock::now();
    auto p = VideoPlayer::network(url);
    surface_.setSource(p->frameId());
    run(p->initialize());
    test_loop::runUntil([&] { return lastDraw_ > t0; });
    if (firstDrawnMs != nullptr) *firstDrawnMs = msBetween(t0, lastDraw_);
    return p;
  }

  // Seeks and waits for the picture there to be drawn.
  double seek(VideoPlayer& p, int64_t ms) {
    const auto t0 = Clock::now();
    run(p.seekTo(ms));
    test_loop::runUntil([&] { return lastDraw_ > t0 && lastFrame_ > t0; });
    return msBetween(t0, lastDraw_);
  }

  // Plays a 720p stream, then switches to 480p at its position the way a quality change
  // does (the old picture stays until the new one comes); the time without a new frame.
  double qualityGap() {
    auto hi = open(url(k720), nullptr);
    run(hi->play());
    test_loop::spin(std::chrono::milliseconds(2000));
    const int64_t at = hi->value().positionMs;
    run(hi->dispose());
    const auto lastOld = lastFrame_;
    auto lo = VideoPlayer::network(url(k480));
    run(lo->initialize());
    run(lo->seekTo(at));
    run(lo->play());
    surface_.setSource(lo->frameId());
    test_loop::runUntil([&] { return lastFrame_ > lastOld && surface_.videoSize().height == 480; });
    const double gap = msBetween(lastOld, lastFrame_);
    run(lo->dispose());
    return gap;
  }

  struct Load {
    double cpuPercent = 0;
    int published = 0, shown = 0;
  };
  // 10 s of 720p playing into the surface.
  Load play10s() {
    auto p = open(url(k720), nullptr);
    const uint64_t firstSeq = lastSeq_;
    shown_ = 0;
    const double c0 = cpuSeconds();
    const auto t0 = Clock::now();
    run(p->play());
    test_loop::spin(std::chrono::milliseconds(10'000));
    const double wall = msBetween(t0, Clock::now()) / 1000;
    Load l;
    l.cpuPercent = 100 * (cpuSeconds() - c0) / wall;
    l.published = int(lastSeq_ - firstSeq);
    l.shown = shown_;
    run(p->dispose());
    return l;
  }

  // The floor: playbin into fakesinks on the same address, 10 s.
  double floor10s() {
    GstElement* pb = gst_element_factory_make("playbin", nullptr);
    GstElement* vs = gst_element_factory_make("fakesink", nullptr);
    GstElement* as = gst_element_factory_make("fakesink", nullptr);
    g_object_set(vs, "sync", TRUE, nullptr);
    g_object_set(as, "sync", TRUE, nullptr);
    g_object_set(pb, "uri", url(k720).c_str(), "video-sink", vs, "audio-sink", as, nullptr);
    gst_element_set_state(pb, GST_STATE_PAUSED);
    test_loop::runUntil([&] {
      GstState s;
      return gst_element_get_state(pb, &s, nullptr, 0) == GST_STATE_CHANGE_SUCCESS && s == GST_STATE_PAUSED;
    });
    const double c0 = cpuSeconds();
    const auto t0 = Clock::now();
    gst_element_set_state(pb, GST_STATE_PLAYING);
    test_loop::spin(std::chrono::milliseconds(10'000));
    const double wall = msBetween(t0, Clock::now()) / 1000;
    const double cpu = 100 * (cpuSeconds() - c0) / wall;
    gst_element_set_state(pb, GST_STATE_NULL);
    gst_object_unref(pb);
    return cpu;
  }

 private:
  kvembed::Messenger plugins_;
  kvembed::FrameRegistry frames_;
  fake::FakePlatform fake_;
  std::shared_ptr<void> channel_;
  bool gtkmm_ = navigator::gtkmmReady("") != nullptr;
  Gtk::Window win_;
  video_surface::VideoSurface surface_{&frames_};
  Clock::time_point lastFrame_{}, lastDraw_{};
  uint64_t lastSeq_ = 0;
  int shown_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  Gtk::Main::init_gtkmm_internals();
  gst_init(&argc, &argv);
  Stage stage;
  stage.url(k720);  // made before anything is timed
  stage.url(k480);

  std::vector<double> opens, seeks;
  for (int i = 0; i < 20; ++i) {
    double ms = 0;
    auto p = stage.open(stage.url(k720), &ms);
    opens.push_back(ms);
    seeks.push_back(stage.seek(*p, 2000 + 700 * i));
    run(p->dispose());
  }
  std::printf("open -> first frame drawn, 720p30 VP8: median %.0f ms (max %.0f; target <= 500)\n", median(opens),
              *std::max_element(opens.begin(), opens.end()));
  std::printf("seek -> first new frame drawn: median %.0f ms (max %.0f; target <= 500)\n", median(seeks),
              *std::max_element(seeks.begin(), seeks.end()));
  std::printf("quality switch 720p -> 480p, time without a new frame: %.0f ms (target <= 1000)\n", stage.qualityGap());
  // The shared machine's load moves both figures by a third between runs: three pairs,
  // each ours then the floor, side by side; the ratio of the medians.
  std::vector<double> ours, floors;
  for (int i = 0; i < 3; ++i) {
    const auto load = stage.play10s();
    const double floor = stage.floor10s();
    ours.push_back(load.cpuPercent);
    floors.push_back(floor);
    std::printf("10 s of 720p into a VideoSurface: CPU %.1f %%, %d frames decoded, %d drawn, %d not drawn (of 300 in 10 s); "
                "floor %.1f %%\n",
                load.cpuPercent, load.published, load.shown, load.published - load.shown, floor);
  }
  const double floor = median(floors);
  std::printf("floor, playbin into fakesinks: CPU median %.1f %%, ours median %.1f %%; ratio %.2f (target <= 1.5)\n", floor,
              median(ours), floor > 0 ? median(ours) / floor : 0);
  // Shown smaller, as on a page: the same stream into a quarter of the area.
  stage.resize(640, 360);
  std::vector<double> small;
  for (int i = 0; i < 3; ++i) {
    const auto load = stage.play10s();
    small.push_back(load.cpuPercent);
    std::printf("10 s of 720p into a 640 x 360 VideoSurface: CPU %.1f %%, %d decoded, %d not drawn\n", load.cpuPercent,
                load.published, load.published - load.shown);
  }
  std::printf("into 640 x 360: CPU median %.1f %%; ratio to the floor %.2f\n", median(small), floor > 0 ? median(small) / floor : 0);
  return 0;
}
