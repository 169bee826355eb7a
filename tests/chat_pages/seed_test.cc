// What `make run` shows the demo user: the profiles the seed holds (a bot, a stranger with
// tags and badges, a contact with an alias, a blocked user, the user's own tags) and the
// public chats by name, one of which removed the user.
#include "app/chat/api.h"
#include "area_auth.h"
#include "runtime/cancel_scope.h"
#include "support/signed_in.h"

namespace {

class ProfileSeedTest : public PlatformTest {
 protected:
  ProfileSeedTest() {
    fp.seed();
    demo = area_auth::demoUser(fp);
    api.testSession({.token = fp.issueToken(demo), .userId = demo, .name = std::string("demo"), .role = std::string("customer")});
  }
  chat::ChatUser byName(const std::string& username) {
    const chat::Json reply = run(chat.resolve(username));
    EXPECT_EQ(reply["type"], "user") << username;
    return chat::ChatUser::fromJson(reply["user"]);
  }
  int64_t demo = 0;
  CancelScope scope;
  chat::ChatApi chat{api.within(scope)};
};

TEST_F(ProfileSeedTest, ProfilesDifferByRelation) {
  const chat::ChatUser bot = byName("order_helper_bot");
  EXPECT_TRUE(bot.isBot);
  const chat::ChatUser chef = byName("chef_wang");
  EXPECT_EQ(chef.publicId, std::optional<std::string>("7Kp2mQx9"));
  EXPECT_EQ(chef.tagsBadges.tags, (std::vector<std::string>{"川菜", "夜猫子"}));
  EXPECT_FALSE(chef.tagsBadges.badges.empty());
  EXPECT_TRUE(byName("sale_wang").blocked);
  bool aliased = false;
  for (const chat::ChatUser& c : run(chat.contacts())) aliased |= run(chat.user(c.id)).contactAlias == "楼下李姐";
  EXPECT_TRUE(aliased);
  const chat::ChatUser self = run(chat.user(demo));
  EXPECT_TRUE(self.isSelf);
  EXPECT_FALSE(self.tagsBadges.tags.empty());
  // The user's hidden badge stays the user's own.
  bool hiddenOwn = false;
  for (const auto& b : self.tagsBadges.badges) hiddenOwn |= b.hidden;
  EXPECT_TRUE(hiddenOwn);
}

TEST_F(ProfileSeedTest, PublicChatsByNameAndABan) {
  const chat::Json lovers = run(chat.resolve("food_lovers"));
  EXPECT_EQ(lovers["chat"]["is_member"], false);
  EXPECT_EQ(lovers["chat"]["banned"], false);
  const chat::Json snacks = run(chat.resolve("late_snacks"));
  EXPECT_EQ(snacks["chat"]["banned"], true);
  EXPECT_EQ(failure(chat.joinPublic(snacks["chat"]["id"].get<int64_t>())).status, 403);
}

}  // namespace
