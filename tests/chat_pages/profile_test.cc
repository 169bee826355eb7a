// The user profile page against the fake platform: what each kind of user shows, the
// message button from a chat, following, blocking, the alias, a bot into a group, the
// count format and the shared card text.
#include <gtkmm.h>

#include "app/chat/pages/people/user_profile_page.h"
#include "app/chat/store.h"
#include "area_chat_extras.h"
#include "area_video.h"
#include "profile_fixture.h"
#include "runtime/clipboard.h"
#include "shared/client/api_config.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "support/widget_texts.h"

namespace chat_test {
namespace {

using user_profile_page::UserProfilePage;

// Whole numbers, also as text, are counted; everything else, such as 2.5 or true, gives 0. Below
// 10000 the number stands as it is, then it is shown in units of 万: with one decimal up to 999999
// and none from 1000000. So 12345 gives 1.2, 999999 rounds up to 100.0, and 123456789 gives 12346.
TEST(VCount, IntegersTextsElseZeroThenWan) {
  struct Case {
    json value;
    std::string text;
  } cases[] = {{0, "0"},           {9999, "9999"},       {10000, "1.0 万"},   {12345, "1.2 万"},
               {999999, "100.0 万"}, {1000000, "100 万"}, {123456789, "12346 万"}, {"12000", "1.2 万"},
               {nullptr, "0"},     {2.5, "0"},           {"abc", "0"},        {true, "0"}};
  for (const Case& c : cases) EXPECT_EQ(user_profile_page::vCount(c.value), c.text) << c.value.dump();
}

// Puts a profile page on the window's stack and reads it in two ways: through its state and
// through the widgets on screen. The data behind it is planted in the fake platform, before the
// page is opened.
class ProfileTest : public UserPagesTest {
 protected:
  // A reference into the fake platform's own data, so assigning to it changes what the next
  // profile request returns.
  json& card(int64_t id) { return area_chat::profileCard(fp, id); }
  // Pairs of follower and followed: {stranger, me} is what makes the page say "他关注了你".
  std::set<std::pair<int64_t, int64_t>>& follows() { return fp.model<area_video::Model>().follows; }
  UserProfilePage* open(int64_t id, bool fromChat = false) {
    auto* p = Gtk::make_managed<UserProfilePage>(page.ctx, id, fromChat);
    detach(window.nav.push(p));
    window.nav.finishTransition();
    // The user and the follow figures are both waited for, because tests read followStats straight
    // afterwards. The returned page belongs to the navigation stack and must not be used after it
    // is popped.
    EXPECT_TRUE(until([&] { return p->state().user && p->state().followStats; }));
    settle();
    test_window::settle();
    return p;
  }
  bool has(const std::string& cls) {
    for (Gtk::Widget* w : widget_texts::ofClass(window.win, cls))
      if (w->get_mapped()) return true;
    return false;
  }
  bool enabled(const std::string& cls) {
    // Judges the first mapped widget. A missing one also gives false, so false alone does not
    // prove that a disabled button is there.
    for (Gtk::Widget* w : widget_texts::ofClass(window.win, cls))
      if (w->get_mapped()) return w->is_sensitive();
    return false;
  }
  std::string snack() { return window.host.currentSnackbarText().value_or(""); }
  // Opens the menu and picks an entry.
  bool menu(const std::string& entry) { return press("kv-profile-menu") && press("kv-profile-menu-" + entry); }
};

// Per kind: what shows and what does not.
TEST_F(ProfileTest, EachKindShowsItsOwnParts) {
  const fake::User stranger = otherUser("王师傅");
  card(stranger.id) = {{"bio", "二十年川菜师傅"}, {"tags", {"川菜"}}, {"public_id", "7Kp2mQx9"},
                       {"badges", {{{"key", "early"}, {"name", "早期用户"}, {"icon", "早"}, {"condition", "第一年"}}}}};
  follows().insert({stranger.id, me.id});
  const fake::User bot = otherUser("点餐助手");
  card(bot.id) = {{"is_bot", true}, {"bio", "帮你点餐"}};
  const fake::User blocked = otherUser("推销小王");
  const fake::User contact = otherUser("李娜");
  card(me.id) = {{"bio", "爱吃辣"}, {"tags", {"夜猫子"}}};
  follows().insert({contact.id, me.id});
  // Blocks, contacts and the username are set before startChat, so the client starts out with
  // them.
  server().users[me.id].blocks.insert(blocked.id);
  server().users[me.id].contacts.insert(contact.id);
  server().users[me.id].username = "demo_user";
  // The existing private chat is what gives this profile its notification row; the stranger has no
  // chat and no such row.
  area_chat::createChat(fp, "private", "", {me.id, contact.id});
  startChat();
  // The alias goes through the client's API, which is there once chat has started.
  run(store.api->addContact(contact.id, "楼下李姐"));
  struct Case {
    std::string name;
    int64_t id;
    std::vector<std::string> shown, hidden;
    std::vector<std::string> classes, noClasses;
  } cases[] = {
      {"stranger", stranger.id,
       {"王师傅", "关注", "粉丝", "他关注了你", "早期用户", "川菜", "王师傅 的视频", "王师傅 的动态", "签名", "二十年川菜师傅"},
       {"机器人", "你已拉黑对方:他不能给你发消息、拉你进群、看你的在线状态。"},
       {"kv-profile-menu", "kv-profile-message", "kv-profile-follow", "kv-profile-voice", "kv-profile-video", "kv-profile-contact"},
       {"kv-profile-add-bot", "kv-profile-notify"}},
      {"self", me.id, {"测试用户", "关注", "粉丝", "夜猫子", "@demo_user", "Corvane号", "签名"}, {"他关注了你", "测试用户 的视频"},
       {"kv-tag-chip"}, {"kv-profile-menu", "kv-profile-message", "kv-profile-contact", "kv-profile-notify"}},
      {"bot", bot.id, {"机器人", "发消息", "添加到群组", "简介", "帮你点餐"}, {"关注", "粉丝", "点餐助手 的视频"},
       {"kv-profile-menu", "kv-profile-add-bot"}, {"kv-profile-follow", "kv-profile-voice", "kv-profile-contact"}},
      {"blocked", blocked.id, {"你已拉黑对方:他不能给你发消息、拉你进群、看你的在线状态。", "加为联系人"}, {},
       {"kv-profile-contact", "kv-profile-blocked"}, {"kv-profile-follow", "kv-profile-voice"}},
      {"contact", contact.id, {"楼下李姐", "李娜", "删除联系人", "消息通知", "图片、文件和链接", "他关注了你"}, {},
       {"kv-profile-notify", "kv-profile-media"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.id);
    for (const auto& t : c.shown) EXPECT_TRUE(shows(t)) << t;
    for (const auto& t : c.hidden) EXPECT_FALSE(shows(t)) << t;
    for (const auto& k : c.classes) EXPECT_TRUE(has(k)) << k;
    for (const auto& k : c.noClasses) EXPECT_FALSE(has(k)) << k;
    screenshot("chat_pages_profile_" + c.name);
    if (c.name == "blocked" || c.name == "stranger") {
      // For a blocked user the message button must not be usable, though calls and following
      // disappear altogether.
      EXPECT_EQ(enabled("kv-profile-message"), c.name == "stranger");
    }
    window.nav.pop();
    window.nav.finishTransition();
  }
}

TEST_F(ProfileTest, TheNotificationSwitchAnswersThePointerAndShowsTheStoredState) {
  const fake::User li = otherUser("李娜");
  const int64_t chat = area_chat::createChat(fp, "private", "", {me.id, li.id});
  startChat();
  ASSERT_TRUE(until([&] { return store.chat(chat) != nullptr; }));
  open(li.id);
  const std::string dialog = "/chat/v1/dialogs/" + std::to_string(chat);
  // The class sits on the row, so the switch is searched for inside it, and anew each time because
  // a change may rebuild the row.
  auto sw = [&]() -> KvSwitch* {
    Gtk::Widget* row = one("kv-profile-notify");
    if (row != nullptr)
      for (Gtk::Widget* w : widget_texts::shown(*row))
        if (auto* s = dynamic_cast<KvSwitch*>(w)) return s;
    return nullptr;
  };
  ASSERT_TRUE(sw() && sw()->value());
  ASSERT_TRUE(tap(sw()));  // off asks how long
  ASSERT_TRUE(press("8 小时"));
  // The request, the row's text and the switch are waited for together, since they need not change
  // in the same step.
  ASSERT_TRUE(until([&] { return fp.requestsTo("PATCH", dialog).size() == 1 && shows("已免打扰") && sw() && !sw()->value(); }));
  // Eight hours are sent as 8 × 3600 = 28800 seconds from now, not as a point in time.
  EXPECT_EQ(fp.requestsTo("PATCH", dialog)[0].body, R"({"muted_until":28800})");
  ASSERT_TRUE(tap(sw()));  // on again at once
  ASSERT_TRUE(until([&] { return fp.requestsTo("PATCH", dialog).size() == 2 && shows("消息通知") && sw() && sw()->value(); }));
  // Switching on asks nothing and sends null, which ends the mute.
  EXPECT_EQ(fp.requestsTo("PATCH", dialog)[1].body, R"({"muted_until":null})");
}

TEST_F(ProfileTest, MessageFromTheChatGoesBackElseOpensThePrivateChat) {
  const fake::User other = otherUser("安");
  startChat();
  const size_t base = window.nav.depth();
  // Opened as if from the chat with this user, so the button just pops the profile: the depth
  // returns to base and no private chat is requested.
  open(other.id, true);
  ASSERT_TRUE(press("kv-profile-message"));
  window.nav.finishTransition();
  EXPECT_EQ(window.nav.depth(), base);
  EXPECT_EQ(count("POST", "/chat/v1/chats/private"), 0u);
  open(other.id, false);
  ASSERT_TRUE(press("kv-profile-message"));
  // Two above base: the profile stays and the chat lies on top of it.
  ASSERT_TRUE(until([&] { return count("POST", "/chat/v1/chats/private") == 1 && window.nav.depth() == base + 2; }));
}

TEST_F(ProfileTest, FollowTakesTheFansFromTheReplyAndSaysSoOnlyWhenFollowing) {
  const fake::User other = otherUser("安");
  // One fan beforehand, so the count goes 1, 2, 1 and a figure that is merely reset to 0 or 1
  // would show.
  follows().insert({otherUser("甲").id, other.id});
  startChat();
  UserProfilePage* p = open(other.id);
  EXPECT_EQ(p->state().followStats->at("fans"), 1);
  ASSERT_TRUE(press("kv-profile-follow"));
  // Waits for busy to clear as well, so that the second press does not come while the first
  // request is still running.
  ASSERT_TRUE(until([&] { return p->state().followed() && !p->state().busy; }));
  EXPECT_EQ(p->state().followStats->at("fans"), 2);
  EXPECT_EQ(snack(), "已关注:他的视频、动态和歌都会出现在你的关注里");
  EXPECT_TRUE(shows("已关注"));
  // Cleared so that the empty snackbar at the end speaks for the unfollowing alone.
  window.host.clearSnackbars();
  ASSERT_TRUE(press("kv-profile-follow"));
  ASSERT_TRUE(until([&] { return !p->state().followed() && !p->state().busy; }));
  EXPECT_EQ(p->state().followStats->at("fans"), 1);
  EXPECT_EQ(count("DELETE", "/social/v1/users/" + std::to_string(other.id) + "/follow"), 1u);
  settle();
  EXPECT_EQ(snack(), "");
}

TEST_F(ProfileTest, BlockingFromTheMenuReloadsIntoTheBlockedProfile) {
  const fake::User other = otherUser("安");
  startChat();
  UserProfilePage* p = open(other.id);
  ASSERT_TRUE(menu("block"));
  // The blocked state and the end of the work are both awaited before the widgets are checked
  // against the reloaded profile.
  ASSERT_TRUE(until([&] { return p->state().user->blocked && !p->state().busy; }));
  test_window::settle();
  EXPECT_EQ(snack(), "已拉黑");
  EXPECT_FALSE(enabled("kv-profile-message"));
  EXPECT_FALSE(has("kv-profile-follow"));
  EXPECT_FALSE(has("kv-profile-voice"));
  EXPECT_TRUE(has("kv-profile-blocked"));
  ASSERT_TRUE(press("kv-profile-menu"));
  EXPECT_TRUE(shows("解除拉黑"));
  EXPECT_TRUE(shows("举报"));
  EXPECT_FALSE(shows("改备注名"));
  EXPECT_FALSE(shows("分享名片"));  // neither public id nor username
  window.host.closeTop();
}

TEST_F(ProfileTest, AnEmptyAliasIsSentAndTheChatListReloads) {
  const fake::User other = otherUser("李娜");
  server().users[me.id].contacts.insert(other.id);
  startChat();
  run(store.api->addContact(other.id, "楼下李姐"));
  UserProfilePage* p = open(other.id);
  EXPECT_TRUE(shows("楼下李姐"));
  // Taken before saving, so that the reload is recognised by a growing count whatever was loaded
  // earlier.
  const size_t dialogs = count("GET", "/chat/v1/dialogs");
  ASSERT_TRUE(menu("alias"));
  ASSERT_TRUE(shows("备注名"));
  auto* field = dynamic_cast<KvField*>(widget_texts::ofClass(window.win, "kv-alias-field").at(0));
  EXPECT_EQ(std::string(field->get_text()), "楼下李姐");
  // The two blanks are trimmed and sent as an empty alias, which removes the old one.
  EXPECT_TRUE(retype(field, "  "));
  ASSERT_TRUE(press("保存"));
  ASSERT_TRUE(until([&] { return count("GET", "/chat/v1/dialogs") > dialogs; }));
  // The last such request is meant; setting the alias above already sent one to the same path.
  EXPECT_EQ(fp.requestsTo("POST", "/social/v1/contacts").back().jsonBody(), (json{{"user_id", other.id}, {"alias", ""}}));
  ASSERT_TRUE(until([&] { return p->state().user->contactAlias.empty() && !p->state().busy; }));
  EXPECT_EQ(snack(), "");
}

TEST_F(ProfileTest, ABotGoesIntoAGroupWhereTheUserMayInvite) {
  const fake::User bot = otherUser("点餐助手");
  card(bot.id) = {{"is_bot", true}};
  startChat();
  open(bot.id);
  ASSERT_TRUE(press("kv-profile-add-bot"));
  // With no group to offer, the button opens no list and just says so.
  EXPECT_EQ(snack(), "你还没有能拉人进来的群");
  window.host.clearSnackbars();
  window.nav.pop();
  window.nav.finishTransition();
  const int64_t group = newChat("group", "饭搭子", {otherUser("安").id});
  // The user is listed second and so is an ordinary member here, in contrast to the group from
  // newChat.
  const int64_t other = area_chat::createChat(fp, "group", "别人的群", {otherUser("乙").id, me.id});
  // Both groups were made after chat started, so the store must reload before the list can offer
  // them.
  run(store.refresh());
  (void)other;
  open(bot.id);
  ASSERT_TRUE(press("kv-profile-add-bot"));
  ASSERT_TRUE(shows("把 点餐助手 加到"));
  EXPECT_FALSE(shows("别人的群"));  // a member may not invite there
  ASSERT_TRUE(press("kv-bot-group"));
  ASSERT_TRUE(until([&] { return snack() == "已加到「饭搭子」"; }));
  EXPECT_EQ(fp.requestsTo("POST", "/chat/v1/chats/" + std::to_string(group) + "/members").back().jsonBody(),
            (json{{"user_ids", {bot.id}}}));
}

TEST_F(ProfileTest, TheCardPrefersThePublicIdAndCopiesNameAndLink) {
  const fake::User other = otherUser("王师傅");
  server().users[other.id].username = "chef_wang";
  // This user has a username as well, so the copied link shows which of the two wins.
  card(other.id) = {{"public_id", "7Kp2mQx9"}};
  startChat();
  open(other.id);
  ASSERT_TRUE(menu("share"));
  EXPECT_EQ(snack(), "已复制");
  EXPECT_EQ(run(clipboard::getText()), "王师傅 " + api_config::webOrigin() + "/u/7Kp2mQx9");
  chat::ChatUser named;
  named.username = "chef_wang";
  EXPECT_EQ(user_profile_page::profileLink(named), api_config::webOrigin() + "/@chef_wang");
  // With neither id nor username there is no link, which is why the menu leaves out sharing for
  // such a user.
  EXPECT_EQ(user_profile_page::profileLink(chat::ChatUser{}), std::nullopt);
  // The username row copies "@name".
  window.host.clearSnackbars();
  ASSERT_TRUE(press("kv-profile-username"));
  EXPECT_EQ(run(clipboard::getText()), "@chef_wang");
}

}  // namespace
}  // namespace chat_test
