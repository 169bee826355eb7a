// The vertical feed's state over the fake platform and the scripted video channel, on the
// virtual clock: upright videos made in the test, the feed started and its players'
// events scripted.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/video/api.h"
#include "app/video/vertical/vertical_feed_state.h"
#include "area_video.h"
#include "area_video_vertical.h"
#include "runtime/channel.h"
#include "runtime/lifecycle.h"
#include "runtime/prefs.h"
#include "runtime/video_player.h"
#include "support/fake_video_channel.h"
#include "support/main_loop.h"
#include "support/signed_in.h"

class VerticalFixture : public PlatformTest {
 protected:
  explicit VerticalFixture(bool signedIn = true) {
    video::vertical::resetDeviceIdForTests();
    lifecycle::state().set(lifecycle::State::resumed);
    channel::setMessenger(&plugins);
    ch = fake_video_channel::install(plugins);
    ch->durationMs = 20000;
    up = fp.signedInUser("UP").first;
    if (signedIn) me = signIn();
  }
  ~VerticalFixture() override {
    if (feed) feed->close();
    feed.reset();
    test_loop::settle();
    channel::setMessenger(nullptr);
    lifecycle::state().set(lifecycle::State::resumed);
    video::vertical::resetDeviceIdForTests();
  }
  area_video::Model& model() { return fp.model<area_video::Model>(); }
  // `n` upright videos of the uploader, in feed order.
  std::vector<std::string> upright(int n) {
    std::vector<std::string> vids;
    for (int i = 0; i < n; ++i) vids.push_back(area_video_vertical::addUpright(fp, up.id, "竖屏 " + std::to_string(i + 1)));
    return vids;
  }
  // A started feed, active, its first page and the window's details in.
  video::VerticalFeedState& started(bool active = true) {
    feed = video::VerticalFeedState::create(api_, prefs::instance());
    feed->toast = [this](const std::string& t) { toasts.push_back(t); };
    feed->setActive(active);
    feed->start();
    land();
    return *feed;
  }
  // Lets replies and channel events land.
  void land() {
    test_loop::drain();
    test_loop::advance(std::chrono::milliseconds(50));
  }
  // Slot indices of the window.
  std::vector<int> window() const {
    std::vector<int> out;
    for (const auto& [i, s] : feed->slots()) out.push_back(i);
    return out;
  }
  // The channel's player of page i of `of` (by default the fixture's feed; "" without one):
  // its frames go out as "video/<id>".
  std::string playerOf(int i, const video::VerticalFeedState* of = nullptr) const {
    auto* s = (of ? of : feed.get())->slot(i);
    return s && s->player ? s->player->frameId().substr(6) : "";
  }
  size_t count(const std::string& method, const std::string& playerId) const {
    size_t n = 0;
    for (const auto& c : ch->callsOf(method)) n += c.args.value("playerId", "") == playerId;
    return n;
  }
  std::vector<nlohmann::json> reports() const {
    std::vector<nlohmann::json> out;
    for (const auto& r : fp.requests())
      if (r.method == "POST" && r.path.ends_with("/view")) out.push_back(r.jsonBody());
    return out;
  }
  size_t requestsOf(const std::string& path) const { return fp.requestsTo("GET", path).size(); }

  test_loop::VirtualClock clock;
  kvembed::Messenger plugins;
  std::shared_ptr<fake_video_channel::Channel> ch;
  video::VideoApi api_{api};
  std::shared_ptr<video::VerticalFeedState> feed;
  std::vector<std::string> toasts;
  fake::User up, me;
};
