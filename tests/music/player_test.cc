// The music player on a fake backend and a virtual clock, against the fake platform:
// steps per mode, queue operations, broken tracks, link freshness, recovery, the
// listening count and its reports, quality, sleep, and starts that overtake each other.
#include "player_fixture.h"

#include "app/destinations.h"
#include "app/session.h"
#include "support/temp_dir.h"

#include <set>

namespace {

using music::MusicMode;
using music::Tracks;

Tracks offlineQueue(int n) {
  Tracks out;
  for (int i = 0; i < n; ++i) out.push_back(PlayerTest::offline(std::string("t") + std::to_string(i)));
  return out;
}

TEST_F(PlayerTest, StepIndexPerMode) {
  makePlayer();
  run(player->playContext(offlineQueue(3), "daily", 2));
  struct Row {
    const char* name;
    MusicMode mode;
    int from;
    int step;
    int want;
  };
  const std::vector<Row> rows = {
      {"loop wraps forward", MusicMode::listLoop, 2, +1, 0}, {"loop wraps back", MusicMode::listLoop, 0, -1, 2},
      {"loop middle", MusicMode::listLoop, 1, +1, 2},        {"single moves by hand", MusicMode::single, 2, +1, 0},
      {"single back", MusicMode::single, 0, -1, 2},
  };
  for (const auto& r : rows) {
    player->setMode(r.mode);
    run(player->playAt(r.from));
    EXPECT_EQ(player->_stepIndex(r.step), r.want) << r.name;
  }
  // One track: every step restarts it.
  run(player->playContext(offlineQueue(1), "daily"));
  EXPECT_EQ(player->_stepIndex(+1), 0);
  EXPECT_EQ(player->_stepIndex(-1), 0);

  // Shuffle: each track once per order; past the end a new order; back from the first
  // entry to the last of the same order.
  run(player->playContext(offlineQueue(5), "daily", 3));
  player->setMode(MusicMode::shuffle);
  EXPECT_EQ(player->order().front(), 3);
  std::set<int> seen{3};
  const std::vector<int> first = player->order();
  for (int i = 0; i < 4; ++i) seen.insert(player->_stepIndex(+1));
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_EQ(player->orderPos(), 4);
  player->_stepIndex(+1);
  EXPECT_EQ(player->orderPos(), 0);
  const std::vector<int> second = player->order();
  EXPECT_EQ(std::set<int>(second.begin(), second.end()).size(), 5u);
  EXPECT_EQ(player->_stepIndex(-1), second.back());
  EXPECT_EQ(player->orderPos(), 4);
}

TEST_F(PlayerTest, QueueOperations) {
  makePlayer();
  Tracks dup = offlineQueue(3);
  dup.insert(dup.begin() + 1, offline("t0"));
  dup.push_back(offline(""));
  run(player->playContext(dup, "daily", 9));  // beyond the end: the last one
  ASSERT_EQ(player->queue().size(), 3u);
  EXPECT_EQ(player->index(), 2);
  EXPECT_EQ(player->current()->tid, "t2");
  EXPECT_TRUE(player->playing());
  EXPECT_EQ(be->plays().back(), "http://127.0.0.1:1/t2");
  run(player->playContext({offline("")}, "x"));  // nothing left: nothing happens
  EXPECT_EQ(player->context(), "daily");

  // playTrack: a queued id restarts it there; a new one goes after the current.
  run(player->playTrack(offline("t0")));
  EXPECT_EQ(player->index(), 0);
  run(player->playTrack(offline("n1")));
  EXPECT_EQ(player->index(), 1);
  EXPECT_EQ(player->queue()[1]->tid, "n1");
  EXPECT_EQ(player->context(), "link");

  // insertNext: the current changes nothing; a queued one moves after the current.
  const size_t before = be->calls.size();
  player->insertNext(offline("n1"));
  EXPECT_EQ(player->queue().size(), 4u);
  player->insertNext(offline("t2"));
  std::vector<std::string> ids;
  for (const auto& t : player->queue()) ids.push_back(t->tid);
  EXPECT_EQ(ids, (std::vector<std::string>{"t0", "n1", "t2", "t1"}));
  EXPECT_EQ(be->calls.size(), before) << "insertNext starts nothing";

  // reorder: the index follows the moved and the shifted entries.
  struct Move {
    int from, to, index, want;
  };
  const std::vector<Move> moves = {{1, 3, 1, 3}, {0, 3, 2, 1}, {3, 0, 1, 2}, {0, 1, 3, 3}, {2, 2, 1, 1}, {0, 9, 1, 1}};
  for (const auto& m : moves) {
    run(player->playAt(m.index));
    player->reorder(m.from, m.to);
    EXPECT_EQ(player->index(), m.want) << m.from << "→" << m.to << " at " << m.index;
  }

  // removeAt: the current while paused starts the next one playing; another shifts the index.
  run(player->playAt(2));
  run(player->toggle());
  EXPECT_FALSE(player->playing());
  const std::string after = player->queue()[3]->tid;
  run(player->removeAt(2));
  EXPECT_EQ(player->current()->tid, after);
  EXPECT_TRUE(player->playing());
  run(player->removeAt(0));
  EXPECT_EQ(player->index(), 1);
  EXPECT_EQ(player->current()->tid, after);

  run(player->clearQueue());
  EXPECT_TRUE(player->queue().empty());
  EXPECT_EQ(player->index(), -1);
  EXPECT_FALSE(player->playing());
  EXPECT_EQ(player->context(), "");
  EXPECT_EQ(be->calls.back(), "stop");

  // Into an empty queue: current, not playing; toggling starts it (it was never opened).
  player->insertNext(offline("solo"));
  EXPECT_EQ(player->current()->tid, "solo");
  EXPECT_FALSE(player->playing());
  run(player->toggle());
  EXPECT_TRUE(player->playing());
  EXPECT_EQ(be->plays().back(), "http://127.0.0.1:1/solo");
  // Removing the only track leaves the player idle.
  run(player->removeAt(0));
  EXPECT_EQ(player->index(), -1);
  EXPECT_FALSE(player->current());
}

TEST_F(PlayerTest, TwoBrokenTracksSkipThenStop) {
  makePlayer();
  Tracks q = {offline("bad1"), offline("bad2")};
  q[0]->title = "坏一";
  q[1]->title = "坏二";
  run(player->playContext({offline("warm")}, "x"));
  be->failing = {"bad"};
  run(player->playContext(q, "daily"));
  until([&] { return notices.size() == 2; });
  EXPECT_EQ(notices, (std::vector<std::string>{"「坏一」暂时放不了,已跳到下一首", "「坏二」暂时放不了"}));
  EXPECT_FALSE(player->playing());
  EXPECT_FALSE(player->loading());
  EXPECT_EQ(player->current()->tid, "bad2");
  EXPECT_EQ(*player->notice(), "「坏二」暂时放不了");
  EXPECT_EQ(fp.model<area_music::Model>().plays.size(), 0u) << "no report for skipped tracks";
}

TEST_F(PlayerTest, LinksAreRefetchedFromTwoMinutesBeforeExpiry) {
  makePlayer();
  auto t = served("晚风");
  auto& fetches = fp.model<area_music::Model>().streamFetches;
  struct Row {
    int seconds;
    int wantFetches;
  };
  for (const Row r : {Row{119, 1}, Row{121, 0}}) {
    fetches.clear();
    t->stream = music::MStream{"/music/v1/files/x/std.wav", std::nullopt,
                               kv_clock::now() + std::chrono::seconds(r.seconds)};
    run(player->playContext({t}, "daily"));
    EXPECT_EQ(fetches[t->tid], r.wantFetches) << r.seconds << " s left";
  }
  // A fresh link was stored on the record itself, and played from the API origin.
  fetches.clear();
  t->stream.reset();
  run(player->playTrack(t));
  EXPECT_EQ(fetches[t->tid], 1);
  ASSERT_TRUE(t->stream);
  EXPECT_EQ(be->plays().back(), fp.origin() + t->stream->std);
  // Only http and https leave for the backend.
  const size_t played = be->plays().size();
  auto local = offline("local");
  local->stream = music::MStream{"file:///etc/passwd", std::nullopt, std::nullopt};
  run(player->playContext({local}, "x"));
  until([&] { return !notices.empty(); });
  EXPECT_EQ(be->plays().size(), played);
  EXPECT_EQ(notices.back(), "「local」暂时放不了");
}

TEST_F(PlayerTest, RecoveryAndTheSamePointFailingAgain) {
  makePlayer();
  auto t = served("晚风", 60000);
  run(player->playContext({t}, "daily"));
  auto& fetches = fp.model<area_music::Model>().streamFetches;
  fetches.clear();
  ticks(200, 5000);
  be->onError.emit("souphttpsrc: Forbidden");
  until([&] { return be->calls.back() == "seek 5000"; });
  EXPECT_EQ(fetches[t->tid], 1);
  EXPECT_EQ(be->calls.back(), "seek 5000");
  EXPECT_TRUE(player->playing());
  // Played on past the point by more than 2 s: a new error recovers again.
  be->onPosition.emit(Ms(0));
  ticks(5000, 7200);
  be->onError.emit("again");
  until([&] { return be->calls.back() == "seek 7200"; });
  EXPECT_EQ(fetches[t->tid], 2);
  // Failing again before 2 s past it: a failed start; the only track stops.
  ticks(7400, 8000);
  be->onError.emit("again");
  until([&] { return !player->playing(); });
  EXPECT_EQ(fetches[t->tid], 2);
  EXPECT_EQ(notices.back(), "「晚风」暂时放不了");
  // Paused or idle, errors are ignored.
  be->onError.emit("late");
  settle();
  EXPECT_EQ(fetches[t->tid], 2);
}

TEST_F(PlayerTest, ListeningIsCountedAndReported) {
  makePlayer();
  auto t = served("晚风", 5000);
  run(player->playContext({t}, "chart:hot"));
  ticks(200, 1000);          // 1000 counted
  be->onPosition.emit(Ms(4000));  // a jump
  be->onPosition.emit(Ms(4200));  // 200
  be->onPosition.emit(Ms(3000));  // backwards
  be->onPosition.emit(Ms(3200));  // 200
  EXPECT_EQ(player->listenedMs(), 1400);
  be->onComplete.emit();     // the remainder 1800
  until([&] { return reports().size() == 1 && player->playing() && !player->loading(); });
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0]["ms_listened"], 3200);
  EXPECT_EQ(reports()[0]["context"], "chart:hot");
  EXPECT_EQ(reports()[0]["device_id"], player->deviceId());
  // A seek is not listening.
  run(player->seekTo(Ms(9999)));
  EXPECT_EQ(player->position(), Ms(5000));
  run(player->seekTo(Ms(-5)));
  EXPECT_EQ(player->position(), Ms(0));
  be->onPosition.emit(Ms(200));
  EXPECT_EQ(player->listenedMs(), 200);
}

TEST_F(PlayerTest, SingleModeReportsEachPlay) {
  makePlayer();
  auto t = served("晚风", 1000);
  player->setMode(MusicMode::single);
  run(player->playContext({t, served("海边")}, "daily"));
  for (int round = 0; round < 2; ++round) {
    ticks(200, 1000);
    be->onComplete.emit();
    until([&] { return reports().size() == size_t(round) + 1 && player->playing() && !player->loading(); });
  }
  ASSERT_EQ(reports().size(), 2u);
  for (const auto& r : reports()) EXPECT_EQ(r["ms_listened"], 1000);
  EXPECT_EQ(player->current()->tid, t->tid);
  EXPECT_EQ(fp.model<area_music::Model>().plays[1].tid, t->tid);
}

TEST_F(PlayerTest, QualityChangeKeepsTheCount) {
  makePlayer();
  auto t = served("晚风", 60000);
  run(player->playContext({t}, "daily"));
  ticks(200, 3000);
  run(player->setQuality("hq"));
  EXPECT_EQ(prefs::instance().getString(music::kQualityKey), "hq");
  EXPECT_NE(be->plays().back().find("hq.wav"), std::string::npos);
  EXPECT_EQ(be->calls.back(), "seek 3000");
  EXPECT_EQ(player->listenedMs(), 3000);
  ticks(3200, 4000);
  run(player->next());
  EXPECT_EQ(reports().back()["ms_listened"], 4000);
  // While paused nothing is re-opened.
  run(player->toggle());
  const size_t plays = be->plays().size();
  run(player->setQuality("std"));
  EXPECT_EQ(be->plays().size(), plays);
}

TEST_F(PlayerTest, SleepTimerAndAfterThisTrack) {
  makePlayer();
  run(player->playContext(offlineQueue(2), "daily"));
  player->setSleepTimer(std::chrono::minutes(15));
  EXPECT_EQ(*player->sleepRemaining(), std::chrono::minutes(15));
  test_loop::advance(std::chrono::minutes(14), {.step = std::chrono::minutes(1), .each = Ms(0), .after = Ms(0)});
  EXPECT_TRUE(player->playing());
  test_loop::advance(std::chrono::minutes(1), {.step = std::chrono::seconds(30), .each = Ms(0), .after = Ms(0)});
  settle();
  EXPECT_FALSE(player->playing());
  EXPECT_FALSE(player->sleepRemaining());
  EXPECT_EQ(notices.back(), "已按设置停下");
  EXPECT_EQ(player->current()->tid, "t0");

  run(player->playAt(0));
  player->setSleepTimer(std::chrono::minutes(30));
  player->setSleepAfterTrack();
  EXPECT_FALSE(player->sleepRemaining());
  ticks(200, 1000);
  be->onComplete.emit();
  until([&] { return !player->sleepAfterTrack(); });
  EXPECT_FALSE(player->playing());
  EXPECT_EQ(player->index(), 0) << "the index stays";
  EXPECT_EQ(notices.back(), "已按设置停下");
  // The 30 minutes were cancelled with it.
  notices.clear();
  test_loop::advance(std::chrono::minutes(31), {.step = std::chrono::minutes(5), .each = Ms(0), .after = Ms(0)});
  EXPECT_TRUE(notices.empty());
}

TEST_F(PlayerTest, AHeldStartIsOvertaken) {
  makePlayer();
  auto a = served("甲");
  auto b = served("乙");
  auto& m = fp.model<area_music::Model>();
  m.holdStream = true;
  detach(player->playContext({a, b}, "daily"));
  ASSERT_TRUE(test_loop::runUntil([&] { return m.heldStream.size() == 1; }));
  detach(player->playAt(1));
  ASSERT_TRUE(test_loop::runUntil([&] { return m.heldStream.size() == 2; }));
  area_music::releaseStreams(fp);
  until([&] { return !player->loading(); });
  settle();
  ASSERT_EQ(be->plays().size(), 1u);
  EXPECT_NE(be->plays()[0].find(b->tid), std::string::npos);
  EXPECT_EQ(player->current()->tid, b->tid);
  EXPECT_TRUE(player->playing());
  EXPECT_FALSE(player->loading());
}

TEST_F(PlayerTest, ASlowReportDelaysTheNextStart) {
  makePlayer();
  auto a = served("甲");
  auto b = served("乙");
  run(player->playContext({a, b}, "daily"));
  ticks(200, 600);
  auto& m = fp.model<area_music::Model>();
  m.holdPlay = true;
  detach(player->next());
  ASSERT_TRUE(test_loop::runUntil([&] { return m.heldPlay.size() == 1; }));
  EXPECT_EQ(be->plays().size(), 1u);
  area_music::releasePlays(fp);
  until([&] { return be->plays().size() == 2 && !player->loading(); });
  EXPECT_EQ(player->current()->tid, b->tid);
  EXPECT_EQ(be->plays().size(), 2u);
}

TEST_F(PlayerTest, SettingsLoadOnce) {
  prefs::instance().setString(music::kQualityKey, "lossless");
  prefs::instance().setString(music::kModeKey, "shuffle");
  makePlayer();
  run(player->load());
  EXPECT_EQ(player->quality(), "std");
  EXPECT_EQ(player->mode(), MusicMode::shuffle);
  const std::string id = player->deviceId();
  EXPECT_EQ(id.size(), 16u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(prefs::instance().getString(music::kDeviceIdKey), id);
  player->cycleMode();
  EXPECT_EQ(prefs::instance().getString(music::kModeKey), "listLoop");
  player->cycleMode();
  EXPECT_EQ(prefs::instance().getString(music::kModeKey), "single");
  // A second player of the run keeps the stored id.
  run(player->dispose());
  makePlayer();
  run(player->load());
  EXPECT_EQ(player->deviceId(), id);
  EXPECT_EQ(player->mode(), MusicMode::single);
}

}  // namespace

namespace {

// The home's entries: the notice hook is the owner's until that owner clears it; a
// sign-out empties the queue of the app's one player.
TEST_F(PlayerTest, HomeEntriesOfTheAppPlayer) {
  session::setRootApi(&api);
  Destinations::Home h = destinations::installed().home;
  ASSERT_TRUE(h.musicStart && h.musicClearQueue && h.musicNoticeClear);
  int home = 0, other = 0;
  std::vector<std::string> shown;
  h.musicStart(&home, [&](const std::string& t) { shown.push_back(t); });
  music::MusicPlayer& app = music::MusicPlayer::instance();
  ASSERT_TRUE(app.onNotice);
  app.onNotice("你好");
  EXPECT_EQ(shown, (std::vector<std::string>{"你好"}));
  h.musicNoticeClear(&other);
  EXPECT_TRUE(app.onNotice) << "another owner's clear leaves it";
  h.musicNoticeClear(&home);
  EXPECT_FALSE(app.onNotice);
  app.insertNext(offline("t9"));
  EXPECT_EQ(app.queue().size(), 1u);
  h.musicClearQueue();
  settle();
  EXPECT_TRUE(app.queue().empty());
  EXPECT_EQ(app.index(), -1);
  // Every test (and every run) may give the app a new store: the player writes to the one
  // of the moment, never to one that was closed.
  TempDir next;
  prefs::useStoreAt(next.file("prefs.sqlite"));
  app.cycleMode();
  EXPECT_EQ(prefs::instance().getString(music::kModeKey), music::modeName(app.mode()));
  prefs::useStoreAt(dir() + "/prefs.sqlite");
  session::setRootApi(nullptr);
}

}  // namespace
