// Remote copy: what each reply of GET /config does to the texts, switches, hidden items
// and FAQ, what survives a restart, and what never changes on a failure.
#include "area_account.h"
#include "runtime/prefs.h"
#include "shared/start/remote_copy.h"
#include "start_support.h"

namespace {

using json = nlohmann::json;

class RemoteCopyTest : public StartTest {
 protected:
  // Serves `config` as the reply and runs one refresh.
  void refreshWith(const json& config) {
    fp.model<area_account::Model>().config = config;
    run(RemoteCopy::refresh(api));
  }
  int changes() const { return RemoteCopy::changed().value(); }
};

TEST_F(RemoteCopyTest, NothingKnownGivesTheBuiltInValues) {
  fp.fault("GET", "/config", fake::Fault::dropBeforeHead());
  run(RemoteCopy::refresh(api));
  EXPECT_EQ(RemoteCopy::text("nav.chat", "聊天"), "聊天");
  EXPECT_TRUE(RemoteCopy::feature("calls"));
  EXPECT_TRUE(RemoteCopy::shown("nav.video"));
  EXPECT_EQ(RemoteCopy::faq({{"怎么退款?", "在订单页申请。", "user"}}).front().q, "怎么退款?");
  EXPECT_EQ(changes(), 0);
}

TEST_F(RemoteCopyTest, RepliesChangeTextsSwitchesHiddenItemsAndFaq) {
  refreshWith({{"copy", {{"nav.chat", "消息"}, {"count", 5}}},
               {"faq", {{{"q", "配送费归谁?"}, {"a", "全部归骑手。"}}}},
               {"rev", "r1"},
               {"licenses", {{"av", "  网络视听许可证 0000001  "}}},
               {"features", {{"calls", false}, {"video", true}, {"music", 1}, {"forum", "true"}}},
               {"hidden", {"nav.video"}}});
  EXPECT_EQ(RemoteCopy::text("nav.chat", "聊天"), "消息");
  EXPECT_EQ(RemoteCopy::text("count", ""), "5");  // a number is looked up as its text
  EXPECT_FALSE(RemoteCopy::feature("calls"));
  EXPECT_TRUE(RemoteCopy::feature("video"));
  EXPECT_FALSE(RemoteCopy::feature("music"));  // only the JSON value true is on
  EXPECT_FALSE(RemoteCopy::feature("forum"));
  EXPECT_TRUE(RemoteCopy::feature("boost_tip"));  // not named: on
  EXPECT_FALSE(RemoteCopy::shown("nav.video"));
  EXPECT_EQ(RemoteCopy::avLicense(), "网络视听许可证 0000001");
  ASSERT_EQ(RemoteCopy::faq({}).size(), 1u);
  EXPECT_EQ(RemoteCopy::faq({}).front(), (FaqItem{"配送费归谁?", "全部归骑手。", "user"}));
  EXPECT_EQ(changes(), 2);  // hidden items, then the copy

  // The same reply again changes nothing.
  refreshWith(fp.model<area_account::Model>().config);
  EXPECT_EQ(changes(), 2);

  // The same copy with a new FAQ replaces the FAQ quietly; a reply without `hidden`
  // shows every item again.
  refreshWith({{"copy", {{"nav.chat", "消息"}, {"count", 5}}}, {"faq", {{{"q", "新问题"}, {"a", "新回答"}, {"audience", "rider"}}}}});
  EXPECT_EQ(RemoteCopy::faq({}).front().audience, "rider");
  EXPECT_TRUE(RemoteCopy::shown("nav.video"));
  EXPECT_EQ(changes(), 3);
  // Switches and the licence keep their values when the reply has none.
  EXPECT_FALSE(RemoteCopy::feature("calls"));
  EXPECT_EQ(RemoteCopy::avLicense(), "网络视听许可证 0000001");
}

TEST_F(RemoteCopyTest, EmptyRepliesKeepTheCopyAndBadOnesChangeNothing) {
  refreshWith({{"copy", {{"pledge.commission", "总负担 5% 封顶"}}}, {"faq", json::array()}});
  ASSERT_EQ(changes(), 1);

  struct Case {
    const char* what;
    json reply;
  } cases[] = {
      {"empty copy and faq", {{"copy", json::object()}}},
      {"nothing at all", json::object()},
      {"rev of another type", {{"copy", {{"pledge.commission", "换掉"}}}, {"rev", 3}, {"features", {{"calls", false}}}}},
      {"faq item of another type", {{"copy", {{"pledge.commission", "换掉"}}}, {"faq", {{{"q", 1}}}}}},
      {"copy not an object", {{"copy", "换掉"}, {"features", {{"calls", false}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    refreshWith(c.reply);
    EXPECT_EQ(RemoteCopy::text("pledge.commission", ""), "总负担 5% 封顶");
    EXPECT_TRUE(RemoteCopy::feature("calls"));
    EXPECT_EQ(changes(), 1);
  }
  // A non-empty FAQ with an empty copy replaces both.
  refreshWith({{"faq", {{{"q", "问"}, {"a", "答"}}}}});
  EXPECT_EQ(RemoteCopy::text("pledge.commission", "默认"), "默认");
  EXPECT_EQ(changes(), 2);
}

TEST_F(RemoteCopyTest, TheNextLaunchStartsFromTheStoredCopyWithEverySwitchOn) {
  refreshWith({{"copy", {{"nav.chat", "消息"}}},
               {"faq", {{{"q", "问"}, {"a", "答"}}}},
               {"features", {{"calls", false}}},
               {"hidden", {"nav.chat", "about.tagline"}}});
  RemoteCopy::resetForTests();  // a new process
  RemoteCopy::loadCached();
  EXPECT_EQ(RemoteCopy::text("nav.chat", "聊天"), "消息");
  EXPECT_EQ(RemoteCopy::faq({}).front(), (FaqItem{"问", "答", "user"}));
  EXPECT_FALSE(RemoteCopy::shown("about.tagline"));
  EXPECT_TRUE(RemoteCopy::feature("calls"));
  EXPECT_EQ(*prefs::instance().getString("remote_faq_v1"), R"([{"q":"问","a":"答","audience":"user"}])");

  // A broken stored FAQ keeps the copy read before it.
  prefs::instance().setString("remote_faq_v1", "[{\"q\": 7}]");
  RemoteCopy::resetForTests();
  RemoteCopy::loadCached();
  EXPECT_EQ(RemoteCopy::text("nav.chat", "聊天"), "消息");
  EXPECT_TRUE(RemoteCopy::faq({}).empty());
}

}  // namespace
