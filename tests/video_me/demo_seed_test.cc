// The demo user's personal lists as `make run` serves them, read through the video client.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/video/api.h"
#include "area_auth.h"
#include "area_video.h"
#include "area_video_creator.h"
#include "area_video_me.h"
#include "support/signed_in.h"

namespace {

class DemoSeedTest : public PlatformTest {
 protected:
  DemoSeedTest() {
    fp.seed();
    const int64_t demo = area_auth::demoUser(fp);
    api.testSession({.token = fp.issueToken(demo), .userId = demo, .name = std::string("demo"), .role = std::string("customer")});
    uid = demo;
  }
  // Everyone the one follow graph has following the user (the video seed's 150 and the
  // other services' seeds).
  size_t fansOf(int64_t id) {
    const auto& f = fp.model<area_video::Model>().follows;
    return size_t(std::count_if(f.begin(), f.end(), [id](const auto& e) { return e.second == id; }));
  }
  int64_t uid = 0;
  video::VideoApi v{api};
};

TEST_F(DemoSeedTest, PersonalListsHoldWhatTheDemoShows) {
  const auto coins = run(v.coins());
  EXPECT_TRUE(coins.contains("coins"));
  EXPECT_TRUE(coins.contains("today_claimed"));
  const auto later = run(v.watchLater());
  EXPECT_EQ(later["max"], 100);
  ASSERT_EQ(later["items"].size(), 30u);
  int invalid = 0;
  for (const auto& e : later["items"]) invalid += e["video"]["invalid"].get<bool>();
  EXPECT_EQ(invalid, 2);
  const auto folders = run(v.folders());
  ASSERT_EQ(folders.size(), 6u);
  int64_t videos = 0, privates = 0, empties = 0;
  for (const auto& f : folders) {
    videos += f.count;
    privates += !f.isPublic && !f.isDefault;
    empties += f.count == 0;
  }
  EXPECT_EQ(videos, 120);
  EXPECT_GE(privates, 1);
  EXPECT_GE(empties, 1);
  // Pages by cursor: every ledger entry, every history entry (the lists' 200 and the other
  // seeds' saved points), 150 fans.
  auto count = [&](auto read) {
    size_t n = 0;
    std::optional<std::string> cursor;
    do {
      auto [items, next] = read(cursor);
      n += items;
      cursor = next;
    } while (cursor);
    return n;
  };
  auto cursorOf = [](const video::Json& r) -> std::optional<std::string> {
    if (r["next_cursor"].is_string()) return r["next_cursor"].get<std::string>();
    return std::nullopt;
  };
  EXPECT_EQ(count([&](std::optional<std::string> c) {
              const auto r = run(v.coins(c));
              return std::make_pair(r["items"].size(), cursorOf(r));
            }),
            fp.model<area_video_me::Model>().ledger[uid].size());
  EXPECT_GE(fp.model<area_video_me::Model>().ledger[uid].size(), 30u);
  EXPECT_EQ(count([&](std::optional<std::string> c) {
              const auto r = run(v.history(c));
              EXPECT_FALSE(r["paused"].get<bool>());
              return std::make_pair(r["items"].size(), cursorOf(r));
            }),
            fp.model<area_video::Model>().history[uid].size());
  EXPECT_GE(fp.model<area_video::Model>().history[uid].size(), 200u);
  EXPECT_EQ(count([&](std::optional<std::string> c) {
              const auto p = run(v.fans(uid, c));
              return std::make_pair(p.items.size(), p.nextCursor);
            }),
            fansOf(uid));
}

// What `make run` shows in two places is one number: fans on the home and in the centre,
// the centre's totals and its rows, each ledger entry's own balance.
TEST_F(DemoSeedTest, OneNumberPerFact) {
  const auto space = run(v.space(uid));
  const auto overview = run(v.creatorOverview());
  EXPECT_EQ(overview["fans"].get<int64_t>(), space.fans);
  EXPECT_EQ(overview["fans"].get<size_t>(), fansOf(uid));
  EXPECT_EQ(overview["totals"]["likes"].get<int64_t>(), space.likes);  // 获赞 on the home
  int64_t views = 0, comments = 0, coins = 0;
  std::optional<std::string> cursor;
  do {
    const auto page = run(v.creatorVideos(cursor, "all"));
    for (const auto& item : page["items"]) {
      views += item["views"].get<int64_t>();
      comments += item["comment_count"].get<int64_t>();
      coins += item["coins"].get<int64_t>();
    }
    cursor = page["next_cursor"].is_string() ? std::optional(page["next_cursor"].get<std::string>()) : std::nullopt;
  } while (cursor);
  EXPECT_GT(views, 100000);
  EXPECT_GT(comments, 0);
  EXPECT_EQ(overview["totals"]["views"], views);
  EXPECT_EQ(overview["totals"]["comments"], comments);
  EXPECT_EQ(overview["totals"]["coins"], coins);
  EXPECT_EQ(overview["coins"], coins);

  // The ledger, newest first: each entry holds the balance after it; one daily coin a day,
  // none today yet; the coins the fans gave are there.
  const auto& ledger = fp.model<area_video_me::Model>().ledger[uid];
  ASSERT_FALSE(ledger.empty());
  EXPECT_EQ(ledger.front()["balance"], run(v.coins())["coins"]);
  std::set<std::string> dailyDays;
  int64_t received = 0;
  for (size_t i = 0; i < ledger.size(); ++i) {
    if (i + 1 < ledger.size()) {
      EXPECT_EQ(ledger[i]["balance"].get<int64_t>(), ledger[i + 1]["balance"].get<int64_t>() + ledger[i]["delta"].get<int64_t>()) << i;
    }
    if (ledger[i]["reason"] == "daily") {
      EXPECT_TRUE(dailyDays.insert(ledger[i]["created_at"].get<std::string>().substr(0, 10)).second);
    }
    if (ledger[i]["reason"] == "coin_receive") received += ledger[i]["delta"].get<int64_t>();
  }
  EXPECT_FALSE(dailyDays.contains(area_video_me::today()));
  EXPECT_FALSE(run(v.coins())["today_claimed"].get<bool>());
  EXPECT_EQ(received, coins);

  // A coin given is booked, with the balance after it.
  const int64_t before = run(v.coins())["coins"].get<int64_t>();
  run(v.coin(area_video::kDemoVid, 1, false));
  const auto after = run(v.coins());
  EXPECT_EQ(after["coins"], before - 1);
  EXPECT_EQ(after["items"][0]["reason"], "coin_give");
  EXPECT_EQ(after["items"][0]["delta"], -1);
  EXPECT_EQ(after["items"][0]["balance"], before - 1);
  EXPECT_EQ(after["items"][0]["video"]["vid"], area_video::kDemoVid);
}

TEST_F(DemoSeedTest, OneDailyCoinAndAtMostFiftyFoldersOfOnesOwn) {
  const auto first = run(v.claimDailyCoin());
  const auto again = run(v.claimDailyCoin());
  EXPECT_TRUE(first["granted"].get<bool>());
  EXPECT_FALSE(again["granted"].get<bool>());
  EXPECT_EQ(again["coins"], first["coins"]);
  EXPECT_TRUE(run(v.coins())["today_claimed"].get<bool>());
  for (int i = 0; i < 45; ++i) run(v.createFolder("夹" + std::to_string(i), false));  // 5 + 45 = 50
  EXPECT_EQ(failure(v.createFolder("第五十一个", false)).status, 422);
}

}  // namespace
