// The player on the real audio plugin (a test sink), playing tones the fake platform
// makes: tracks play through with a report each and the standby opening the next ahead;
// a next by hand past the standby leaves one track sounding; a link refused mid-play is
// fetched again and playback resumes where it was.
#include <kvembed/kvembed.h>

#include <set>

#include "audio_player/audio_player_plugin.h"
#include "player_fixture.h"
#include "runtime/audio_player.h"

namespace {

class PluginPlayerTest : public PlayerBase {
 protected:
  PluginPlayerTest() {
    makePlayer([this] { return music::pluginBackend(&messenger); });
    player->ticked.connect([this] { positions.push_back(player->position().count()); });
  }
  // The player goes before the messenger its backend talks through.
  ~PluginPlayerTest() override {
    test_loop::await(player->dispose());
    settle();
    player.reset();
  }
  // When each request for a track's files arrived, as an index into the request log.
  std::vector<size_t> fileRequests(const std::string& tid) {
    std::vector<size_t> out;
    const auto& all = fp.requests();
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i].path.rfind("/music/v1/files/" + tid + "/", 0) == 0) out.push_back(i);
    return out;
  }
  std::optional<size_t> reportOf(const std::string& tid) {
    const auto& all = fp.requests();
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i].method == "POST" && all[i].path == "/music/v1/tracks/" + tid + "/play") return i;
    return std::nullopt;
  }

  kvembed::Messenger messenger;
  std::shared_ptr<void> plugin = audio_player_plugin::attach(messenger, nullptr, {"fakesink sync=true", 50});
  std::vector<int64_t> positions;
};

TEST_F(PluginPlayerTest, ThreeTracksPlayThroughFromTheStandby) {
  const music::Tracks q = {served("一", 1000), served("二", 1000), served("三", 1000)};
  detach(player->playContext(q, "daily"));
  auto& plays = fp.model<area_music::Model>().plays;
  ASSERT_TRUE(test_loop::runUntil([&] { return plays.size() >= 3; }, std::chrono::seconds(60)));
  detach(player->clearQueue());
  settle();
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(plays[i].tid, q[i]->tid);
    EXPECT_GE(plays[i].body["ms_listened"].get<int64_t>(), 700);
    EXPECT_LE(plays[i].body["ms_listened"].get<int64_t>(), 1000);
  }
  // Tracks 2 and 3 were opened on the standby while the one before played: nothing of
  // theirs was fetched between the report of the track before and their own.
  for (size_t i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto files = fileRequests(q[i]->tid);
    const auto before = reportOf(q[i - 1]->tid), own = reportOf(q[i]->tid);
    ASSERT_TRUE(before && own);
    ASSERT_FALSE(files.empty());
    EXPECT_LT(files.front(), *before);
    for (size_t f : files) EXPECT_FALSE(f > *before && f < *own) << "fetched again at " << f;
  }
}

// 下一首 by hand while the next track waits prepared on the standby: the track left behind
// stops sounding (a pipeline that sounds is one that reports positions).
TEST_F(PluginPlayerTest, NextByHandWithFiveSecondsLeftLeavesOnePipelineSounding) {
  // The second is long enough that its own next is not opened in the time looked at.
  const music::Tracks q = {served("长", 8000), served("也长", 15000)};
  struct Heard {
    std::string player;
    int64_t ms;
  };
  std::vector<Heard> heard;
  const uint64_t token = messenger.listen(audio_player::kChannel, [&](const nlohmann::json& e) {
    if (e.value("event", "") == "position") heard.push_back({e.value("playerId", ""), e.value("positionMs", int64_t(0))});
  });
  detach(player->playContext(q, "daily"));
  // With 10 s or less left the next track opens on the standby at once; at 5 s left, next.
  ASSERT_TRUE(test_loop::runUntil([&] { return player->position().count() >= 3000 && !fileRequests(q[1]->tid).empty(); },
                                  std::chrono::seconds(30)));
  const size_t pressed = heard.size();
  const std::string first = heard.back().player;
  detach(player->next());
  ASSERT_TRUE(test_loop::runUntil([&] { return player->current() == q[1] && player->position().count() >= 1500; },
                                  std::chrono::seconds(30)));
  messenger.unlisten(token);
  // The pause reaches the old pipeline within a tick or two; the last ticks are one
  // player's, the new track's.
  ASSERT_GT(heard.size(), pressed + 10);
  std::set<std::string> lately;
  for (size_t i = heard.size() - 8; i < heard.size(); ++i) lately.insert(heard[i].player);
  EXPECT_EQ(lately.size(), 1u) << "two pipelines sound at once";
  EXPECT_EQ(lately.count(first), 0u) << "the track left behind played on";
}

TEST_F(PluginPlayerTest, ALinkRefusedMidPlayIsRefreshed) {
  auto t = served("晚风", 3000);
  auto& m = fp.model<area_music::Model>();
  // The first link lives one second; the file under it arrives a little faster than it
  // plays and is cut after 1.5 s of sound, so its next request meets an expired link.
  m.linkSeconds = 1;
  fake::Fault cut = fake::Fault::trickle(4096, std::chrono::milliseconds(100));
  cut.dropAfterBytes = 48000;
  fp.fault("GET", "/music/v1/files/{tid}/{file}", cut.times(1));
  detach(player->playContext({t}, "daily"));
  ASSERT_TRUE(test_loop::runUntil([&] { return m.streamFetches[t->tid] >= 1; }));
  m.linkSeconds = 600;
  ASSERT_TRUE(test_loop::runUntil([&] { return !m.plays.empty(); }, std::chrono::seconds(60)));
  detach(player->clearQueue());
  settle();
  EXPECT_GE(m.expiredRefusals[t->tid], 1);
  EXPECT_GE(m.streamFetches[t->tid], 2) << "a fresh link after the refusal";
  EXPECT_TRUE(notices.empty()) << notices.front();
  // It went on from where it was, not from the start, and played to the end.
  EXPECT_GE(m.plays[0].body["ms_listened"].get<int64_t>(), 1500);
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(m.plays.size(), 1u);
}

}  // namespace
