// The fake's personal lists keep the server's limits: a paused history records no views,
// a folder holds 1,000 videos, watch later 100, and a daily coin is one a day.
#include <gtest/gtest.h>

#include "app/video/api.h"
#include "area_video.h"
#include "area_video_me.h"
#include "support/signed_in.h"

namespace {

class FakeListsTest : public SignedInTest {
 protected:
  area_video::Model& vm() { return fp.model<area_video::Model>(); }
  std::vector<std::string> videos(size_t n) {
    const int64_t up = fp.addUser({0, "13900000124", "上传者", "customer"}).id;
    std::vector<std::string> out;
    for (size_t i = 0; i < n; ++i) out.push_back(area_video::addVideo(fp, up, "视频" + std::to_string(i + 1), {60000}));
    return out;
  }
  int64_t partOf(const std::string& vid) { return vm().videos.at(vid).parts.front().id; }
  video::VideoApi v{api};
};

TEST_F(FakeListsTest, APausedHistoryRecordsNoView) {
  const auto vids = videos(2);
  run(v.patchSettings(true));
  run(v.view(vids[0], std::nullopt, partOf(vids[0]), 5000, 5000));
  EXPECT_TRUE(run(v.history())["items"].empty());
  run(v.patchSettings(false));
  run(v.view(vids[1], std::nullopt, partOf(vids[1]), 5000, 5000));
  const auto items = run(v.history())["items"];
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["video"]["vid"], vids[1]);
}

// Favouring, the triple and a move stop at a full folder, changing nothing; a video
// already in it is no new one.
TEST_F(FakeListsTest, AFolderHoldsAThousandVideos) {
  const auto vids = videos(4);
  area_video::Folder& home = area_video::defaultFolderOf(fp, me.id);
  for (size_t i = 0; i < area_video::kFolderVideosMax - 1; ++i) home.videos.emplace_back("sv" + std::to_string(i), fake::stamp());
  run(v.favorite(vids[0]));  // the thousandth
  EXPECT_EQ(home.videos.size(), area_video::kFolderVideosMax);
  const ApiException full = failure(v.favorite(vids[1]));
  EXPECT_EQ(full.status, 422);
  EXPECT_EQ(full.message, "每个收藏夹最多 1,000 个视频");
  EXPECT_EQ(failure(v.triple(vids[1])).status, 422);
  EXPECT_FALSE(vm().videos.at(vids[1]).likedBy.contains(me.id));  // refused whole
  run(v.favorite(vids[0]));  // already in it
  const int64_t other = run(v.createFolder("学做菜", false)).id;
  run(v.favorite(vids[2], std::vector<int64_t>{other}));
  run(v.favorite(vids[3], std::vector<int64_t>{other}));
  EXPECT_EQ(failure(v.moveFavorites(other, {vids[2], vids[3]}, home.id)).status, 422);
  EXPECT_EQ(vm().folders.at(other).videos.size(), 2u);
  home.videos.pop_back();  // room for one
  EXPECT_EQ(failure(v.moveFavorites(other, {vids[2], vids[3]}, home.id)).status, 422);
  run(v.moveFavorites(other, {vids[2]}, home.id));
  EXPECT_EQ(home.videos.size(), area_video::kFolderVideosMax);
  EXPECT_EQ(vm().folders.at(other).videos.size(), 1u);
}

TEST_F(FakeListsTest, WatchLaterHoldsAHundred) {
  const auto vids = videos(area_video::kWatchLaterMax + 1);
  for (int64_t i = 0; i < area_video::kWatchLaterMax; ++i) run(v.addWatchLater(vids[size_t(i)]));
  run(v.addWatchLater(vids[0]));  // already there
  const ApiException full = failure(v.addWatchLater(vids.back()));
  EXPECT_EQ(full.status, 422);
  EXPECT_EQ(full.message, "稍后再看最多 100 个");
  const auto later = run(v.watchLater());
  EXPECT_EQ(later["items"].size(), 100u);
  EXPECT_EQ(later["max"], 100);
}

// One coin a user and day: yesterday's claim does not hold today's back, nor another
// user's.
TEST_F(FakeListsTest, ADailyCoinIsOneAUserAndDay) {
  auto& claimed = fp.model<area_video_me::Model>().claimed;
  claimed.insert({me.id, "2000-01-01"});
  claimed.insert({me.id + 1000, area_video_me::today()});
  EXPECT_FALSE(run(v.coins())["today_claimed"].get<bool>());
  EXPECT_TRUE(run(v.claimDailyCoin())["granted"].get<bool>());
  EXPECT_FALSE(run(v.claimDailyCoin())["granted"].get<bool>());
  EXPECT_TRUE(run(v.coins())["today_claimed"].get<bool>());
  EXPECT_TRUE(claimed.contains({me.id, area_video_me::today()}));
}

}  // namespace
