// The danmaku controller against the fake platform on a virtual clock: segments in view
// and the next, the 15-second failure window, late replies of an old part, sends (the
// fixed refusals, the sent list, display switched on, a segment not loaded yet still
// fetched and merged), deletes, block limits and the settings read once per run.
#include <gtest/gtest.h>

#include "app/video/api.h"
#include "app/video/danmaku/danmaku_controller.h"
#include "area_video.h"
#include "runtime/prefs.h"
#include "support/main_loop.h"
#include "support/signed_in.h"

using namespace std::chrono_literals;

namespace {

using video::Danmaku;
using video::DanmakuController;
using video::DanmakuSettings;
using video::Json;

class DanmakuControllerTest : public SignedInTest {
 protected:
  DanmakuControllerTest() {
    DanmakuController::resetForTests();
    up = fp.signedInUser("UP").first;
    vid = area_video::addVideo(fp, up.id, "十三分钟", {780000, 60000});
    part = model().videos.at(vid).parts[0].id;
    other = model().videos.at(vid).parts[1].id;
    for (int64_t t : {1000, 400000, 750000, 760000}) area_video::addDanmaku(fp, part, up.id, {{"time_ms", t}, {"text", "x"}});
    area_video::addDanmaku(fp, other, up.id, {{"time_ms", 5}, {"text", "另一P"}});
  }
  ~DanmakuControllerTest() override {
    if (c) c->dispose();
    DanmakuController::resetForTests();
  }
  area_video::Model& model() { return fp.model<area_video::Model>(); }
  // The segments asked for so far, in order ("<part>:<n>").
  std::vector<std::string> asked() {
    std::vector<std::string> out;
    for (const auto& r : fp.requests())
      if (r.method == "GET" && r.path.ends_with("/danmaku"))
        out.push_back(r.path.substr(std::string("/video/v1/parts/").size(), r.path.size() - 24) + ":" +
                      r.rawQuery.substr(std::string("segment=").size()));
    return out;
  }
  std::string seg(int64_t partId, int n) { return std::to_string(partId) + ":" + std::to_string(n); }
  // Runs the loop until `done` holds (replies come over real sockets).
  void landUntil(const std::function<bool()>& done) { ASSERT_TRUE(test_loop::runUntil(done, 5s)); }
  // Lets whatever is on the way land when nothing shows it.
  void land() { test_loop::spin(150ms); }
  std::vector<std::string> askedSorted() {
    auto a = asked();
    std::sort(a.begin(), a.end());
    return a;
  }
  std::vector<int64_t> times() {
    std::vector<int64_t> out;
    for (const Danmaku& d : c->items()) out.push_back(d.timeMs);
    return out;
  }
  std::shared_ptr<DanmakuController> make(bool allowed = true) { return c = DanmakuController::create(allowed, false, api_); }

  test_loop::VirtualClock clock;
  video::VideoApi api_{api};
  std::shared_ptr<DanmakuController> c;
  fake::User up;
  std::string vid;
  int64_t part = 0, other = 0;
};

TEST_F(DanmakuControllerTest, SegmentsInViewAndTheNext) {
  make();
  int changes = 0;
  c->changed.connect([&] { ++changes; });
  c->attachPart(part, 780000);
  EXPECT_EQ(c->segmentCount(), 3);
  landUntil([&] { return times().size() == 2 && !c->density().empty(); });
  EXPECT_EQ(askedSorted(), (std::vector<std::string>{seg(part, 0), seg(part, 1)}));
  EXPECT_EQ(times(), (std::vector<int64_t>{1000, 400000}));
  EXPECT_EQ(c->density().size(), 156u);
  EXPECT_EQ(c->bucketMs(), 5000);
  EXPECT_GT(changes, 2);
  fp.clearRequests();
  c->onPosition(750000);  // 12:30: only the third segment is missing
  landUntil([&] { return times().size() == 4; });
  EXPECT_EQ(asked(), (std::vector<std::string>{seg(part, 2)}));
  EXPECT_EQ(times(), (std::vector<int64_t>{1000, 400000, 750000, 760000}));
  // The same part again changes nothing; a part of no length has one segment until a reply says more.
  const int64_t revision = c->revision();
  c->attachPart(part, 780000);
  EXPECT_EQ(c->revision(), revision);
  c->attachPart(other, 0);
  EXPECT_EQ(c->segmentCount(), 1);
  model().segments = 4;
  landUntil([&] { return c->segmentCount() == 4; });
}

TEST_F(DanmakuControllerTest, AFailedSegmentIsAskedAgainAfterFifteenSeconds) {
  make();
  c->attachPart(part, 780000);
  landUntil([&] { return times().size() == 2; });
  fp.fault("GET", "/video/v1/parts/{id}/danmaku", fake::Fault::reply(503, R"({"detail":"忙"})").times(1));
  fp.clearRequests();
  c->onPosition(750000);
  land();
  EXPECT_EQ(asked().size(), 1u);
  kv_clock::advance(10s);
  c->onPosition(750000);
  land();
  EXPECT_EQ(asked().size(), 1u);  // 10 s on: not yet
  kv_clock::advance(6s);
  c->onPosition(750000);
  landUntil([&] { return times().size() == 4; });
  EXPECT_EQ(asked().size(), 2u);  // 16 s on: again
}

TEST_F(DanmakuControllerTest, AnOldPartsLateReplyIsDropped) {
  make();
  model().holdSegments = true;
  c->attachPart(part, 780000);
  ASSERT_TRUE(test_loop::runUntil([&] { return model().held.size() == 2; }));
  model().holdSegments = false;
  c->attachPart(other, 60000);
  landUntil([&] { return c->items().size() == 1; });
  area_video::releaseSegments(fp);
  land();
  ASSERT_EQ(c->items().size(), 1u);
  EXPECT_EQ(c->items()[0].text, "另一P");
}

// A segment reply saying danmaku are off turns them off for this video: nothing shows
// and sends are refused before any request, as they are before a part is attached.
TEST_F(DanmakuControllerTest, RefusalsBeforeAnyRequest) {
  make();
  fp.clearRequests();
  ApiException early = failure(c->send(0xFFFFFF, 1, 25, "早", 0));
  EXPECT_EQ(early.status, 0);
  EXPECT_EQ(early.message, "视频还没加载好,稍等一下再发");
  model().videos.at(vid).allowDanmaku = false;
  c->attachPart(part, 780000);
  landUntil([&] { return !c->allowed(); });
  land();
  EXPECT_FALSE(c->showing());
  EXPECT_TRUE(c->visible().empty());
  fp.clearRequests();
  const ApiException off = failure(c->send(0xFFFFFF, 1, 25, "关", 0));
  EXPECT_EQ(off.status, 403);
  EXPECT_EQ(off.message, "UP 主关闭了弹幕");
  EXPECT_TRUE(fp.requests().empty());
}

TEST_F(DanmakuControllerTest, SendsShowAtOnceAndKeepTheLastTwenty) {
  make();
  c->attachPart(part, 780000);
  landUntil([&] { return times().size() == 2 && !c->density().empty(); });
  const auto densityBefore = c->density()[0];
  for (int i = 0; i < 25; ++i) run(c->send(0xFFFFFF, 1, 25, "第" + std::to_string(i), 2000 + i));
  EXPECT_EQ(c->sentCount(), 25);
  const auto last20 = c->sentSince(0);
  ASSERT_EQ(last20.size(), 20u);
  EXPECT_EQ(last20.front().text, "第5");
  EXPECT_EQ(last20.back().text, "第24");
  EXPECT_TRUE(c->sentSince(25).empty());
  EXPECT_EQ(c->sentSince(23).size(), 2u);
  EXPECT_TRUE(last20.back().mine);
  EXPECT_EQ(c->density()[0], densityBefore + 25);
  const std::vector<int64_t> all = times();
  EXPECT_EQ(all.size(), 27u);
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));  // each in its place by time

  // Deleting removes it everywhere it was filed.
  run(c->remove(last20.back()));
  EXPECT_EQ(times().size(), 26u);
  for (const Danmaku& d : c->items()) EXPECT_NE(d.id, last20.back().id);
}

TEST_F(DanmakuControllerTest, ASendSwitchesDisplayOnAndSavesIt) {
  make();
  c->attachPart(part, 780000);
  landUntil([&] { return times().size() == 2; });
  run(c->setEnabled(false));
  EXPECT_FALSE(c->showing());
  EXPECT_TRUE(c->visible().empty());
  run(c->send(0xFE0302, 5, 18, "开", 3000));
  EXPECT_TRUE(c->settings().enabled());
  EXPECT_EQ(Json::parse(*prefs::instance().getString(DanmakuController::kSettingsKey))["enabled"], true);
  EXPECT_EQ(c->visible().size(), 3u);
}

// A comment sent into a segment not loaded shows at once; the segment is still fetched
// and its other comments join it (the own one once, by id).
TEST_F(DanmakuControllerTest, ASendBeforeItsSegmentMergesWithTheSegment) {
  make();
  c->attachPart(part, 780000);
  landUntil([&] { return times().size() == 2; });
  const Danmaku own = run(c->send(0xFFFFFF, 1, 25, "抢先", 755000));
  EXPECT_EQ(times(), (std::vector<int64_t>{1000, 400000, 755000}));
  fp.clearRequests();
  c->onPosition(750000);
  landUntil([&] { return times().size() == 5; });
  EXPECT_EQ(asked(), (std::vector<std::string>{seg(part, 2)}));
  EXPECT_EQ(times(), (std::vector<int64_t>{1000, 400000, 750000, 755000, 760000}));

  // And while its segment's reply is on the way: the reply, read before the send, lacks it.
  c->attachPart(other, 60000);
  landUntil([&] { return times().size() == 1; });
  model().holdSegments = true;
  c->attachPart(part, 780000);
  ASSERT_TRUE(test_loop::runUntil([&] { return model().held.size() == 2; }));
  model().holdSegments = false;
  const Danmaku early = run(c->send(0xFFFFFF, 1, 25, "路上", 420000));
  area_video::releaseSegments(fp);
  landUntil([&] { return times().size() == 3; });
  int seen = 0;
  for (const Danmaku& d : c->items()) seen += d.id == early.id;
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(times(), (std::vector<int64_t>{1000, 400000, 420000}));
  EXPECT_TRUE(own.mine);
}

TEST_F(DanmakuControllerTest, BlockListsHaveTheirLimits) {
  make();
  EXPECT_TRUE(run(c->addBlockWord("  Spoiler ")));
  EXPECT_EQ(c->settings().blockWords(), (std::vector<std::string>{"Spoiler"}));
  EXPECT_FALSE(run(c->addBlockWord("SPOILER")));
  EXPECT_FALSE(run(c->addBlockWord("   ")));
  for (int i = 1; i < 100; ++i) EXPECT_TRUE(run(c->addBlockWord(std::string("w").append(std::to_string(i)))));
  EXPECT_FALSE(run(c->addBlockWord("w100")));
  run(c->removeBlockWord("w5"));
  EXPECT_EQ(c->settings().blockWords().size(), 99u);
  for (int i = 0; i < 501; ++i) run(c->blockUser(std::string("u").append(std::to_string(i))));
  EXPECT_EQ(c->settings().blockUsers().size(), 500u);
  EXPECT_EQ(c->settings().blockUsers().front(), "u1");
  run(c->blockUser("u7"));  // listed already
  run(c->blockUser(""));
  EXPECT_EQ(c->settings().blockUsers().size(), 500u);
  run(c->unblockUser("u1"));
  EXPECT_EQ(c->settings().blockUsers().front(), "u2");
  const Json saved = Json::parse(*prefs::instance().getString(DanmakuController::kSettingsKey));
  EXPECT_EQ(saved["block_users"].size(), 499u);
}

// Loaded once per run: a later change in the store is not read; a bad value leaves defaults.
TEST_F(DanmakuControllerTest, SettingsAreReadOncePerRun) {
  make();
  int heard = 0;
  c->changed.connect([&] { ++heard; });
  prefs::instance().setString(DanmakuController::kSettingsKey, R"({"enabled":true,"opacity":0.5})");
  run(DanmakuController::loadSettings());
  EXPECT_DOUBLE_EQ(c->settings().opacity(), 0.5);
  EXPECT_EQ(heard, 1);
  prefs::instance().setString(DanmakuController::kSettingsKey, R"({"opacity":0.3})");
  run(DanmakuController::loadSettings());
  EXPECT_DOUBLE_EQ(c->settings().opacity(), 0.5);
  // Another controller shares the value.
  auto second = DanmakuController::create(true, true, api_);
  EXPECT_DOUBLE_EQ(second->settings().opacity(), 0.5);
  second->dispose();

  DanmakuController::resetForTests();
  prefs::instance().setString(DanmakuController::kSettingsKey, "{not json");
  run(DanmakuController::loadSettings());
  EXPECT_EQ(c->settings(), DanmakuSettings());
}

}  // namespace
