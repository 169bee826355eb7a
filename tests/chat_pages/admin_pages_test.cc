// The administration pages in a window against the fake platform: administrators and the
// rights editor, the permissions page, invite links, join requests, the banned, the
// people picker and the edit page.
#include <gtkmm.h>

#include "app/chat/pages/admin/chat_admin.h"
#include <kvembed/channel.h>

#include "area_auth.h"
#include "chat_fixture.h"
#include "profile_fixture.h"
#include "runtime/channel.h"
#include "runtime/kv_clock.h"
#include "runtime/prefs.h"
#include "shared/service/evidence_photo.h"
#include "shared/start/permission_helper.h"
#include "support/temp_dir.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "support/menus.h"
#include "support/page_test.h"
#include "support/widget_texts.h"

namespace chat_test {
namespace {

using namespace std::chrono_literals;

// Drives the administration pages through real widgets and checks both what a page shows and what
// it sends. A test first shapes the fake server's chat, then calls startChat, opens a page through
// chat_admin and looks widgets up by style class. Taps and typing lead to requests, which are read
// back from the fake platform with their exact bodies, while the store and the server's own maps
// show what came of them. The server state has to be set before the page loads it, and replies
// arrive only as the main loop turns, hence the waits around most steps.
class AdminPagesTest : public WindowTestOf<ChatTest> {
 protected:
  AdminPagesTest() : WindowTestOf(720, 900, "聊天信息") {}
  // Runs before the base fixture and its window are destroyed, so the pages and dialogs a test
  // left open go while the things they use still exist. Snackbars go first, then layers above the
  // pages, then the pages down to the root; the last settle lets the work these closings queued
  // finish.
  ~AdminPagesTest() override {
    window.host.clearSnackbars();
    while (window.host.closeTop()) {
    }
    while (window.nav.canPop()) window.nav.pop();
    test_window::settle();
  }
  // A group the user owns with `others` as members.
  int64_t ownGroup(std::vector<int64_t> others, const std::string& type = "group") {
    return newChat(type, type == "channel" ? "美食频道" : "家庭群", std::move(others));
  }
  // Waits for the page's class, then ends the transition so that taps land on a page at rest.
  // ASSERT_TRUE returns without a value, so this helper has to stay void; when the page does not
  // come, it returns early and leaves the transition alone.
  void opened(const std::string& cls) {
    ASSERT_TRUE(until([&] { return one(cls) != nullptr; }));
    window.nav.finishTransition();
    test_window::settle();
  }
  std::string path(int64_t chatId) { return "/chat/v1/chats/" + std::to_string(chatId); }
  bool shows(const std::string& text) { return widget_texts::shows(window.win, text); }
  // Gives nullptr when nothing carries the class, which tests use to prove that a row is absent. A
  // hidden widget is still found: the username field of the edit page is looked up this way and
  // then asked whether it is visible.
  Gtk::Widget* one(const std::string& cls) { return test_window::findClass(window.win, cls); }
  std::vector<Gtk::Widget*> all(const std::string& cls) { return widget_texts::ofClass(window.win, cls); }
  // The i-th widget carrying the class, once it shows.
  Gtk::Widget* nth(const std::string& cls, size_t i) {
    // The wait's result is dropped on purpose: the list is collected again afterwards, and an
    // index that is still out of range gives nullptr.
    until([&] { return all(cls).size() > i; });
    auto list = all(cls);
    return list.size() > i ? list[i] : nullptr;
  }
  // Finds the row by its class and returns the first KvSwitch shown inside it, or nullptr if the
  // row or the switch is missing. Tests call it again after a tap instead of keeping the pointer,
  // so a row that was rebuilt is read in its new state.
  KvSwitch* switchIn(const std::string& cls) {
    Gtk::Widget* row = one(cls);
    if (!row) return nullptr;
    for (Gtk::Widget* w : widget_texts::shown(*row))
      if (auto* s = dynamic_cast<KvSwitch*>(w)) return s;
    return nullptr;
  }
  std::optional<std::string> snack() { return window.host.currentSnackbarText(); }
  // After the layout the last change asked for.
  void shot(const std::string& name) {
    test_window::settle();
    test_window::screenshot(window.win, name);
  }

  test_window::Animations off{false};
  // These two are references to the base fixture's win and pages, so a change made through them,
  // such as replacing a destination, is a change to the originals.
  test_window::Window& window = win;
  test_pages::Context& page = pages;
};

// Follows one administrator from the list into the rights editor and back, through a failed load,
// a good one, a save and the reload after it.
TEST_F(AdminPagesTest, AdminsListTheirRowsAndEditRights) {
  const fake::User a = otherUser("小周"), b = otherUser("小林");
  const int64_t chat = ownGroup({a.id, b.id});
  auto& c = server().chats[chat];
  // The two administrators differ so that the list has three kinds of subtitle: the owner's role,
  // the custom title of a, and the plain role name for b, who has no title.
  c.members[a.id] = "admin";
  c.titles[a.id] = "值班";
  c.rights[a.id] = {{"ban_users", true}};
  c.members[b.id] = "admin";
  startChat();
  // A failed first load keeps the spinner and tells why.
  fp.fault("GET", path(chat) + "/members", fake::Fault::reply(500, R"({"detail":"服务器忙"})").times(1));
  chat_admin::openAdmins(page.ctx, chat);
  opened("chat-admins-page");
  ASSERT_TRUE(until([&] { return snack().has_value(); }));
  EXPECT_TRUE(all("chat-admin-row").empty());
  // The fault was good for one reply, so leaving and opening the page again makes a load that
  // succeeds. The old message is cleared along with the page.
  window.nav.pop();
  window.host.clearSnackbars();
  test_window::settle();

  chat_admin::openAdmins(page.ctx, chat);
  opened("chat-admins-page");
  // Three rows are the owner plus a and b. Their order matters below, where index 0 is taken as
  // the owner and index 1 as a.
  ASSERT_TRUE(until([&] { return all("chat-admin-row").size() == 3; }));
  EXPECT_TRUE(shows("群主"));
  EXPECT_TRUE(shows("值班"));
  EXPECT_TRUE(shows("管理员"));
  EXPECT_TRUE(shows("在成员列表里点一个人,可以把他设为管理员。管理员只能授予自己拥有的权限。"));
  shot("chat_admins_page");
  // The owner's row does not tap; an admin's opens the editor with their own rights.
  EXPECT_FALSE(dynamic_cast<KvTap*>(all("chat-admin-row")[0])->tappable());
  ASSERT_TRUE(tap(nth("chat-admin-row", 1)));
  opened("chat-rights-page");
  EXPECT_TRUE(shows("小周 的权限"));
  EXPECT_TRUE(switchIn("chat-right-ban_users")->value());
  EXPECT_FALSE(switchIn("chat-right-change_info")->value());
  auto* title = dynamic_cast<KvField*>(one("chat-rights-title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->get_text(), "值班");
  ASSERT_TRUE(retype(title, "  夜班 "));
  // The switch at the row's end takes the pointer and shows the tap at once; a second tap
  // takes it back, a third sets it again.
  for (bool want : {true, false, true}) {
    ASSERT_TRUE(tap(switchIn("chat-right-pin_messages")));
    EXPECT_EQ(switchIn("chat-right-pin_messages")->value(), want);
  }
  // Counted just before saving, because the earlier openings have already asked for the members.
  // The save should then add exactly one more load.
  const size_t loads = fp.requestsTo("GET", path(chat) + "/members").size();
  ASSERT_TRUE(press("chat-rights-save"));
  const std::string member = path(chat) + "/members/" + std::to_string(a.id);
  ASSERT_TRUE(until([&] { return fp.requestsTo("PATCH", member).size() == 1; }));
  // All seven group rights are sent, the ones that are off included. ban_users is true because a
  // held it already, pin_messages because three taps end on; the spaces typed around the title are
  // gone.
  EXPECT_EQ(fp.requestsTo("PATCH", member)[0].body,
            R"({"action":"promote","rights":{"change_info":false,"delete_messages":false,"ban_users":true,"invite_users":false,"pin_messages":true,"add_admins":false,"anonymous":false},"title":"夜班"})");
  ASSERT_TRUE(until([&] { return fp.requestsTo("GET", path(chat) + "/members").size() == loads + 1 && shows("夜班"); }));
}

// Here the user is an administrator with three rights, not the owner, because an owner may edit a
// right without having it listed and no switch would be disabled. The editor is called directly,
// so its returned choice can be checked without a request.
TEST_F(AdminPagesTest, RightsSwitchesFollowTheUsersOwnRights) {
  const fake::User owner = otherUser("老王"), a = otherUser("小周");
  const int64_t chat = area_chat::createChat(fp, "channel", "美食频道", {owner.id, me.id, a.id});
  auto& c = server().chats[chat];
  c.members[me.id] = "admin";
  c.rights[me.id] = {{"add_admins", true}, {"invite_users", true}, {"post_messages", true}};
  startChat();
  ASSERT_TRUE(until([&] { return store.chat(chat) != nullptr; }));
  chat::ChatUser u;
  u.id = a.id;
  u.name = "小周";
  std::optional<chat_admin::RightsChoice> got;
  // The answer is itself optional, so an empty one could not be told from an editor that is still
  // open. This flag marks the end separately.
  bool done = false;
  // The lambda captures nothing and takes everything as parameters: a coroutine copies its
  // parameters into its frame, while captures would die with the temporary lambda at the end of
  // this statement. The two pointers lead to locals of the test, which waits for done before
  // reading them.
  detach([](PageContext ctx, chat::ChatPtr c, chat::ChatUser u, std::optional<chat_admin::RightsChoice>* got,
            bool* done) -> Task<void> {
    Task<std::optional<chat_admin::RightsChoice>> t = chat_admin::editRights(ctx, c, {.user = u, .role = "member"});
    *got = co_await t;
    *done = true;
  }(page.ctx, store.chat(chat), u, &got, &done));
  opened("chat-rights-page");
  struct Row {
    const char* key;
    // The two columns come from different people. The value is what an ordinary member starts
    // with, on for all but add_admins; enabled tells whether the user holds that right. So
    // ban_users is on but locked, and add_admins is off but can be changed.
    bool value, enabled;
  } rows[] = {{"change_info", true, false},  {"delete_messages", true, false}, {"ban_users", true, false},
              {"invite_users", true, true},  {"pin_messages", true, false},    {"add_admins", false, true},
              {"post_messages", true, true}, {"edit_messages", true, false}};
  for (const Row& r : rows) {
    KvSwitch* s = switchIn(std::string("chat-right-") + r.key);
    ASSERT_NE(s, nullptr) << r.key;
    EXPECT_EQ(s->value(), r.value) << r.key;
    EXPECT_EQ(s->get_sensitive(), r.enabled) << r.key;
  }
  // The anonymous right belongs to groups; a channel has post_messages and edit_messages in its
  // place, which makes eight rights instead of seven.
  EXPECT_EQ(one("chat-right-anonymous"), nullptr);
  // A right the user lacks cannot be pressed; one they hold can.
  EXPECT_FALSE(pointer::whyNot(*switchIn("chat-right-ban_users")).empty());
  EXPECT_TRUE(pointer::looksInsensitive(*switchIn("chat-right-ban_users")));
  ASSERT_TRUE(tap(switchIn("chat-right-invite_users")));
  EXPECT_FALSE(switchIn("chat-right-invite_users")->value());
  ASSERT_TRUE(press("chat-rights-save"));
  ASSERT_TRUE(until([&] { return done; }));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->title, "");
  EXPECT_EQ(got->rights.size(), 8u);
  EXPECT_TRUE(got->rights["ban_users"].get<bool>());  // shown disabled, still sent
  EXPECT_FALSE(got->rights["invite_users"].get<bool>());
}

// Opens the page for a group and then for a channel, as each shows rows the other lacks. The group
// part checks the switches and the slow mode chips and leaves without saving; the channel part
// checks the request.
TEST_F(AdminPagesTest, PermissionsSendEverySettingOnEveryTap) {
  const int64_t group = ownGroup({});
  const int64_t channel = ownGroup({}, "channel");
  server().chats[group].settings = {{"slow_mode", 120}};
  // These values differ from the defaults, so the body sent later shows whether settings with no
  // row on a channel's page, slow_mode among them, survive the save.
  server().chats[channel].settings = {{"slow_mode", 30}, {"join_by_request", true}, {"history_visible", false}};
  startChat();
  ASSERT_TRUE(until([&] { return store.chat(group) && store.chat(channel); }));
  chat_admin::openPermissions(page.ctx, group);
  opened("chat-perms-page");
  EXPECT_TRUE(shows("每人每 2 分钟 只能发一条"));
  EXPECT_FALSE(switchIn("chat-perm-pin_messages")->value());
  EXPECT_TRUE(switchIn("chat-perm-send_messages")->value());
  EXPECT_TRUE(switchIn("chat-perms-reactions")->value());
  EXPECT_EQ(one("chat-perms-signatures"), nullptr);
  shot("chat_permissions_group");
  // Every member permission's switch answers the pointer and shows each tap.
  for (const char* key : {"send_messages", "send_media", "send_stickers", "send_polls", "embed_links", "invite_users",
                          "pin_messages", "change_info"}) {
    KvSwitch* sw = switchIn(std::string("chat-perm-") + key);
    ASSERT_NE(sw, nullptr) << key;
    // Read before the tap because the switches do not start alike: send_messages is on and
    // pin_messages is off. The check is that the value flipped, whichever way.
    const bool was = sw->value();
    ASSERT_TRUE(tap(sw)) << key;
    EXPECT_EQ(switchIn(std::string("chat-perm-") + key)->value(), !was) << key;
  }
  for (const char* cls : {"chat-perms-join", "chat-perms-history", "chat-perms-protected", "chat-perms-reactions"}) {
    const bool was = switchIn(cls)->value();
    ASSERT_TRUE(tap(switchIn(cls))) << cls;
    EXPECT_EQ(switchIn(cls)->value(), !was) << cls;
  }
  ASSERT_TRUE(press("chat-slow-60"));
  EXPECT_TRUE(shows("每人每 1 分钟 只能发一条"));
  window.nav.pop();
  test_window::settle();

  chat_admin::openPermissions(page.ctx, channel);
  opened("chat-perms-page");
  EXPECT_EQ(one("chat-perm-send_messages"), nullptr);
  EXPECT_EQ(one("chat-perms-slow"), nullptr);
  EXPECT_NE(one("chat-perms-signatures"), nullptr);
  shot("chat_permissions_channel");
  ASSERT_TRUE(tap(switchIn("chat-perms-signatures")));
  // No busy state: two quick taps (no turn of the loop between them) send twice.
  Gtk::Widget* save = one("chat-perms-save");
  // The widget is looked up once and pressed twice directly; waiting or looking it up between the
  // presses would let the loop turn and the first save move on.
  ASSERT_NE(save, nullptr);
  ASSERT_TRUE(pointer::press(*save));
  ASSERT_TRUE(pointer::press(*save));
  ASSERT_TRUE(until([&] { return fp.requestsTo("PATCH", path(channel)).size() == 2; }));
  const auto sent = fp.requestsTo("PATCH", path(channel));
  EXPECT_EQ(sent[0].body, sent[1].body);
  // The body mixes three sources. slow_mode 30, join_by_request and history_visible come from the
  // stored settings, signatures from the tap, and the member permissions, protected and reactions
  // from the defaults, as the server had none stored.
  EXPECT_EQ(sent[0].body,
            R"({"settings":{"default_perms":{"send_messages":true,"send_media":true,"send_stickers":true,"send_polls":true,"embed_links":true,"invite_users":true,"pin_messages":false,"change_info":false},"slow_mode":30,"join_by_request":true,"history_visible":false,"protected":false,"signatures":true,"reactions":"all"}})");
  ASSERT_TRUE(until([&] { return store.chat(channel)->settings.value("signatures", false); }));
}

TEST_F(AdminPagesTest, InviteLinksShowRevokeAndCreate) {
  const int64_t chat = ownGroup({});
  startChat();
  // The links are made through the store's own api rather than written into the server's maps, so
  // the codes used below come from the replies.
  auto& chatApi = *store.api;
  run(chatApi.createInvite(chat, false, std::nullopt, "", std::nullopt));  // the primary
  // This link has every optional part, to fill the whole subtitle: approval, expiry, title and a
  // limit of 10. The 10:30 given in UTC is shown as 18:30, eight hours ahead.
  const json team = run(chatApi.createInvite(chat, true, *chat::lenient::_time(json("2025-03-01T10:30:00Z")), "Team", 10));
  const json old = run(chatApi.createInvite(chat, false, std::nullopt, "旧的", std::nullopt));
  run(chatApi.revokeInvite(chat, old["code"].get<std::string>()));
  chat_admin::openInviteLinks(page.ctx, chat);
  opened("chat-invites-page");
  ASSERT_TRUE(until([&] { return all("chat-invite-row").size() == 3; }));
  EXPECT_TRUE(shows("主链接 · 已用 0 次"));
  EXPECT_TRUE(shows("Team · 已用 0/10 次 · 需审批 · 到期 2025-03-01 18:30"));
  // The revoked one is struck through and has no menu.
  EXPECT_EQ(all("chat-invite-struck").size(), 1u);
  EXPECT_EQ(all("chat-invite-menu").size(), 2u);
  shot("chat_invite_links");

  // Creating: cancelling sends nothing; "1 天" ends 24 h after "创建", in UTC.
  const auto posts = [&] { return fp.requestsTo("POST", path(chat) + "/invites"); };
  const size_t before = posts().size();
  ASSERT_TRUE(press("chat-invite-new"));
  ASSERT_TRUE(until([&] { return one("chat-invite-dialog") != nullptr; }));
  ASSERT_TRUE(press("取消"));
  // Gives a request that was sent by mistake the time to arrive; without it the unchanged count
  // would prove little.
  settle();
  EXPECT_EQ(posts().size(), before);
  ASSERT_TRUE(press("chat-invite-new"));
  ASSERT_TRUE(until([&] { return one("chat-invite-dialog") != nullptr; }));
  // Index 2 is the one-day entry. The name is typed with spaces around it, which the body below no
  // longer has.
  ASSERT_TRUE(menus::choose(*dynamic_cast<Gtk::ComboBox*>(one("chat-invite-expiry")), 2));
  ASSERT_TRUE(retype(one("chat-invite-name"), " 春节 "));
  shot("chat_invite_dialog");
  // Moves the clock while the dialog is open. An expiry counted from the opening would come out as
  // 23 hours 55 minutes after the tap, so the comparison below would fail.
  kv_clock::advance(std::chrono::minutes(5));
  const chat::WallTime tapped = kv_clock::now();
  ASSERT_TRUE(press("创建"));
  ASSERT_TRUE(until([&] { return posts().size() == before + 1; }));
  // No usage limit was chosen, and the body then leaves its key out instead of sending null.
  EXPECT_EQ(posts().back().body, R"({"title":"春节","expire_at":")" + chat::lenient::utcIso(tapped + std::chrono::hours(24)) +
                                     R"(","requires_approval":false})");
  ASSERT_TRUE(until([&] { return all("chat-invite-row").size() == 4; }));

  // Revoking the primary link needs no confirmation and gives a new primary one.
  ASSERT_TRUE(menus::choose(*dynamic_cast<Gtk::MenuButton*>(all("chat-invite-menu")[0]), "换一个新链接"));
  // The old primary link stays in the list struck through and a new row joins it: four rows become
  // five, and one struck link becomes two.
  ASSERT_TRUE(until([&] { return all("chat-invite-row").size() == 5 && all("chat-invite-struck").size() == 2; }));
  // Makes sure that the menu at index 0 was the primary link's and that the named link beside it
  // was left alone.
  EXPECT_EQ(fp.requestsTo("DELETE", path(chat) + "/invites/" + team["code"].get<std::string>()).size(), 0u);
}

TEST_F(AdminPagesTest, JoinRequestsAndTheBannedReloadAfterEachChange) {
  const fake::User a = otherUser("小周"), b = otherUser("小林"), c = otherUser("阿芳");
  const int64_t chat = ownGroup({});
  // A reference into the server's state, not a copy, so the membership checks after each decision
  // see what the server did with it.
  auto& held = server().chats[chat];
  held.joinRequests[a.id] = "我是小周的同学";
  // A request without a message, beside one that has a message, so the page has to list both.
  held.joinRequests[b.id] = nullptr;
  held.banned.insert(c.id);
  startChat();
  chat_admin::openJoinRequests(page.ctx, chat);
  opened("chat-requests-page");
  ASSERT_TRUE(until([&] { return all("chat-request-row").size() == 2; }));
  EXPECT_TRUE(shows("我是小周的同学"));
  shot("chat_join_requests");
  ASSERT_TRUE(tap(nth("chat-request-approve", 0)));
  ASSERT_TRUE(until([&] { return all("chat-request-row").size() == 1; }));
  EXPECT_TRUE(held.members.contains(a.id));
  // Index 0 again: the approved row went with the reload, and what is left is the request of b.
  ASSERT_TRUE(tap(nth("chat-request-reject", 0)));
  ASSERT_TRUE(until([&] { return shows("没有待处理的申请"); }));
  EXPECT_FALSE(held.members.contains(b.id));
  const auto decisions = fp.requestsTo("POST", path(chat) + "/join-requests/" + std::to_string(b.id));
  ASSERT_EQ(decisions.size(), 1u);
  EXPECT_EQ(decisions[0].body, R"({"approve":false})");
  window.nav.pop();
  test_window::settle();

  chat_admin::openBanned(page.ctx, chat);
  opened("chat-banned-page");
  ASSERT_TRUE(until([&] { return all("chat-banned-row").size() == 1; }));
  shot("chat_banned");
  ASSERT_TRUE(press("chat-unban"));
  ASSERT_TRUE(until([&] { return shows("没有封禁的人"); }));
  EXPECT_EQ(fp.requestsTo("PATCH", path(chat) + "/members/" + std::to_string(c.id))[0].body, R"({"action":"unban"})");
}

// Checks where the candidates come from, that search does not disturb the selection, and that the
// result has the order in which people were chosen.
TEST_F(AdminPagesTest, PeoplePickerKeepsSelectionOrderAcrossTheFilter) {
  const fake::User anna = otherUser("Anna"), bob = otherUser("Bob"), inGroup = otherUser("小林");
  // One candidate comes from the contacts and the other only from a private chat. The second
  // contact is passed as left out, as someone already in the group would be, so two rows remain of
  // three people.
  server().users[me.id].contacts = {anna.id, inGroup.id};
  server().users[bob.id].username = "bob_k";
  area_chat::createChat(fp, "private", "", {me.id, bob.id});
  startChat();
  std::optional<std::vector<int64_t>> got;
  bool done = false;
  detach([](PageContext ctx, std::vector<int64_t> leaveOut, std::optional<std::vector<int64_t>>* got, bool* done) -> Task<void> {
    Task<std::optional<std::vector<int64_t>>> t = chat_admin::pickContactsMulti(ctx, "添加成员", leaveOut);
    *got = co_await t;
    *done = true;
  }(page.ctx, {inGroup.id}, &got, &done));
  opened("chat-pick-page");
  ASSERT_TRUE(until([&] { return all("chat-pick-row").size() == 2; }));
  EXPECT_FALSE(shows("小林"));
  EXPECT_TRUE(shows("添加成员"));
  EXPECT_FALSE(one("chat-pick-ok")->get_sensitive());
  auto rowOf = [&](const std::string& name) -> Gtk::Widget* {
    // A chosen row is found under a class of its own, so both classes are searched and the helper
    // works before and after a tap.
    for (const char* cls : {"chat-pick-row", "chat-pick-row-on"})
      for (Gtk::Widget* w : all(cls))
        if (widget_texts::shows(*w, name)) return w;
    return nullptr;
  };
  auto click = [&](const std::string& name) {
    ASSERT_TRUE(until([&] { return rowOf(name) != nullptr; }));
    ASSERT_TRUE(tap(rowOf(name)));
    until([&] { return rowOf(name) != nullptr; });
  };
  click("Anna");
  click("Bob");
  click("Anna");
  // The four clicks go on, on, off, on. Taking the first person out and adding them again puts
  // them last, which leaves two chosen with the second person in front.
  click("Anna");
  ASSERT_TRUE(until([&] { return shows("已选 2 人"); }));
  shot("chat_people_picker");
  // Matching is case-sensitive, so capitals find nobody. The next text, \"ob_\", occurs only in
  // the username, which shows that usernames are searched too.
  ASSERT_TRUE(retype(one("chat-pick-search"), "BOB"));
  ASSERT_TRUE(until([&] { return shows("没有可选的人。先加联系人,或者用邀请链接"); }));
  ASSERT_TRUE(retype(one("chat-pick-search"), "ob_"));
  ASSERT_TRUE(until([&] { return all("chat-pick-row-on").size() == 1 && rowOf("Bob"); }));
  ASSERT_TRUE(press("chat-pick-ok"));
  ASSERT_TRUE(until([&] { return done; }));
  // The first contact is hidden by the filter when the choice is confirmed and is still returned,
  // as the filter narrows the rows and not the selection.
  EXPECT_EQ(got, (std::vector<int64_t>{bob.id, anna.id}));
}

TEST_F(AdminPagesTest, EditingSavesOneBodyAndOffersVerification) {
  const int64_t chat = ownGroup({});
  server().chats[chat].about = "一家人";
  startChat();
  ASSERT_TRUE(until([&] { return store.chat(chat) != nullptr; }));
  int identityOpened = 0;
  // Replaces the way to the identity page with a counter, so the snackbar's action can be checked
  // without opening that page.
  page.dest.profile.identity = [&identityOpened](const PageContext&) { ++identityOpened; };
  chat_admin::openEditChat(page.ctx, chat);
  opened("chat-edit-page");
  EXPECT_TRUE(shows("编辑群"));
  EXPECT_FALSE(switchIn("chat-edit-public")->value());
  EXPECT_FALSE(one("chat-edit-username")->is_visible());
  shot("chat_edit_private");
  ASSERT_TRUE(tap(switchIn("chat-edit-public")));
  EXPECT_TRUE(switchIn("chat-edit-public")->value());
  EXPECT_TRUE(one("chat-edit-username")->is_visible());
  ASSERT_TRUE(retype(one("chat-edit-username"), " @family_fun "));
  ASSERT_TRUE(retype(one("chat-edit-title"), " 我们家 "));
  shot("chat_edit_public");
  ASSERT_TRUE(press("chat-edit-save"));
  // Not verified: the refusal stays with its action, and the page keeps what was typed.
  ASSERT_TRUE(until([&] { return snack().has_value(); }));
  EXPECT_EQ(*snack(), "设置公开链接要先完成实名认证");
  // The at sign and the outer spaces are gone, the untouched description is sent all the same, and
  // there is no photo key because the photo did not change.
  EXPECT_EQ(fp.requestsTo("PATCH", path(chat))[0].body, R"({"title":"我们家","about":"一家人","username":"family_fun"})");
  // Ten seconds pass on the clock to show that this message, unlike one that times out, waits for
  // its action.
  advance(10s);
  EXPECT_EQ(snack(), std::optional<std::string>("设置公开链接要先完成实名认证"));
  ASSERT_TRUE(window.host.triggerSnackbarAction());
  EXPECT_EQ(identityOpened, 1);
  EXPECT_NE(one("chat-edit-page"), nullptr);

  // Only the server's answer changes here. The same button is pressed again with nothing retyped,
  // so success also proves that the page kept its fields.
  fp.model<area_auth::Model>().profiles[me.id].identityVerified = true;
  ASSERT_TRUE(press("chat-edit-save"));
  ASSERT_TRUE(until([&] { return store.chat(chat)->username == std::optional<std::string>("family_fun"); }));
  ASSERT_TRUE(until([&] { return one("chat-edit-page") == nullptr; }));
  EXPECT_EQ(store.chat(chat)->title, "我们家");
}

// Picks a picture file, waits for its upload and then saves, checking at each stage which requests
// have gone out.
TEST_F(AdminPagesTest, APhotoGoesOutOnlyAfterItsUploadWithTheNextSave) {
  const int64_t chat = ownGroup({});
  startChat();
  ASSERT_TRUE(until([&] { return store.chat(chat) != nullptr; }));
  TempDir tmp;
  GdkPixbuf* pix = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 1600, 1200);
  // A new pixbuf's pixels are not initialised, so it is filled before it is written. The colour is
  // read as red, green, blue and alpha, and the alpha has no effect without an alpha channel.
  gdk_pixbuf_fill(pix, 0x4a7a5bff);
  const std::string photo = tmp.file("family.png");
  ASSERT_TRUE(gdk_pixbuf_save(pix, photo.c_str(), "png", nullptr, nullptr));
  g_object_unref(pix);
  prefs::instance().setBool(permission_helper::prefKey(AppPermissionKind::photos), true);
  kvembed::Messenger plugins;
  // Answers whatever is asked on the file selector's channel with the path of the picture. The
  // handler refers to the test's own string, which therefore has to outlive the picking.
  plugins.setMethodHandler(evidence_photo::kFileSelectorChannel,
                           [&photo](const std::string&, const kvembed::json&, kvembed::MethodResult r) { r.success(photo); });
  channel::setMessenger(&plugins);
  chat_admin::openEditChat(page.ctx, chat);
  opened("chat-edit-page");
  ASSERT_TRUE(press("chat-edit-avatar"));
  ASSERT_TRUE(until([&] { return !fp.requestsTo("POST", "/media/v1/upload").empty(); }));
  // The upload having been requested does not mean it was answered, so the test waits until the
  // save button can be pressed.
  ASSERT_TRUE(until([&] { return one("chat-edit-save")->get_sensitive(); }));
  EXPECT_NE(fp.requestsTo("POST", "/media/v1/upload")[0].body.find("chat_photo"), std::string::npos);
  EXPECT_TRUE(fp.requestsTo("PATCH", path(chat)).empty());  // nothing goes to the chat yet
  ASSERT_TRUE(press("chat-edit-save"));
  ASSERT_TRUE(until([&] { return fp.requestsTo("PATCH", path(chat)).size() == 1; }));
  const json body = json::parse(fp.requestsTo("PATCH", path(chat))[0].body);
  ASSERT_TRUE(body.contains("photo"));
  // The server chooses the file's name, so only the start of the address is checked; rfind with
  // position 0 looks at the beginning alone.
  EXPECT_EQ(body["photo"].get<std::string>().rfind("/media/v1/files/", 0), 0u);
  ASSERT_TRUE(until([&] { return store.chat(chat)->photo == body["photo"]; }));
  // The messenger is a local of this test, so the pointer to it is taken back before it is
  // destroyed.
  channel::setMessenger(nullptr);
}

TEST_F(AdminPagesTest, AWrongTypedUserInAListIsToldAndTheWindowStays) {
  const fake::User a = otherUser("小周"), b = otherUser("小林"), c = otherUser("阿芳");
  const int64_t chat = ownGroup({a.id});
  auto& held = server().chats[chat];
  held.members[a.id] = "admin";
  held.joinRequests[b.id] = "想进群";
  held.banned.insert(c.id);
  startChat();
  // Set after the start, so the first loading reads ordinary replies. Two rewrites serve three
  // pages, because the banned are read from the members path as well.
  fp.rewrite("GET", path(chat) + "/members", usernamesAsNumbers());
  fp.rewrite("GET", path(chat) + "/join-requests", usernamesAsNumbers());
  struct Case {
    void (*open)(const PageContext&, int64_t);
    const char *page, *row;
  } cases[] = {{&chat_admin::openAdmins, "chat-admins-page", "chat-admin-row"},
               {&chat_admin::openJoinRequests, "chat-requests-page", "chat-request-row"},
               {&chat_admin::openBanned, "chat-banned-page", "chat-banned-row"}};
  for (const Case& k : cases) {
    k.open(page.ctx, chat);
    opened(k.page);
    ASSERT_TRUE(until([&] { return snack().has_value(); })) << k.page;
    EXPECT_EQ(*snack(), "返回内容读不出来,请稍后再试") << k.page;
    settle();
    EXPECT_TRUE(all(k.row).empty()) << k.page;
    EXPECT_NE(one(k.page), nullptr) << "the page stays: " << k.page;
    window.nav.pop();
    // Without this the next round's wait would be satisfied at once by the message of the page
    // before.
    window.host.clearSnackbars();
    test_window::settle();
  }
}

}  // namespace
}  // namespace chat_test
