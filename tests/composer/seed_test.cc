// The composer's chats as `make run` seeds them for the demo user, read as the client
// reads them: the group of 12 with two bots and a styled draft, the silenced group, the
// public group the user has not joined and the channel the user may not post in.
#include <gtest/gtest.h>

#include "app/chat/api.h"
#include "area_auth.h"
#include "area_chat.h"
#include "runtime/cancel_scope.h"
#include "support/signed_in.h"

namespace {

class ComposerSeedTest : public PlatformTest {
 protected:
  ComposerSeedTest() {
    fp.seed();
    const int64_t demo = area_auth::demoUser(fp);
    api.testSession({.token = fp.issueToken(demo), .userId = demo, .name = std::string("demo"), .role = std::string("customer")});
  }
  int64_t chatTitled(const std::string& title) {
    for (const auto& [id, c] : fp.model<area_chat::Model>().chats)
      if (c.title == title) return id;
    ADD_FAILURE() << "no chat " << title;
    return 0;
  }
  CancelScope scope;
  chat::ChatPtr read(const std::string& title) { return run(chats.chat(chatTitled(title))); }
  chat::ChatApi chats{api.within(scope)};
};

TEST_F(ComposerSeedTest, TheComposersChatsHoldWhatTheDemoShows) {
  const chat::ChatPtr group = read("周末聚餐群");
  EXPECT_EQ(group->memberCount, 13);
  EXPECT_TRUE(group->can("send_messages"));
  ASSERT_TRUE(group->my.draft.has_value());
  EXPECT_EQ((*group->my.draft)["entities"].size(), 2u);
  const auto bots = run(chats.botInfo(group->id));
  ASSERT_EQ(bots.size(), 2u);
  EXPECT_FALSE(bots[0].commands.empty());
  EXPECT_EQ(bots[1].menuType, "web_app");
  const auto members = run(chats.members(group->id, std::string("")));
  size_t nameless = 0;
  for (const auto& m : members) nameless += !m["user"]["username"].is_string();
  EXPECT_GE(nameless, 3u) << "some members have no username";

  const chat::ChatPtr quiet = read("团购通知群");
  EXPECT_TRUE(quiet->can("in_chat"));
  EXPECT_FALSE(quiet->can("send_messages"));
  const chat::ChatPtr lovers = read("美食爱好者");
  EXPECT_FALSE(lovers->can("in_chat")) << "public and not joined";
  const chat::ChatPtr news = read("美食频道");
  EXPECT_TRUE(news->can("in_chat"));
  EXPECT_FALSE(news->can("send_messages"));
}

}  // namespace
