// The help centre in a real window: the built-in questions, the server's list in their
// place, and the way to the support centre behind the sign-in.
#include <gtest/gtest.h>

#include "app/profile/help_page.h"
#include "area_account.h"
#include "shared/client/api_config.h"
#include "shared/start/remote_copy.h"
#include "support/page_test.h"

namespace {

using json = nlohmann::json;

// Questions come from RemoteCopy when the server has sent some and from the built-in list
// otherwise. That state is static, so the fixture resets it before and after each test, or one
// test's server list would show up in the next.
class HelpCenter : public PageWindowTest {
 protected:
  HelpCenter() { RemoteCopy::resetForTests(); }
  ~HelpCenter() override {
    RemoteCopy::resetForTests();
    while (win.nav.depth() > 1) {
      win.nav.pop();
      win.nav.finishTransition();
    }
    test_window::settle();
  }
  std::vector<std::string> questions() {
    std::vector<std::string> out;
    // The first text inside the row is the question itself.
    for (auto* w : all("faq-question")) out.push_back(widget_texts::texts(*w).at(0));
    return out;
  }
};

TEST_F(HelpCenter, ShowsTheTenBuiltInQuestionsInOrderAndOpensAnAnswer) {
  open<HelpCenterPage>();
  const auto local = HelpCenterPage::_localFaq();
  ASSERT_EQ(local.size(), 10u);
  std::vector<std::string> expected;
  for (const auto& f : local) expected.push_back(f.q);
  // Comparing with the source list proves the order on screen, and the two literals below pin the
  // list's own ends.
  EXPECT_EQ(questions(), expected);
  EXPECT_EQ(expected.front(), "配送范围是多少?为什么我看不到某家店?");
  EXPECT_EQ(expected.back(), "为什么说Corvane账目透明?");
  // The joining answer names the web host, without its scheme.
  EXPECT_NE(local[8].a.find("详见官网 " + api_config::webHost() + "。"), std::string::npos);
  EXPECT_EQ(api_config::webHost().find("://"), std::string::npos);
  for (const auto& f : local) EXPECT_EQ(f.audience, "user");

  auto answers = all("faq-answer");
  ASSERT_EQ(answers.size(), 10u);
  // The answers exist as widgets from the start and are only hidden, so finding one says nothing
  // about whether it is open.
  for (auto* a : answers) EXPECT_FALSE(a->get_child_visible());
  ASSERT_TRUE(tap(all("faq-question").at(1)));
  test_window::settle();
  EXPECT_TRUE(all("faq-answer").at(1)->get_child_visible());
  EXPECT_FALSE(all("faq-answer").at(0)->get_child_visible());
  shot("help_center");
}

TEST_F(HelpCenter, TheServerListReplacesTheBuiltInOne) {
  fp.model<area_account::Model>().config["faq"] = json::array({{{"q", "服务器的问题"}, {"a", "服务器的回答"}, {"audience", "user"}}});
  // The refresh has to finish before the page opens, because the page takes its questions from the
  // copy fetched here.
  run(RemoteCopy::refresh(api));
  open<HelpCenterPage>();
  // One question in total: the ten built-in ones are replaced, not added to.
  EXPECT_EQ(questions(), std::vector<std::string>{"服务器的问题"});
}

TEST_F(HelpCenter, SupportOpensOnlyAfterTheSignInSucceeds) {
  for (bool signedIn : {false, true}) {
    // A new recorder for each round starts the call counts at zero. Its sign-in returns the
    // round's flag, which covers both a cancelled and a successful sign-in.
    test_pages::Recorder r;
    r.fill(pages.dest.account.ensureSignedIn, "signIn", signedIn);
    r.fill(pages.dest.afterSale.support, "support");
    auto* page = open<HelpCenterPage>();
    ASSERT_TRUE(press("help-contact"));
    // Opening support waits for the sign-in result, so the loop must run before either outcome can
    // be judged.
    test_loop::drain();
    EXPECT_EQ(r.callsOf("signIn").size(), 1u);
    const auto support = r.callsOf("support");
    if (!signedIn) {
      EXPECT_TRUE(support.empty());
      // With the sign-in refused, the user has to be left on the help page, and finishing any
      // transition first makes the current page certain.
      win.nav.finishTransition();
      EXPECT_EQ(win.nav.currentPage(), page);
    } else {
      ASSERT_EQ(support.size(), 1u);
      EXPECT_EQ(test_pages::Recorder::arg<std::string>(support[0], 0), "");
    }
    win.nav.pop();
    win.nav.finishTransition();
    test_window::settle();
  }
}

}  // namespace
