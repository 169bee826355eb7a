// The demo user's personal lists as `make run` serves them, read through the video client.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/video/api.h"
#include "area_auth.h"
#include "area_video.h"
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
  // Pages by cursor: 40 ledger entries, every history entry (the lists' 200 and the other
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
            40u);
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
