// What `make run` serves the detail page: the demo video's 300 comments in both orders
// with threads, mentions and a pinned one, a reply answering a reply, the uploader-only
// pin, the author-or-uploader delete, and the seeded videos (three parts resumed at the
// third, reposts with one coin, no parts, the demo user's own).
#include <gtest/gtest.h>

#include "app/video/api.h"
#include "area_auth.h"
#include "area_video.h"
#include "support/signed_in.h"

namespace {

class FakeCommentsTest : public PlatformTest {
 protected:
  FakeCommentsTest() {
    fp.seed();
    demo = area_auth::demoUser(fp);
    api.testSession({.token = fp.issueToken(demo), .userId = demo, .name = std::string("demo"), .role = std::string("customer")});
  }
  std::string vidTitled(const std::string& title) {
    for (const auto& [vid, video] : fp.model<area_video::Model>().videos)
      if (video.title == title) return vid;
    ADD_FAILURE() << title;
    return "";
  }
  int64_t demo = 0;
  video::VideoApi v{api};
};

TEST_F(FakeCommentsTest, TheDemoThreadPagesInBothOrders) {
  const auto hot = run(v.comments(area_video::kDemoVid, std::nullopt, "hot"));
  EXPECT_EQ(hot.raw["count"].get<int64_t>(), 298);  // 300, two replies deleted
  EXPECT_EQ(hot.raw["allow_comments"], true);
  ASSERT_EQ(hot.items.size(), 20u);
  ASSERT_TRUE(hot.nextCursor);
  EXPECT_TRUE(hot.items[0].pinned);
  EXPECT_GE(hot.items[1].likes, hot.items[5].likes);
  bool mention = false, up = false, previews = false;
  for (const auto& c : hot.items) {
    mention |= !c.mentions.empty();
    up |= c.isUp;
    previews |= c.replies.size() == 3 && c.replyCount == 5;
  }
  EXPECT_TRUE(mention && up && previews);
  const auto newest = run(v.comments(area_video::kDemoVid, std::nullopt, "new"));
  EXPECT_TRUE(newest.items[0].pinned);
  EXPECT_GT(newest.items[1].id, newest.items[2].id);
  const auto next = run(v.comments(area_video::kDemoVid, hot.nextCursor, "hot"));
  EXPECT_NE(next.items[0].id, hot.items[0].id);

  // A thread: its root and the reply that answers a reply.
  int64_t root = 0;
  for (const auto& c : hot.items)
    if (c.replyCount == 5) root = c.id;
  const auto thread = run(v.replies(root));
  ASSERT_TRUE(thread.root);
  EXPECT_EQ(thread.root->id, root);
  bool answered = false;
  for (const auto& r : thread.items) answered |= r.replyTo && r.replyTo->contains("name");
  EXPECT_TRUE(answered);
}

TEST_F(FakeCommentsTest, PinIsTheUploadersAndDeleteTheAuthorsOrUploaders) {
  const auto page = run(v.comments(area_video::kDemoVid, std::nullopt, "new"));
  const int64_t someone = page.items[3].id;
  EXPECT_EQ(failure(v.pinComment(someone, true)).status, 403);
  ASSERT_NE(page.items[3].user.id, demo);
  EXPECT_EQ(failure(v.deleteComment(someone)).status, 403);
  const auto mine = run(v.comment(area_video::kDemoVid, "我也说一句 @xiaoman", std::nullopt));
  ASSERT_EQ(mine.mentions.size(), 1u);
  run(v.deleteComment(mine.id));
  const auto own = vidTitled("我的第一个弹幕视频");
  EXPECT_EQ(failure(v.comment(own, "关了还能发?")).status, 403);
}

TEST_F(FakeCommentsTest, TheSeededVideos) {
  const auto three = run(v.detail(vidTitled("三集讲完弹幕引擎")));
  ASSERT_EQ(three.parts.size(), 3u);
  ASSERT_TRUE(three.me && three.me->progress);
  EXPECT_EQ(three.me->progress->partIdx, 2);
  const auto repost = run(v.detail(vidTitled("搬运:海外弹幕文化")));
  EXPECT_EQ(repost.copyright, "repost");
  EXPECT_FALSE(repost.sourceUrl.empty());
  EXPECT_EQ(repost.me->coinMax, 1);
  EXPECT_EQ(failure(v.coin(repost.card.vid, 2, false)).status, 400);
  EXPECT_TRUE(run(v.detail(vidTitled("搬运:没有出处的短片"))).sourceUrl.empty());
  EXPECT_TRUE(run(v.detail(vidTitled("还没传完的视频"))).parts.empty());
  const auto own = run(v.detail(vidTitled("我的第一个弹幕视频")));
  EXPECT_TRUE(own.isOwner);
  EXPECT_FALSE(own.allowComments);
}

}  // namespace
