// The blocked users page against the fake's blocks: names and second lines, unblocking to
// the empty view, and a refusal that keeps the row.
#include <gtkmm.h>

#include "app/chat/pages/people/contacts_page.h"
#include "app/chat/pages/people/user_profile_page.h"
#include "app/chat/pages/settings/blocked_page.h"
#include "profile_fixture.h"
#include "support/widget_texts.h"

namespace chat_test {
namespace {

using blocked_page::BlockedPage;

// Wraps the blocked page in a window: open() hands back a page whose list has arrived, and snack()
// gives the current snackbar text, or an empty string when none is up, so a test can wait for it
// to become non-empty.
class BlockedTest : public UserPagesTest {
 protected:
  BlockedPage* open() {
    auto* p = Gtk::make_managed<BlockedPage>(page.ctx);
    detach(window.nav.push(p));
    window.nav.finishTransition();
    // EXPECT rather than ASSERT, which needs a function returning void. A page whose load fails
    // never gets here with users, so the failure test below pushes its page itself.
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
  // With both an alias and a name for the friend, the alias wins: 娜娜 is shown and 李娜 is not.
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
  // Unblocking the seller alone takes the list from 2 to 0, not to 1: the friend's row, kept by
  // the refusal, goes too because the server no longer holds that block.
  ASSERT_EQ(p->state().users->size(), 0u);
  EXPECT_TRUE(shows("没有拉黑任何人\n在对方的资料页可以拉黑"));
}

TEST_F(BlockedTest, ALoadFailureOffersARetry) {
  startChat();
  // Set before the page is made so that its first load meets it; times(1) lets the retry through.
  fp.fault("GET", "/social/v1/blocks", fake::Fault::reply(500, R"({"detail": "服务器开小差了"})").times(1));
  auto* p = Gtk::make_managed<BlockedPage>(page.ctx);
  detach(window.nav.push(p));
  window.nav.finishTransition();
  ASSERT_TRUE(until([&] { return p->state().error.has_value(); }));
  EXPECT_TRUE(shows("服务器开小差了"));
  ASSERT_TRUE(press("重试"));
  // An empty list still has a value, which is how a finished load differs from one that failed.
  ASSERT_TRUE(until([&] { return p->state().users.has_value(); }));
  EXPECT_TRUE(shows("没有拉黑任何人\n在对方的资料页可以拉黑"));
}

// Pages that read people strictly: a wrong-typed username in the reply is the page's
// error view with 重试, in our words, and the window lives on.
TEST_F(BlockedTest, AWrongTypedUsernameIsTheErrorViewWithRetry) {
  const fake::User li = otherUser("李娜");
  server().users[li.id].username = "li_na";
  server().users[me.id].blocks = {li.id};
  server().users[me.id].contacts = {li.id};
  startChat();
  struct Case {
    const char* path;
    // A factory, so each page is made only after its reply is being rewritten.
    std::function<Gtk::Widget*()> make;
  } cases[] = {
      {"/social/v1/blocks", [&] { return Gtk::make_managed<BlockedPage>(page.ctx); }},
      {"/social/v1/contacts", [&] { return Gtk::make_managed<contacts_page::ContactsPage>(page.ctx); }},
      {"/social/v1/users/{id}", [&] { return Gtk::make_managed<user_profile_page::UserProfilePage>(page.ctx, li.id, false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    fp.rewrite("GET", c.path, usernamesAsNumbers());
    detach(window.nav.push(c.make()));
    window.nav.finishTransition();
    ASSERT_TRUE(until([&] { return shows("返回内容读不出来,请稍后再试") && shows("重试"); }));
    test_window::settle();
    EXPECT_FALSE(shows("li_na"));
    // The error text is sought in the whole window, so this page must go before the next case
    // looks for the same words.
    window.nav.pop();
    window.nav.finishTransition();
  }
}

}  // namespace
}  // namespace chat_test
