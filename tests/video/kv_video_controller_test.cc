// The playback controller against a scripted video channel and the fake platform, on the
// virtual clock: the platform check, the error texts, stale opens, resume once per part,
// progress reports by counted seconds, the signed-out device id, quality switches,
// restarts across a view change and the end of a part.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "app/video/api.h"
#include "app/video/player/kv_video_controller.h"
#include "area_video.h"
#include "runtime/channel.h"
#include "runtime/prefs.h"
#include "support/fake_video_channel.h"
#include "support/main_loop.h"
#include "support/signed_in.h"

using namespace std::chrono_literals;

namespace {

using video::KvVideoController;
using video::VideoDetail;

class KvVideoControllerTest : public PlatformTest {
 protected:
  KvVideoControllerTest() {
    video::DanmakuController::resetForTests();
    video::kv_video_controller::resetForTests();
    channel::setMessenger(&plugins);
    up = fp.signedInUser("UP").first;
    vid = area_video::addVideo(fp, up.id, "两P", {60000, 40000});
  }
  ~KvVideoControllerTest() override {
    if (c) c->dispose();
    test_loop::settle();
    channel::setMessenger(nullptr);
    video::DanmakuController::resetForTests();
    video::kv_video_controller::resetForTests();
  }
  VideoDetail detail() { return run(api_.detail(vid)); }
  // A controller of `d` at part `idx`, initialised.
  KvVideoController& open(VideoDetail d, int64_t idx = 0) {
    if (c) c->dispose();
    c = KvVideoController::create(std::move(d), idx, api_);
    run(c->initialize());
    return *c;
  }
  void serve() { ch = fake_video_channel::install(plugins); }
  std::string playerId() { return ch->lastOpened(); }
  // Lets the channel's events land.
  void land() { test_loop::advance(50ms); }
  std::vector<nlohmann::json> reports() {
    std::vector<nlohmann::json> out;
    for (const auto& r : fp.requests())
      if (r.method == "POST" && r.path.ends_with("/view")) out.push_back(r.jsonBody());
    return out;
  }
  // Waits for the reports in flight to reach the fake.
  std::vector<nlohmann::json> reportsAfter(size_t n) {
    EXPECT_TRUE(test_loop::runUntil([&] { return reports().size() >= n; }, 5s));
    test_loop::settle();
    return reports();
  }
  // The address the plugin is given for the first part's rendition of height `q`.
  std::string addressOf(const VideoDetail& d, int64_t q) {
    for (const auto& r : d.parts[0].renditions)
      if (r.q == q) return api.resolveUrl(r.url);
    return "";
  }

  test_loop::VirtualClock clock;
  kvembed::Messenger plugins;
  std::shared_ptr<fake_video_channel::Channel> ch;
  video::VideoApi api_{api};
  std::shared_ptr<KvVideoController> c;
  fake::User up;
  std::string vid;
};

TEST_F(KvVideoControllerTest, WithoutTheChannelTheUnsupportedTextShowsAndNothingIsReported) {
  auto& k = open(detail());
  EXPECT_EQ(k.error(), KvVideoController::kUnsupported);
  EXPECT_FALSE(k.playing());
  EXPECT_FALSE(k.initialized());
  EXPECT_FALSE(k.opening());
  test_loop::advance(20s, {.step = 1000ms});
  c->dispose();
  test_loop::settle();
  EXPECT_TRUE(reports().empty());
}

TEST_F(KvVideoControllerTest, PartsWithoutARenditionSayWhy) {
  serve();
  struct Case {
    std::string status;
    const char* text;
  };
  for (const Case& t : {Case{"ready", KvVideoController::kNoRendition}, Case{"processing", KvVideoController::kTranscoding}}) {
    VideoDetail d = detail();
    d.parts[0].renditions.clear();
    d.parts[0].status = t.status;
    auto& k = open(d);
    EXPECT_EQ(k.error(), t.text) << t.status;
    EXPECT_TRUE(ch->callsOf("open").empty());
    c->dispose();
  }
}

TEST_F(KvVideoControllerTest, AFailedOpenShowsTheRetryTextAndReleasesItsPlayer) {
  serve();
  VideoDetail d = detail();
  ch->failingUrls.insert(api.resolveUrl(d.parts[0].renditions.back().url));  // the 720 pick
  auto& k = open(d);
  EXPECT_EQ(k.error(), KvVideoController::kLoadFailed);
  EXPECT_EQ(k.player(), nullptr);
  land();
  EXPECT_TRUE(ch->livePlayers().empty());
  // A server's local address never reaches the plugin.
  d.parts[0].renditions = {{720, "file:///etc/passwd"}};
  auto& local = open(d);
  EXPECT_EQ(local.error(), KvVideoController::kLoadFailed);
  EXPECT_EQ(ch->callsOf("open").size(), 1u);
  // Retrying after the server mends the address plays.
  ch->failingUrls.clear();
  auto& again = open(detail());
  EXPECT_FALSE(again.error());
  land();
  EXPECT_TRUE(again.playing());
}

TEST_F(KvVideoControllerTest, StaleOpensReleaseTheirPlayers) {
  serve();
  ch->holdOpens = true;
  c = KvVideoController::create(detail(), 0, api_);
  auto first = c->initialize();
  ASSERT_TRUE(test_loop::runUntil([&] { return ch->callsOf("open").size() == 1; }, 5s));
  auto second = c->retry();
  ASSERT_TRUE(test_loop::runUntil([&] { return ch->callsOf("open").size() == 2; }, 5s));
  ch->releaseOpens();
  run(std::move(second));
  run(std::move(first));
  land();
  ASSERT_NE(c->player(), nullptr);
  EXPECT_EQ(ch->livePlayers(), std::vector<std::string>{c->player()->frameId().substr(6)});
  EXPECT_TRUE(c->playing());
  // Disposed while opening: the player made is let go and nothing shows.
  auto d = KvVideoController::create(detail(), 1, api_);
  int changes = 0;
  d->changed.connect([&] { ++changes; });
  auto opening = d->initialize();
  ASSERT_TRUE(test_loop::runUntil([&] { return ch->callsOf("open").size() == 3; }, 5s));
  d->dispose();
  const int before = changes;
  ch->releaseOpens();
  run(std::move(opening));
  land();
  EXPECT_EQ(d->player(), nullptr);
  EXPECT_EQ(changes, before);
  EXPECT_EQ(ch->livePlayers().size(), 1u);
}

TEST_F(KvVideoControllerTest, ResumesASavedPointOncePerPart) {
  serve();
  struct Case {
    int64_t partIdx, positionMs, durationMs;
    bool resumed;
  };
  const Case cases[] = {
      {0, 4999, 60000, false},  {0, 5000, 10000, true},  {0, 55001, 60000, false},
      {0, 55000, 60000, true},  {1, 20000, 40000, false}, {0, 20000, 0, false},
  };
  for (const Case& t : cases) {
    VideoDetail d = detail();
    d.me = video::VideoMe{};
    d.me->progress = video::VProgress{t.partIdx, t.positionMs, t.durationMs};
    const size_t seeks = ch->callsOf("seek").size();
    auto& k = open(d);
    SCOPED_TRACE(testing::Message() << t.partIdx << " " << t.positionMs << "/" << t.durationMs);
    EXPECT_EQ(k.resumedFromMs(), t.resumed ? std::optional<int64_t>(t.positionMs) : std::nullopt);
    EXPECT_EQ(k.positionMs(), t.resumed ? t.positionMs : 0);
    EXPECT_EQ(ch->callsOf("seek").size(), seeks + (t.resumed ? 1 : 0));
    c->dispose();
  }
  // Away and back, or a retry: the hint does not come again.
  VideoDetail d = detail();
  d.me = video::VideoMe{};
  d.me->progress = video::VProgress{0, 30000, 60000};
  auto& k = open(d);
  EXPECT_EQ(k.resumedFromMs(), 30000);
  run(k.switchPart(1));
  EXPECT_FALSE(k.resumedFromMs());
  run(k.switchPart(0));
  EXPECT_FALSE(k.resumedFromMs());
  EXPECT_EQ(k.positionMs(), 0);
}

TEST_F(KvVideoControllerTest, ReportsFollowCountedSeconds) {
  serve();
  const fake::User me = signIn();
  auto& k = open(detail());
  land();
  ASSERT_TRUE(k.playing());
  test_loop::advance(10s, {.step = 500ms});
  run(k.pause());
  test_loop::advance(30s, {.step = 1000ms});  // paused: not counted
  EXPECT_TRUE(reports().empty());
  run(k.play());
  ch->buffering(playerId(), 40);
  land();
  ASSERT_TRUE(k.buffering());
  test_loop::advance(20s, {.step = 1000ms});  // buffering: not counted
  EXPECT_TRUE(reports().empty());
  ch->buffering(playerId(), 100);
  ch->position(playerId(), 15000);
  test_loop::advance(5500ms, {.step = 500ms});
  auto sent = reportsAfter(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["played_ms"], 15000);
  EXPECT_EQ(sent[0]["position_ms"], 15000);
  EXPECT_EQ(sent[0]["part_id"], k.part().id);
  EXPECT_FALSE(sent[0].contains("device_id") && !sent[0]["device_id"].is_null());
  // Switching parts reports what was played since; the user's history takes it.
  test_loop::advance(3s, {.step = 500ms});
  const int64_t left = k.part().id;
  run(k.switchPart(1));
  sent = reportsAfter(2);
  EXPECT_EQ(sent[1]["part_id"], left);
  EXPECT_EQ(sent[1]["played_ms"], 3000);
  const auto& rows = fp.model<area_video::Model>().history[me.id];
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["part_idx"], 0);
  EXPECT_EQ(rows[0]["position_ms"], 15000);
}

TEST_F(KvVideoControllerTest, SignedOutReportsCarryOneDeviceIdAcrossRuns) {
  serve();
  auto& k = open(detail());
  land();
  test_loop::advance(15s, {.step = 500ms});
  c->dispose();
  const auto sent = reportsAfter(2);
  ASSERT_EQ(sent.size(), 2u);
  const std::string id = sent[0].value("device_id", "");
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
  EXPECT_EQ(sent[1].value("device_id", ""), id);
  EXPECT_EQ(prefs::instance().getString(KvVideoController::kDeviceIdKey), id);
  // A new run reads the same id back.
  video::kv_video_controller::resetForTests();
  EXPECT_EQ(run(video::kv_video_controller::videoDeviceId()), id);
  // One written by another screen (24 digits) is used as it is.
  prefs::instance().setString(KvVideoController::kDeviceIdKey, "abcdefabcdefabcdefabcdef");
  video::kv_video_controller::resetForTests();
  EXPECT_EQ(run(video::kv_video_controller::videoDeviceId()), "abcdefabcdefabcdefabcdef");
  (void)k;
}

TEST_F(KvVideoControllerTest, AQualitySwitchReopensAtThePosition) {
  serve();
  const VideoDetail d = detail();
  auto& k = open(d);
  land();
  ASSERT_EQ(k.rendition()->q, 720);
  const std::string old = playerId();
  ch->position(old, 12000);
  land();
  EXPECT_EQ(k.positionMs(), 12000);
  run(k.setQuality(video::Rendition{480, ""}));
  land();
  EXPECT_EQ(k.rendition()->q, 480);
  EXPECT_EQ(ch->callsOf("open").back().args["url"], addressOf(d, 480));
  EXPECT_EQ(ch->callsOf("seek").back().args["positionMs"], 12000);
  EXPECT_EQ(k.positionMs(), 12000);
  EXPECT_EQ(ch->livePlayers().size(), 1u);
  EXPECT_NE(playerId(), old);
  EXPECT_EQ(prefs::instance().getInt(KvVideoController::kQualityKey), 480);
  // Automatic picks 720: a switch. Automatic again on 720 only says so.
  run(k.setAutoQuality());
  EXPECT_EQ(k.rendition()->q, 720);
  const size_t opens = ch->callsOf("open").size();
  const int64_t seq = k.toastSeq();
  run(k.setAutoQuality());
  EXPECT_EQ(k.toast(), "已切换到自动(720P)");
  EXPECT_EQ(k.toastSeq(), seq + 1);
  EXPECT_EQ(ch->callsOf("open").size(), opens);
  // The next controller starts at the saved preference.
  run(k.setQuality(video::Rendition{360, ""}));
  c->dispose();
  auto& next = open(detail());
  EXPECT_EQ(next.rendition()->q, 360);
}

// Positions the player sends while a seek is on its way are from the old place: the
// reported point stays the target until the seek lands.
TEST_F(KvVideoControllerTest, ASeekHoldsItsTargetUntilThePlayerIsThere) {
  serve();
  auto& k = open(detail());
  land();
  const std::string id = playerId();
  ch->holdSeeks = true;
  k.seekTo(30s);
  ch->position(id, 1200);
  land();
  EXPECT_EQ(k.positionMs(), 30000);
  c->dispose();
  const auto sent = reportsAfter(1);
  EXPECT_EQ(sent.back()["position_ms"], 30000);

  auto& next = open(detail());
  land();
  next.seekTo(20s);
  land();
  ch->releaseSeeks();
  land();
  ch->position(playerId(), 20400);
  land();
  EXPECT_EQ(next.positionMs(), 20400);
}

TEST_F(KvVideoControllerTest, KeepsPlayingAcrossAViewChangeUntilPaused) {
  serve();
  auto& k = open(detail());
  land();
  ASSERT_TRUE(k.playing());
  const auto plays = [&] { return ch->callsOf("play").size(); };
  const size_t before = plays();
  k.keepPlayingAcrossViewChange();
  ch->playing(playerId(), false);  // the platform stopped it on the move
  test_loop::advance(250ms, {.step = 50ms});
  EXPECT_EQ(plays(), before);
  test_loop::advance(100ms, {.step = 50ms});
  EXPECT_EQ(plays(), before + 1);
  ch->playing(playerId(), false);
  test_loop::advance(500ms, {.step = 50ms});
  EXPECT_EQ(plays(), before + 2);
  // A pause in between cancels the restarts.
  land();
  k.keepPlayingAcrossViewChange();
  run(k.pause());
  test_loop::advance(1s, {.step = 50ms});
  EXPECT_EQ(plays(), before + 2);
  EXPECT_FALSE(k.playing());
}

TEST_F(KvVideoControllerTest, TheEndOfAPartIsSignalledOnce) {
  serve();
  auto& k = open(detail());
  std::vector<int64_t> ended;
  k.onPartEnded = [&](int64_t idx) { ended.push_back(idx); };
  land();
  ch->ended(playerId());
  ch->position(playerId(), 60000);
  land();
  EXPECT_TRUE(k.ended());
  EXPECT_EQ(ended, std::vector<int64_t>{0});
  k.seekTo(10s);  // back before the end: a later end counts again
  EXPECT_FALSE(k.ended());
  land();
  ASSERT_FALSE(ch->callsOf("seek").empty());
  EXPECT_EQ(ch->callsOf("seek").back().args["positionMs"], 10000);
  ch->ended(playerId());
  land();
  EXPECT_EQ(ended, (std::vector<int64_t>{0, 0}));
  // A player error later shows the retry text.
  ch->error(playerId(), "decoder gone");
  land();
  EXPECT_EQ(k.error(), KvVideoController::kLoadFailed);
}

TEST_F(KvVideoControllerTest, SettingsAreClampedAndReachThePlayer) {
  serve();
  VideoDetail d = detail();
  d.parts[1].w = 720;
  d.parts[1].h = 1280;
  c = KvVideoController::create(d, 7, api_);  // clamped to the last part
  EXPECT_EQ(c->partIndex(), 1);
  EXPECT_TRUE(c->isVertical());
  // Before a player: a seek is where the next open starts, clamped to the part.
  c->seekTo(-3s);
  EXPECT_EQ(c->positionMs(), 0);
  c->seekTo(99s);
  EXPECT_EQ(c->positionMs(), 40000);
  c->seekTo(12s);
  c->setSpeed(3.0);
  EXPECT_EQ(c->speed(), 2.0);
  c->setVolume(1.7);
  EXPECT_EQ(c->volume(), 1.0);
  c->setBrightness(-0.2);
  EXPECT_EQ(c->brightness(), 0.0);
  run(c->initialize());
  land();
  EXPECT_EQ(ch->callsOf("seek").back().args["positionMs"], 12000);
  EXPECT_EQ(ch->callsOf("setRate").back().args["rate"], 2.0);
  EXPECT_EQ(ch->callsOf("setVolume").back().args["volume"], 1.0);
  EXPECT_EQ(c->positionMs(), 12000);
  c->setSpeed(std::nan(""));
  EXPECT_EQ(c->speed(), 1.0);
  c->startBoost();
  land();
  EXPECT_TRUE(c->boosting());
  EXPECT_EQ(ch->callsOf("setRate").back().args["rate"], 3.0);
  c->endBoost();
  land();
  EXPECT_EQ(ch->callsOf("setRate").back().args["rate"], 1.0);
  int changes = 0;
  c->changed.connect([&] { ++changes; });
  c->setFullscreen(false);
  EXPECT_EQ(changes, 0);
  c->setFullscreen(true);
  EXPECT_EQ(changes, 1);
  // The current part while it plays: nothing; while an error shows: opened again.
  const size_t opens = ch->callsOf("open").size();
  run(c->switchPart(1));
  EXPECT_EQ(ch->callsOf("open").size(), opens);
  ch->error(playerId(), "lost");
  land();
  ASSERT_EQ(c->error(), KvVideoController::kLoadFailed);
  run(c->switchPart(1));
  EXPECT_EQ(ch->callsOf("open").size(), opens + 1);
  EXPECT_FALSE(c->error());
  // Out of range: nothing.
  run(c->switchPart(2));
  run(c->switchPart(-1));
  EXPECT_EQ(ch->callsOf("open").size(), opens + 1);
}

}  // namespace
