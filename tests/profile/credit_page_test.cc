// 我的信用分 in a real window against the fake platform: the record's sections and their
// fallbacks, the latest request winning, and the appeal of a deduction.
#include <gtest/gtest.h>

#include "area_miniapps_service.h"
#include "shared/kit/kv_text_area.h"
#include "shared/models/iso_time.h"
#include "shared/service/credit.h"
#include "support/fill.h"
#include "support/page_test.h"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using OJson = CreditPage::Json;

// These helpers are static and need no window, so this test runs without the page fixture and
// feeds them raw JSON values.
TEST(CreditRules, TextHelpers) {
  // With no zone in the text, the expected day is the same whatever zone the test machine is in.
  const std::string localNoon = "2026-03-05T12:00:00";  // no zone: local time
  struct Case {
    // The field is JSON rather than a string because the server may send null here. Null, empty
    // and unparsable values all give an empty day, which metaLine then leaves out.
    OJson at;
    std::string day;
  } days[] = {{localNoon, "2026-03-05"}, {"not a time", ""}, {OJson(), ""}, {"", ""}};
  for (const auto& c : days) EXPECT_EQ(CreditPage::_day(c.at), c.day) << c.at.dump();

  // The tail is the last six characters, counted as characters and not bytes: the nine-character
  // Chinese case keeps its last six whole. Shorter or equal input comes back unchanged, a number
  // is cut from its printed digits (12345678 gives 345678), and null gives nothing.
  struct Tail {
    OJson v;
    std::string out;
  } tails[] = {{"123456", "123456"}, {"1234567", "234567"}, {"KV20260305001234", "001234"}, {OJson(), ""}, {12345678, "345678"},
               {"订单号一二三四五六", "一二三四五六"}};
  for (const auto& c : tails) EXPECT_EQ(CreditPage::_tail(c.v), c.out) << c.v.dump();

  // Numbers print without padding zeros, and a string prints without its JSON quotes, so points
  // may arrive as either type.
  EXPECT_EQ(CreditPage::printed(OJson(2.5)), "2.5");
  EXPECT_EQ(CreditPage::printed(OJson(86)), "86");
  EXPECT_EQ(CreditPage::printed(OJson("-4")), "-4");

  const OJson three = OJson::parse(R"([{"label":"A","min":90},{"label":"B","min":75},{"label":"C","min":60}])");
  // Each level after the first ends one point below the minimum of the level before it: B runs
  // from 75 to 90 - 1 = 89, C from 60 to 75 - 1 = 74. The first has no upper bound and prints with
  // ≥, so the levels must come in descending order.
  EXPECT_EQ(CreditPage::levelsLine(three), "A ≥ 90 · B 75–89 · C 60–74");
  EXPECT_EQ(CreditPage::levelsLine(OJson::parse(R"([{"label":"A","min":90}])")), "A ≥ 90");

  const OJson d = {{"order_no", "KV1234567"}, {"at", localNoon}, {"expires_at", "2026-06-03T12:00:00"}};
  EXPECT_EQ(CreditPage::metaLine(d), "订单尾号 234567 · 2026-03-05 · 2026-06-03 起不再计分");
  // Parts that come out empty are dropped together with their separator: no order number and a bad
  // time leave just the expiry.
  EXPECT_EQ(CreditPage::metaLine({{"order_no", ""}, {"at", "bad"}, {"expires_at", localNoon}}), "2026-03-05 起不再计分");

  EXPECT_EQ(CreditPage::hintFor("rider"), "例如:取餐时餐盒已经裂了,我当场拍了照");
  EXPECT_EQ(CreditPage::hintFor("merchant"), "例如:出餐前拍过照,餐盒封好是完整的");
  // A role without a hint of its own gets the customer's.
  EXPECT_EQ(CreditPage::hintFor("admin"), CreditPage::hintFor("customer"));
}

// Each test edits the fake server's record first, then opens the page and waits on what it shows.
// The helpers read the requests the fake platform has recorded, so a test can tell a missing
// reload from a missing redraw.
class CreditPageTest : public PageWindowTest {
 protected:
  CreditPageTest() : PageWindowTest(720, 1400) {
    // The demo user's record, as the seed has it, for this test's user.
    record() = area_miniapps_service::demoCreditRecord();
  }
  // The pages are closed here while the window and the fake platform still exist. Each transition
  // is finished before the next pop, and depth 1 is the root page, which stays.
  ~CreditPageTest() override {
    while (win.nav.depth() > 1) {
      win.nav.pop();
      win.nav.finishTransition();
    }
    test_window::settle();
  }
  // This is a reference into the fake server's model, so assigning to it changes what the next GET
  // returns, and reading it shows what a POST has stored.
  json& record() { return fp.model<area_miniapps_service::Model>().creditRecords[me.id]; }
  // The bar is cleared after the wait, so a later check for the same text can't be satisfied by
  // the earlier message.
  bool snacked(const std::string& text) {
    const bool ok = until([&] { return win.host.currentSnackbarText() == text; });
    win.host.clearSnackbars();
    return ok;
  }
  // The count covers the whole test, so callers take it before an action and compare it
  // afterwards.
  size_t loads() { return fp.requestsTo("GET", "/credit/me").size(); }
  // Opens the appeal of deduction `i`, types `reason` and submits.
  void appeal(size_t i, const std::string& reason) {
    // The steps must keep this order, since a closing dialog from an earlier appeal could
    // otherwise be taken for the new one. A failed ASSERT leaves only this helper and the calling
    // test continues, which is why callers check the effect themselves.
    ASSERT_TRUE(until([&] { return one("credit-reason-dialog") == nullptr; }));  // the last one has gone
    ASSERT_TRUE(until([&] { return all("credit-appeal").size() > i; }));
    ASSERT_TRUE(tap(all("credit-appeal").at(i)));
    ASSERT_TRUE(until([&] { return one("credit-reason") != nullptr; }));
    ASSERT_TRUE(fill::field(dynamic_cast<KvTextArea*>(one("credit-reason"))->view(), reason));
    ASSERT_TRUE(press("credit-reason-submit"));
  }
};

TEST_F(CreditPageTest, ShowsEverySectionOfTheRecord) {
  open<CreditPage>();
  ASSERT_TRUE(until([&] { return shows("86"); }));
  // The score of 86 lies between 75 and 89, hence 信用良好 as its level. The other texts take at least
  // one line from each section, so a section that stops being drawn fails by name.
  for (const char* t : {"信用良好", "100 分起,加减分后的结果 · 只看最近 90 天", "完成订单 12 单", "+6", "每单加分,最多 +10",
                        "扣分 · 共 14", "恶意差评", "-10", "平台的说明:评价内容与订单无关", "复核约 3 个工作日",
                        "申诉(客服工单)", "已复核,维持", "复核结论:付款超时属实", "-0.5", "申诉成立,不再计分",
                        "· 等级:信用极好 ≥ 90 · 信用良好 75–89 · 信用一般 60–74。低于 60 分需先付款再接单",
                        "加分:完成订单", "· 不算:取消的订单", "· 申诉:可申诉", "· 每月最多扣 30 分", "· 正常差评:评价是你的权利",
                        "· 商家:只看分数和等级", "· 派单先后", "怎么申诉", "· 同一条只能申诉一次", "· 每天凌晨重算",
                        "接了你单的商家、接到你单的骑手只看得到分数和等级,看不到下面这些明细。"})
    EXPECT_TRUE(shows(t)) << t;
  // The unparsable time drops out; the empty `via` has no button; a pending forward shows its label.
  EXPECT_TRUE(shows("订单尾号 B7788 · " + CreditPage::_day(record()["deductions"][1]["expires_at"].get<std::string>()) + " 起不再计分"));
  // These two buttons are the ones later tests reach as appeal(0), which goes to review, and
  // appeal(1), which is forwarded to support.
  EXPECT_EQ(all("credit-appeal").size(), 2u);
  EXPECT_TRUE(shows("申诉处理中"));
  shot("credit_full");
}

TEST_F(CreditPageTest, AnEmptyReplyFallsBack) {
  // The reply carries one key, so everything else on the page has to come from defaults. Using 30
  // instead of the usual 90 shows that the window length is read from the reply.
  record() = {{"window_days", 30}};
  open<CreditPage>();
  ASSERT_TRUE(until([&] { return shows("扣分 · 共 0"); }));
  for (const char* t : {"最近 30 天没有扣分的记录", "完成订单 0 单", "+0", "不扣分的事", "谁能看到", "不用来做的事"})
    EXPECT_TRUE(shows(t)) << t;
  EXPECT_FALSE(shows("申诉成立,不再计分"));
  EXPECT_FALSE(shows("怎么申诉"));
}

TEST_F(CreditPageTest, OnlyTheLatestRequestShowsAndAFailedPullShowsTheError) {
  json old = record();
  old["score"] = 11;
  // Only the first GET is held for 800 ms, and it then delivers a score of 11. The reload below is
  // answered at once with 86, so the older request finishes last.
  fp.fault("GET", "/credit/me", fake::Fault::lateHead(800ms).withReplacement(fake::Reply::json(old)).times(1));
  auto* page = open<CreditPage>();
  EXPECT_TRUE(one("credit-sections") == nullptr);  // the skeleton before the first reply
  detach(page->_reload());
  ASSERT_TRUE(until([&] { return shows("86"); }));
  // The predicate never holds, so this just runs the loop for 1200 ms. That is longer than the 800
  // ms delay, so the stale reply has arrived by the time the score is checked again.
  test_loop::runUntil([] { return false; }, 1200ms);
  EXPECT_TRUE(shows("86"));
  EXPECT_FALSE(shows("11"));

  // A pull keeps the record until its failure replaces it.
  fp.fault("GET", "/credit/me", fake::Fault::lateHead(300ms).withReplacement(fake::Reply::error(503, "服务忙")).times(1));
  detach(page->_reload());
  // The failing reply is still 300 ms away here, so this looks at the page in the middle of the
  // pull.
  test_window::settle();
  EXPECT_TRUE(shows("86"));
  ASSERT_TRUE(until([&] { return shows("服务忙"); }));
  EXPECT_FALSE(shows("86"));
  shot("credit_error");
  ASSERT_TRUE(until([&] { return widget_texts::shows(win.win, "重试"); }));
}

TEST_F(CreditPageTest, AppealsCheckTheReasonAndSendTheRightBody) {
  open<CreditPage>();
  ASSERT_TRUE(until([&] { return shows("86"); }));
  // Five blanks: refused, nothing sent.
  appeal(0, "     ");
  EXPECT_TRUE(snacked("理由至少写 5 个字,复核的人要有东西可看"));
  EXPECT_TRUE(fp.requestsTo("POST", "/appeals").empty());

  // Straight to review: the appeal's target, the reason trimmed; then a reload.
  size_t before = loads();
  // After trimming, exactly five characters remain, the shortest reason accepted. They are fifteen
  // bytes in UTF-8, so the limit counts characters.
  appeal(0, "  一二三四五  ");
  ASSERT_TRUE(snacked("申诉已提交,平台复核后通知你"));
  auto sent = fp.requestsTo("POST", "/appeals");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].jsonBody(), (json{{"target_type", "credit_deduction"}, {"target_id", 41}, {"reason", "一二三四五"}, {"images", json::array()}}));
  EXPECT_TRUE(until([&] { return loads() == before + 1; }));

  // Forwarded: the deduction's kind and record id, never the appeal's target.
  before = loads();
  appeal(1, "当时不在家,没人签收");
  ASSERT_TRUE(snacked("已转给平台客服,回复在「联系平台客服」里看得到"));
  sent = fp.requestsTo("POST", "/credit/me/appeals");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].jsonBody(), (json{{"kind", "refusal"}, {"record_id", 42}, {"reason", "当时不在家,没人签收"}}));
  EXPECT_TRUE(until([&] { return loads() == before + 1; }));

  // A refusal: its message, no reload.
  fp.fault("POST", "/credit/me/appeals", fake::Fault::reply(409, R"({"detail":"这一条已经申诉过了"})").times(1));
  before = loads();
  appeal(1, "再申诉一次看看");
  EXPECT_TRUE(snacked("这一条已经申诉过了"));
  // Draining the loop gives an unwanted reload the chance to be sent before the count is compared.
  test_loop::drain();
  EXPECT_EQ(loads(), before);
  // The refused reason is not lost: the dialog opens with it again.
  ASSERT_TRUE(until([&] { return one("credit-reason-dialog") == nullptr; }));
  ASSERT_TRUE(tap(all("credit-appeal").at(1)));
  ASSERT_TRUE(until([&] { return one("credit-reason") != nullptr; }));
  EXPECT_EQ(dynamic_cast<KvTextArea*>(one("credit-reason"))->text(), "再申诉一次看看");
  ASSERT_TRUE(press("credit-reason-cancel"));
}

// The first half calls the API directly, because the page offers no button for these targets. Both
// the id and the type have to match a deduction of the signed-in user.
TEST_F(CreditPageTest, TheServerTakesAppealsOnlyForTheUsersOwnDeductionOnce) {
  struct Case {
    const char* what;
    int64_t target;
    const char* type;
    int status;
  };
  const Case refused[] = {{"no such deduction", 99, "credit_deduction", 404},
                          {"the forwarded one's target", 9, "credit_deduction", 404},
                          {"the record id under another type", 41, "cancel_split", 404}};
  for (const Case& c : refused) EXPECT_EQ(failure(api.submitAppeal("一二三四五", c.target, c.type)).status, c.status) << c.what;
  // The same deduction on another account's record.
  auto& records = fp.model<area_miniapps_service::Model>().creditRecords;
  // The record is copied to another account and the user's own deductions are emptied, so 41 now
  // exists only elsewhere. The answer is the same 404 as for an id that does not exist.
  records[me.id + 1000] = record();
  record()["deductions"] = json::array();
  EXPECT_EQ(failure(api.submitAppeal("一二三四五", 41, "credit_deduction")).status, 404);
  // The record is put back before the page opens, because the appeal below needs its button.
  record() = records[me.id + 1000];

  open<CreditPage>();
  ASSERT_TRUE(until([&] { return shows("86"); }));

  appeal(0, "评价内容和订单有关");
  ASSERT_TRUE(snacked("申诉已提交,平台复核后通知你"));
  EXPECT_EQ(record()["deductions"][0]["appeal"]["state"], "pending");
  // The deduction now has a pending appeal, so a second one gets 409, a conflict, and not the 404
  // of an unknown target.
  EXPECT_EQ(failure(api.submitAppeal("一二三四五", 41, "credit_deduction")).status, 409);
}

TEST_F(CreditPageTest, TheDialogTextFollowsTheAppealAndThinkingAgainSendsNothing) {
  open<CreditPage>();
  ASSERT_TRUE(until([&] { return all("credit-appeal").size() == 2; }));
  ASSERT_TRUE(tap(all("credit-appeal").at(1)));
  ASSERT_TRUE(until([&] { return one("credit-reason-dialog") != nullptr; }));
  EXPECT_TRUE(shows("会转给平台客服,回复在「联系平台客服」里看得到。客服 24 小时内回复"));
  EXPECT_TRUE(shows("例如:那天我一直在家,手机没有未接来电"));
  shot("credit_appeal_dialog");
  ASSERT_TRUE(press("credit-reason-cancel"));
  // A request sent by mistake on cancel would be recorded during this drain, which gives the empty
  // check below its meaning.
  test_loop::drain();
  EXPECT_TRUE(until([&] { return one("credit-reason-dialog") == nullptr; }));
  EXPECT_TRUE(fp.requestsTo("POST", "/credit/me/appeals").empty());
}

}  // namespace
