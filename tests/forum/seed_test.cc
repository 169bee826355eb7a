// The forum's seed for make run: posts, tags and follows around the demo user, and a forum
// post link and a tag link in the demo user's private chat that name what the seed holds.
#include <gtest/gtest.h>

#include "app/forum/api.h"
#include "app/forum/link_rules.h"
#include "area_auth.h"
#include "area_chat.h"
#include "area_forum.h"
#include "shared/client/link_paths.h"
#include "support/signed_in.h"

namespace {

class ForumSeedTest : public PlatformTest {
 protected:
  ForumSeedTest() { fp.seed(); }
  // The texts of the demo user's private chat that carry a forum link.
  std::vector<std::string> forumLinks() {
    const int64_t demo = area_auth::demoUser(fp);
    std::vector<std::string> out;
    for (const auto& [id, chat] : fp.model<area_chat::Model>().chats) {
      if (chat.type != "private" || !chat.members.contains(demo)) continue;
      for (const auto& [seq, m] : chat.messages) {
        const std::string text = m.value("text", "");
        if (const auto at = text.find(fp.origin() + "/forum/"); at != std::string::npos) out.push_back(text.substr(at));
      }
    }
    return out;
  }
};

TEST_F(ForumSeedTest, TheDemoChatLinksToWhatTheForumHolds) {
  const auto found = forumLinks();
  ASSERT_EQ(found.size(), 2u);
  const auto post = links::pathSegments(links::parseLink(found[0])->path);
  ASSERT_TRUE(post && post->size() == 3);
  EXPECT_TRUE(forum::isForumPostId((*post)[2]));
  forum::ForumApi f{api};
  const forum::FPostThread thread = run(f.post((*post)[2]));
  EXPECT_NE(thread.post->text.find("红烧肉"), std::string::npos);
  EXPECT_EQ(thread.post->entities.tags.at(0).tag, "美食");
  const auto tag = links::pathSegments(links::parseLink(found[1])->path);
  ASSERT_TRUE(tag && tag->size() == 3);
  EXPECT_EQ((*tag)[2], "美食");
  EXPECT_EQ(run(f.tagPosts("美食", "new")).items.size(), 1u);

  // Signed in as the demo user: a following timeline and a trending list to show.
  api.testSession({.token = fp.issueToken(area_auth::demoUser(fp)), .userId = area_auth::demoUser(fp)});
  EXPECT_GE(run(f.followingTimeline()).items.size(), 2u);
  EXPECT_FALSE(run(f.trending()).items.empty());
}

}  // namespace
