// Mentions looked up on the fake platform and bot commands from the chat's bots, on the
// composer's state and the virtual clock.
#include <gtest/gtest.h>

#include "app/chat/ui/composer.h"
#include "chat_fixture.h"
#include "runtime/text.h"

namespace {

using namespace std::chrono_literals;
using chat_test::json;
using chat_test::Json;
using chat::ComposerState;
using chat::EditValue;

// Finishes without doing anything. The sendText lambda below is a plain function, not a coroutine,
// so it records its text at the call itself, before this task is awaited.
Task<void> noWork() { co_return; }

// A test builds a state with make(), types into it through its controller, moves the virtual clock
// past the lookup's pause, and reads the suggestions back from the state.
class MentionTest : public chat_test::ChatTest {
 protected:
  void SetUp() override {
    startChat();
    std::vector<int64_t> others;
    // The expected lists depend on this order and number: "@" alone shows the first six names, so
    // Erin, the seventh, stays out.
    for (const char* name : {"Alice", "Bob", "张三", "李四", "Carol", "Dave", "Erin"}) {
      const fake::User u = otherUser(name);
      others.push_back(u.id);
      ids[name] = u.id;
    }
    // Picking Alice can insert "@alice", while 张三 is given no username here and has to become a
    // text mention.
    server().users[ids["Alice"]].username = "alice";
    server().users[ids["Bob"]].username = "bob";
    group = newChat("group", "十二人", others);
    run(store.refreshChat(group));
  }
  void TearDown() override {
    // Some tests dispose of their last state themselves and leave the pointer set, so dispose()
    // has to bear a second call.
    if (state) state->dispose();
  }

  // Replaces `state` without disposing of the one before; a test that calls this more than once
  // disposes of the old state first. Of the actions, sendText alone is set.
  std::shared_ptr<ComposerState> make(chat::ChatPtr chat, std::vector<chat::BotInfo> bots = {}) {
    chat::ComposerActions a;
    a.sendText = [this](std::string text, std::vector<chat::MsgEntity>, bool) {
      sent.push_back(std::move(text));
      return noWork();
    };
    state = ComposerState::create(std::move(chat), std::move(bots), a);
    state->init();
    return state;
  }

  // Sets the whole text, not an addition to it, with the cursor at the end in UTF-16 units: "@张"
  // puts it at 2.
  void type(const std::string& s) {
    const std::u16string t = text::toUtf16(s);
    state->controller().setValue(EditValue::collapsed(t, int64_t(t.size())));
  }

  // The log grows over the whole test, so callers compare its size with an earlier one or count
  // from the start.
  std::vector<fake::RecordedRequest> lookups() {
    return fp.requestsTo("GET", "/chat/v1/chats/" + std::to_string(group) + "/members");
  }

  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& m : state->mentions()) out.push_back(m["user"]["name"].get<std::string>());
    return out;
  }

  std::map<std::string, int64_t> ids;
  int64_t group = 0;
  std::vector<std::string> sent;
  std::shared_ptr<ComposerState> state;
};

TEST_F(MentionTest, QueriesAskForMembersAfterAPause) {
  struct Case {
    const char* what;
    std::string text;
    // An empty string differs from none: "@" alone has an empty query, which still asks for
    // members.
    std::optional<std::string> query;  // none: no lookup
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"@ alone at the start lists six, never me", "@", "", {"Alice", "Bob", "张三", "李四", "Carol", "Dave"}},
      {"after white space", "hi\u3000@al", "al", {"Alice"}},
      {"CJK characters are part of a query", "@张", "张", {"张三"}},
      {"after a letter: nothing", "mail@", std::nullopt, {}},
      {"33 characters: nothing", "@" + std::string(33, 'a'), std::nullopt, {}},
  };
  for (const auto& c : cases) {
    make(store.chat(group));
    const size_t before = lookups().size();
    type(c.text);
    // 150 ms falls short of the 200 ms pause; the 100 ms that follow bring it to 250 and let the
    // lookup out.
    advance(150ms, 50ms);
    EXPECT_EQ(lookups().size(), before) << c.what << ": the lookup waits 200 ms";
    advance(100ms, 50ms);
    if (c.query) {
      // Waits for the reply as well as the request, since the names are compared below.
      ASSERT_TRUE(until([&] { return lookups().size() == before + 1 && !state->mentions().empty(); })) << c.what;
      // lookups() returns a new vector, so it is kept here for `r` to refer into.
      const auto all = lookups();
      const auto& r = all.back();
      // The q parameter goes out for a query with text and is left out for "@" alone.
      EXPECT_EQ(r.rawQuery.find("q=") != std::string::npos, !c.query->empty()) << c.what;
      EXPECT_NE(r.rawQuery.find("limit=200"), std::string::npos);
      EXPECT_EQ(state->mentionAnchorAt(), int64_t(text::utf16Length(c.text) - text::utf16Length(*c.query) - 1));
    } else {
      settle();
      EXPECT_EQ(lookups().size(), before) << c.what;
      EXPECT_EQ(state->mentionAnchorAt(), -1);
    }
    EXPECT_EQ(names(), c.shown) << c.what;
    state->dispose();
  }
}

TEST_F(MentionTest, PickingInsertsAUsernameOrATextMention) {
  make(store.chat(group));
  type("hey @al");
  advance(250ms, 50ms);
  ASSERT_TRUE(until([&] { return names() == std::vector<std::string>{"Alice"}; }));
  // Enter picks the first suggestion instead of sending.
  EXPECT_TRUE(state->onKey({.press = true, .enter = true}));
  state->onKey({.press = false, .enter = true});
  // The pick replaces "@al" from its anchor, and the trailing space ends the query. A username
  // stands as plain text and needs no entity.
  EXPECT_EQ(state->controller().text(), u"hey @alice ");
  EXPECT_TRUE(state->controller().entities().empty());
  EXPECT_TRUE(state->mentions().empty());
  EXPECT_TRUE(sent.empty());

  type("hey @alice @张");
  advance(250ms, 50ms);
  ASSERT_TRUE(until([&] { return names() == std::vector<std::string>{"张三"}; }));
  state->pickMention(state->mentions()[0]);
  EXPECT_EQ(text::toUtf8(state->controller().text()), "hey @alice 张三 ");
  ASSERT_EQ(state->controller().entities().size(), 1u);
  const auto& e = state->controller().entities()[0];
  EXPECT_EQ(e.type, "text_mention");
  // "hey @alice " takes 11 units, so the name starts there. The "@" is dropped, and the length of
  // 2 leaves out the trailing space.
  EXPECT_EQ(e.offset, 11);
  EXPECT_EQ(e.length, 2);
  EXPECT_EQ(e.userId, ids["张三"]);
}

TEST_F(MentionTest, NoSuggestionsOutsideGroups) {
  const int64_t priv = newChat("private", "", {ids["Alice"]});
  run(store.refreshChat(priv));
  const fake::User owner = otherUser("主");
  const int64_t channel = area_chat::createChat(fp, "channel", "频道", {me.id, owner.id});
  run(store.refreshChat(channel));
  for (int64_t id : {priv, channel}) {
    make(store.chat(id));
    type("@");
    advance(300ms, 50ms);
    settle();
    // Checks the requests too: an empty list alone could also come from a lookup that found
    // nobody.
    EXPECT_TRUE(fp.requestsTo("GET", "/chat/v1/chats/" + std::to_string(id) + "/members").empty());
    EXPECT_TRUE(state->mentions().empty());
    state->dispose();
  }
}

TEST_F(MentionTest, AReplyAfterItsQueryEndedChangesNothing) {
  // Holds the reply back long enough for the text to change while the lookup is out.
  fp.fault("GET", "/chat/v1/chats/{chat}/members", fake::Fault::lateHead(300ms));
  make(store.chat(group));
  type("@a");
  advance(250ms, 50ms);
  ASSERT_TRUE(until([&] { return lookups().size() == 1; }));
  type("@a ");  // the query ends while the lookup is out
  // Longer than the 300 ms delay, so the late reply has had its chance to land before the checks.
  settle(std::chrono::milliseconds(700));
  EXPECT_TRUE(state->mentions().empty());
  EXPECT_EQ(state->mentionAnchorAt(), -1);

  // Replaced by a newer query: the older reply is never shown.
  std::vector<std::vector<std::string>> seen;
  // Records a list at each change that shows one, so names that appear briefly and are replaced
  // are caught too.
  state->changed.connect([&] {
    if (!state->mentions().empty()) seen.push_back(names());
  });
  type("@c");
  advance(250ms, 50ms);
  type("@bo");
  advance(250ms, 50ms);
  // One lookup each for "@a", "@c" and "@bo": the query for "@c" did go out before it was
  // replaced.
  ASSERT_TRUE(until([&] { return lookups().size() == 3; }));
  ASSERT_TRUE(until([&] { return !state->mentions().empty(); }));
  settle(std::chrono::milliseconds(500));
  EXPECT_EQ(names(), std::vector<std::string>{"Bob"});
  EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{"Bob"}}));
}

chat::BotInfo bot(std::string name, std::optional<std::string> username, std::vector<std::string> commands,
                  std::optional<std::string> menuType = std::nullopt, std::string appId = "") {
  chat::BotInfo b;
  b.name = std::move(name);
  b.username = std::move(username);
  for (auto& c : commands) b.commands.push_back({c, c + " 的说明"});
  b.menuType = std::move(menuType);
  b.menuAppId = std::move(appId);
  return b;
}

TEST_F(MentionTest, CommandsFollowTheTypedPrefix) {
  const std::vector<chat::BotInfo> bots{bot("助手", "helper_bot", {"start", "help"}, "commands"),
                                        bot("小店", std::nullopt, {"Order"}, "web_app")};
  struct Case {
    const char* text;
    std::vector<std::string> want;
  };
  // Case gives way on the typed side alone: "/ST" finds "start", but "/O" misses "Order". What
  // follows an "@" plays no part in the match, and the slash has to open the text.
  const Case cases[] = {
      {"/", {"/start", "/help", "/Order"}}, {"/ ", {}},          {"/ST", {"/start"}},
      {"/O", {}},                           {"/h@x", {"/help"}}, {"hi /s", {}},
  };
  make(store.chat(group), bots);
  for (const auto& c : cases) {
    // The clock isn't moved: commands come from the bots given to make(), with no lookup to wait
    // for.
    type(c.text);
    std::vector<std::string> got;
    for (const auto& [b, cmd] : state->commands()) got.push_back("/" + cmd.command);
    EXPECT_EQ(got, c.want) << c.text;
  }
  EXPECT_TRUE(state->namesBots());
  EXPECT_EQ(state->menuButton().kind, chat::MenuButton::Kind::commands) << "web_app without an app id";

  run(state->sendCommand(bots[0], bots[0].commands[0]));
  run(state->sendCommand(bots[1], bots[1].commands[0]));
  // With two bots in the chat a command names its bot, except that the second has no username to
  // add.
  EXPECT_EQ(sent, (std::vector<std::string>{"/start@helper_bot", "/Order"}));
  // The last case left "hi /s" in the field, so it was sendCommand() that emptied it.
  EXPECT_TRUE(state->controller().text().empty());
  state->dispose();

  make(store.chat(group), {bots[0]});
  run(state->sendCommand(bots[0], bots[0].commands[1]));
  // With a single bot the command goes out bare, although that bot has a username.
  EXPECT_EQ(sent.back(), "/help");
  EXPECT_FALSE(state->namesBots());

  // While editing: no suggestions and no menu button.
  auto msg = std::make_shared<chat::ChatMessage>();
  msg->text = "/start";
  // The second argument is the message being edited. Its text "/start" would match a command, so
  // the empty list comes from the editing.
  state->setTargets(nullptr, msg);
  EXPECT_TRUE(state->commands().empty());
  EXPECT_EQ(state->menuButton().kind, chat::MenuButton::Kind::none);
  state->dispose();

  auto app = bot("店", std::nullopt, {}, "web_app", "app-1");
  app.menuAppName = "美食小店";
  make(store.chat(group), {bots[0], app});
  // The mini app wins over the first bot's command menu, and its label is the app's name, not the
  // bot's.
  EXPECT_EQ(state->menuButton().kind, chat::MenuButton::Kind::miniApp);
  EXPECT_EQ(state->menuButton().label, "美食小店");
}

}  // namespace
