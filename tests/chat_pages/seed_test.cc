// What `make run` shows the demo user: the profiles the seed holds (a bot, a stranger with
// tags and badges, a contact with an alias, a blocked user, the user's own tags) and the
// public chats by name, one of which removed the user; a mute whose notice a send brings,
// a past sanction, and the last export; the user's own name, bio, settings, folders and
// blocked users.
#include <set>

#include "app/chat/api.h"
#include "shared/client/api_errors.h"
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

TEST_F(ProfileSeedTest, AMuteWithItsNoticeAPastSanctionAndTheLastExport) {
  const chat::Json sanctions = run(chat.mySanctions());
  ASSERT_EQ(sanctions["active"].size(), 1u);
  ASSERT_EQ(sanctions["history"].size(), 1u);
  const chat::Json& mute = sanctions["active"][0];
  EXPECT_TRUE(mute["can_appeal"].get<bool>());
  EXPECT_EQ(sanctions["history"][0]["appeal"]["status"], "rejected");
  int64_t resale = 0;
  for (const chat::ChatPtr& c : run(chat.dialogs()).items)
    if (c->title == "二手闲置群") resale = c->id;
  ASSERT_EQ(mute["chat_id"], resale);

  // A send there is refused with the notice naming the sanction.
  const ApiException refused = failure(chat.send(resale, {{"kind", "text"}, {"text", "便宜出"}, {"random_id", "1"}}));
  EXPECT_EQ(refused.status, 403);
  ASSERT_TRUE(refused.detail);
  EXPECT_EQ((*refused.detail)["error"], "sanctioned");
  EXPECT_EQ((*refused.detail)["sanction_id"], mute["id"]);

  // One appeal, the user's own sanction only, never twice.
  const int64_t id = mute["id"].get<int64_t>();
  EXPECT_EQ(failure(chat.appealSanction(id + 1000, "我没有骂人,是误会")).status, 404);
  EXPECT_EQ(failure(chat.appealSanction(sanctions["history"][0]["id"].get<int64_t>(), "我没有骂人,是误会")).status, 409);
  EXPECT_EQ(run(chat.appealSanction(id, "我没有骂人,是误会"))["appeal"]["status"], "pending");
  EXPECT_EQ(failure(chat.appealSanction(id, "我没有骂人,是误会")).status, 409);

  const chat::Json exported = run(chat.exportStatus());
  EXPECT_EQ(exported["state"], "done");
  EXPECT_TRUE(exported["last"]["url"].is_string());
  EXPECT_EQ(run(chat.startExport())["state"], "running");  // its day has passed
  EXPECT_EQ(failure(chat.startExport()).status, 409);
}

TEST_F(ProfileSeedTest, TheDemoUsersOwnNameBioSettingsFoldersAndBlocks) {
  const chat::Json me = run(chat.me());
  EXPECT_EQ(me["username"], "spicy_eater");
  EXPECT_EQ(me["bio"], run(chat.user(demo)).bio);  // one bio, on the card and in the settings
  EXPECT_FALSE(me["bio"].get<std::string>().empty());
  EXPECT_EQ(me["link"], "https://web.test/@spicy_eater");
  EXPECT_EQ(me["privacy"]["phone_search"], "contacts");
  EXPECT_EQ(me["notify"]["group"], false);
  EXPECT_EQ(byName("spicy_eater").id, demo);

  const std::vector<chat::ChatFolder> folders = run(chat.folders());
  std::vector<std::string> titles;
  for (const auto& f : folders) titles.push_back(f.title);
  ASSERT_EQ(titles, (std::vector<std::string>{"工作", "群聊", "未读"}));
  // The unread folder takes the chat marked unread and leaves the archived ones out.
  std::set<std::string> unread;
  for (const chat::ChatPtr& c : run(chat.dialogs()).items)
    if (folders[2].matches(*c)) unread.insert(c->title);
  EXPECT_TRUE(unread.contains("小林"));
  EXPECT_FALSE(unread.contains("老同学"));
  EXPECT_FALSE(unread.contains("跑步俱乐部"));

  EXPECT_EQ(run(chat.blocks()).size(), 2u);
}

}  // namespace
