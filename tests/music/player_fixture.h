// A music player of the test's own over the fake platform, with a fake audio backend that
// logs what it is told and fails the links a test names.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/music/api.h"
#include "app/music/player/music_player.h"
#include "area_music.h"
#include "runtime/channel.h"
#include "runtime/prefs.h"
#include "support/main_loop.h"
#include "support/signed_in.h"

class FakeBackend : public music::AudioPlayersBackend {
 public:
  std::vector<std::string> calls;  // "play <url>", "pause", "seek <ms>", "prepare <url>", ...
  std::set<std::string> failing;   // a play of a link containing one of these fails
  bool disposed = false;

  Task<void> play(std::string url) override {
    calls.push_back("play " + url);
    for (const auto& f : failing)
      if (url.find(f) != std::string::npos) throw channel::PlatformError("open", "cannot open");
    co_return;
  }
  Task<void> pause() override { return note("pause"); }
  Task<void> resume() override { return note("resume"); }
  Task<void> stop() override { return note("stop"); }
  Task<void> seek(Ms p) override { return note("seek " + std::to_string(p.count())); }
  Task<void> dispose() override {
    disposed = true;
    return note("dispose");
  }
  void prepare(const std::string& url) override { calls.push_back("prepare " + url); }

  std::vector<std::string> plays() const {
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c.rfind("play ", 0) == 0) out.push_back(c.substr(5));
    return out;
  }

 private:
  Task<void> note(std::string what) {
    calls.push_back(std::move(what));
    co_return;
  }
};

// The player, its tracks and what the platform saw; the real clock.
class PlayerBase : public SignedInTest {
 protected:
  using Ms = std::chrono::milliseconds;

  PlayerBase() {
    fp.model<area_music::Model>().now = [] { return kv_clock::nowMs(); };
    aid = area_music::addArtist(fp, "青柠");
  }
  ~PlayerBase() override {
    if (player) test_loop::await(player->dispose());
  }

  std::shared_ptr<music::MusicPlayer> makePlayer(music::MusicPlayer::BackendFactory backend, uint32_t seed = 1) {
    player = music::MusicPlayer::make({mapi, prefs::instance(), std::move(backend), seed});
    player->onNotice = [this](const std::string& t) { notices.push_back(t); };
    return player;
  }
  // A track of the fake platform, with no links stored.
  music::TrackRef served(const std::string& title, int64_t ms = 1000) {
    const std::string tid = area_music::addTrack(fp, aid, title, ms);
    return std::make_shared<music::MTrack>(music::MTrack::fromJson(area_music::trackJson(fp, fp.model<area_music::Model>().tracks.at(tid), 0)));
  }

 public:
  // A track the server does not know, with a lasting link of its own.
  static music::TrackRef offline(const std::string& tid, int64_t ms = 1000) {
    auto t = std::make_shared<music::MTrack>();
    t->tid = tid;
    t->title = tid;
    t->durationMs = ms;
    t->stream = music::MStream{"http://127.0.0.1:1/" + tid, std::nullopt, std::nullopt};
    return t;
  }

 protected:
  std::vector<nlohmann::json> reports() {
    std::vector<nlohmann::json> out;
    for (const auto& p : fp.model<area_music::Model>().plays) out.push_back(p.body);
    return out;
  }
  void settle() { test_loop::drain(); }
  // Runs the loop until `done` holds: replies of the fake arrive on it in their own time.
  void until(const std::function<bool()>& done) { ASSERT_TRUE(test_loop::runUntil(done)); }

  music::MusicApi mapi{api};
  std::string aid;
  std::shared_ptr<music::MusicPlayer> player;
  std::vector<std::string> notices;
};

// The player on the fake backend and the virtual clock.
class PlayerTest : public PlayerBase {
 protected:
  std::shared_ptr<music::MusicPlayer> makePlayer(uint32_t seed = 1) {
    return PlayerBase::makePlayer(
        [this] {
          auto b = std::make_unique<FakeBackend>();
          be = b.get();
          return b;
        },
        seed);
  }
  void ticks(int64_t from, int64_t to, int64_t step = 200) {
    for (int64_t p = from; p <= to; p += step) be->onPosition.emit(Ms(p));
  }

  test_loop::VirtualClock clock;
  FakeBackend* be = nullptr;
};
