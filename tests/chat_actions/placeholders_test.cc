// What the chat hands to other areas and their defaults: the notices call, the pages, the
// mini-app notice and the video route.
#include <gtest/gtest.h>

#include "actions_fixture.h"
#include "app/video/api.h"
#include "runtime/kv_clock.h"
#include "shared/start/remote_copy.h"
#include "support/main_loop.h"
#include "support/widget_texts.h"

using namespace std::chrono_literals;
using actions_test::ActionsTest;
using json = nlohmann::json;

// The destinations are called as other areas would call them, and the test looks at the page that
// appears and at the result once it is left. Pickers and the video stay pending while their page
// is up, so those calls run detached, write to shared storage and are released by popping the
// page. The notices call needs no page: its query is compared as sent, and an HTTP failure must
// reach the caller with its status.
TEST_F(ActionsTest, NotificationsAskOneKindWithItsCursor) {
  fp.route("GET", "/social/v1/notifications", [](fake::Request&) {
    return fake::Reply::json({{"items", json::array({{{"kind", "like"}}})}});
  });
  video::VideoApi videoApi(api);
  const json reply = run(videoApi.notifications("like"));
  EXPECT_EQ(reply["items"].size(), 1u);
  expectRequest("GET", "/social/v1/notifications", "kind=like");
  // The cursor follows the kind and is encoded on the way: the space in "c 1" goes out as %20.
  run(videoApi.notifications("reply", std::string("c 1")));
  expectRequest("GET", "/social/v1/notifications", "kind=reply&cursor=c%201");

  fp.route("GET", "/social/v1/notifications", [](fake::Request&) -> fake::Reply { throw fake::HttpError(503, "忙"); });
  EXPECT_EQ(failure(videoApi.notifications("like")).status, 503);
}

TEST_F(ActionsTest, PagesShowTheirTitle) {
  // The type decides the title: "channel" gives "新建频道", "group" gives "新建群组".
  dest().chatAdmin.newChat(pages, "channel", {});
  settle();
  EXPECT_TRUE(widget_texts::shows(*window.nav.currentPage(), "新建频道"));
  dest().chatAdmin.newChat(pages, "group", {1});
  settle();
  EXPECT_TRUE(widget_texts::shows(*window.nav.currentPage(), "新建群组"));
  dest().chatAdmin.chatSettings(pages);
  settle();
  EXPECT_TRUE(widget_texts::shows(*window.nav.currentPage(), "聊天设置"));
}

TEST_F(ActionsTest, PickersYieldDismissed) {
  // The pickers show their titles until they are left.
  detach(window.nav.push(test_window::page("首页")));  // the picker is not the first route
  // The outer optional says whether the picker has returned at all, the inner one whether anything
  // was picked. Dismissal is thus a filled outer value with an empty inner one, which a single
  // optional could not tell from still waiting.
  auto targets = std::make_shared<std::optional<std::optional<std::vector<int64_t>>>>();
  detach([](PageContext ctx, decltype(targets) out) -> Task<void> {
    auto picking = ctx.dest().chatAdmin.pickForwardTargets(ctx, "转发到");
    *out = co_await picking;
  }(pages, targets));
  settle();
  EXPECT_TRUE(widget_texts::shows(*window.nav.currentPage(), "转发到"));
  // Going back without a choice is the dismissal; nothing else ends the picker here.
  EXPECT_TRUE(window.nav.pop());
  ASSERT_TRUE(until([&] { return targets->has_value(); }));
  EXPECT_FALSE(targets->value().has_value());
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

TEST_F(ActionsTest, VideoOpensUnderItsRouteAndYieldsWhenClosed) {
  detach(window.nav.push(test_window::page("首页")));  // the video is not the first route
  auto done = std::make_shared<bool>(false);
  detach([](PageContext ctx, std::shared_ptr<bool> flag) -> Task<void> {
    // The part counts from zero, so 1 is the second one. It does not show in the route name, which
    // carries the id alone.
    auto opening = ctx.dest().video.openVideo(ctx, "sv123456789A", 1, std::nullopt, std::nullopt);
    co_await opening;
    *flag = true;
  }(pages, done));
  // The wait gives a call that wrongly returned early the time to set the flag before it is
  // checked below.
  settle(400);
  EXPECT_EQ(window.nav.currentRouteName(), "/v/sv123456789A");
  EXPECT_FALSE(*done);
  EXPECT_TRUE(window.nav.pop());
  EXPECT_TRUE(until([&] { return *done; }));
}
