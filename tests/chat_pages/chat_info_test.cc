// The chat info page and its member actions in a window against the fake platform: what
// each type, role and right shows and asks for, the notification switch, adding members,
// the 200-member cap, closing when the store drops the chat, and each action's request.
#include <gtkmm.h>

#include "app/chat/pages/admin/chat_admin.h"
#include "app/chat/pages/info/chat_info_page.h"
#include "chat_fixture.h"
#include "runtime/lazy_list.h"
#include "shared/client/api_config.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "profile_fixture.h"
#include "runtime/clipboard.h"
#include "support/page_test.h"
#include "support/widget_texts.h"

namespace chat_test {
namespace {

using namespace std::chrono_literals;
using chat_info_page::ChatInfoPage;

// Runs the chat info page in a window over the chat store. The tests put chats on the fake server
// with chatAs(), call startChat() so that the store picks them up, then open() a page and compare
// three things: the widgets shown, the page's state and the requests the fake platform recorded.
// Destinations the page would go to for an answer, such as the contact picker, are replaced in
// page.dest before they are needed.
class ChatPagesTest : public WindowTestOf<ChatTest> {
 protected:
  ChatPagesTest() : WindowTestOf(720, 1000, "会话") {}
  ~ChatPagesTest() override {
    // Snackbars, overlays and pushed pages go here, while the window and the fixture's members
    // still exist: a destructor's body runs before members and bases are destroyed. The last
    // settle lets the closing work finish.
    window.host.clearSnackbars();
    while (window.host.closeTop()) {
    }
    while (window.nav.canPop()) window.nav.pop();
    test_window::settle();
  }

  // A chat of `type` with the user in `role` (rights recorded for an admin when given) and `others` as members.
  int64_t chatAs(const std::string& type, const std::string& role, std::vector<int64_t> others,
                 std::optional<json> rights = std::nullopt) {
    const fake::User owner = otherUser("群主老王");
    // The first member is the owner. With one other person, an owner's chat is {me, a}, 2 members,
    // while any other role gives {owner, me, a}, 3 members; the counts expected in the tests
    // follow from this.
    std::vector<int64_t> members{role == "owner" ? me.id : owner.id};
    if (role != "owner") members.push_back(me.id);
    members.insert(members.end(), others.begin(), others.end());
    const int64_t id = area_chat::createChat(fp, type, type == "channel" ? "美食频道" : "家庭群", members);
    auto& c = server().chats[id];
    if (role != "owner") c.members[me.id] = role;
    if (rights) c.rights[me.id] = *rights;
    return id;
  }
  void addInvite(int64_t chatId) {
    // Goes through the store's API, so the tests call it after startChat(), unlike chatAs(), which
    // writes to the server directly.
    run(store.api->createInvite(chatId, false, std::nullopt, "", std::nullopt));
  }
  ChatInfoPage* open(int64_t chatId) {
    // The store learns of chats on its own time, so the page is made only once the chat is there.
    // The page's own loads are not awaited: callers wait on loading(), invite() or
    // loadedMembers().
    EXPECT_TRUE(until([&] { return store.chat(chatId) != nullptr; })) << "the store does not hold the chat";
    auto* p = Gtk::make_managed<ChatInfoPage>(page.ctx, chatId);
    detach(window.nav.push(p));
    window.nav.finishTransition();
    test_window::settle();
    return p;
  }
  // Counts the full list loads for one chat, so a test can tell a reload from a list left alone.
  // The query must match exactly; a members request with other parameters is not counted.
  size_t memberLoads(int64_t chatId) {
    size_t n = 0;
    for (const auto& r : fp.requestsTo("GET", path(chatId) + "/members"))
      if (r.rawQuery == "limit=200") ++n;
    return n;
  }
  std::string path(int64_t chatId) { return "/chat/v1/chats/" + std::to_string(chatId); }
  bool shows(const std::string& text) { return widget_texts::shows(window.win, text); }
  Gtk::Widget* one(const std::string& cls) { return test_window::findClass(window.win, cls); }
  // The member row showing `name`.
  Gtk::Widget* memberRow(const std::string& name) {
    // Gives the first match, or null when no row has the name. The tests look the row up again for
    // each tap rather than keep the pointer, as a reload may replace the rows.
    for (Gtk::Widget* w : widget_texts::ofClass(window.win, "chat-info-member"))
      if (widget_texts::shows(*w, name)) return w;
    return nullptr;
  }
  bool loadedMembers(ChatInfoPage& p, size_t n) {
    // The comma expression settles the layout only after the wait succeeded, and then yields true;
    // a timeout yields false without settling.
    return until([&] { return !p.state().loading() && p.state().members().size() == n; }) && (test_window::settle(), true);
  }
  // Probes for a fixed list of keys, so the result tells which actions the open sheet offers, in
  // this list's order and not the sheet's. It is empty when no sheet is open.
  std::vector<std::string> sheetKeys() {
    std::vector<std::string> out;
    for (Gtk::Widget* w : widget_texts::ofClass(window.win, "chat-member-sheet"))
      for (const char* k : {"profile", "promote", "demote", "restrict", "unrestrict", "kick", "ban", "transfer"})
        if (test_window::findClass(*w, std::string("chat-member-") + k)) out.emplace_back(k);
    return out;
  }
  std::optional<std::string> snack() { return window.host.currentSnackbarText(); }
  // After the layout the last change asked for.
  void shot(const std::string& name) {
    test_window::settle();
    test_window::screenshot(window.win, name);
  }
  // Member actions share one path and differ in the body, so the indexes run across actions: in
  // the sheet test, 小林's restriction is [0] and the kick after it is [1].
  std::vector<fake::RecordedRequest> patches(int64_t chatId, int64_t userId) {
    return fp.requestsTo("PATCH", path(chatId) + "/members/" + std::to_string(userId));
  }

  test_window::Animations off{false};
  // Second names for the base's win and pages; they refer to the same objects and copy nothing.
  test_window::Window& window = win;
  test_pages::Context& page = pages;
};

TEST_F(ChatPagesTest, WhatEachTypeRoleAndRightShows) {
  const fake::User a = otherUser("小周");
  // Only ban_users is granted, which is why 已封禁 shows while 成员权限, 入群申请 and 添加订阅者 stay away.
  const json channelEditor = {{"change_info", false}, {"ban_users", true}, {"invite_users", false}};
  struct Case {
    const char* what;
    std::string type, role;
    std::optional<json> rights;
    bool invite, publicName;
    // Texts are matched whole, not as substrings: the subscriber case expects "3 位订阅者" to be shown
    // and "订阅者" to be hidden on the same page.
    std::vector<std::string> shown, hidden;
    bool loadsMembers;
    std::string shot;
  } cases[] = {
      {"the owner of a group", "group", "owner", std::nullopt, true, false,
       {"2 位成员", "邀请链接", "管理", "管理员", "成员权限", "入群申请", "已封禁", "成员", "添加成员", "举报", "解散群", "测试用户(我)"},
       {"订阅者"}, true, "chat_info_group_owner"},
      {"a channel's admin who may ban but not invite", "channel", "admin", channelEditor, false, false,
       {"管理", "管理员", "已封禁", "订阅者", "退订", "3 位订阅者"}, {"成员权限", "入群申请", "添加订阅者", "公开链接"}, true,
       "chat_info_channel_admin"},
      {"a channel's subscriber", "channel", "member", std::nullopt, false, false, {"3 位订阅者", "消息通知", "退订"},
       {"管理", "订阅者", "管理员", "邀请链接", "公开链接"}, false, "chat_info_channel_subscriber"},
      {"a member of a public group", "group", "member", std::nullopt, false, true,
       {"公开链接", "成员", "退出群", api_config::webOrigin() + "/@family_fun"}, {"管理", "添加成员", "邀请链接"}, true, ""},
  };
  std::vector<int64_t> ids;
  for (const Case& c : cases) {
    // The ids are kept in the order of the cases, so ids[i] belongs to cases[i] in the loops
    // below.
    ids.push_back(chatAs(c.type, c.role, {a.id}, c.rights));
    if (c.publicName) server().chats[ids.back()].username = "family_fun";
  }
  startChat();
  // The primary link, as the server makes it with the chat.
  for (size_t i = 0; i < std::size(cases); ++i)
    if (cases[i].invite) addInvite(ids[i]);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    ChatInfoPage* p = open(ids[i]);
    ASSERT_TRUE(until([&] { return !p->state().loading(); }));
    // The invite has its own wait, because loading() ending does not promise that the link is
    // there. Cases without one skip it, or the wait would run out.
    if (c.invite) {
      ASSERT_TRUE(until([&] { return p->state().invite().has_value(); }));
    }
    test_window::settle();
    for (const auto& t : c.shown) EXPECT_TRUE(shows(t)) << t;
    for (const auto& t : c.hidden) EXPECT_FALSE(shows(t)) << t;
    // Each case has its own chat and so its own path, so the count starts from zero: one load
    // where the list is shown, none for a channel's subscriber.
    EXPECT_EQ(memberLoads(ids[i]), c.loadsMembers ? 1u : 0u);
    if (c.publicName) {
      // A group with a public name shows that link, and the page must not ask for invites at all.
      EXPECT_TRUE(fp.requestsTo("GET", path(ids[i]) + "/invites").empty());
    }
    if (!c.shot.empty()) shot(c.shot);
    // Hidden texts are sought in the whole window, so this page has to go before the next case is
    // checked.
    window.nav.pop();
    test_window::settle();
  }
}

TEST_F(ChatPagesTest, NotificationSwitchAndLinkRowAnswerThePointer) {
  const int64_t chat = chatAs("group", "owner", {});
  startChat();
  addInvite(chat);
  std::optional<chat::WallTime> answer;
  // Stands in for the mute picker. It reads answer by reference when called, so the test changes
  // the outcome between flips: empty means dismissed, a time means chosen.
  page.dest.chatAdmin.pickMuteUntil = [&answer](const PageContext&) -> Task<std::optional<chat::WallTime>> {
    co_return answer;
  };
  ChatInfoPage* p = open(chat);
  ASSERT_TRUE(until([&] { return p->state().invite().has_value(); }));
  const std::string link = *p->state().invite();
  EXPECT_EQ(link.rfind(fp.origin() + "/join/", 0), 0u) << "the full link as the server gives it: " << link;
  // The share button at the link row's end shares; the rest of the row copies the link.
  auto copied = [&] {
    auto text = std::make_shared<std::optional<std::string>>();
    bool done = false;
    // The coroutine gets its state as parameters, which are copied into its frame. Captures would
    // live in the temporary lambda, which is gone at the end of this statement while the coroutine
    // may still be waiting.
    detach([](std::shared_ptr<std::optional<std::string>> t, bool* d) -> Task<void> {
      Task<std::optional<std::string>> got = clipboard::getText();
      *t = co_await got;
      *d = true;
    }(text, &done));
    until([&] { return done; });
    return text->value_or("");
  };
  ASSERT_TRUE(press("chat-info-share"));
  EXPECT_EQ(snack(), std::optional<std::string>("已复制"));
  EXPECT_EQ(copied(), "加入「家庭群」:" + link);
  // Cleared so that the next snack() cannot read this message again.
  window.host.clearSnackbars();
  ASSERT_TRUE(tap(one("chat-info-link")));
  EXPECT_EQ(snack(), std::optional<std::string>("链接已复制"));
  EXPECT_EQ(copied(), link);
  window.host.clearSnackbars();
  // The switch at the row's end answers the pointer.
  auto flip = [&](bool on) {
    auto* sw = dynamic_cast<KvSwitch*>(one("chat-info-notify"));
    ASSERT_NE(sw, nullptr);
    // Makes sure that the tap asks for a change to `on`. It also checks the dismissal: the second
    // flip(false) gets past this line only if the switch went back to on after the first. A failed
    // ASSERT leaves just this lambda, not the test.
    ASSERT_NE(sw->value(), on);
    ASSERT_TRUE(tap(sw));
    settle();
    test_window::settle();
  };
  const std::string dialog = "/chat/v1/dialogs/" + std::to_string(chat);
  flip(false);  // dismissed: nothing goes
  EXPECT_TRUE(fp.requestsTo("PATCH", dialog).empty());
  // Eight hours are 8 × 3600 = 28800 seconds, the number expected in the body below.
  answer = kv_clock::now() + std::chrono::hours(8);
  flip(false);
  ASSERT_TRUE(until([&] { return fp.requestsTo("PATCH", dialog).size() == 1; }));
  EXPECT_EQ(fp.requestsTo("PATCH", dialog)[0].body, R"({"muted_until":28800})");
  // The recorded request does not mean that the reply was handled, so the store's change is
  // awaited separately.
  ASSERT_TRUE(until([&] { return store.chat(chat)->my.muted(); }));
  test_window::settle();
  // The bell follows the switch in place.
  EXPECT_TRUE(until([&] { return widget_texts::shows(*one("chat-info-notify-row"), "notifications_off"); }));
  // Switching back on sends null although answer still holds the eight hours: the picker has no
  // say in this direction.
  flip(true);
  ASSERT_TRUE(until([&] { return fp.requestsTo("PATCH", dialog).size() == 2; }));
  EXPECT_EQ(fp.requestsTo("PATCH", dialog)[1].body, R"({"muted_until":null})");
}

TEST_F(ChatPagesTest, AddingMembersReportsTheSkippedAndReloads) {
  const fake::User a = otherUser("小周"), b = otherUser("小林"), shy = otherUser("阿芳");
  // The fake will not let this user be added directly, so of the two people picked only 小林 joins.
  server().users[shy.id].refusesDirectAdd = true;
  const int64_t chat = chatAs("group", "owner", {a.id});
  startChat();
  std::vector<int64_t> leftOut;
  page.dest.chatAdmin.pickContactsMulti = [&](const PageContext&, std::string title,
                                              std::vector<int64_t> exclude) -> Task<std::optional<std::vector<int64_t>>> {
    EXPECT_EQ(title, "添加成员");
    // The page passes the people the picker must leave out; they are kept for the check below.
    leftOut = exclude;
    co_return std::vector<int64_t>{b.id, shy.id};
  };
  ChatInfoPage* p = open(chat);
  ASSERT_TRUE(loadedMembers(*p, 2));
  ASSERT_TRUE(press("chat-info-add"));
  ASSERT_TRUE(until([&] { return snack().has_value(); }));
  EXPECT_EQ(*snack(), "有 1 人设置了不让直接拉进群,把邀请链接发给他们吧");
  // Sorted because the order of the excluded ids is not part of what is checked; min and max below
  // put the expected pair in the same order.
  std::sort(leftOut.begin(), leftOut.end());
  EXPECT_EQ(leftOut, (std::vector<int64_t>{std::min(me.id, a.id), std::max(me.id, a.id)}));
  EXPECT_EQ(fp.requestsTo("POST", path(chat) + "/members")[0].body,
            R"({"user_ids":[)" + std::to_string(b.id) + "," + std::to_string(shy.id) + "]}");
  // From 2 members to 3, not 4, as one of the two was skipped. The load on opening and the one
  // after adding make the 2 below.
  EXPECT_TRUE(loadedMembers(*p, 3));
  EXPECT_EQ(memberLoads(chat), 2u);
}

TEST_F(ChatPagesTest, ListsTwoHundredOfTwoHundredAndOne) {
  std::vector<int64_t> crowd;
  // 199 neighbours plus the owner and the user make 201 members, one more than a single load asks
  // for. The counter keeps each user's number distinct, from 1000 to 1198 at the end.
  for (int i = 0; i < 199; ++i) crowd.push_back(fp.addUser({0, "1395000" + std::to_string(1000 + i), "邻居", "customer"}).id);
  const int64_t chat = chatAs("group", "member", crowd);
  startChat();
  ChatInfoPage* p = open(chat);
  ASSERT_TRUE(loadedMembers(*p, 200));
  // The count comes from the chat and not from the loaded rows, so it says 201 above a list of
  // 200.
  EXPECT_TRUE(shows("201 位成员"));
  EXPECT_EQ(widget_texts::ofClass(window.win, "chat-info-member").size(), 200u);
}

TEST_F(ChatPagesTest, ClosesOnceWhenTheStoreDropsTheChatAndLeavesToTheFirstRoute) {
  const int64_t chat = chatAs("group", "member", {});
  const int64_t other = chatAs("group", "owner", {});
  startChat();
  // Puts a page between the first route and the info page, so that closing one page (depth 3 to 2)
  // can be told from going back to the first route (depth 1).
  detach(window.nav.push(test_window::page("对话页")));
  window.nav.finishTransition();
  open(chat);
  ASSERT_EQ(window.nav.depth(), 3u);
  int gone = 0;
  auto* p = dynamic_cast<ChatInfoPage*>(window.nav.currentPage());
  p->state().gone.connect([&] { ++gone; });
  area_chat::chatEvent(fp, chat, "chat", {{"deleted", true}});
  ASSERT_TRUE(until([&] { return window.nav.depth() == 2; }));
  // A second notice while the chat is already gone: the page must neither report gone again nor
  // pop the page below it.
  store.notifyListeners();
  settle();
  EXPECT_EQ(gone, 1);
  EXPECT_EQ(window.nav.depth(), 2u);

  // Leaving: back to the first route, the conversation below included.
  page.dest.chatAdmin.leaveOrDelete = [](const PageContext&, Destinations::ChatPtr c) -> Task<bool> {
    EXPECT_EQ(c->title, "家庭群");
    co_return true;
  };
  open(other);
  EXPECT_TRUE(shows("解散群"));
  ASSERT_TRUE(press("chat-info-leave"));
  // From depth 3 straight to 1: the page in between goes as well, unlike when the store dropped
  // the chat.
  ASSERT_TRUE(until([&] { return window.nav.depth() == 1; }));
}

TEST_F(ChatPagesTest, MemberSheetActionsSendTheirRequests) {
  const fake::User a = otherUser("小周"), b = otherUser("小林");
  const int64_t chat = chatAs("group", "owner", {a.id, b.id});
  startChat();
  ChatInfoPage* p = open(chat);
  ASSERT_TRUE(loadedMembers(*p, 3));
  // The own row does nothing.
  ASSERT_TRUE(tap(memberRow("测试用户(我)")));
  EXPECT_TRUE(sheetKeys().empty());

  ASSERT_TRUE(tap(memberRow("小周")));
  // What an owner may do to a plain member: no demote and no unrestrict, since there is nothing
  // yet to undo.
  EXPECT_EQ(sheetKeys(), (std::vector<std::string>{"profile", "promote", "restrict", "kick", "ban", "transfer"}));
  shot("chat_member_sheet");

  // Backing out of the rights page sends nothing.
  ASSERT_TRUE(press("chat-member-promote"));
  ASSERT_TRUE(until([&] { return one("chat-rights-page") != nullptr; }));
  window.nav.finishTransition();
  shot("chat_admin_rights_new");
  window.nav.pop();
  settle();
  EXPECT_TRUE(patches(chat, a.id).empty());

  // Promoting sends the rights and an empty title; the list reloads.
  const size_t loads = memberLoads(chat);
  ASSERT_TRUE(tap(memberRow("小周")));
  ASSERT_TRUE(press("chat-member-promote"));
  ASSERT_TRUE(press("chat-rights-save"));
  ASSERT_TRUE(until([&] { return patches(chat, a.id).size() == 1 && memberLoads(chat) == loads + 1; }));
  // The body is compared as text, so the order of the fields counts too. These are the editor's
  // defaults, saved untouched: everything on but add_admins and anonymous.
  EXPECT_EQ(patches(chat, a.id)[0].body,
            R"({"action":"promote","rights":{"change_info":true,"delete_messages":true,"ban_users":true,"invite_users":true,"pin_messages":true,"add_admins":false,"anonymous":false},"title":""})");
  // The row may be missing while the list reloads, hence the null check before looking inside it.
  ASSERT_TRUE(until([&] { return memberRow("小周") && widget_texts::shows(*memberRow("小周"), "管理员"); }));

  // Restricting: cancelling sends nothing; "永久" sends no end.
  ASSERT_TRUE(tap(memberRow("小林")));
  ASSERT_TRUE(press("chat-member-restrict"));
  ASSERT_TRUE(until([&] { return one("chat-restrict-dialog") != nullptr; }));
  shot("chat_restrict_dialog");
  // Closes the dialog without an answer, which must count as a cancel.
  window.host.closeTop();
  settle();
  EXPECT_TRUE(patches(chat, b.id).empty());
  ASSERT_TRUE(tap(memberRow("小林")));
  ASSERT_TRUE(press("chat-member-restrict"));
  ASSERT_TRUE(press("chat-restrict-duration-3"));
  EXPECT_TRUE(dynamic_cast<Gtk::RadioButton*>(one("chat-restrict-duration-3"))->get_active());
  ASSERT_TRUE(press("限制"));
  ASSERT_TRUE(until([&] { return patches(chat, b.id).size() == 1; }));
  // Only send_messages is off when nothing but the duration was chosen, and no field for an end is
  // present.
  EXPECT_EQ(patches(chat, b.id)[0].body,
            R"({"action":"restrict","perms":{"send_messages":false,"send_media":true,"send_stickers":true,"send_polls":true,"embed_links":true,"invite_users":true,"pin_messages":true,"change_info":true}})");
  ASSERT_TRUE(until([&] { return shows("被限制"); }));

  // Kick goes unconfirmed; transfer asks first.
  ASSERT_TRUE(tap(memberRow("小林")));
  // For a restricted member, unrestrict takes the place of restrict; the other actions stay.
  EXPECT_EQ(sheetKeys(), (std::vector<std::string>{"profile", "promote", "unrestrict", "kick", "ban", "transfer"}));
  ASSERT_TRUE(press("chat-member-kick"));
  // Waits for the request and for the row to go, since the list changes only after the server has
  // answered.
  ASSERT_TRUE(until([&] { return patches(chat, b.id).size() == 2 && memberRow("小林") == nullptr; }));
  EXPECT_EQ(patches(chat, b.id)[1].body, R"({"action":"kick"})");

  ASSERT_TRUE(tap(memberRow("小周")));
  ASSERT_TRUE(press("chat-member-transfer"));
  ASSERT_TRUE(until([&] { return shows("把「家庭群」转让给 小周?"); }));
  shot("chat_transfer_confirm");
  window.host.closeTop();
  settle();
  EXPECT_TRUE(fp.requestsTo("POST", path(chat) + "/transfer").empty());
  ASSERT_TRUE(tap(memberRow("小周")));
  ASSERT_TRUE(press("chat-member-transfer"));
  ASSERT_TRUE(until([&] { return shows("转让之后你变成普通管理员,不能再撤回。"); }));
  ASSERT_TRUE(press("转让"));
  // The new role reaches the store after the request, and the page still open then offers 退出群, as
  // for anyone who is not the owner.
  ASSERT_TRUE(until([&] { return store.chat(chat)->my.role == "admin"; }));
  EXPECT_EQ(fp.requestsTo("POST", path(chat) + "/transfer")[0].body, R"({"user_id":)" + std::to_string(a.id) + "}");
  test_window::settle();
  EXPECT_TRUE(shows("退出群"));
}

TEST_F(ChatPagesTest, ARightTheUserLacksIsRefusedAndItsMessageShows) {
  const fake::User a = otherUser("小周");
  // May appoint admins, but holds no pin right: the editor's default for it still goes out.
  const json rights = {{"add_admins", true}, {"ban_users", true}, {"change_info", true}, {"delete_messages", true},
                       {"invite_users", true}};
  // The user is an admin here, not the owner, so the members are the owner, the user and 小周: 3 in
  // all.
  const int64_t chat = chatAs("group", "admin", {a.id}, rights);
  startChat();
  ChatInfoPage* p = open(chat);
  ASSERT_TRUE(loadedMembers(*p, 3));
  ASSERT_TRUE(tap(memberRow("小周")));
  ASSERT_TRUE(press("chat-member-promote"));
  ASSERT_TRUE(until([&] { return one("chat-right-pin_messages") != nullptr; }));
  Gtk::Widget* pin = nullptr;
  // The class is on the whole row, so the switch itself is picked out from the widgets inside it.
  for (Gtk::Widget* w : widget_texts::shown(*one("chat-right-pin_messages")))
    if (dynamic_cast<KvSwitch*>(w)) pin = w;
  ASSERT_NE(pin, nullptr);
  EXPECT_FALSE(pin->get_sensitive());
  EXPECT_FALSE(pointer::whyNot(*pin).empty()) << "a right the user lacks takes no press";
  // The locked switch does not stop the save: the default for pinning is sent along, and it is the
  // server that refuses.
  ASSERT_TRUE(press("chat-rights-save"));
  ASSERT_TRUE(until([&] { return snack() == std::optional<std::string>("只能授予自己拥有的权限"); }));
  EXPECT_EQ(memberLoads(chat), 1u);  // a refused action does not reload
}

TEST_F(ChatPagesTest, AWrongTypedMemberLeavesTheListOutAndThePageUp) {
  const fake::User a = otherUser("小周");
  const int64_t chat = chatAs("group", "owner", {a.id});
  startChat();
  // Set before the page opens, so that its one load of the members gets the wrong-typed names.
  fp.rewrite("GET", path(chat) + "/members", usernamesAsNumbers());
  ChatInfoPage* p = open(chat);
  // Both conditions are needed: loading() alone could be false before the load has begun, and the
  // request alone says nothing about the reply having been read.
  ASSERT_TRUE(until([&] { return memberLoads(chat) == 1u && !p->state().loading(); }));
  test_window::settle();
  EXPECT_TRUE(p->state().members().empty());
  EXPECT_TRUE(widget_texts::ofClass(window.win, "chat-info-member").empty());
  // The count belongs to the chat, so it stays at 2 with no rows below it, and the row for adding
  // members is still offered.
  EXPECT_TRUE(shows("2 位成员"));
  EXPECT_TRUE(shows("添加成员"));
}

}  // namespace
}  // namespace chat_test
