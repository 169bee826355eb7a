// Links of the service's web origin: what they are read as, which screen each opens, and
// that a path segment reaches the server as the one segment it was in the link.
#include <gtest/gtest.h>

#include "actions_fixture.h"
#include "app/chat/chat_actions/links.h"
#include "support/main_loop.h"
#include "support/widget_texts.h"

using actions_test::ActionsTest;
using json = nlohmann::json;
using links::CardRef;

// Links are first checked as plain text: which ones name a profile, how a path splits into
// segments and what an invite preview says. The LinksTest fixture then runs openAppLink with the
// profile and video destinations replaced by recorders, and its result tells whether the link was
// taken care of. Module handlers are plain functions, so the URIs they see are kept in a list
// outside the fixture, which the fixture empties for every test. The invite test goes furthest,
// with a seeded server, real sheets and real navigation.
TEST(CardRef, ProfileLinksOnly) {
  struct Case {
    std::string text;
    std::optional<CardRef> ref;
  } cases[] = {
      {"https://corvane.com/@alice_b", CardRef{std::nullopt, "alice_b"}},
      {"  http://WWW.Corvane.com/@alice  ", CardRef{std::nullopt, "alice"}},
      {"https://corvane.com:443/@alice", CardRef{std::nullopt, "alice"}},
      {"http://corvane.com:80/u/AbC23456", CardRef{"AbC23456", std::nullopt}},
      {"https://corvane.com/u/AbC23456/", CardRef{"AbC23456", std::nullopt}},
      {"https://corvane.com/@ab", std::nullopt},          // shorter than 5
      {"https://corvane.com/@al__ice", std::nullopt},     // two underscores in a row
      {"https://corvane.com/@alice_", std::nullopt},      // must end in a letter or digit
      {"https://corvane.com/@1alice", std::nullopt},      // must start with a letter
      {"https://corvane.com/@alice/12", std::nullopt},    // a second segment
      {"https://corvane.com/u/AbC0456l", std::nullopt},   // 0 and l are not base58
      {"https://corvane.com/u/Ab", std::nullopt},
      {"ftp://corvane.com/@alice", std::nullopt},
      {"https://bob@corvane.com/@alice", std::nullopt},
      {"https://corvane.com:8443/@alice", std::nullopt},
      {"https://corvane.com.evil.org/@alice", std::nullopt},
      {"https://evilcorvane.com/@alice", std::nullopt},
      {"not a link", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(links::cardRefOf(c.text), c.ref) << c.text;
}

TEST(LinkPaths, SplitOnRawSlashesThenDecoded) {
  using V = std::vector<std::string>;
  // Decoding before the split would give three segments, "join", ".." and "x", and the link would
  // point to another place.
  EXPECT_EQ(links::pathSegments("/join/..%2Fx"), (V{"join", "../x"}));
  // Empty pieces from doubled, leading or trailing slashes are dropped, so five slashes still give
  // two segments.
  EXPECT_EQ(links::pathSegments("//@alice//12/"), (V{"@alice", "12"}));
  EXPECT_EQ(links::pathSegments("/%40alice"), (V{"@alice"}));
  EXPECT_EQ(links::pathSegments(""), V{});
}

TEST(InviteSheet, TextsByTypeAndApproval) {
  auto preview = [](std::string type, bool approval) {
    return json{{"chat", {{"id", 7}, {"type", type}, {"title", "读书会"}, {"member_count", 12}, {"about", "周五见"}}},
                {"is_member", false}, {"requires_approval", approval}};
  };
  const auto group = links::inviteSheetOf(preview("group", false));
  EXPECT_EQ(group.members, "12 位成员");
  EXPECT_EQ(group.button, "加入");
  EXPECT_EQ(group.approvalNote, "");
  const auto channel = links::inviteSheetOf(preview("channel", false));
  EXPECT_EQ(channel.members, "12 位订阅者");
  EXPECT_EQ(channel.button, "订阅");
  // Approval outweighs the type: the channel that offered "订阅" above now offers "申请加入", and the
  // note is filled in.
  const auto asked = links::inviteSheetOf(preview("channel", true));
  EXPECT_EQ(asked.button, "申请加入");
  EXPECT_EQ(asked.approvalNote, "管理员同意之后才能进");
}

namespace {
std::vector<std::string> handled;
Task<bool> forumHandler(PageContext, std::string uri) {
  // Every URI is recorded before the handler decides, so the list also shows links that it looked
  // at and declined.
  handled.push_back(uri);
  co_return uri.find("/forum/") != std::string::npos;
}
}  // namespace

class LinksTest : public ActionsTest {
 protected:
  LinksTest() {
    // The list outlives a single test, so entries of an earlier one would otherwise still be in
    // it.
    handled.clear();
    dest().profile.openUsername = [this](const PageContext&, std::string name) -> Task<void> {
      opens.push_back("username " + name);
      co_return;
    };
    // The part is recorded just as it arrives, and left out when there is none, so the cases can
    // tell "no part" from part 0.
    dest().video.openVideo = [this](const PageContext&, std::string id, std::optional<int> part, std::optional<int64_t>,
                                    std::optional<int64_t>) -> Task<void> {
      opens.push_back("video " + id + (part ? " part " + std::to_string(*part) : ""));
      co_return;
    };
    dest().profile.openUserProfile = [this](const PageContext&, int64_t id, bool) -> Task<void> {
      opens.push_back("profile " + std::to_string(id));
      co_return;
    };
  }
  bool open(const std::string& uri) { return run(links::openAppLink(pages, uri)); }
  std::vector<std::string> opens;
};

TEST_F(LinksTest, RoutesByPath) {
  // Registering the same function twice leaves one entry, so a link is not put to it twice.
  links::registerAppLinkHandler(forumHandler);
  links::registerAppLinkHandler(forumHandler);
  EXPECT_EQ(links::moduleHandlers().size(), 1u);
  startChat();
  auto& users = server().users;
  // Gives the name an owner on the server, so the "/12" link below resolves to a user. A user has
  // no message 12 to go to, and the link falls back to opening the username.
  users[me.id].username = "me_myself";

  // In a video link p counts from one while openVideo counts from zero: p=3 arrives as part 2.
  // Values of 0, -1 or x give no part at all, and the video still opens. Routing is also looser
  // than cardRefOf: "@ab" is too short for a card but opens as a username here.
  struct Case {
    std::string uri;
    bool handled;
    std::vector<std::string> opens;
  } cases[] = {
      {"https://other.com/@alice", false, {}},
      {"https://corvane.com", false, {}},
      {"https://corvane.com/", false, {}},
      {"https://CORVANE.com/@alice", true, {"username alice"}},
      {"https://www.corvane.com/@ab", true, {"username ab"}},
      {"https://corvane.com/@alice/abc", true, {"username alice"}},  // not a number: no resolve
      {"https://corvane.com/@me_myself/12", true, {"username me_myself"}},  // a user, not a chat
      {"https://corvane.com/v/sv123456789A?p=3", true, {"video sv123456789A part 2"}},
      {"https://corvane.com/v/sv123456789A?p=0", true, {"video sv123456789A"}},
      {"https://corvane.com/v/sv123456789A?p=-1", true, {"video sv123456789A"}},
      {"https://corvane.com/v/sv123456789A?p=x", true, {"video sv123456789A"}},
      {"https://corvane.com/v/sv12345", false, {}},
      {"https://corvane.com/forum/7", true, {}},
      {"https://corvane.com/shop/7", false, {}},
      {"https://corvane.com/u/u" + std::to_string(me.id), true, {"profile " + std::to_string(me.id)}},
  };
  for (const auto& c : cases) {
    opens.clear();
    // This is the list outside the fixture, not the field of the case. Its size is taken before
    // the call to see whether a handler was reached.
    const size_t asked = handled.size();
    EXPECT_EQ(open(c.uri), c.handled) << c.uri;
    EXPECT_EQ(opens, c.opens) << c.uri;
    // Another host never reaches a handler.
    if (c.uri.find("other.com") != std::string::npos) {
      EXPECT_EQ(handled.size(), asked);
    }
  }
  // "abc" is not a message number, so the name is opened without asking the server, whereas "/12"
  // costs one resolve request.
  EXPECT_TRUE(fp.requestsTo("GET", "/social/v1/resolve/alice").empty());
  EXPECT_EQ(fp.requestsTo("GET", "/social/v1/resolve/me_myself").size(), 1u);
}

TEST_F(LinksTest, ChatRoutesNeedChatButVideosDoNot) {
  // Chat is not started in this test. Username and invite links are then reported as not handled
  // and open nothing, while a video link works regardless.
  EXPECT_FALSE(open("https://corvane.com/@alice"));
  EXPECT_FALSE(open("https://corvane.com/join/abc"));
  EXPECT_TRUE(open("https://corvane.com/v/sv123456789A"));
  EXPECT_EQ(opens, (std::vector<std::string>{"video sv123456789A"}));
}

TEST_F(LinksTest, FailuresAreShownAndCountAsHandled) {
  startChat();
  // The link is well formed but the code belongs to nobody. The failure is shown here and the
  // result is still true, so a caller has nothing left to do.
  EXPECT_TRUE(open("https://corvane.com/u/x1234567"));
  EXPECT_EQ(window.host.currentSnackbarText(), "没有这个号码");
  EXPECT_TRUE(opens.empty());
}

TEST_F(LinksTest, AnEncodedSlashStaysInsideItsSegment) {
  startChat();
  EXPECT_TRUE(open("https://corvane.com/join/..%2Fx"));
  std::vector<std::string> joins;
  for (const auto& r : fp.requests())
    if (r.rawPath.starts_with("/chat/v1/join/")) joins.push_back(r.rawPath);
  // The raw path is compared because a decoded one would show "../x" and hide whether the slash
  // was sent encoded.
  EXPECT_EQ(joins, (std::vector<std::string>{"/chat/v1/join/..%2Fx"}));
  EXPECT_EQ(window.host.currentSnackbarText(), "邀请链接无效");

  // A segment that would climb a level is never sent at all.
  EXPECT_TRUE(open("https://corvane.com/join/%2E%2E"));
  // Counts over the whole test, so the one request is that of the first link and the second added
  // none.
  size_t sent = 0;
  for (const auto& r : fp.requests()) sent += r.rawPath.starts_with("/chat/v1/join/");
  EXPECT_EQ(sent, 1u);
  EXPECT_EQ(window.host.queuedSnackbars(), 1u);  // its failure waits behind the first notice
}

// The seeded invite links: a chat the user is in opens at once; an open group asks
// first and opens after joining; one that needs approval only says the request went.
TEST_F(LinksTest, InvitesOfTheSeed) {
  fp.seed();
  // Yields 0 when no seeded chat has the name, and the route checks below would then fail.
  auto chatNamed = [this](const std::string& username) {
    for (auto& [id, c] : server().chats)
      if (c.username == username) return id;
    return int64_t{0};
  };
  const int64_t news = chatNamed("food_news"), lovers = chatNamed("food_lovers");
  // Set before chat starts, so the user is already a member when the first invite is opened.
  server().chats[news].members[me.id] = "member";
  startChat();
  // The chats are opened on top of this page, so popping one returns here. Its route name is
  // empty, which the approval step checks.
  detach(window.nav.push(test_window::page("首页")));
  settle(300);

  // Opening a link into a chat finishes when that chat is left again, so waiting for it here would
  // block before the test could pop the page. The result goes to shared storage that both the
  // coroutine and the test hold.
  auto openLater = [this](std::string uri) {
    auto done = std::make_shared<std::optional<bool>>();
    // The lambda has no captures, because they would die with the temporary lambda while the
    // coroutine is still suspended; parameters are kept in the coroutine itself.
    detach([](PageContext ctx, std::string link, std::shared_ptr<std::optional<bool>> out) -> Task<void> {
      auto opening = links::openAppLink(ctx, link);
      *out = co_await opening;
    }(pages, std::move(uri), done));
    return done;
  };
  auto pressed = [this](const std::string& label) {
    // A button matches when the label is its one and only text, so "加入" does not hit "申请加入". The
    // loop ends with the click, since a click may change the very widgets being walked.
    for (Gtk::Widget* w : widget_texts::shown(window.win))
      if (auto* b = dynamic_cast<Gtk::Button*>(w); b && widget_texts::texts(*b) == std::vector<std::string>{label}) {
        b->clicked();
        return true;
      }
    return false;
  };

  auto member = openLater("https://corvane.com/join/FOODNEWS");
  ASSERT_TRUE(until([&] { return window.nav.currentRouteName() == "/chat/" + std::to_string(news); }));
  EXPECT_EQ(window.host.modalCount(), 0u);  // no sheet for a member
  // Leaving the chat is what lets the opening finish; until then its result stays empty.
  window.nav.pop();
  EXPECT_TRUE(until([&] { return member->has_value(); }));

  auto asked = openLater("https://corvane.com/join/TASTING1");
  ASSERT_TRUE(until([&] { return window.host.modalCount() == 1; }));
  // The sheet counts as a modal before it has fully opened, so it gets time before its texts are
  // read and its button is pressed.
  settle(300);
  EXPECT_TRUE(widget_texts::shows(window.win, "管理员同意之后才能进"));
  ASSERT_TRUE(pressed("申请加入"));
  // No page has to be popped this time: sending the request is the end of it, and the user stays
  // on the start page.
  ASSERT_TRUE(until([&] { return asked->has_value(); }));
  EXPECT_EQ(window.host.currentSnackbarText(), "申请已发出,管理员同意后会通知你");
  EXPECT_EQ(window.nav.currentRouteName(), "");

  auto joined = openLater("https://corvane.com/join/FOODLOVE");
  ASSERT_TRUE(until([&] { return window.host.modalCount() == 1; }));
  settle(300);
  test_window::screenshot(window.win, "chat_actions-invite-light");
  ASSERT_TRUE(pressed("加入"));
  ASSERT_TRUE(until([&] { return window.nav.currentRouteName() == "/chat/" + std::to_string(lovers); }));
  // Joining has to show on both sides, as a member on the server and as a chat in the local store.
  EXPECT_TRUE(server().chats[lovers].members.contains(me.id));
  EXPECT_TRUE(store.chat(lovers) != nullptr);
  window.nav.pop();
  EXPECT_TRUE(until([&] { return joined->has_value(); }));
}
