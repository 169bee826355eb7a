// The shared pickers against the fake platform in a window: leaving, dissolving and
// deleting as one table, clearing, muting on the virtual clock, the report flow, and
// opening public usernames and chats.
#include <gtkmm.h>

#include "app/chat/pages/pickers/pickers.h"
#include "app/chat/store.h"
#include "area_chat_extras.h"
#include "profile_fixture.h"
#include "runtime/kv_clock.h"
#include "shared/kit/kv_text_area.h"
#include "support/widget_texts.h"
#include "support/main_loop.h"

namespace chat_test {
namespace {

using namespace std::chrono_literals;

// The virtual clock is set up before now is read, so muteParam counts from the same instant and
// the whole-second rows come out exact. The result has three forms: null for no end, a number of
// seconds from now, or the word "forever". The switch to "forever" lies between 315359939 and
// 315359940 seconds, so an end a minute short of the last row's already counts as one.
TEST(MuteParam, SecondsFromNowOrForever) {
  test_loop::VirtualClock clock;
  const auto now = kv_clock::now();
  struct Case {
    // An empty value stands for no end time at all, which is different from one already past: the
    // first gives null, the second gives 1.
    std::optional<std::chrono::milliseconds> ahead;
    json expected;
  } cases[] = {
      {std::nullopt, nullptr},
      {3600s, 3600},
      {1500ms, 1},   // whole seconds, rounded down
      {-10s, 1},     // a time already past still mutes for a second
      {315359939s, 315359939},
      {315359940s, "forever"},
      {315360000s, "forever"},
  };
  for (const auto& c : cases) {
    const auto until = c.ahead ? std::optional(now + *c.ahead) : std::nullopt;
    // The failure text is in milliseconds, since the table's seconds are converted on the way in:
    // the 3600s row prints 3600000. The row without a time prints -1.
    EXPECT_EQ(pickers::muteParam(until), c.expected) << (c.ahead ? c.ahead->count() : -1);
  }
}

class PickersTest : public UserPagesTest {
 protected:
  // Looks in the client's store and not on the fake server, so an empty result means that the app
  // itself has dropped the chat.
  chat::ChatPtr held(int64_t id) { return store.chat(id); }
};

// Type × role: the dialog's words, the one request it sends, the chat gone from the store.
TEST_F(PickersTest, LeaveOrDeleteAsksThenSendsOneRequestAndDropsTheChat) {
  const fake::User other = otherUser("安");
  struct Case {
    // The type and role decide how the chat is built below; tick says whether the dialog's
    // checkbox is pressed before confirming.
    std::string type, role;
    bool tick;
    // An empty checkbox means that the dialog must show none, while an empty note is simply not
    // checked. The path is a prefix: the chat's id, and "/leave" for a POST, are added when the
    // row runs.
    std::string title, note, checkbox, confirm, method, path, query;
  };
  // Private and saved chats are deleted as dialogs, with revoke in the query. For groups and
  // channels the role decides: an owner dissolves with DELETE, while an admin or a plain member
  // leaves with POST and no query.
  std::vector<Case> cases = {
      {"private", "member", false, "删除这个聊天?", "", "同时为 安 删除", "删除", "DELETE", "/chat/v1/dialogs/", "revoke=false"},
      {"private", "member", true, "删除这个聊天?", "", "同时为 安 删除", "删除", "DELETE", "/chat/v1/dialogs/", "revoke=true"},
      {"saved", "owner", false, "删除这个聊天?", "", "", "删除", "DELETE", "/chat/v1/dialogs/", "revoke=false"},
      {"group", "owner", false, "解散「饭搭子」?", "所有成员都会被移出,聊天记录一起删除", "", "解散", "DELETE", "/chat/v1/chats/", ""},
      {"channel", "owner", false, "解散「饭搭子」?", "频道和全部帖子会被删除,订阅者都会失去它", "", "解散", "DELETE", "/chat/v1/chats/", ""},
      {"group", "admin", false, "退出「饭搭子」?", "", "", "退出", "POST", "/chat/v1/chats/", ""},
      {"channel", "member", false, "退出「饭搭子」?", "", "", "退出", "POST", "/chat/v1/chats/", ""},
  };
  // Runs parallel to cases: ids[i] is the chat made for cases[i].
  std::vector<int64_t> ids;
  for (const Case& c : cases) {
    // A private chat is created without a title, so the name in its checkbox text comes from the
    // other user.
    const std::string title = c.type == "private" ? "" : c.type == "saved" ? "收藏夹" : "饭搭子";
    // An owner's chat comes from newChat, which is given just the other people. For the admin and
    // member rows the signed-in user is listed after the other one, so that the dialog offers
    // leaving and not dissolving.
    const int64_t id = c.type == "private" ? area_chat::createChat(fp, "private", "", {me.id, other.id})
                       : c.role == "owner" ? newChat(c.type, title, {other.id})
                                           : area_chat::createChat(fp, c.type, title, {other.id, me.id});
    // The role is raised on the server before startChat, so the client's first load already
    // carries it.
    if (c.role == "admin") server().chats[id].members[me.id] = "admin";
    ids.push_back(id);
  }
  // One start serves all seven rows. Each row uses up its own chat, so an earlier deletion does
  // not disturb a later row.
  startChat();
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const int64_t id = ids[i];
    SCOPED_TRACE(c.type + "/" + c.role + (c.tick ? " ticked" : ""));
    // Without this the checks at the end of the row would also pass for a chat that was never
    // loaded.
    ASSERT_TRUE(held(id));
    auto gone = start(pickers::leaveOrDelete(page, held(id)));
    EXPECT_TRUE(shows(c.title));
    if (!c.note.empty()) {
      EXPECT_TRUE(shows(c.note));
    }
    EXPECT_EQ(shows(c.checkbox), !c.checkbox.empty());
    if (c.tick) {
      EXPECT_TRUE(press("kv-leave-revoke"));
    }
    // The two screenshots go by position in the table: 0 is the unticked private chat, 3 the owned
    // group. A row inserted above them shifts what they capture.
    if (i == 0) screenshot("chat_pages_leave_private");
    if (i == 3) screenshot("chat_pages_dissolve_group");
    ASSERT_TRUE(press(c.confirm));
    // The flow has to be over before its answer is read: the first star below reaches the optional
    // that start fills at the end, the second the bool inside it.
    ASSERT_TRUE(ended(gone));
    EXPECT_TRUE(**gone);
    // With id 12 a leave goes to /chat/v1/chats/12/leave, while a deleted dialog goes to
    // /chat/v1/dialogs/12.
    const std::string path = c.path + std::to_string(id) + (c.method == "POST" ? "/leave" : "");
    const auto sent = fp.requestsTo(c.method, path);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rawQuery, c.query);
    // The chat and its timeline are held separately in the store, so both have to go; a timeline
    // left behind would outlive its chat.
    EXPECT_FALSE(held(id));
    EXPECT_FALSE(store.timelines.contains(id));
  }
}

TEST_F(PickersTest, LeaveDismissedOrRefusedKeepsTheChat) {
  const int64_t id = newChat("group", "夜宵群", {otherUser().id});
  // Set to a plain member before the client loads, so that the dialog offers to leave the group
  // rather than to dissolve it.
  server().chats[id].members[me.id] = "member";
  startChat();
  // Escape: false, nothing sent.
  auto dismissed = start(pickers::leaveOrDelete(page, held(id)));
  ASSERT_TRUE(shows("退出「夜宵群」?"));
  EXPECT_TRUE(window.host.closeTop());
  ASSERT_TRUE(ended(dismissed));
  EXPECT_FALSE(**dismissed);
  // "取消": the same.
  auto cancelled = start(pickers::leaveOrDelete(page, held(id)));
  ASSERT_TRUE(press("取消"));
  ASSERT_TRUE(ended(cancelled));
  EXPECT_FALSE(**cancelled);
  // Counted after both rounds, so one check covers the dismissed and the cancelled dialog.
  EXPECT_EQ(count("POST", "/chat/v1/chats/" + std::to_string(id) + "/leave"), 0u);
  // The server refuses: its message, the chat stays.
  server().chats[id].members.erase(me.id);
  // The membership was removed on the server alone. The store still holds the chat, so the dialog
  // opens as usual and the refusal comes from the request.
  auto refused = start(pickers::leaveOrDelete(page, held(id)));
  ASSERT_TRUE(press("退出"));
  ASSERT_TRUE(ended(refused));
  // A refusal ends in the same false as a cancel; what tells the user apart from it is the
  // snackbar checked next.
  EXPECT_FALSE(**refused);
  EXPECT_TRUE(until([&] { return window.host.currentSnackbarText() == "会话不存在"; }));
  EXPECT_TRUE(held(id));
}

TEST_F(PickersTest, ClearAsksForBothSidesOnlyInPrivateChats) {
  const fake::User other = otherUser("安");
  const int64_t dm = area_chat::createChat(fp, "private", "", {me.id, other.id});
  const int64_t group = newChat("group", "饭搭子", {other.id});
  startChat();
  auto ticked = start(pickers::confirmClear(page, held(dm)));
  EXPECT_TRUE(shows("清空聊天记录?"));
  EXPECT_TRUE(shows("同时为 安 清空"));
  EXPECT_TRUE(press("kv-clear-revoke"));
  ASSERT_TRUE(press("清空"));
  ASSERT_TRUE(ended(ticked));
  // The answer has three values: true clears both sides, false clears one's own side, and null
  // means the question was cancelled. It sits inside the optional that start adds to mark the end
  // of the flow, hence the two stars.
  EXPECT_EQ(**ticked, std::optional<bool>(true));
  auto inGroup = start(pickers::confirmClear(page, held(group)));
  EXPECT_TRUE(shows("只清你这边,别人看到的不受影响"));
  EXPECT_FALSE(shows("同时为 饭搭子 清空"));
  ASSERT_TRUE(press("清空"));
  ASSERT_TRUE(ended(inGroup));
  EXPECT_EQ(**inGroup, std::optional<bool>(false));  // false, not null
  auto cancelled = start(pickers::confirmClear(page, held(group)));
  ASSERT_TRUE(press("取消"));
  ASSERT_TRUE(ended(cancelled));
  EXPECT_EQ(**cancelled, std::nullopt);
  // The picker just asks. Even the confirmed round on this group sent no clear request, so
  // carrying the answer out is left to the caller.
  EXPECT_TRUE(fp.requestsTo("POST", "/chat/v1/dialogs/" + std::to_string(group) + "/clear").empty());
}

TEST_F(PickersTest, MuteGivesNowPlusTheRowTakenAtClosing) {
  const std::vector<std::string> labels = {"1 小时", "8 小时", "2 天", "永久"};
  // Matches labels and pickers::muteDurations() by index, so the three lists must keep the same
  // order.
  const std::vector<json> params = {3600, 28800, 172800, "forever"};
  for (size_t i = 0; i < labels.size(); ++i) {
    auto picked = start(pickers::pickMuteUntil(page));
    for (const auto& l : labels) EXPECT_TRUE(shows(l));
    if (i == 0) screenshot("chat_pages_mute_sheet");
    // A time fixed at opening would come out 30 seconds short here: 3570 instead of 3600 for the
    // first row.
    kv_clock::advance(30s);  // the time counts from closing, not opening
    const auto closedAt = kv_clock::now();
    ASSERT_TRUE(press(labels[i]));
    ASSERT_TRUE(ended(picked));
    // Every row, "永久" included, gives a real point in time. The last one simply lies far enough
    // ahead for muteParam to turn it into "forever".
    ASSERT_TRUE(picked->value().has_value());
    EXPECT_EQ(*picked->value() - closedAt, std::chrono::seconds(pickers::muteDurations()[i].second));
    // The clock has not moved since closing, so the seconds come back whole: "2 天" gives 172800.
    // Any time passing in between would round it down to a second less.
    EXPECT_EQ(pickers::muteParam(*picked->value()), params[i]) << labels[i];
  }
  auto dismissed = start(pickers::pickMuteUntil(page));
  EXPECT_TRUE(window.host.closeTop());
  ASSERT_TRUE(ended(dismissed));
  // A dismissed sheet gives null. Callers have to catch that before using muteParam, which turns
  // null into the JSON null that switches notifications back on.
  EXPECT_FALSE(dismissed->value().has_value());
}

TEST_F(PickersTest, ReportsEachTargetWithTheReasonAndNote) {
  const fake::User other = otherUser("安");
  const int64_t dm = area_chat::createChat(fp, "private", "", {me.id, other.id});
  const int64_t group = newChat("group", "饭搭子", {other.id});
  startChat();
  struct Case {
    // Held as a function so that the flow is created in the row's own turn, with the chat looked
    // up in the store at that moment.
    std::function<Task<void>()> flow;
    json target;
  };
  // What is reported depends on the chat: a private one becomes a report on the other user with
  // the chat's id added, a group a report on the chat itself. From a profile there is no chat to
  // name, so chat_id is left out.
  std::vector<Case> cases = {
      {[&] { return pickers::reportMessages(page, group, {7}); }, {{"target_type", "message"}, {"chat_id", group}, {"seqs", {7}}}},
      {[&] { return pickers::reportChat(page, held(dm)); }, {{"target_type", "user"}, {"user_id", other.id}, {"chat_id", dm}}},
      {[&] { return pickers::reportChat(page, held(group)); }, {{"target_type", "chat"}, {"chat_id", group}}},
      {[&] { return pickers::reportUser(page, other.id); }, {{"target_type", "user"}, {"user_id", other.id}}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    auto done = start(cases[i].flow());
    ASSERT_TRUE(shows("举报原因"));
    EXPECT_TRUE(shows("平台审核员会看被举报的这几条消息;对方不会知道是谁举报的。"));
    if (i == 0) screenshot("chat_pages_report_sheet");
    ASSERT_TRUE(press("诈骗"));
    ASSERT_TRUE(ended(done));
    // Reports pile up on the fake platform over the loop, so i + 1 shows that this row added
    // exactly one.
    ASSERT_EQ(area_chat::reports(fp).size(), i + 1);
    json want = cases[i].target;
    want["reason_code"] = "C103";
    want["note"] = "";
    // The whole object is compared, so a surplus key such as chat_id in the last row would fail
    // too.
    EXPECT_EQ(area_chat::reports(fp).back(), want);
    EXPECT_TRUE(until([&] { return window.host.currentSnackbarText() == "收到了,平台会尽快处理"; }));
    // Every row waits for the same text. A snackbar left from this one would satisfy the next
    // row's wait before its own report was answered.
    window.host.clearSnackbars();
  }
  // The ten reasons in order.
  auto listed = start(pickers::reportUser(page, other.id));
  std::vector<std::string> labels;
  for (const auto& [code, label] : pickers::reportReasons()) labels.push_back(label);
  EXPECT_EQ(labels.front(), "骚扰、辱骂");
  EXPECT_EQ(labels.back(), "其他");
  for (const auto& l : labels) EXPECT_TRUE(shows(l)) << l;
  EXPECT_TRUE(window.host.closeTop());
  ASSERT_TRUE(ended(listed));
  // The sheet opened last was dismissed, so the total stays at the four reports of the table.
  EXPECT_EQ(area_chat::reports(fp).size(), cases.size());
}

TEST_F(PickersTest, OtherAsksForANoteSentAsTypedAndEitherStepCancels) {
  const fake::User other = otherUser("安");
  startChat();
  // "其他", then "提交" on an empty field: X999 with "".
  auto empty = start(pickers::reportUser(page, other.id));
  ASSERT_TRUE(press("其他"));
  ASSERT_TRUE(shows("写明原因"));
  screenshot("chat_pages_report_note");
  ASSERT_TRUE(press("提交"));
  ASSERT_TRUE(ended(empty));
  ASSERT_EQ(area_chat::reports(fp).size(), 1u);
  EXPECT_EQ(area_chat::reports(fp)[0]["reason_code"], "X999");
  EXPECT_EQ(area_chat::reports(fp)[0]["note"], "");
  // A sheet opened right after a dialog closed is still covered by the overlay host for
  // the pointer (the open fault with the first click after a dialog, the kit's): until that
  // is mended its row is activated from inside.
  auto pickOther = [&] {
    test_window::settle();
    // Climbs from the text to the button around it, and gives false when the text or such a button
    // is not found.
    Gtk::Widget* label = pointer::find(window.win, "其他");
    while (label != nullptr && dynamic_cast<Gtk::Button*>(label) == nullptr) label = label->get_parent();
    if (label == nullptr) return false;
    static_cast<Gtk::Button*>(label)->clicked();
    test_window::settle();
    return true;
  };
  // A typed note goes untrimmed.
  auto typed = start(pickers::reportUser(page, other.id));
  ASSERT_TRUE(pickOther());
  auto* field = dynamic_cast<KvTextArea*>(widget_texts::ofClass(window.win, "kv-report-note").at(0));
  ASSERT_NE(field, nullptr);
  // A blank at each end shows that the note is sent as it stands.
  field->setText(" 冒充客服 ");
  ASSERT_TRUE(press("提交"));
  ASSERT_TRUE(ended(typed));
  EXPECT_EQ(area_chat::reports(fp).back()["note"], " 冒充客服 ");
  // Cancelled at the note, dismissed at the reason: nothing sent.
  auto atNote = start(pickers::reportUser(page, other.id));
  ASSERT_TRUE(pickOther());
  ASSERT_TRUE(press("取消"));
  ASSERT_TRUE(ended(atNote));
  auto atReason = start(pickers::reportUser(page, other.id));
  EXPECT_TRUE(window.host.closeTop());
  ASSERT_TRUE(ended(atReason));
  // One report with an empty note and one with a typed note; the two abandoned flows added
  // nothing.
  EXPECT_EQ(area_chat::reports(fp).size(), 2u);
}

TEST_F(PickersTest, LeavingTheScreenMidSheetEndsTheFlowWithoutARequest) {
  startChat();
  // Gives the flow a calling screen of its own that can be popped while the window and its overlay
  // stay.
  detach(window.nav.push(test_window::page("资料")));
  window.nav.finishTransition();
  test_window::settle();
  auto done = start(pickers::reportUser(page, otherUser().id));
  ASSERT_TRUE(shows("举报原因"));
  window.nav.pop();  // the calling screen goes while the sheet is open
  window.nav.finishTransition();
  test_window::settle();
  // The sheet outlives its screen and still takes the press. The flow must then finish without
  // going on to the request; a flow left waiting would fail the next check.
  ASSERT_TRUE(press("诈骗"));
  ASSERT_TRUE(ended(done));
  EXPECT_TRUE(area_chat::reports(fp).empty());
  // The platform's list shows that no report was stored, the count that no request went out at
  // all, not even a refused one.
  EXPECT_EQ(count("POST", "/chat/v1/reports"), 0u);
}

TEST_F(PickersTest, PublicChatsOpenForMembersAndPreviewForOthers) {
  const fake::User owner = otherUser("王师傅");
  // The owner is the single member, so the signed-in user is an outsider and the sheet below
  // counts 1.
  const int64_t channel = area_chat::createChat(fp, "channel", "美食频道", {owner.id});
  server().chats[channel].username = "food_news";
  server().chats[channel].about = "每天一道家常菜";
  const int64_t group = area_chat::createChat(fp, "group", "美食爱好者", {owner.id});
  server().chats[group].username = "food_lovers";
  const int64_t banned = area_chat::createChat(fp, "group", "夜宵群", {owner.id, me.id});
  server().chats[banned].username = "late_snacks";
  // The user joins first and is banned afterwards, all before the client starts.
  area_chat::banFrom(fp, banned, me.id);
  const int64_t mine = newChat("group", "我的群", {owner.id});
  server().chats[mine].username = "my_group";
  startChat();
  const auto joins = [&](int64_t id) { return count("POST", "/chat/v1/chats/" + std::to_string(id) + "/join"); };
  const size_t base = window.nav.depth();
  // The title may already be visible on another screen, so the stack must have grown past base as
  // well.
  const auto chatOpen = [&](const std::string& title) { return until([&] { return window.nav.depth() > base && shows(title); }); };

  // A member goes straight in: no sheet, no join.
  auto member = start(pickers::openUsername(page, "my_group"));
  ASSERT_TRUE(chatOpen("我的群"));
  EXPECT_EQ(window.host.modalCount(), 0u);
  // Brings the depth back to base, which the next round's chatOpen relies on.
  window.nav.pop();
  ASSERT_TRUE(ended(member));

  // A channel: its wording and the about line; "先看看" opens without joining.
  auto look = start(pickers::openUsername(page, "food_news"));
  // The sheet appears after the username has been looked up, so its button text is waited for.
  ASSERT_TRUE(until([&] { return shows("订阅"); }));
  EXPECT_TRUE(shows("1 位订阅者"));
  EXPECT_TRUE(shows("每天一道家常菜"));
  EXPECT_TRUE(shows("先看看"));
  screenshot("chat_pages_public_channel");
  ASSERT_TRUE(press("先看看"));
  ASSERT_TRUE(chatOpen("美食频道"));
  EXPECT_EQ(joins(channel), 0u);
  window.nav.pop();
  ASSERT_TRUE(ended(look));

  // A group: "加入" joins, the list reloads, then the chat opens.
  auto join = start(pickers::openUsername(page, "food_lovers"));
  ASSERT_TRUE(until([&] { return shows("加入"); }));
  EXPECT_TRUE(shows("1 位成员"));
  ASSERT_TRUE(press("加入"));
  ASSERT_TRUE(chatOpen("美食爱好者"));
  EXPECT_EQ(joins(group), 1u);
  // The outsider's store has the group now, which shows that the list was reloaded after the join.
  EXPECT_TRUE(store.chat(group));
  window.nav.pop();
  ASSERT_TRUE(ended(join));

  // Banned: the line and no buttons; only dismissing leaves.
  auto out = start(pickers::openUsername(page, "late_snacks"));
  ASSERT_TRUE(until([&] { return shows("你已被移出,不能再加入"); }));
  EXPECT_FALSE(shows("加入"));
  EXPECT_FALSE(shows("先看看"));
  screenshot("chat_pages_public_banned");
  EXPECT_TRUE(window.host.closeTop());
  ASSERT_TRUE(ended(out));

  // A refused join: the server's message, nothing opens.
  json card = {{"id", banned}, {"is_member", false}, {"title", "夜宵群"}, {"type", "group"}, {"member_count", 1}};
  // The hand-made card says nothing of the ban, so the sheet offers "加入" and the refusal has to
  // come from the server.
  auto refused = start(pickers::openPublicChat(page, card));
  ASSERT_TRUE(press("加入"));
  ASSERT_TRUE(ended(refused));
  EXPECT_TRUE(until([&] { return window.host.currentSnackbarText() == "你已被移出,不能再加入"; }));
  EXPECT_EQ(window.nav.depth(), base);
  EXPECT_EQ(window.host.modalCount(), 0u);

  // A name nobody holds: the server's message.
  window.host.clearSnackbars();
  auto nobody = start(pickers::openUsername(page, "no_such_name"));
  ASSERT_TRUE(ended(nobody));
  EXPECT_TRUE(until([&] { return window.host.currentSnackbarText() == "没有这个用户名"; }));
  EXPECT_EQ(window.nav.depth(), base);
}

}  // namespace
}  // namespace chat_test
