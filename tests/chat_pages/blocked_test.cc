// The blocked users page against the fake's blocks: names and second lines, unblocking to
// the empty view, and a refusal that keeps the row.
#include <gtkmm.h>

#include "app/chat/pages/settings/blocked_page.h"
#include "profile_fixture.h"
#include "support/widget_texts.h"

namespace chat_test {
namespace {

using blocked_page::BlockedPage;

class BlockedTest : public UserPagesTest {
 protected:
  BlockedPage* open() {
    auto* p = Gtk::make_managed<BlockedPage>(page.ctx);
    detach(window.nav.push(p));
    window.nav.finishTransition();
    EXPECT_TRUE(until([&] { return p->state().users.has_value(); }));
    test_window::settle();
    return p;
  }
  std::string snack() { return window.host.currentSnackbarText().value_or(""); }
};

TEST_F(BlockedTest, ListsByAliasAndUnblocksToTheEmptyView) {
  const fake::User friendUser = otherUser("李娜");
  const fake::User seller = otherUser("推销小王");
  server().users[seller.id].username = "sales_wang";
  startChat();
  Json body = {{"user_id", friendUser.id}, {"alias", "娜娜"}};
  ASSERT_TRUE(ended(start(api.requestJson("POST", "/social/v1/contacts", {.body = body}))));
  server().users[me.id].blocks = {friendUser.id, seller.id};
  BlockedPage* p = open();
  ASSERT_EQ(p->state().users->size(), 2u);
  EXPECT_TRUE(shows("娜娜"));
  EXPECT_FALSE(shows("李娜"));
  EXPECT_TRUE(shows("@sales_wang"));
  EXPECT_EQ(widget_texts::ofClass(window.win, "kv-blocked-row").size(), 2u);
  screenshot("chat_blocked_list");

  // The server no longer holds the first block: its refusal keeps the row.
  server().users[me.id].blocks.erase(friendUser.id);
  ASSERT_TRUE(press("kv-unblock"));
  ASSERT_TRUE(until([&] { return !snack().empty(); }));
  EXPECT_EQ(snack(), "没有拉黑这个人");
  EXPECT_EQ(p->state().users->size(), 2u);

  auto unblocked = start(p->state().unblock(seller.id));
  ASSERT_TRUE(ended(unblocked));
  EXPECT_TRUE(server().users[me.id].blocks.empty());
  ASSERT_EQ(p->state().users->size(), 0u);
  EXPECT_TRUE(shows("没有拉黑任何人\n在对方的资料页可以拉黑"));
}

TEST_F(BlockedTest, ALoadFailureOffersARetry) {
  startChat();
  fp.fault("GET", "/social/v1/blocks", fake::Fault::reply(500, R"({"detail": "服务器开小差了"})").times(1));
  auto* p = Gtk::make_managed<BlockedPage>(page.ctx);
  detach(window.nav.push(p));
  window.nav.finishTransition();
  ASSERT_TRUE(until([&] { return p->state().error.has_value(); }));
  EXPECT_TRUE(shows("服务器开小差了"));
  ASSERT_TRUE(pressText("重试"));
  ASSERT_TRUE(until([&] { return p->state().users.has_value(); }));
  EXPECT_TRUE(shows("没有拉黑任何人\n在对方的资料页可以拉黑"));
}

}  // namespace
}  // namespace chat_test
