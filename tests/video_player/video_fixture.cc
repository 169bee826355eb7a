/*
 * Opens the real video channel for tests, closes it again, and gives them helpers to wait and
 * measure with. The app's channel layer and the plugin are pointed at the same messenger and frame
 * registry, so both must outlive the open channel. The test class wraps this pair of calls around
 * each test and collects the channel's events as they come. The waiting helpers run the main loop
 * meanwhile.
 */
#include "video_player/video_fixture.h"

#include "audio_player/video_player_channel.h"
#include "runtime/channel.h"
#include "support/main_loop.h"

namespace video_fixture {

std::shared_ptr<void> attachChannel(kvembed::Messenger& plugins, kvembed::FrameRegistry& frames) {
  channel::setMessenger(&plugins);
  channel::setFrames(&frames);
  // No audio device in CI: a clocked fakesink keeps the sound in time with the picture.
  return video_player_channel::attach(plugins, &frames, {.audioSink = "fakesink sync=true"});
}

// Takes the caller's own pointer, since a copy would keep the channel open. What closing it queues
// runs before the layer loses its messenger.
void release(std::shared_ptr<void>& open) {
  open.reset();
  test_loop::settle();
  channel::setFrames(nullptr);
  channel::setMessenger(nullptr);
}

VideoTest::VideoTest() {
  channel = attachChannel(plugins, frames);
  listening = plugins.listen(video_player::kChannel, [this](const nlohmann::json& e) { events.push_back(e); });
}

VideoTest::~VideoTest() {
  // The listener captures `this`, so it goes before the members do.
  plugins.unlisten(listening);
  release(channel);
}

std::shared_ptr<video_player::VideoPlayer> VideoTest::opened(const fake_media::Clip& clip) {
  auto p = video_player::VideoPlayer::network(url(clip));
  EXPECT_EQ(failureOf(p->initialize()), "");
  return p;
}

bool VideoTest::waitFor(video_player::VideoPlayer& p,
                        const std::function<bool(const video_player::VideoPlayerValue&)>& pred, int seconds) {
  return test_loop::runUntil([&] { return pred(p.value()); }, std::chrono::seconds(seconds));
}

std::vector<nlohmann::json> VideoTest::eventsNamed(const std::string& event) const {
  std::vector<nlohmann::json> out;
  // Indexing a const JSON object needs the key to exist, hence `contains` first.
  for (const auto& e : events)
    if (e.contains("event") && e["event"] == event) out.push_back(e);
  return out;
}

// Only platform errors become a code; other exceptions pass through.
std::string VideoTest::failureOf(Task<void> t) {
  try {
    test_loop::await(std::move(t), std::chrono::seconds(60));
  } catch (const channel::PlatformError& e) {
    return e.code;
  }
  return "";
}

double litShare(Gtk::Widget& w) {
  const int width = w.get_allocated_width(), height = w.get_allocated_height();
  // An empty widget counts as dark, which also avoids dividing by zero.
  if (width <= 0 || height <= 0) return 0;
  auto image = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
  auto cr = Cairo::Context::create(image);
  gtk_widget_draw(GTK_WIDGET(w.gobj()), cr->cobj());
  image->flush();
  int lit = 0;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image->get_data() + y * image->get_stride());
    for (int x = 0; x < width; ++x) {
      const uint32_t px = row[x];
      // The three channels are summed: 20+20+20 is still dark, 21+20+20 is lit.
      if (((px >> 16) & 0xff) + ((px >> 8) & 0xff) + (px & 0xff) > 60) ++lit;
    }
  }
  return double(lit) / (double(width) * height);
}

}  // namespace video_fixture
