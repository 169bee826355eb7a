// Inline buttons and links: callback answers (silent, notice, alert, link after the
// alert), URL buttons, mini-apps, links of our origin opened inside, others only after
// the question and only by the schemes a sender's link may leave by.
#include <gtest/gtest.h>

#include "actions_fixture.h"

using actions_test::ActionsTest;
using json = nlohmann::json;
using Values = std::vector<std::string>;

// Button presses and links run through MessageActions against a fake server, and the outcome is
// read from recorders instead of a real window. A press goes through onMarkup to a callback
// request, the browser question or a snackbar; openUrl is also called directly. What the user
// would have seen collects in screen.toasts, dialogs.alerts and dialogs.browserHosts, while opened
// holds the links that really left. The tests share one group whose single message carries the
// pressed buttons, so the callback path is the same throughout.
class BotButtonsTest : public ActionsTest {
 protected:
  void SetUp() override {
    chatId = newChat("group", "机器人群");
    // The first post in a new chat gets seq 1, which is the seq that message() loads below and
    // that callbacks() has in its path.
    post(chatId, me.id, {{"kind", "text"}, {"text", "菜单"}});
    startChat();
    actions = actionsOn(chatId);
    m = message(chatId, 1);
  }
  // The bot answers every callback with `answer`.
  void answerWith(json answer) {
    // The handler copies the answer because it runs long after this call has returned. Setting the
    // route again replaces the former answer, which the case loop relies on.
    fp.route("POST", "/chat/v1/chats/{chat}/messages/{seq}/callback",
             [answer](fake::Request&) { return fake::Reply::json(answer); });
  }
  size_t callbacks() { return fp.requestsTo("POST", "/chat/v1/chats/" + std::to_string(chatId) + "/messages/1/callback").size(); }
  void press(json button) { run(actions->onMarkup(m, std::move(button))); }

  int64_t chatId = 0;
  std::shared_ptr<chat::MessageActions> actions;
  chat::MessagePtr m;
};

TEST_F(BotButtonsTest, CallbackAnswers) {
  struct Case {
    std::string name;
    json answer;
    Values toasts, alerts, hosts;
  } cases[] = {
      {"not answered", {{"answered", false}, {"text", "嗯"}, {"url", "https://example.com/a"}}, {}, {}, {}},
      {"answered silently", {{"answered", true}}, {}, {}, {}},
      {"a notice", {{"answered", true}, {"text", "已收到"}, {"show_alert", false}}, {"已收到"}, {}, {}},
      {"an alert, then its link", {{"answered", true}, {"text", "注意"}, {"show_alert", true}, {"url", "https://example.com/a"}},
       {}, {"注意"}, {"example.com"}},
      {"a link without text", {{"answered", true}, {"url", "example.org/x"}}, {}, {}, {"example.org"}},
  };
  for (const auto& c : cases) {
    screen.toasts.clear();
    // A fresh recorder also drops the onAlert hook of the previous case, which refers to a
    // variable that no longer exists. The new hook must therefore be set after this line.
    dialogs = {};
    // Starts as true so that cases without an alert pass. The hook runs when the alert is shown
    // and notes whether a host had already been asked about.
    bool alertBeforeLink = true;
    dialogs.onAlert = [&] { alertBeforeLink = dialogs.browserHosts.empty(); };
    answerWith(c.answer);
    press({{"text", "确定"}, {"callback_data", "ok"}});
    EXPECT_EQ(screen.toasts, c.toasts) << c.name;
    EXPECT_EQ(dialogs.alerts, c.alerts) << c.name;
    EXPECT_EQ(dialogs.browserHosts, c.hosts) << c.name;
    EXPECT_TRUE(alertBeforeLink) << c.name;
    EXPECT_TRUE(opened.empty()) << c.name;  // every question was declined
  }
  // The button's callback_data travels under the key "data".
  EXPECT_EQ(json::parse(fp.requestsTo("POST", "/chat/v1/chats/" + std::to_string(chatId) + "/messages/1/callback").back().body),
            (json{{"data", "ok"}}));

  dialogs = {};
  dialogs.alertAnswer = "copy";
  answerWith({{"answered", true}, {"text", "券码 8848"}, {"show_alert", true}});
  // A number as callback_data still reaches the bot: the alert text can come from nowhere but its
  // answer. Choosing "copy" then puts the alert text on the clipboard recorder and confirms it
  // with a toast.
  press({{"text", "领券"}, {"callback_data", 7}});
  EXPECT_EQ(dialogs.copied, (Values{"券码 8848"}));
  EXPECT_EQ(screen.toasts.back(), "已复制");

  // The server's error text itself becomes the toast. The previous toast was "已复制", so back()
  // can't pass on an old entry.
  fp.route("POST", "/chat/v1/chats/{chat}/messages/{seq}/callback",
           [](fake::Request&) -> fake::Reply { throw fake::HttpError(502, "机器人没有回应"); });
  press({{"text", "确定"}, {"callback_data", "ok"}});
  EXPECT_EQ(screen.toasts.back(), "机器人没有回应");
}

TEST_F(BotButtonsTest, WhichActionAButtonTakes) {
  const size_t before = callbacks();
  // Called directly because press() is bound to the unchanged message m.
  run(actions->onMarkup(m->copyWith({.localStatus = chat::LocalStatus::sending}), {{"text", "x"}, {"callback_data", "ok"}}));
  auto unsent = std::make_shared<chat::ChatMessage>(*m);
  unsent->seq = 0;
  run(actions->onMarkup(unsent, {{"text", "x"}, {"callback_data", "ok"}}));
  EXPECT_EQ(callbacks(), before + 1);  // the sending copy still has its seq; seq 0 sends nothing

  // With both keys on one button the url wins and no callback goes out. The address has no scheme,
  // yet its host is still found for the question.
  press({{"text", "官网"}, {"url", "example.com/path"}, {"callback_data", "ok"}});
  EXPECT_EQ(callbacks(), before + 1);  // a URL button only
  EXPECT_EQ(dialogs.browserHosts, (Values{"example.com"}));

  // Neither a button without an action nor a mini-app whose app_id is null shows anything; a
  // proper app_id string is what brings up the notice.
  press({{"text", "无动作"}});
  press({{"text", "小程序"}, {"web_app", {{"app_id", nullptr}}}});
  EXPECT_FALSE(window.host.currentSnackbarText().has_value());
  press({{"text", "小程序"}, {"web_app", {{"app_id", "kv0123456789abcdef"}}}});
  EXPECT_EQ(window.host.currentSnackbarText(), "这个平台还不能打开小程序,请用手机 App 或网页版");
}

TEST_F(BotButtonsTest, LinksLeaveOnlyAfterTheQuestionAndOnlyBySafeSchemes) {
  run(actions->openUrl("example.com/a"));
  EXPECT_EQ(dialogs.browserHosts, (Values{"example.com"}));
  EXPECT_TRUE(opened.empty());  // declined

  // From here the question is answered with yes, so a bad link that got as far as being offered
  // would also turn up in opened.
  dialogs.browserAnswer = true;
  // The last link has an ordinary scheme but an unclosed bracket in its host, so it fails for its
  // form and not for its scheme.
  for (const std::string link : {"file:///etc/passwd", "smb://fileserver/share", "javascript://x", "http://[bad"}) {
    run(actions->openUrl(link));
  }
  EXPECT_EQ(dialogs.browserHosts.size(), 1u);  // none of them was even offered
  EXPECT_TRUE(opened.empty());

  run(actions->openUrl("https://example.com/ok"));
  run(actions->openUrl("mailto://help@example.com"));
  EXPECT_EQ(opened, (Values{"https://example.com/ok", "mailto://help@example.com"}));
}

TEST_F(BotButtonsTest, OurLinksOpenInsideWhileChatRuns) {
  Values usernames;
  dest().profile.openUsername = [&usernames](const PageContext&, std::string name) -> Task<void> {
    usernames.push_back(name);
    co_return;
  };
  run(actions->openUrl("https://corvane.com/@book_club"));
  EXPECT_EQ(usernames, (Values{"book_club"}));
  EXPECT_TRUE(dialogs.browserHosts.empty());

  // With chat stopped the same link is treated like a foreign one: the user is asked about its
  // host and openUsername gets no second call.
  store.stop();
  run(actions->openUrl("https://corvane.com/@book_club"));
  EXPECT_EQ(usernames.size(), 1u);
  EXPECT_EQ(dialogs.browserHosts, (Values{"corvane.com"}));

  // Once the screen is gone no question may be put up, so the count stays at the one host from
  // before.
  screen.mounted = false;
  run(actions->openUrl("https://example.com/"));
  EXPECT_EQ(dialogs.browserHosts.size(), 1u);
}
