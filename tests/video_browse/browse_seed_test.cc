// Browsing as `make run` serves it to the demo user: the hot words, the seeded profiles and
// folders of a space, and the uploader nobody may follow.
#include <gtest/gtest.h>

#include "app/video/api.h"
#include "app/video/pages/space_state.h"
#include "area_auth.h"
#include "area_video.h"
#include "support/signed_in.h"

namespace {

class BrowseSeedTest : public PlatformTest {
 protected:
  BrowseSeedTest() {
    fp.seed();
    demo = area_auth::demoUser(fp);
    api.testSession({.token = fp.issueToken(demo), .userId = demo, .name = std::string("demo"), .role = std::string("customer")});
  }
  int64_t uploader(const std::string& name) {
    for (const auto& [vid, v] : fp.model<area_video::Model>().videos)
      if (const fake::User* u = fp.findUser(v.ownerId); u && u->name == name) return u->id;
    return 0;
  }
  int64_t demo = 0;
  video::VideoApi v{api};
};

TEST_F(BrowseSeedTest, HotWordsSpacesAndTheUnfollowableUploader) {
  std::vector<std::string> terms;
  for (const auto& e : run(v.hotSearch())) terms.push_back(e["term"]);
  EXPECT_EQ(terms, (std::vector<std::string>{"美食", "猫", "修车"}));  // 旅行 has four searchers only

  const int64_t cook = uploader("阿饭的厨房");
  ASSERT_NE(cook, 0);
  const auto space = run(v.space(cook));
  EXPECT_EQ(space.user.username, "afan_kitchen");
  ASSERT_EQ(space.folders.size(), 1u);  // the private one stays the cook's
  EXPECT_GT(space.folders[0].count, 0);
  EXPECT_TRUE(space.canFollow);

  const int64_t mechanic = uploader("老王修车");
  ASSERT_NE(mechanic, 0);
  EXPECT_FALSE(run(v.space(mechanic)).canFollow);

  const auto own = run(v.space(demo));
  EXPECT_TRUE(own.isSelf);
  EXPECT_FALSE(own.canFollow);
  EXPECT_EQ(own.user.bio, "爱吃爱逛,周末拍点小视频。");
  EXPECT_EQ(own.folders.size(), 6u);  // private ones too
  EXPECT_GT(own.fans, 100);
}

}  // namespace
