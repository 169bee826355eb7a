// What the chat hands to other areas and their defaults: the settings title, the notices
// call, the pages, the mini-app notice and the video route.
#include <gtest/gtest.h>

#include "actions_fixture.h"
#include "app/chat/pickers_values.h"
#include "app/chat/tab/service_account_page.h"
#include "app/video/api.h"
#include "runtime/kv_clock.h"
#include "shared/start/remote_copy.h"
#include "support/main_loop.h"
#include "support/widget_texts.h"

using namespace std::chrono_literals;
using actions_test::ActionsTest;
using json = nlohmann::json;

TEST(ChatSettingsTitle, RemoteNameThenSettings) {
  RemoteCopy::resetForTests();
  EXPECT_EQ(chat_settings_page::chatSettingsTitle(), "聊天设置");
}

TEST_F(ActionsTest, NotificationsAskOneKindWithItsCursor) {
  fp.route("GET", "/social/v1/notifications", [](fake::Request&) {
    return fake::Reply::json({{"items", json::array({{{"kind", "like"}}})}});
  });
  video::VideoApi videoApi(api);
  const json reply = run(videoApi.notifications("like"));
  EXPECT_EQ(reply["items"].size(), 1u);
  expectRequest("GET", "/social/v1/notifications", "kind=like");
  run(videoApi.notifications("reply", std::string("c 1")));
  expectRequest("GET", "/social/v1/notifications", "kind=reply&cursor=c%201");

  fp.route("GET", "/social/v1/notifications", [](fake::Request&) -> fake::Reply { throw fake::HttpError(503, "忙"); });
  EXPECT_EQ(failure(videoApi.notifications("like")).status, 503);
}

TEST_F(ActionsTest, PagesShowTheirTitleAndTheAnnouncementsRefreshThenMarkSeen) {
  std::vector<std::string> calls;
  auto refresh = [&calls]() -> Task<void> {
    calls.push_back("refresh");
    co_return;
  };
  auto seen = [&calls] { calls.push_back("seen"); };
  detach(window.nav.push(Gtk::make_managed<ServiceAccountPage>(pages, refresh, seen)));
  settle();
  EXPECT_EQ(calls, (std::vector<std::string>{"refresh", "seen"}));
  EXPECT_TRUE(widget_texts::shows(*window.nav.currentPage(), "平台公告"));

  dest().chatAdmin.newChat(pages, "channel", {});
  settle();
  EXPECT_TRUE(widget_texts::shows(*window.nav.currentPage(), "新建频道"));
  dest().chatAdmin.newChat(pages, "group", {1});
  settle();
  EXPECT_TRUE(widget_texts::shows(*window.nav.currentPage(), "新建群聊"));
  dest().chatAdmin.chatSettings(pages);
  settle();
  EXPECT_TRUE(widget_texts::shows(*window.nav.currentPage(), "聊天设置"));
}

TEST_F(ActionsTest, PickersYieldDismissed) {
  Destinations::ChatAdmin& admin = dest().chatAdmin;
  EXPECT_FALSE(run(admin.pickForwardTargets(pages, "转发到")).has_value());
  // The members' picker shows its title until it is left.
  detach(window.nav.push(test_window::page("首页")));  // the picker is not the first route
  auto members = std::make_shared<std::optional<std::optional<std::vector<int64_t>>>>();
  detach([](PageContext ctx, decltype(members) out) -> Task<void> {
    auto picking = ctx.dest().chatAdmin.pickContactsMulti(ctx, "选择群成员", {});
    *out = co_await picking;
  }(pages, members));
  settle();
  EXPECT_TRUE(widget_texts::shows(*window.nav.currentPage(), "选择群成员"));
  EXPECT_TRUE(window.nav.pop());
  ASSERT_TRUE(until([&] { return members->has_value(); }));
  EXPECT_FALSE(members->value().has_value());
}

// Another area's card into chats: signed out it says so and sends nothing; signed in the
// card goes through the outbox to each chat picked, and the snackbar counts them.
TEST_F(ActionsTest, ShareCardToChatSendsThroughTheOutboxToThePickedChats) {
  std::vector<std::string> titles;
  std::optional<std::vector<int64_t>> answer;
  dest().chatAdmin.pickForwardTargets = [&](const PageContext&, std::string title) -> Task<std::optional<std::vector<int64_t>>> {
    titles.push_back(title);
    co_return answer;
  };
  ASSERT_EQ(store.myId, 0);
  EXPECT_EQ(run(dest().chat.shareCardToChat(pages, "sv7Kp2mQx9Ab", "video")), 0);
  EXPECT_EQ(window.host.currentSnackbarText(), "先登录才能分享到聊天");
  EXPECT_TRUE(titles.empty());
  window.host.clearSnackbars();

  const int64_t a = newChat("group", "读书会"), b = newChat("private", "", {otherUser().id});
  startChat();
  const auto cards = [&](int64_t chatId) {
    std::vector<json> out;
    for (const auto& [seq, m] : server().chats[chatId].messages)
      if (m.value("kind", "") == "card") out.push_back(m["card"]);
    return out;
  };
  const json card = {{"type", "video"}, {"id", "sv7Kp2mQx9Ab"}};
  EXPECT_EQ(run(dest().chat.shareCardToChat(pages, "sv7Kp2mQx9Ab", "video")), 0);  // dismissed
  answer = std::vector<int64_t>{a, b};
  EXPECT_EQ(run(dest().chat.shareCardToChat(pages, "sv7Kp2mQx9Ab", "video")), 2);
  EXPECT_TRUE(until([&] { return window.host.currentSnackbarText() == "已分享到 2 个会话"; }));  // once the cleared one has gone
  ASSERT_TRUE(until([&] { return cards(a).size() == 1 && cards(b).size() == 1; }));
  EXPECT_EQ(cards(a).front(), card);
  EXPECT_EQ(cards(b).front(), card);
  window.host.clearSnackbars();
  answer = std::vector<int64_t>{b};
  EXPECT_EQ(run(dest().chat.shareCardToChat(pages, "sv7Kp2mQx9Ab", "video")), 1);
  EXPECT_TRUE(until([&] { return window.host.currentSnackbarText() == "已分享"; }));  // once the cleared one has gone
  ASSERT_TRUE(until([&] { return cards(b).size() == 2; }));
  EXPECT_EQ(cards(a).size(), 1u);
  EXPECT_EQ(titles, (std::vector<std::string>{"分享到", "分享到", "分享到"}));
}

TEST_F(ActionsTest, VideoOpensUnderItsRouteAndYieldsWhenClosed) {
  detach(window.nav.push(test_window::page("首页")));  // the video is not the first route
  auto done = std::make_shared<bool>(false);
  detach([](PageContext ctx, std::shared_ptr<bool> flag) -> Task<void> {
    auto opening = ctx.dest().video.openVideo(ctx, "sv123456789A", 1, std::nullopt, std::nullopt);
    co_await opening;
    *flag = true;
  }(pages, done));
  settle(400);
  EXPECT_EQ(window.nav.currentRouteName(), "/v/sv123456789A");
  EXPECT_FALSE(*done);
  EXPECT_TRUE(window.nav.pop());
  EXPECT_TRUE(until([&] { return *done; }));
}
