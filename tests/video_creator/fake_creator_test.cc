// The fake's creator pipeline: drafts, the creator record, attaching parts and their
// processing, as the queue and the creator pages rely on them.
#include <gtest/gtest.h>

#include "app/video/api.h"
#include "app/video/creator/creator_models.h"
#include "area_uploads.h"
#include "area_video_creator.h"
#include "support/signed_in.h"

namespace {

using namespace std::chrono_literals;
using video::Json;

class FakeCreatorTest : public SignedInTest {
 protected:
  FakeCreatorTest() { fp.model<area_video_creator::Model>().processing = 50ms; }
  video::VideoApi v{api};

  // A finished video source of the signed-in user.
  int64_t source() {
    return run(v.uploadSource([](int64_t, int64_t n) -> Task<ApiClient::Bytes> {
      co_return ApiClient::Bytes(static_cast<size_t>(n), 1);
    }, 100, "a.mp4"))["id"].get<int64_t>();
  }
};

TEST_F(FakeCreatorTest, DraftsTenADay) {
  const video::CreatorVideo draft = video::CreatorVideo::fromJson(run(v.createVideo()));
  EXPECT_EQ(draft.status(), "draft");
  EXPECT_TRUE(draft.createdAt());
  EXPECT_EQ(video::CreatorVideo::fromJson(run(v.creatorVideo(draft.card().vid))).card().vid, draft.card().vid);
  for (int i = 1; i < 10; ++i) run(v.createVideo());
  const ApiException e = failure(v.createVideo());
  EXPECT_EQ(e.status, 422);
  EXPECT_EQ(e.message, "每人每天最多投 10 个稿件");
}

TEST_F(FakeCreatorTest, OthersUploadsAreMissing) {
  const std::string vid = run(v.createVideo())["vid"].get<std::string>();
  const int64_t media = source();
  signIn();
  EXPECT_EQ(failure(v.creatorVideo(vid)).status, 404);
  EXPECT_EQ(failure(v.addPart(vid, media)).status, 404);
  // Someone else's media is not a source of mine either.
  const std::string mine = run(v.createVideo())["vid"].get<std::string>();
  EXPECT_EQ(failure(v.addPart(mine, media)).status, 422);
}

TEST_F(FakeCreatorTest, PartsAttachOnceProcessAndCapAtTen) {
  const std::string vid = run(v.createVideo())["vid"].get<std::string>();
  const int64_t media = source();
  const Json first = run(v.addPart(vid, media));
  const Json again = run(v.addPart(vid, media));
  EXPECT_EQ(first["added_part_id"], again["added_part_id"]);
  video::CreatorVideo rec = video::CreatorVideo::fromJson(run(v.creatorVideo(vid)));
  ASSERT_EQ(rec.parts().size(), 1u);
  EXPECT_EQ(rec.parts()[0].status, "processing");

  const int64_t failing = source();
  fp.model<area_video_creator::Model>().failingMedia.insert(failing);
  run(v.addPart(vid, failing));
  test_loop::spin(150ms);
  rec = video::CreatorVideo::fromJson(run(v.creatorVideo(vid)));
  EXPECT_EQ(rec.parts()[0].status, "ready");
  EXPECT_EQ(rec.parts()[0].coverCandidates.size(), 3u);
  EXPECT_EQ(rec.parts()[1].status, "failed");
  EXPECT_FALSE(rec.parts()[1].error.empty());

  for (int i = 2; i < 10; ++i) run(v.addPart(vid, source()));
  const ApiException e = failure(v.addPart(vid, source()));
  EXPECT_EQ(e.status, 422);
  EXPECT_EQ(e.message, "一个视频最多 10 P");

  const Json after = run(v.deletePart(vid, rec.parts()[1].id));
  EXPECT_EQ(video::CreatorVideo::fromJson(after).parts().size(), 9u);
  EXPECT_EQ(failure(v.deletePart(vid, rec.parts()[1].id)).status, 404);
}

TEST(FakeCreatorSeedTest, DemoUserHasAnUploadInEveryStatus) {
  fake::FakePlatform fp;
  fp.seedFirst("video_creator");
  std::set<std::string> statuses;
  for (const auto& [vid, u] : fp.model<area_video_creator::Model>().uploads)
    statuses.insert(video::CreatorVideo::fromJson(area_video_creator::creatorRecord(fp, vid)).status());
  EXPECT_EQ(statuses, (std::set<std::string>{"draft", "processing", "reviewing", "scheduled", "published", "rejected",
                                             "failed", "removed"}));
}

}  // namespace
