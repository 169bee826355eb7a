/*
 * Checks what url_launcher sends over the plugin channel and how answers come back, with a handler
 * in the test playing the platform side. The handler decides by URL prefix and records successful
 * launches in launched_, which the tests compare. launch() passes the plugin's error to its
 * caller, canLaunch() turns one into false, and openLink() refuses a link by its scheme before
 * anything is launched.
 */
#include "runtime/url_launcher.h"

#include <gtest/gtest.h>

#include "runtime/channel.h"
#include "support/main_loop.h"

namespace {

using channel::json;

// The URL plugin's channel, answering canLaunch from a list of schemes and recording launches.
class UrlLauncher : public testing::Test {
 protected:
  void SetUp() override {
    channel::setMessenger(&messenger_);
    messenger_.setMethodHandler(url_launcher::kChannel, [this](const std::string& method, const json& args,
                                                               kvembed::MethodResult r) {
      const std::string url = args.at("url");
      if (method == "canLaunch") {
        if (url.rfind("broken:", 0) == 0) return r.error("invalid_url", "cannot tell");
        return r.success(url.rfind("https:", 0) == 0 || url.rfind("qqmap:", 0) == 0);
      }
      // Returns before the push_back, so launched_ holds only launches that succeeded.
      if (url.rfind("nohandler:", 0) == 0) return r.error("no_handler", "nothing opens it");
      launched_.push_back(url + (args.at("external").get<bool>() ? " (external)" : ""));
      r.success(true);
    });
  }
  // The channel was given a pointer to a member of this fixture, so it is cleared before the
  // fixture is destroyed.
  void TearDown() override { channel::setMessenger(nullptr); }

  kvembed::Messenger messenger_;
  std::vector<std::string> launched_;
};

TEST_F(UrlLauncher, CanLaunchAsksThePluginAndAFailedQuestionIsNo) {
  EXPECT_TRUE(test_loop::await(url_launcher::canLaunch("https://example.com/")));
  EXPECT_TRUE(test_loop::await(url_launcher::canLaunch("qqmap://")));
  EXPECT_FALSE(test_loop::await(url_launcher::canLaunch("baidumap://")));
  EXPECT_FALSE(test_loop::await(url_launcher::canLaunch("broken:x")));
  // With no messenger the same https URL that got a yes above gets a no, not an exception.
  channel::setMessenger(nullptr);
  EXPECT_FALSE(test_loop::await(url_launcher::canLaunch("https://example.com/")));
}

TEST_F(UrlLauncher, AppBuiltUrisGoOutAsTheyAreAndFailuresReachTheCaller) {
  // The escapes must arrive unchanged; encoding them a second time would turn %E6 into %25E6.
  test_loop::await(url_launcher::launch("qqmap://map/routeplan?type=bike&to=%E6%98%A5"));
  test_loop::await(url_launcher::launch("geo:30.6,104.0", url_launcher::LaunchMode::externalApplication));
  EXPECT_EQ(launched_, (std::vector<std::string>{"qqmap://map/routeplan?type=bike&to=%E6%98%A5",
                                                 "geo:30.6,104.0 (external)"}));
  EXPECT_THROW(test_loop::await(url_launcher::launch("nohandler:x")), channel::PlatformError);
}

TEST_F(UrlLauncher, LinksFromOthersLeaveOnlyByTheFourSchemes) {
  struct Case {
    const char* url;
    bool leaves;
  } cases[] = {
      {"https://corvane.example/p/1", true}, {"HTTP://corvane.example/", true}, {"mailto:help@corvane.example", true},
      {"tel:10086", true},                   {"javascript:alert(1)", false},   {"file:///etc/passwd", false},
      {"qqmap://map/routeplan", false},      {"geo:30,104", false},             {"intent://x#Intent;end", false},
      {"/relative/path", false},             {"", false},                       {"data:text/html,<b>x</b>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(url_launcher::isOutgoingLink(c.url), c.leaves);
    // Emptied for each case, so the count below is 1 or 0 for this link alone.
    launched_.clear();
    EXPECT_EQ(test_loop::await(url_launcher::openLink(c.url)), c.leaves);
    EXPECT_EQ(launched_.size(), c.leaves ? 1u : 0u);
  }
}

}  // namespace
