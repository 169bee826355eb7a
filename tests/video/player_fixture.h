// A playing KvVideoController over the scripted video channel and the fake platform, on
// the virtual clock: what the player's frame, bar and sheets tests stand on (headless here,
// in a window in tests/video_ui).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/video/api.h"
#include "app/video/danmaku/danmaku_controller.h"
#include "app/video/player/kv_video_controller.h"
#include "area_video.h"
#include "runtime/channel.h"
#include "support/fake_video_channel.h"
#include "support/main_loop.h"
#include "support/signed_in.h"

class PlayerFixture : public SignedInTest {
 protected:
  PlayerFixture() {
    video::DanmakuController::resetForTests();
    video::kv_video_controller::resetForTests();
    channel::setMessenger(&plugins);
    ch = fake_video_channel::install(plugins);
    up = fp.signedInUser("UP").first;
  }
  ~PlayerFixture() override {
    for (auto& c : made) c->dispose();
    test_loop::settle();
    channel::setMessenger(nullptr);
    video::DanmakuController::resetForTests();
    video::kv_video_controller::resetForTests();
  }
  area_video::Model& model() { return fp.model<area_video::Model>(); }
  // A video of `up` with parts of these lengths, opened and playing (from `resumeAt` of the
  // first part when set); `seed` runs before it opens, with the first part's id.
  std::shared_ptr<video::KvVideoController> playing(std::vector<int64_t> partsMs = {600000}, bool allowDanmaku = true,
                                                    const std::function<void(int64_t)>& seed = nullptr) {
    vid = area_video::addVideo(fp, up.id, "播放器", partsMs);
    model().videos.at(vid).allowDanmaku = allowDanmaku;
    if (seed) seed(model().videos.at(vid).parts[0].id);
    ch->durationMs = partsMs[0];
    video::VideoDetail d = run(api_.detail(vid));
    if (resumeAt) {
      if (!d.me) d.me = video::VideoMe{};
      d.me->progress = video::VProgress{0, *resumeAt, partsMs[0]};
    }
    auto c = made.emplace_back(video::KvVideoController::create(std::move(d), 0, api_));
    run(c->initialize());
    land();
    EXPECT_TRUE(c->playing());
    return c;
  }
  // Lets the channel's events land.
  void land() { test_loop::advance(std::chrono::milliseconds(50)); }
  size_t calls(const std::string& method) { return ch->callsOf(method).size(); }

  test_loop::VirtualClock clock;
  kvembed::Messenger plugins;
  std::shared_ptr<fake_video_channel::Channel> ch;
  video::VideoApi api_{api};
  std::vector<std::shared_ptr<video::KvVideoController>> made;
  fake::User up;
  std::string vid;
  std::optional<int64_t> resumeAt;
};
