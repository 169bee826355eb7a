// My card: the explanation by username and username search, and the page drawing the
// server's link as sent (read back from the painted code), with copy and the desktop share.
#include <gtkmm.h>

#include "app/chat/pages/people/my_card_page.h"
#include "profile_fixture.h"
#include "runtime/clipboard.h"
#include "support/qr_read.h"

namespace chat_test {
namespace {

TEST(MyCardText, ExplanationByUsernameAndSearch) {
  const std::string first = "对方用Corvane「扫一扫」扫这个码,或者点这个链接,就能打开你的资料页、把你加为联系人。";
  const std::string none = "\n你还没有设Corvane号,码里是一串随机编号。";
  const std::string hidden =
      "\n你关了「按Corvane号找到我」,所以码里是一串随机编号,不是你的Corvane号:别人输入你的号找不到你,这个码照样能用;以前发出去的 @ 链接打不开了。";
  struct Case {
    Json me;
    std::string text;
  } cases[] = {
      {{{"username", "lina"}}, first},
      {{{"username", "lina"}, {"privacy", {{"username_search", "contacts"}}}}, first},
      {{{"username", "lina"}, {"privacy", {{"username_search", "nobody"}}}}, first + hidden},
      {{{"username", nullptr}, {"privacy", {{"username_search", "nobody"}}}}, first + none},
      {Json::object(), first + none},
  };
  for (const Case& c : cases) EXPECT_EQ(my_card_page::explanation(c.me), c.text) << c.me.dump();
}

class MyCardTest : public UserPagesTest {
 protected:
  MyCardTest() { startChat(); }
};

TEST_F(MyCardTest, DrawsTheLinkAsSentAndCopiesIt) {
  auto* p = Gtk::make_managed<my_card_page::MyCardPage>(page.ctx);
  detach(window.nav.push(p));
  window.nav.finishTransition();
  ASSERT_TRUE(until([&] { return p->state().me.has_value(); }));
  test_window::settle();
  const std::string link = p->state().link();
  EXPECT_EQ(link, "https://web.test/u/u" + std::to_string(me.id));  // the server's, as sent
  // The code as painted, read back by a scanner, says the link.
  Gtk::Widget* code = test_window::findClass(window.win, "kv-my-card-code");
  ASSERT_NE(code, nullptr);
  const std::string painted = test_window::screenPath("chat_my_card_code");
  test_window::writePng(*code, painted);
  EXPECT_EQ(qr_read::texts(painted), (std::vector<std::string>{link}));
  EXPECT_TRUE(shows("还没有Corvane号"));
  screenshot("chat_my_card_light");
  ASSERT_TRUE(press("kv-my-card-share"));
  EXPECT_EQ(window.host.currentSnackbarText().value_or(""), "已复制");
  auto text = start(clipboard::getText());
  ASSERT_TRUE(ended(text));
  EXPECT_EQ(**text, std::optional<std::string>(my_card_page::shareText(link)));
}

}  // namespace
}  // namespace chat_test
