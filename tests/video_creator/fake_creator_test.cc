// The fake's creator pipeline: drafts, the creator record, attaching parts and their
// processing, as the queue and the creator pages rely on them.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/video/api.h"
#include "app/video/creator/creator_models.h"
#include "area_auth.h"
#include "area_uploads.h"
#include "area_video.h"
#include "area_video_creator.h"
#include "shared/kit/net_image.h"
#include "support/signed_in.h"

namespace {

using namespace std::chrono_literals;
using video::Json;
using video::CreatorVideo;

// Fixture for tests that reach the fake through the client's own VideoApi calls, so both ends of
// the exchange are checked together. run() hands back a reply and failure() the ApiException of a
// call that must be refused. The fake's models are touched directly for what a user cannot do,
// such as forcing a status or scripting a failed transcoding.
class FakeCreatorTest : public SignedInTest {
 protected:
  // Short, so that processed() ends soon. SubmitReviewAndDiscard raises it to a second, where a
  // part must still be processing when the next call arrives.
  FakeCreatorTest() { fp.model<area_video_creator::Model>().processing = 50ms; }
  video::VideoApi v{api};

  // A finished video source of the signed-in user: 100 bytes of nothing, or a real clip.
  int64_t source(std::string bytes = std::string(100, '\1')) {
    // The reader below shares ownership of the bytes: they live as long as any copy of it, and
    // copying the reader does not copy the clip.
    const auto shared = std::make_shared<std::string>(std::move(bytes));
    const auto size = static_cast<int64_t>(shared->size());
    return run(v.uploadSource([shared](int64_t from, int64_t to) -> Task<ApiClient::Bytes> {
      // A half-open range: from 0 to 100 gives all 100 bytes of the default source, the byte at
      // "to" being the first one left out.
      co_return ApiClient::Bytes(shared->begin() + from, shared->begin() + to);
    }, size, "a.webm"))["id"].get<int64_t>();
  }
  // The upload's record once no part is processing any more.
  CreatorVideo processed(const std::string& vid) {
    std::optional<CreatorVideo> rec;
    // Each poll reads the record afresh, so the one returned is the one that passed the check. A
    // timeout fails the test through EXPECT but does not stop it.
    EXPECT_TRUE(test_loop::runUntil([&] {
      rec = CreatorVideo::fromJson(run(v.creatorVideo(vid)));
      // Ready and failed both end the wait, so callers check which of them they got. An upload
      // without parts passes at once, since none_of holds for an empty range.
      return std::none_of(rec->parts().begin(), rec->parts().end(), [](const auto& p) { return p.status == "processing"; });
    }));
    return *rec;
  }
};

TEST_F(FakeCreatorTest, DraftsTenADay) {
  const video::CreatorVideo draft = video::CreatorVideo::fromJson(run(v.createVideo()));
  EXPECT_EQ(draft.status(), "draft");
  EXPECT_TRUE(draft.createdAt());
  EXPECT_EQ(video::CreatorVideo::fromJson(run(v.creatorVideo(draft.card().vid))).card().vid, draft.card().vid);
  // i runs from 1 to 9, which with the draft above makes ten; the next call is the eleventh and is
  // refused.
  for (int i = 1; i < 10; ++i) run(v.createVideo());
  const ApiException e = failure(v.createVideo());
  EXPECT_EQ(e.status, 422);
  EXPECT_EQ(e.message, "每人每天最多投 10 个稿件");
}

TEST_F(FakeCreatorTest, OthersUploadsAreMissing) {
  const std::string vid = run(v.createVideo())["vid"].get<std::string>();
  const int64_t media = source();
  // From here on v acts for a second user, while vid and media still belong to the first.
  signIn();
  EXPECT_EQ(failure(v.creatorVideo(vid)).status, 404);
  EXPECT_EQ(failure(v.addPart(vid, media)).status, 404);
  // Someone else's media is not a source of mine either.
  const std::string mine = run(v.createVideo())["vid"].get<std::string>();
  // The upload is the caller's own this time, so the refusal is about the media: 422 and not the
  // 404 of an upload that cannot be seen.
  EXPECT_EQ(failure(v.addPart(mine, media)).status, 422);
}

// A part is the file that came: its length and size, and covers taken from it and stored.
TEST_F(FakeCreatorTest, APartTakesItsLengthSizeAndCoversFromTheUploadedFile) {
  const std::string vid = run(v.createVideo())["vid"].get<std::string>();
  run(v.addPart(vid, source(area_video_creator::sampleSource())));
  const CreatorVideo rec = processed(vid);
  ASSERT_EQ(rec.parts().size(), 1u);
  const video::VideoPart& part = rec.parts()[0];
  ASSERT_EQ(part.status, "ready");
  EXPECT_EQ(part.w, 640);
  EXPECT_EQ(part.h, 360);
  // The length is read from the clip, so anything from 1900 to 2100 ms passes.
  EXPECT_NEAR(static_cast<double>(part.durationMs), 2000, 100);
  // ASSERT and not EXPECT, because the candidate at index 1 is used after the loop.
  ASSERT_EQ(part.coverCandidates.size(), 3u);
  for (const Json& c : part.coverCandidates) {
    const std::string url = c["url"].get<std::string>();
    EXPECT_EQ(url, "/media/v1/files/" + std::to_string(c["media_id"].get<int64_t>()));
    // The url is only a path, so the fake's origin goes in front. Loading it shows that the id
    // leads to a picture that decodes; 320 × 180 is then half the clip's 640 × 360 each way.
    const KvPixbuf picture = test_loop::await(net_image::load(net_image::kvNetImage(fp.origin() + url)));
    ASSERT_TRUE(picture) << url;
    EXPECT_EQ(gdk_pixbuf_get_width(picture.get()), 320);
    EXPECT_EQ(gdk_pixbuf_get_height(picture.get()), 180);
  }
  // The chosen frame is the upload's cover preview.
  const int64_t frame = part.coverCandidates[1]["media_id"].get<int64_t>();
  // The save names the frame by media id and the record answers with a url; both are compared
  // within the same candidate.
  const CreatorVideo saved = CreatorVideo::fromJson(run(v.patchVideo(vid, {{"cover_media_id", frame}})));
  EXPECT_EQ(saved.coverPreview(), part.coverCandidates[1]["url"]);
}

TEST_F(FakeCreatorTest, PartsAttachOnceProcessAndCapAtTen) {
  const std::string vid = run(v.createVideo())["vid"].get<std::string>();
  const int64_t media = source();
  const Json first = run(v.addPart(vid, media));
  // Attaching the same media again returns the part that is already there. The indexes and counts
  // below rest on this: parts()[1] is the failing clip and not a second copy of the first.
  const Json again = run(v.addPart(vid, media));
  EXPECT_EQ(first["added_part_id"], again["added_part_id"]);
  // The attach's own reply: a later read may already find it processed.
  video::CreatorVideo rec = video::CreatorVideo::fromJson(first);
  ASSERT_EQ(rec.parts().size(), 1u);
  EXPECT_EQ(rec.parts()[0].status, "processing");

  // What the first one holds is no video: its transcoding fails; so does a scripted failure.
  const int64_t failing = source(area_video_creator::sampleSource());
  // Scripted before the attach, so that processing cannot finish first. The clip is the one that
  // becomes ready in the test above, so its failure comes from the script alone.
  fp.model<area_video_creator::Model>().failingMedia.insert(failing);
  run(v.addPart(vid, failing));
  rec = processed(vid);
  EXPECT_EQ(rec.parts()[0].status, "failed");
  EXPECT_EQ(rec.parts()[0].error, "无法识别的视频格式");
  EXPECT_EQ(rec.parts()[1].status, "failed");

  // i runs from 2 to 9: eight more parts on top of the two failed ones, which count towards the
  // cap as well. That makes ten, and the eleventh is refused.
  for (int i = 2; i < 10; ++i) run(v.addPart(vid, source()));
  const ApiException e = failure(v.addPart(vid, source()));
  EXPECT_EQ(e.status, 422);
  EXPECT_EQ(e.message, "一个视频最多 10 P");

  // rec dates from before the eight attaches, but its part ids still hold. Ten parts less one
  // leaves nine, and the same id is then gone.
  const Json after = run(v.deletePart(vid, rec.parts()[1].id));
  EXPECT_EQ(video::CreatorVideo::fromJson(after).parts().size(), 9u);
  EXPECT_EQ(failure(v.deletePart(vid, rec.parts()[1].id)).status, 404);
}

// Which keys a save may change in which status, and what it leaves for review.
TEST_F(FakeCreatorTest, SavesFollowTheStatus) {
  // A fresh upload for each case, so no save leaks into the next one. The status is written
  // straight into the model, without going through submit and review.
  const auto make = [&](const std::string& status) {
    const std::string vid = area_video::addVideo(fp, me.id, "原标题", {60000});
    fp.model<area_video::Model>().videos.at(vid).status = status;
    return vid;
  };
  struct Case {
    std::string status;
    Json body;
    // Otherwise the HTTP status of the refusal, and the three expectations below stay empty
    // because they are not read.
    int refused;  // 0: accepted
    std::string title, pendingState, visibility;
  };
  const Json content = {{"title", "新标题"}}, settings = {{"visibility", "private"}};
  // The published row shows the split: its title waits in a pending change while the live title
  // stays, but its visibility changes at once. A title is refused during review, whereas
  // visibility can be saved even while processing; a removed upload refuses that too. The last
  // three rows are drafts refused for the value sent and not for their status.
  const std::vector<Case> cases = {
      {"draft", content, 0, "新标题", "", "public"},
      {"rejected", content, 0, "新标题", "", "public"},
      {"reviewing", content, 409, "", "", ""},
      {"processing", settings, 0, "原标题", "", "private"},
      {"published", Json{{"title", "新标题"}, {"visibility", "unlisted"}}, 0, "原标题", "editing", "unlisted"},
      {"removed", settings, 409, "", "", ""},
      {"draft", Json{{"title", std::string(81, 'x')}}, 422, "", "", ""},
      {"draft", Json{{"shop_id", 999999}}, 422, "", "", ""},
      {"draft", Json{{"parts", Json::array()}}, 409, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status + " " + c.body.dump());
    const std::string vid = make(c.status);
    if (c.refused) {
      EXPECT_EQ(failure(v.patchVideo(vid, c.body)).status, c.refused);
      continue;
    }
    const video::CreatorVideo rec = video::CreatorVideo::fromJson(run(v.patchVideo(vid, c.body)));
    EXPECT_EQ(rec.card().title, c.title);
    // An empty string stands for no pending change, so one column covers both outcomes.
    EXPECT_EQ(rec.pending() ? rec.pending()->state : "", c.pendingState);
    EXPECT_EQ(rec.visibility(), c.visibility);
  }
  // The parts in any order, with their titles.
  const std::string two = area_video::addVideo(fp, me.id, "两段", {60000, 30000});
  fp.model<area_video::Model>().videos.at(two).status = "draft";
  const auto ids = video::CreatorVideo::fromJson(run(v.creatorVideo(two))).parts();
  // The list gives the order and the titles together: the second part is put first and renamed in
  // the same save.
  const Json order = Json::array({{{"id", ids[1].id}, {"title", "后"}}, {{"id", ids[0].id}, {"title", "前"}}});
  const auto rec = video::CreatorVideo::fromJson(run(v.patchVideo(two, {{"parts", order}})));
  EXPECT_EQ(rec.parts()[0].id, ids[1].id);
  EXPECT_EQ(rec.parts()[0].title, "后");
}

TEST_F(FakeCreatorTest, SubmitReviewAndDiscard) {
  const std::string vid = run(v.createVideo())["vid"].get<std::string>();
  EXPECT_EQ(failure(v.submit(vid)).status, 422);  // no title, no part
  run(v.patchVideo(vid, {{"title", "标题"}}));
  // Set before the attach. With the fixture's 50 ms the part might be done by the time of the
  // submit, and the status would not be "processing".
  fp.model<area_video_creator::Model>().processing = 1s;  // still transcoding when submitted
  run(v.addPart(vid, source(area_video_creator::sampleSource())));
  EXPECT_EQ(video::CreatorVideo::fromJson(run(v.submit(vid))).status(), "processing");
  // Called for its wait only, so that the approval meets an upload whose part has finished.
  processed(vid);
  area_video_creator::approve(fp, vid);
  EXPECT_EQ(video::CreatorVideo::fromJson(run(v.creatorVideo(vid))).status(), "published");

  // A change of the live upload: saved, submitted, rejected, dropped.
  EXPECT_EQ(failure(v.submit(vid)).status, 409);  // nothing to submit
  run(v.patchVideo(vid, {{"title", "新标题"}}));
  // No part changed, so there is nothing to transcode and the change goes straight to review.
  EXPECT_EQ(video::CreatorVideo::fromJson(run(v.submit(vid))).pending()->state, "reviewing");
  EXPECT_EQ(failure(v.discardChanges(vid)).status, 409);  // not while in review
  area_video_creator::reject(fp, vid, "title", "标题党", "标题与内容不符");
  video::CreatorVideo rec = video::CreatorVideo::fromJson(run(v.creatorVideo(vid)));
  EXPECT_EQ(rec.pending()->state, "rejected");
  // The rejection touches the pending change only; viewers still see the title approved first.
  EXPECT_EQ(rec.card().title, "标题");
  EXPECT_EQ(rec.decisions().back().action, "reject");
  rec = video::CreatorVideo::fromJson(run(v.discardChanges(vid)));
  EXPECT_FALSE(rec.pending());

  run(v.patchVideo(vid, {{"title", "第三版"}}));
  run(v.submit(vid));
  area_video_creator::approve(fp, vid);
  EXPECT_EQ(video::CreatorVideo::fromJson(run(v.creatorVideo(vid))).card().title, "第三版");
}

TEST(FakeCreatorSeedTest, DemoUserHasAnUploadInEveryStatus) {
  fake::FakePlatform fp;
  fp.seedFirst("video_creator");
  // A set drops repeats, so the comparison below asks that each status occurs at least once and
  // that no other one does.
  std::set<std::string> statuses;
  for (const auto& [vid, u] : fp.model<area_video_creator::Model>().uploads)
    statuses.insert(video::CreatorVideo::fromJson(area_video_creator::creatorRecord(fp, vid)).status());
  EXPECT_EQ(statuses, (std::set<std::string>{"draft", "processing", "reviewing", "scheduled", "published", "rejected",
                                             "failed", "removed"}));
  // A published upload with a change in each state, and a draft with a part that failed.
  std::set<std::string> changes;
  bool failedPart = false;
  for (const auto& [vid, u] : fp.model<area_video_creator::Model>().uploads) {
    const auto rec = video::CreatorVideo::fromJson(area_video_creator::creatorRecord(fp, vid));
    if (rec.pending()) changes.insert(rec.pending()->state);
    for (const auto& part : rec.parts()) failedPart = failedPart || part.status == "failed";
  }
  EXPECT_EQ(changes, (std::set<std::string>{"editing", "processing", "reviewing", "rejected", "failed"}));
  EXPECT_TRUE(failedPart);
}

}  // namespace

// The demo user's seeded uploads as the centre and the upload's page read them.
class FakeCreatorDemoTest : public PlatformTest {
 protected:
  // The order matters: the demo user exists only after seeding, and the token and session need
  // that user's id.
  FakeCreatorDemoTest() {
    fp.seed();
    demo = area_auth::demoUser(fp);
    api.testSession({.token = fp.issueToken(demo), .userId = demo, .name = std::string("demo"), .role = std::string("customer")});
  }
  // The owner is checked too, since the model holds videos of other users. Gives an empty string
  // when nothing matches.
  std::string vidOf(const std::string& title) {
    for (const auto& [vid, v] : fp.model<area_video::Model>().videos)
      if (v.title == title && v.ownerId == demo) return vid;
    return "";
  }
  int64_t demo = 0;
  video::VideoApi v{api};
};

TEST_F(FakeCreatorDemoTest, OverviewListsAndFiguresTakeTheShapesTheCentreReads) {
  const Json overview = run(v.creatorOverview());
  int64_t uploads = 0;
  for (const auto& [status, n] : overview["videos"].items()) uploads += n.get<int64_t>();
  // Every video of the user's: the 25 of each status and those the other seeds made.
  const auto& all = fp.model<area_video::Model>().videos;
  // The counts by status must add up to the user's videos in the model, so a status left out of
  // the overview shows up here.
  EXPECT_EQ(uploads, std::count_if(all.begin(), all.end(), [&](const auto& e) { return e.second.ownerId == demo; }));
  EXPECT_GT(uploads, 25);
  for (const char* range : {"totals", "today", "last_7_days", "last_30_days"})
    for (const char* m : {"views", "likes", "coins", "favorites", "comments", "danmaku", "shares"})
      EXPECT_TRUE(overview[range][m].is_number_integer()) << range << " " << m;
  // Every status of a tab, ten a page.
  const Json first = run(v.creatorVideos(std::nullopt, "all"));
  EXPECT_EQ(first["items"].size(), 10u);
  EXPECT_TRUE(first["next_cursor"].is_string());
  const Json processing = run(v.creatorVideos(std::nullopt, "processing"));
  // Without this an empty page would let the loop below pass with nothing checked.
  EXPECT_FALSE(processing["items"].empty());
  for (const Json& item : processing["items"])
    EXPECT_TRUE(creator_models::inCreatorTab("processing", item["status"].get<std::string>())) << item["status"];
  const Json stats = run(v.creatorStats(vidOf("一人食:番茄牛腩")));
  ASSERT_EQ(stats["days"].size(), 30u);
  int64_t peak = 0;
  for (const Json& d : stats["days"]) peak = std::max(peak, d["views"].get<int64_t>());
  EXPECT_EQ(peak, 12345);
  // Ten characters means padded with zeros: "2025-03-05" fits, "2025-3-5" has only eight.
  EXPECT_EQ(stats["days"][29]["day"].get<std::string>().size(), 10u);  // a Beijing year-month-day
}

TEST_F(FakeCreatorDemoTest, OneAppealPerDecisionResolvedByTheHookAndDeletionLeavesA404) {
  const std::string vid = vidOf("街头采访合集");
  // Refused for its length, and it does not use up the appeal: the next one is accepted.
  EXPECT_EQ(failure(v.appeal(vid, "太短")).status, 422);
  run(v.appeal(vid, "画面是自己拍的"));
  // As long as the accepted text, so the 409 comes from the appeal already made and not from the
  // length.
  EXPECT_EQ(failure(v.appeal(vid, "再申诉一次试试")).status, 409);
  CreatorVideo record = CreatorVideo::fromJson(run(v.creatorVideo(vid)));
  EXPECT_EQ(record.decisions().back().action, "appeal");
  EXPECT_EQ(record.decisions().back().appealState, std::optional<std::string>("pending"));
  EXPECT_FALSE(record.canAppeal());
  // true upholds the decision, so the appeal fails and the upload stays rejected; false, further
  // down, overturns it and publishes.
  area_video_creator::resolveAppeal(fp, vid, true);
  record = CreatorVideo::fromJson(run(v.creatorVideo(vid)));
  EXPECT_EQ(record.decisions().back().action, "appeal_upheld");
  EXPECT_EQ(record.status(), "rejected");
  // Unheld: the upload goes out after all.
  const std::string removed = vidOf("夜市小吃地图");
  run(v.appeal(removed, "并没有广告内容"));
  area_video_creator::resolveAppeal(fp, removed, false);
  EXPECT_EQ(CreatorVideo::fromJson(run(v.creatorVideo(removed))).status(), "published");
  run(v.deleteVideo(vid));
  EXPECT_EQ(failure(v.creatorVideo(vid)).status, 404);
  EXPECT_EQ(failure(v.deleteVideo(vid)).status, 404);
}
