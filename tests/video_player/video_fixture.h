// A test's video stack: the real video channel on a messenger and frame registry of the
// test's own (the app's channel layer points at them), and the fake platform serving
// the generated media.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <kvembed/channel.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_media.h"
#include "fake_platform.h"
#include "runtime/video_player.h"

namespace video_fixture {

// The real video channel on `plugins` and `frames`, which the app's channel layer points
// at; the value keeps the channel open. `release` ends it and unpoints the layer.
std::shared_ptr<void> attachChannel(kvembed::Messenger& plugins, kvembed::FrameRegistry& frames);
void release(std::shared_ptr<void>& channel);
// The share of the widget's pixels, drawn as it is now, that are not black.
double litShare(Gtk::Widget& w);

class VideoTest : public testing::Test {
 protected:
  VideoTest();
  ~VideoTest() override;

  std::string url(const fake_media::Clip& clip) { return fake_media::address(fake, clip); }
  // A player of `clip`, initialised (fails the test when it cannot be).
  std::shared_ptr<video_player::VideoPlayer> opened(const fake_media::Clip& clip);
  // Waits until the player's value satisfies `pred`.
  bool waitFor(video_player::VideoPlayer& p, const std::function<bool(const video_player::VideoPlayerValue&)>& pred,
               int seconds = 20);
  // The events of the channel so far named `event`.
  std::vector<nlohmann::json> eventsNamed(const std::string& event) const;
  // The error code a task fails with, "" when it succeeds.
  static std::string failureOf(Task<void> t);
  static double litShare(Gtk::Widget& w) { return video_fixture::litShare(w); }

  kvembed::Messenger plugins;
  kvembed::FrameRegistry frames;
  fake::FakePlatform fake;
  std::shared_ptr<void> channel;
  std::vector<nlohmann::json> events;
  uint64_t listening = 0;
};

}  // namespace video_fixture
