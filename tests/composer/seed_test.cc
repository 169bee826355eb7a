// The composer's chats as `make run` seeds them for the demo user, read as the client
// reads them: the group of 12 with two bots and a styled draft, the silenced group, the
// public group the user has not joined and the channel the user may not post in; and the
// media sample chat's links and public polls, as its 链接 tab and voters sheet ask for them.
#include <gtest/gtest.h>

#include "app/chat/api.h"
#include "area_auth.h"
#include "area_chat.h"
#include "runtime/cancel_scope.h"
#include "runtime/text.h"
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

TEST_F(ComposerSeedTest, TheMediaSampleChatsLinksAndPollVotersAreThere) {
  const int64_t media = chatTitled("媒体样张");
  const chat::SearchPage links = run(chats.searchIn(media, "", "link"));
  EXPECT_GE(links.items.size(), 2u) << "its link messages carry url entities";
  for (const auto& m : links.items) {
    ASSERT_FALSE(m->entities.empty());
    EXPECT_EQ(text::toUtf16(m->text).substr(size_t(m->entities[0].offset), size_t(m->entities[0].length)).rfind(u"https://", 0),
              0u)
        << m->text;
  }
  // Each public poll lists as many choices as it counts votes.
  size_t publicPolls = 0;
  for (const auto& [seq, m] : fp.model<area_chat::Model>().chats.at(media).messages) {
    const auto& poll = m.value("poll", chat::Json());
    if (!poll.is_object() || poll.value("anonymous", true)) continue;
    ++publicPolls;
    const std::string path = "/chat/v1/chats/" + std::to_string(media) + "/polls/" + std::to_string(seq) + "/voters";
    const chat::Json reply = run(api.requestJson("GET", path));
    int64_t listed = 0, counted = 0;
    for (const auto& option : reply["options"]) listed += int64_t(option["voters"].size());
    for (const auto& option : poll["options"]) counted += option.value("votes", int64_t{0});
    EXPECT_EQ(listed, counted) << poll["question"];
  }
  EXPECT_GE(publicPolls, 2u);
}

}  // namespace
