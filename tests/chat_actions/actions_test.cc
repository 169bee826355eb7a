// The message actions: which entries a message's sheet offers, what each does, the
// selection, delete (also when the server deletes only some), forward, reactions and the
// retry menu of a failed send. Sheets and dialogs answer as scripted.
#include <gtest/gtest.h>

#include "actions_fixture.h"
#include "app/chat/pages/pickers/forward_page.h"
#include "app/chat/outbox.h"
#include "app/chat/timeline.h"
#include "runtime/kv_clock.h"
#include "support/widget_texts.h"

using namespace std::chrono_literals;
using actions_test::ActionsTest;
using chat::ChatInfo;
using chat::ChatMessage;
using json = nlohmann::json;
using Values = std::vector<std::string>;

namespace {

// Tests compare senders with kMe as the current user. The fixed kNow makes message ages exact, so
// limits can be tested to the minute without reading a clock.
constexpr int64_t kMe = 1, kOther = 2;
const chat::WallTime kNow = chat::WallTime{} + std::chrono::hours(24 * 365 * 56);

// Keeps the sheet's order, so comparing the result checks the order of the entries as well as
// their presence.
Values values(const chat::ActionSheet& s) {
  Values out;
  for (const auto& e : s.entries) out.push_back(e.value);
  return out;
}

ChatInfo chatOf(std::string type, json perms = json::object(), int64_t members = 3) {
  ChatInfo c;
  c.type = std::move(type);
  c.title = "小组";
  c.memberCount = members;
  c.perms = std::move(perms);
  return c;
}

// The default age of 60 minutes is well inside the 48-hour edit window, so a case that isn't about
// age never fails because of it. Photos get no text.
ChatMessage msg(int64_t from, std::string kind = "text", std::chrono::minutes age = 60min) {
  ChatMessage m;
  m.seq = 5;
  m.kind = std::move(kind);
  m.sender = chat::Sender{from, "", ""};
  m.text = m.kind == "photo" ? "" : "你好";
  m.createdAt = kNow - age;
  return m;
}

}  // namespace

TEST(ActionSheet, EntriesPerMessageAndChat) {
  auto protectedGroup = chatOf("group");
  protectedGroup.settings = {{"protected", true}};
  protectedGroup.username = "book_club";
  // Only the boolean true protects; another type reads as absent and never throws.
  auto oddFlag = chatOf("group");
  oddFlag.settings = {{"protected", "true"}};
  auto service = msg(kOther, "service");
  auto pinned = msg(kOther);
  pinned.pinned = true;
  auto reacted = msg(kOther);
  reacted.reactions = {{"👍", 2, false}};

  // The pairs to compare: a group needs the pin right, while private and saved chats offer "pin"
  // with empty perms. The protected group is the one case with a username; it offers "link" and
  // loses "copy", "forward" and "save". Reactions add "reactors" in a group but not in a channel.
  struct Case {
    std::string name;
    ChatMessage m;
    ChatInfo chat;
    Values entries;
    bool emoji;
  } cases[] = {
      {"own text in a group", msg(kMe), chatOf("group"),
       {"reply", "copy", "forward", "save", "edit", "readers", "select", "delete"}, true},
      {"another's text, pin right", msg(kOther), chatOf("group", {{"pin_messages", true}}),
       {"reply", "copy", "forward", "save", "pin", "select", "delete", "report"}, true},
      {"service message", service, chatOf("group", {{"pin_messages", true}}), {"delete"}, false},
      {"saved messages", msg(kMe), chatOf("saved"), {"reply", "copy", "forward", "edit", "pin", "select", "delete"}, false},
      {"protected chat", msg(kOther), protectedGroup, {"reply", "link", "select", "delete", "report"}, true},
      {"a protected flag as text", msg(kOther), oddFlag,
       {"reply", "copy", "forward", "save", "select", "delete", "report"}, true},
      {"pinned in private", pinned, chatOf("private"), {"reply", "copy", "forward", "save", "pin", "select", "delete", "report"},
       true},
      {"reactions in a group", reacted, chatOf("group"),
       {"reply", "copy", "forward", "save", "reactors", "select", "delete", "report"}, true},
      {"reactions in a channel", reacted, chatOf("channel"), {"reply", "copy", "forward", "save", "select", "delete", "report"},
       true},
  };
  for (const auto& c : cases) {
    const auto sheet = chat::actionSheetFor(c.m, c.chat, kMe, kNow);
    EXPECT_EQ(values(sheet), c.entries) << c.name;
    EXPECT_EQ(sheet.emoji.size(), c.emoji ? 10u : 0u) << c.name;
  }
  const auto pinSheet = chat::actionSheetFor(pinned, chatOf("private"), kMe, kNow);
  // Entry 4 follows reply, copy, forward and save. Its value is "pin" in both states, so only the
  // label tells pinning from unpinning.
  EXPECT_EQ(pinSheet.entries[4].label, "取消置顶");
  EXPECT_EQ(chat::actionSheetFor(msg(kOther), chatOf("private"), kMe, kNow).entries[4].label, "置顶");
  // The heart must carry the variation selector U+FE0F; the bare U+2764 is a different string and
  // would not compare equal.
  EXPECT_EQ(chat::quickReactions()[1], "\u2764\uFE0F");
  EXPECT_TRUE(chat::actionSheetFor(service, chatOf("group"), kMe, kNow).entries[0].danger);
}

TEST(ActionSheet, EditWindowAndEditOthers) {
  auto has = [](const ChatMessage& m, const ChatInfo& c, std::string value) {
    const Values v = values(chat::actionSheetFor(m, c, kMe, kNow));
    return std::find(v.begin(), v.end(), value) != v.end();
  };
  const auto group = chatOf("group");
  const auto editors = chatOf("channel", {{"edit_others", true}});
  // The sender is still kMe, but asChat is set. The expected result shows that such a photo
  // doesn't count as the user's own when editing is decided.
  auto postedAsChat = msg(kMe, "photo");
  postedAsChat.asChat = true;
  // The window is open-ended at the limit: 47:59 passes and exactly 48:00 does not. The
  // edit_others right lifts the limit for channel text, even at 1000 h, but not for photos, which
  // stay editable only by their own sender within 48 h.
  struct Case {
    std::string name;
    ChatMessage m;
    ChatInfo chat;
    bool edit;
  } cases[] = {
      {"own text at 47:59", msg(kMe, "text", 47h + 59min), group, true},
      {"own text at 48:00", msg(kMe, "text", 48h), group, false},
      {"own poll", msg(kMe, "poll"), group, false},
      {"another's text", msg(kOther), group, false},
      {"channel text of any age", msg(kOther, "text", 1000h), editors, true},
      {"channel photo of another", msg(kOther, "photo"), editors, false},
      {"channel photo posted as the chat", postedAsChat, editors, false},
      {"own channel photo", msg(kMe, "photo"), editors, true},
      {"own channel photo at 49 h", msg(kMe, "photo", 49h), editors, false},
  };
  for (const auto& c : cases) EXPECT_EQ(has(c.m, c.chat, "edit"), c.edit) << c.name;

  // Readers are offered for the user's own messages in groups of up to 100 members, so 100 passes
  // and 101 fails. Private chats and channels don't offer them, however small.
  EXPECT_TRUE(has(msg(kMe), chatOf("group", {}, 100), "readers"));
  EXPECT_FALSE(has(msg(kMe), chatOf("group", {}, 101), "readers"));
  EXPECT_FALSE(has(msg(kOther), chatOf("group", {}, 10), "readers"));
  EXPECT_FALSE(has(msg(kMe), chatOf("private", {}, 2), "readers"));
  EXPECT_FALSE(has(msg(kMe), chatOf("channel", {}, 10), "readers"));
}

TEST(DeletePrompt, TitleAndBoxByChat) {
  auto list = [](std::vector<int64_t> senders) {
    std::vector<chat::MessagePtr> out;
    for (auto s : senders) out.push_back(std::make_shared<const ChatMessage>(msg(s)));
    return out;
  };
  auto priv = chatOf("private");
  priv.title = "阿青";
  using P = chat::DeletePrompt;
  // An absent second field means the prompt has no checkbox. In a group the box appears if all the
  // messages are the user's own or the user may delete others'; one foreign message among two is
  // enough to remove it. A channel asks for the right even for the user's own message. The private
  // label names the chat's title.
  struct Case {
    std::string name;
    std::vector<chat::MessagePtr> messages;
    ChatInfo chat;
    P prompt;
  } cases[] = {
      {"one in private", list({kOther}), priv, P{"删除这条消息?", "同时为 阿青 删除", true}},
      {"three in saved", list({kMe, kMe, kMe}), chatOf("saved"), P{"删除 3 条消息?", std::nullopt, false}},
      {"own in a group", list({kMe, kMe}), chatOf("group"), P{"删除 2 条消息?", "为所有人删除", false}},
      {"mixed in a group", list({kMe, kOther}), chatOf("group"), P{"删除 2 条消息?", std::nullopt, false}},
      {"mixed, may delete others", list({kMe, kOther}), chatOf("group", {{"delete_others", true}}),
       P{"删除 2 条消息?", "为所有人删除", false}},
      {"channel without the right", list({kMe}), chatOf("channel"), P{"删除这条消息?", std::nullopt, false}},
      {"channel with the right", list({kOther}), chatOf("channel", {{"delete_others", true}}),
       P{"删除这条消息?", "为所有人删除", false}},
  };
  for (const auto& c : cases) EXPECT_EQ(chat::deletePromptFor(c.messages, c.chat, kMe), c.prompt) << c.name;
}

// Tests start in a group the user owns, with messages 1 and 3 from the user and 2 from ann. The
// expected sequence numbers and texts below rest on that layout.
class MessageActionsTest : public ActionsTest {
 protected:
  void SetUp() override {
    ann = otherUser("阿青");
    chatId = newChat("group", "读书会", {ann.id});
    // The messages are posted before chat starts, so the server already holds them when the store
    // first loads.
    for (int i = 1; i <= 3; ++i) post(chatId, i == 2 ? ann.id : me.id, {{"kind", "text"}, {"text", "第" + std::to_string(i) + "条"}});
    startChat();
    actions = actionsOn(chatId);
  }
  json lastBody(const std::string& method, const std::string& path) {
    // With no matching request this gives a null json, so a comparison fails with a readable
    // message instead of reading the back of an empty list.
    const auto r = fp.requestsTo(method, path);
    return r.empty() ? json() : json::parse(r.back().body);
  }
  std::string base() { return "/chat/v1/chats/" + std::to_string(chatId); }
  // Forwards through the picker page: the chats chosen there, or none when it is left.
  void forwardPicking(std::vector<chat::MessagePtr> messages, std::optional<std::vector<int64_t>> choose) {
    // The forward waits for the picker, so it runs detached while this helper plays the user. The
    // flag is shared because a failed ASSERT can leave the helper while the coroutine is still
    // suspended. The lambda takes parameters rather than captures: parameters are kept in the
    // coroutine's frame, but captures would die with the temporary lambda.
    auto done = std::make_shared<bool>(false);
    detach([](std::shared_ptr<chat::MessageActions> a, std::vector<chat::MessagePtr> m, std::shared_ptr<bool> d) -> Task<void> {
      co_await a->forward(std::move(m));
      *d = true;
    }(actions, std::move(messages), done));
    forward_page::ForwardPage* page = nullptr;
    // The push animation is finished on each poll. Until the picker is the current page the cast
    // gives null and the wait continues.
    ASSERT_TRUE(until([&] {
      window.nav.finishTransition();
      return (page = dynamic_cast<forward_page::ForwardPage*>(window.nav.currentPage())) != nullptr;
    }));
    EXPECT_EQ(page->state().title, "转发到");
    if (choose) {
      for (int64_t id : *choose) page->state().toggle(id);
      page->send();
    } else {
      window.nav.pop();
    }
    // Sending and leaving must both let the forward complete; a picker that never resolved would
    // fail here by timeout.
    ASSERT_TRUE(until([&] { return *done; }));
  }
  fake::User ann;
  int64_t chatId = 0;
  std::shared_ptr<chat::MessageActions> actions;
};

TEST_F(MessageActionsTest, PartialDeleteRemovesOnlyWhatTheServerDeleted) {
  const auto m1 = message(chatId, 1), m2 = message(chatId, 2), m3 = message(chatId, 3);
  // Only the server loses message 2; the store still holds it, so the two sides disagree when the
  // delete is sent.
  server().chats[chatId].messages.erase(2);  // already gone on the server
  screen.selecting = true;
  dialogs.deleteAnswer = true;  // confirmed with "为所有人删除" ticked (the owner may delete others')
  run(actions->deleteMessages({m1, m2, m3}));
  ASSERT_EQ(dialogs.prompts.size(), 1u);
  EXPECT_EQ(dialogs.prompts[0].title, "删除 3 条消息?");
  // All three numbers are requested, and the ticked box travels as "revoke".
  EXPECT_EQ(lastBody("POST", base() + "/messages/delete"), (json{{"seqs", {1, 2, 3}}, {"revoke", true}}));
  std::vector<int64_t> left;
  for (const auto& m : store.timeline(chatId).items) left.push_back(m->seq);
  // Message 2 stays in the timeline because the server did not report it deleted. A partial result
  // still ends the selection.
  EXPECT_EQ(left, (std::vector<int64_t>{2}));
  EXPECT_FALSE(screen.selecting);
}

TEST_F(MessageActionsTest, DeleteCancelledOrRefusedChangesNothing) {
  const auto m1 = message(chatId, 1);
  // deleteAnswer was never set, so the scripted dialog returns nullopt, which differs from false:
  // nullopt sends no request at all.
  run(actions->deleteMessages({m1}));  // the dialog was dismissed
  EXPECT_TRUE(fp.requestsTo("POST", base() + "/messages/delete").empty());

  // Replaces the fake's delete endpoint for this test. The text of the 403 has to reach the user
  // as the toast, with the selection and all three messages kept so the delete can be tried again.
  fp.route("POST", "/chat/v1/chats/{chat}/messages/delete", [](fake::Request&) -> fake::Reply {
    throw fake::HttpError(403, "没有权限");
  });
  screen.selecting = true;
  dialogs.deleteAnswer = true;
  run(actions->deleteMessages({m1}));
  EXPECT_EQ(screen.toasts, (Values{"没有权限"}));
  EXPECT_TRUE(screen.selecting);
  EXPECT_EQ(store.timeline(chatId).items.size(), 3u);
}

TEST_F(MessageActionsTest, ForwardSaysWhereItWent) {
  detach(window.nav.push(test_window::page("会话")));  // the picker is not the first route
  window.nav.finishTransition();
  const auto m1 = message(chatId, 1), m3 = message(chatId, 3);
  forwardPicking({m1}, std::nullopt);  // left without a choice
  EXPECT_TRUE(fp.requestsTo("POST", base() + "/messages/forward").empty());

  const int64_t other = newChat("group", "别处");
  run(store.refreshChat(other));
  screen.selecting = true;
  // The messages are passed as 3, 1 and must be sent in that order, not sorted.
  forwardPicking({m3, m1}, std::vector<int64_t>{other});
  EXPECT_EQ(lastBody("POST", base() + "/messages/forward"),
            (json{{"seqs", {3, 1}}, {"to_chat_ids", {other}}, {"hide_sender", false}}));
  EXPECT_FALSE(screen.selecting);

  std::vector<int64_t> four;
  for (int i = 0; i < 4; ++i) four.push_back(newChat("group", "群" + std::to_string(i)));
  forwardPicking({m1}, four);
  // One target gives the plain text and four give a count. Comparing the whole list also proves
  // that leaving the picker showed no toast.
  EXPECT_EQ(screen.toasts, (Values{"已转发", "已转发到 4 个会话"}));

  // The membership is removed on the server alone, so the picker can still choose the chat and the
  // refusal comes only after sending. The selection survives it, unlike after the successful
  // forward above.
  server().chats[other].members.erase(me.id);  // no longer the user's chat: refused
  screen.selecting = true;
  forwardPicking({m1}, std::vector<int64_t>{other});
  EXPECT_EQ(screen.toasts.back(), "不能转发到这个会话");
  EXPECT_TRUE(screen.selecting);
}

TEST_F(MessageActionsTest, ReactingTwiceTakesTheReactionBack) {
  run(actions->react(message(chatId, 2), "👍"));
  EXPECT_EQ(lastBody("POST", base() + "/messages/2/reactions"), (json{{"emoji", "👍"}, {"add", true}}));
  // Loaded again so that the pointer passed to the second call carries the reaction with its me
  // flag set. The same emoji then goes out with add false.
  const auto reacted = message(chatId, 2);
  ASSERT_EQ(reacted->reactions.size(), 1u);
  EXPECT_TRUE(reacted->reactions[0].me);
  run(actions->react(reacted, "👍"));
  EXPECT_EQ(lastBody("POST", base() + "/messages/2/reactions"), (json{{"emoji", "👍"}, {"add", false}}));
  EXPECT_FALSE(message(chatId, 2)->reactions[0].me);
}

TEST_F(MessageActionsTest, SheetEntriesActOnTheScreen) {
  // The link is built from the username, so the store has to fetch the chat again after the
  // server's copy changes. The result joins the web origin, "@", the username and the message
  // number.
  server().chats[chatId].username = "book_club";
  run(store.refreshChat(chatId));
  const auto m1 = message(chatId, 1), m2 = message(chatId, 2);
  auto choose = [&](std::string value, chat::MessagePtr m) {
    dialogs.sheetAnswer = std::move(value);
    run(actions->longPress(m));
  };
  // Editing is started first so that the reply has something to replace: the screen holds a reply
  // or an edit, not both.
  choose("edit", m1);
  choose("reply", m2);
  EXPECT_EQ(screen.replyTo, m2);
  EXPECT_EQ(screen.editing, nullptr);
  choose("copy", m2);
  choose("link", m2);
  EXPECT_EQ(dialogs.copied, (Values{"第2条", "https://corvane.com/@book_club/2"}));
  choose("pin", m1);
  EXPECT_EQ(lastBody("POST", base() + "/pins"), (json{{"seq", 1}, {"pinned", true}, {"notify", true}}));
  EXPECT_EQ(screen.pinLoads, 1);
  choose("save", m2);
  EXPECT_EQ(screen.toasts, (Values{"已复制", "链接已复制", "已存到收藏夹"}));
  // Saving is a forward to the user's saved chat. Its id isn't known in advance, so it is read
  // from the request and checked through the store.
  const int64_t saved = lastBody("POST", base() + "/messages/forward")["to_chat_ids"][0];
  EXPECT_EQ(store.chat(saved)->type, "saved");

  // "report": the real reason sheet, then the report of that one message.
  dialogs.sheetAnswer = "report";
  // Detached because this sheet is a real widget that waits for a click; running it to completion
  // here would never reach the line that clicks.
  detach(actions->longPress(m2));
  ASSERT_TRUE(until([&] { return widget_texts::ofClass(window.win, "kv-report-reason").size() == 10; }));
  // The third of the ten buttons must produce reason code C103. The reference cast throws if the
  // widget is not a button.
  dynamic_cast<Gtk::Button&>(*widget_texts::ofClass(window.win, "kv-report-reason")[2]).clicked();  // 诈骗
  ASSERT_TRUE(until([&] { return !fp.requestsTo("POST", "/chat/v1/reports").empty(); }));
  EXPECT_EQ(lastBody("POST", "/chat/v1/reports"),
            (json{{"target_type", "message"}, {"chat_id", chatId}, {"seqs", {2}}, {"reason_code", "C103"}, {"note", ""}}));

  choose("select", m1);
  EXPECT_TRUE(screen.selecting);
  // Selection is kept as string keys; message 1 has the key "s1".
  EXPECT_EQ(screen.selected, (Values{"s1"}));
  dialogs.sheetAnswer = "delete";
  run(actions->longPress(m2));  // ignored while selecting
  // Eight sheets so far: edit, reply, copy, link, pin, save, report and select. The press made
  // while selecting adds no ninth.
  EXPECT_EQ(dialogs.sheets.size(), 8u);
  actions->toggleSelect(*m2);
  std::vector<int64_t> picked;
  for (const auto& m : actions->selectedMessages()) picked.push_back(m->seq);
  EXPECT_EQ(picked, (std::vector<int64_t>{1, 2}));
  actions->toggleSelect(*m1);
  actions->toggleSelect(*m2);
  // Taking the last message out of the selection also ends selection mode.
  EXPECT_FALSE(screen.selecting);
}

TEST_F(MessageActionsTest, FailedSendsOfferRetryOrDrop) {
  message(chatId, 3);  // the window is loaded
  // The scripted reply refuses the next send with status 400. Its detail text is what the retry
  // menu must show as the error.
  server().sendScripts.push_back({fake::Reply::json({{"detail", "内容违规"}}, 400), false});
  run(store.outbox().sendText(chatId, "发不出去"));
  chat::MessagePtr failed;
  // The failure arrives after sendText has returned, so the test polls the newest timeline item
  // and keeps its pointer for the steps below.
  ASSERT_TRUE(until([&] {
    const auto& items = store.timeline(chatId).items;
    if (!items.empty() && items.back()->localStatus == chat::LocalStatus::failed) failed = items.back();
    return failed != nullptr;
  }));
  // Dismissing the menu must change nothing: the message stays failed and can still be retried.
  dialogs.retryAnswer = std::nullopt;
  run(actions->longPress(failed));  // the retry menu instead of the sheet
  EXPECT_TRUE(dialogs.sheets.empty());
  EXPECT_EQ(dialogs.retryErrors, (Values{"内容违规"}));
  EXPECT_TRUE(store.outbox().isFailed(*failed->randomId));

  dialogs.retryAnswer = "drop";
  run(actions->retryMenu(failed));
  EXPECT_FALSE(store.outbox().isFailed(*failed->randomId));
  ASSERT_FALSE(store.timeline(chatId).items.empty());
  // Dropping also removes the local message from the timeline, which leaves the server's message 3
  // as the last one.
  EXPECT_EQ(store.timeline(chatId).items.back()->seq, 3);

  // The copy marked as sending exists only in this test; the store is untouched. Long-pressing it
  // opens neither menu, so the error count stays at 2, one from the long press and one from the
  // direct retryMenu call.
  auto sending = failed->copyWith({.localStatus = chat::LocalStatus::sending});
  run(actions->longPress(sending));
  EXPECT_TRUE(dialogs.sheets.empty());
  EXPECT_EQ(dialogs.retryErrors.size(), 2u);
}
