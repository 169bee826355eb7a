// Contacts and adding contacts: what one typed line asks for, the list's title, empty
// state, tap and long press and its reload after adding; the lookups of each kind against
// the fake platform, the four user cards and the chat card, the 404 hint, one request for
// two quick submits, an edit clearing the result and adding flipping the card.
#include <gtkmm.h>

#include "app/chat/pages/people/contacts_page.h"
#include "area_chat_extras.h"
#include "profile_fixture.h"
#include "shared/client/api_config.h"
#include "shared/kit/kv_field.h"
#include "support/widget_texts.h"

namespace chat_test {
namespace {

[[maybe_unused]] const bool webOriginSet = api_config::setWebOriginForTests("https://corvane.com");

using contacts_page::ContactQuery;
using K = contacts_page::ContactQueryKind;

TEST(ContactQuery, OneLineReadAsNumberNameOrLink) {
  const std::string shortNumber = contacts_page::kShortNumber, badName = contacts_page::kBadUsername;
  const struct Case {
    std::string text;
    ContactQuery query;
  } cases[] = {
      {"13800138000", {K::phone, "13800138000"}},
      {" +86 138-0013 8000 ", {K::phone, "13800138000"}},
      {"+86-138 0013-8000", {K::phone, "13800138000"}},
      {"008613800138000", {K::invalid, shortNumber}},
      {"1380013800", {K::invalid, shortNumber}},
      {"138001380001", {K::invalid, shortNumber}},
      {"+86138001", {K::invalid, shortNumber}},
      {"+12025550123", {K::invalid, shortNumber}},
      {"23800138000", {K::invalid, shortNumber}},
      {"@chef_wang", {K::username, "chef_wang"}},
      {"chef_wang", {K::username, "chef_wang"}},
      {"abcd", {K::invalid, badName}},
      {"chef wang", {K::invalid, badName}},
      {"chef-wang", {K::invalid, badName}},
      {"1chef", {K::invalid, badName}},
      {"corvane.com/@chef_wang", {K::username, "chef_wang"}},
      {"https://corvane.com/u/7Kp2mQx9", {K::publicId, "7Kp2mQx9"}},
      {"corvane.com/join/FAMILY01", {K::link, "https://corvane.com/join/FAMILY01"}},
      {"http://corvane.com/@a__b", {K::link, "http://corvane.com/@a__b"}},  // breaks the link rule
      {"corvane.com/@chef wang%zz", {K::link, "https://corvane.com/@chef wang%zz"}},  // no URI at all
      {"https://corvane.com:x/@chef_wang", {K::invalid, badName}},  // the domain not followed by "/"
      {"example.com/@chef_wang", {K::invalid, badName}},
  };
  for (const Case& c : cases) EXPECT_EQ(contacts_page::contactQueryOf(c.text), c.query) << c.text;
}

TEST(ContactsTitle, CountThenOnline) {
  chat::ChatUser on, off;
  on.lastSeen.online = true;
  EXPECT_EQ(contacts_page::contactsTitle(std::nullopt), "联系人");
  EXPECT_EQ(contacts_page::contactsTitle(std::vector<chat::ChatUser>{}), "联系人 0");
  EXPECT_EQ(contacts_page::contactsTitle(std::vector<chat::ChatUser>{off, off}), "联系人 2");
  EXPECT_EQ(contacts_page::contactsTitle(std::vector<chat::ChatUser>{on, off, on}), "联系人 3 · 2 人在线");
}

class ContactsTest : public UserPagesTest {
 protected:
  ContactsTest() { startChat(); }
  int64_t person(const std::string& name, const std::string& phone, bool online = false) {
    const int64_t id = fp.addUser({0, phone, name, "customer"}).id;
    if (online) area_chat::profileCard(fp, id)["last_seen"] = {{"online", true}};
    return id;
  }
  Gtk::Widget* top() { return window.nav.currentPage(); }
};

TEST_F(ContactsTest, ListTitledByCountTapsToChatHoldsToProfileAndReloadsAfterAdding) {
  auto* p = Gtk::make_managed<contacts_page::ContactsPage>(page.ctx);
  detach(window.nav.push(p));
  window.nav.finishTransition();
  ASSERT_TRUE(until([&] { return p->state().contacts.has_value(); }));
  EXPECT_TRUE(shows("联系人 0"));
  EXPECT_TRUE(shows("还没有联系人\n用对方的Corvane号、手机号或名片二维码添加"));
  screenshot("chat_contacts_empty");

  const int64_t li = person("李娜", "13900000101", true), wang = person("王强", "13900000102");
  // Added on the add page (opened from the empty state), the list reloads once it closes.
  ASSERT_TRUE(press("添加联系人"));
  window.nav.finishTransition();
  ASSERT_TRUE(dynamic_cast<contacts_page::AddContactPage*>(top()));
  server().users[me.id].contacts.insert(li);
  server().users[me.id].contacts.insert(wang);
  const size_t loads = count("GET", "/social/v1/contacts");
  window.nav.pop();
  window.nav.finishTransition();
  ASSERT_TRUE(until([&] { return p->state().contacts && p->state().contacts->size() == 2; }));
  EXPECT_EQ(count("GET", "/social/v1/contacts"), loads + 1);
  EXPECT_TRUE(shows("联系人 2 · 1 人在线"));
  EXPECT_TRUE(shows("在线"));
  screenshot("chat_contacts_full");

  // Long press (the keyboard's menu key on the row): the profile.
  std::vector<Gtk::Widget*> rows = widget_texts::ofClass(window.win, "kv-contact-row");
  ASSERT_EQ(rows.size(), 2u);
  rows[1]->grab_focus();
  test_window::sendKey(window.win, GDK_KEY_Menu);
  ASSERT_TRUE(until([&] { return count("GET", "/social/v1/users/" + std::to_string(wang)) > 0; }));
  window.nav.finishTransition();
  EXPECT_NE(top(), p);
  window.nav.pop();
  window.nav.finishTransition();
  // Tap: the private chat with that contact.
  ASSERT_TRUE(press("kv-contact-row"));
  ASSERT_TRUE(until([&] { return count("POST", "/chat/v1/chats/private") == 1; }));
  EXPECT_EQ(fp.requestsTo("POST", "/chat/v1/chats/private").back().jsonBody(), (json{{"user_id", li}}));
}

TEST_F(ContactsTest, ListLoadFailureOffersRetry) {
  fp.route("GET", "/social/v1/contacts", [](fake::Request&) -> fake::Reply { throw fake::HttpError(503, "服务忙"); });
  auto* p = Gtk::make_managed<contacts_page::ContactsPage>(page.ctx);
  detach(window.nav.push(p));
  ASSERT_TRUE(until([&] { return p->state().error.has_value(); }));
  EXPECT_TRUE(shows("服务忙"));
  EXPECT_TRUE(shows("联系人"));
  const size_t asked = count("GET", "/social/v1/contacts");
  EXPECT_TRUE(press("重试"));
  EXPECT_TRUE(until([&] { return count("GET", "/social/v1/contacts") == asked + 1; }));
}

class AddContactTest : public ContactsTest {
 protected:
  contacts_page::AddContactPage* open() {
    auto* p = Gtk::make_managed<contacts_page::AddContactPage>(page.ctx);
    detach(window.nav.push(p));
    window.nav.finishTransition();
    return p;
  }
  // Types and submits; waits for the lookup to end.
  void find(contacts_page::AddContactPage* p, const std::string& text) {
    EXPECT_TRUE(retype(&p->input(), text));
    key(GDK_KEY_Return);  // the keyboard's search action
    ASSERT_TRUE(until([&] { return !p->state().busy; }));
    test_window::settle();
  }
};

// Each lookup kind on the fake: by phone, by username and by a card link's public id;
// the four user cards by the first case that holds, and the public group's card.
TEST_F(AddContactTest, LookupsShowTheCardByWhoWasFound) {
  const int64_t zhou = person("周小舟", "13900139000");
  const int64_t bot = person("点餐助手", "13900000201"), friendId = person("老友", "13900000202");
  server().users[bot].username = "order_helper_bot";
  area_chat::profileCard(fp, bot) = {{"is_bot", true}};
  server().users[me.id].username = "me_myself";
  server().users[friendId].username = "old_friend";
  server().users[me.id].contacts.insert(friendId);
  area_chat::profileCard(fp, zhou) = {{"public_id", "7Kp2mQx9"}, {"bio", "周末爱去菜市场"}};
  const int64_t group = newChat("group", "美食爱好者", {zhou});
  server().chats[group].username = "food_lovers";

  auto* p = open();
  ASSERT_TRUE(until([&] { return p->state().myUsername.has_value(); }));
  EXPECT_TRUE(shows("@me_myself"));  // 我的名片's value
  const struct Case {
    std::string input, name;
    std::vector<std::string> shown;
  } cases[] = {
      {"139 0013 9000", "周小舟", {"没有设Corvane号", "周末爱去菜市场", "添加到联系人"}},
      {"corvane.com/u/7Kp2mQx9", "周小舟", {"添加到联系人"}},
      {"@me_myself", "测试用户", {"Corvane号:@me_myself", "这是你自己"}},
      {"order_helper_bot", "点餐助手", {"查看机器人"}},
      {"old_friend", "老友", {"已在你的联系人里", "发消息"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    find(p, c.input);
    ASSERT_TRUE(p->state().user.has_value());
    EXPECT_EQ(p->state().user->name, c.name);
    for (const std::string& s : c.shown) EXPECT_TRUE(shows(s)) << s;
    EXPECT_EQ(shows("添加到联系人"), c.shown.back() == "添加到联系人");
    if (c.input == "139 0013 9000") screenshot("chat_add_contact_user");
  }
  EXPECT_EQ(fp.requestsTo("POST", "/social/v1/find-by-phone").back().jsonBody(), (json{{"phone", "13900139000"}}));
  EXPECT_EQ(count("GET", "/social/v1/resolve-id/7Kp2mQx9"), 1u);

  find(p, "food_lovers");
  EXPECT_FALSE(p->state().user.has_value());
  ASSERT_TRUE(p->state().chat.has_value());
  EXPECT_TRUE(shows("公开群 · 2 人"));
  screenshot("chat_add_contact_chat");
  ASSERT_TRUE(press("查看"));  // the public chat's preview for a non-member... here a member: the chat
  EXPECT_TRUE(until([&] { return top() != p; }));
}

TEST_F(AddContactTest, NoticesForBadInputUnknownLinksAndNotFound) {
  const int64_t hidden = person("隐身的人", "13900139001");
  area_chat::setPrivacy(fp, hidden, "phone_search", "nobody");
  auto* p = open();
  find(p, "12345");
  EXPECT_EQ(p->state().notice, std::optional<std::string>(contacts_page::kShortNumber));
  find(p, "corvane.com/nowhere/at/all");
  EXPECT_EQ(p->state().notice, std::optional<std::string>(contacts_page::kUnknownLink));
  const std::string hint = "\n也可以请对方打开「聊天设置 → 我的名片」,把名片链接发给你。";
  find(p, "13900139001");  // hidden from phone lookups
  EXPECT_TRUE(p->state().notFound);
  EXPECT_TRUE(shows("没有找到这个手机号的用户" + hint));
  fp.route("GET", "/social/v1/resolve/{name}", [](fake::Request&) -> fake::Reply { throw fake::HttpError(403, "查得太频繁了"); });
  find(p, "nobody_here");
  EXPECT_FALSE(p->state().notFound);
  EXPECT_TRUE(shows("查得太频繁了"));
  EXPECT_FALSE(shows("查得太频繁了" + hint));
  fp.route("GET", "/social/v1/resolve/{name}", [](fake::Request&) -> fake::Reply { throw fake::HttpError(404, "没有这个用户名"); });
  find(p, "nobody_here");
  EXPECT_TRUE(shows("没有这个用户名" + hint));
  // A found user of the wrong shape is told in our words, not dropped in silence.
  fp.route("GET", "/social/v1/resolve/{name}",
           [](fake::Request&) { return fake::Reply::json({{"type", "user"}, {"user", {{"id", 7}, {"username", 5}}}}); });
  find(p, "odd_one");
  EXPECT_EQ(p->state().notice, std::optional<std::string>("返回内容读不出来,请稍后再试"));
  EXPECT_FALSE(p->state().user.has_value());
  screenshot("chat_add_contact_not_found");
  // Any edit clears what is shown.
  EXPECT_TRUE(retype(&p->input(), "nobody_her"));
  test_window::settle();
  EXPECT_FALSE(p->state().notice.has_value());
  EXPECT_FALSE(p->state().notFound);
  EXPECT_FALSE(shows("没有这个用户名" + hint));
}

TEST_F(AddContactTest, TwoQuickSubmitsSendOneLookupAndAddingFlipsTheCard) {
  const int64_t zhou = person("周小舟", "13900139000");
  auto* p = open();
  EXPECT_TRUE(retype(&p->input(), "13900139000"));
  // The tap, then the keyboard's search action at once (no turn of the loop between).
  Gtk::Widget* findButton = one("kv-add-contact-find");
  ASSERT_NE(findButton, nullptr);
  ASSERT_TRUE(pointer::press(*findButton));
  key(GDK_KEY_Return);
  ASSERT_TRUE(until([&] { return p->state().user.has_value() && !p->state().busy; }));
  EXPECT_EQ(count("POST", "/social/v1/find-by-phone"), 1u);
  EXPECT_EQ(store.users.count(zhou), 0u);
  ASSERT_TRUE(press("添加到联系人"));
  ASSERT_TRUE(until([&] { return p->state().user->isContact && !p->state().busy; }));
  EXPECT_EQ(fp.requestsTo("POST", "/social/v1/contacts").back().jsonBody(), (json{{"user_id", zhou}, {"alias", ""}}));
  ASSERT_EQ(store.users.count(zhou), 1u);
  EXPECT_TRUE(store.users[zhou]->isContact);
  EXPECT_TRUE(shows("已在你的联系人里"));
  EXPECT_EQ(window.host.currentSnackbarText().value_or(""), "已添加到联系人");
}

}  // namespace
}  // namespace chat_test
