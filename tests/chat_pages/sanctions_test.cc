// The sanctions page against the fake's sanctions: the notice's sanction marked and its form
// opened once, what a card shows, short reasons sent as typed, the server's one appeal each.
#include <gtkmm.h>

#include <cstdio>

#include "app/chat/pages/notices/sanctions_page.h"
#include "area_chat_extras.h"
#include "profile_fixture.h"
#include "shared/kit/kv_text_area.h"
#include "shared/models/chat_lenient.h"
#include "shared/models/iso_time.h"
#include "support/widget_texts.h"

namespace chat_test {
namespace {

using sanctions_page::SanctionsPage;

TEST(SanctionText, EndAndAppealState) {
  const std::string until = chat::lenient::utcIso(*iso_time::parse("2026-03-04T20:05:00Z"));
  const auto l = iso_time::local(*iso_time::parse(until));
  char end[40];
  std::snprintf(end, sizeof end, "到 %04d-%02d-%02d %02d:%02d", l.year, l.month, l.day, l.hour, l.minute);
  EXPECT_EQ(sanctions_page::endLine({{"until", until}}), end);
  EXPECT_EQ(sanctions_page::endLine({{"until", until}, {"permanent", true}}), "永久");
  EXPECT_EQ(sanctions_page::endLine({{"until", "later"}}), "");
  EXPECT_EQ(sanctions_page::reasonLine({{"reason_code", "R1"}}), "原因:R1 ");
  // An appeal on file wins over can_appeal; an empty status is no appeal yet.
  const json filed = {{"can_appeal", true}, {"appeal", {{"status", "pending"}}}};
  EXPECT_TRUE(sanctions_page::appealFiled(filed));
  EXPECT_FALSE(sanctions_page::offersAppeal(filed));
  EXPECT_TRUE(sanctions_page::offersAppeal({{"can_appeal", true}, {"appeal", {{"status", ""}}}}));
  EXPECT_FALSE(sanctions_page::offersAppeal({{"can_appeal", "true"}}));
}

class SanctionsTest : public UserPagesTest {
 protected:
  SanctionsPage* open(std::optional<int64_t> id) {
    auto* p = Gtk::make_managed<SanctionsPage>(page.ctx, id);
    detach(window.nav.push(p));
    window.nav.finishTransition();
    EXPECT_TRUE(until([&] { return !p->state().loading; }));
    test_window::settle();
    return p;
  }
  // The page reads the store's chats and its client, never the live socket: the socket's
  // connect and catch-up are not waited for (a loaded machine took longer than the wait).
  void chatLoaded() { startChat(false); }
  int64_t add(json entry) { return area_chat::addSanction(fp, me.id, std::move(entry))["id"].get<int64_t>(); }
  bool formOpen() { return !widget_texts::ofClass(window.win, "kv-appeal-form").empty(); }
  std::string snack() { return window.host.currentSnackbarText().value_or(""); }
  // Types the reason into the form's field (clicked first, as a user does).
  void reason(SanctionsPage* p, const std::string& text) {
    ASSERT_NE(p->reasonField(), nullptr);
    EXPECT_TRUE(retype(p->reasonField(), text));
  }
};

TEST_F(SanctionsTest, TheNoticesSanctionIsMarkedAndItsFormOpensOnce) {
  const int64_t group = newChat("group", "二手闲置群");
  chatLoaded();
  add({{"action_label", "警告"}, {"status", "expired"}, {"status_label", "已结束"}, {"reason_code", "R101"},
       {"reason_label", "广告引流"}, {"permanent", true}, {"until", "2020-01-01T00:00:00Z"}, {"can_appeal", true},
       {"appeal", {{"status", "rejected"}, {"status_label", "维持原处罚"}, {"note", "处理无误"}}}});
  const int64_t mute = add({{"action_label", "禁言"}, {"duration", "7 天"}, {"status", "active"}, {"status_label", "生效中"},
                            {"reason_code", "R203"}, {"reason_label", "辱骂他人"}, {"note", "多次辱骂"}, {"chat_id", group},
                            {"can_appeal", true}});
  add({{"action_label", "限制发图"}, {"status", "active"}, {"chat_id", 999999}});
  SanctionsPage* p = open(mute);
  ASSERT_TRUE(until([&] { return formOpen(); }));
  EXPECT_TRUE(shows("申诉「禁言」"));
  screenshot("chat_sanction_appeal_form");
  ASSERT_TRUE(window.host.closeTop());
  test_window::settle();

  // The marked card, its chat; the past one permanent with its appeal and no button.
  const auto cards = widget_texts::ofClass(window.win, "kv-sanction-card");
  ASSERT_EQ(cards.size(), 3u);
  for (size_t i = 0; i < cards.size(); ++i)  // newest first: the photo limit, the mute, the warning
    EXPECT_EQ(cards[i]->get_style_context()->has_class("kv-card-accent"), i == 1) << i;
  EXPECT_TRUE(shows("会话:二手闲置群"));
  for (const char* text : {"生效中", "历史", "原因:R203 辱骂他人", "说明:多次辱骂", "7 天", "永久", "申诉:维持原处罚", "复核意见:处理无误"})
    EXPECT_TRUE(shows(text)) << text;
  EXPECT_EQ(widget_texts::ofClass(window.win, "kv-sanction-end").size(), 1u);  // only the permanent one has an end
  EXPECT_EQ(widget_texts::ofClass(window.win, "kv-sanction-appeal").size(), 1u);
  screenshot("chat_sanctions");

  // A short reason goes as typed (trimmed); the server's refusal is the snackbar, and the
  // form stays with the reason for another try.
  ASSERT_TRUE(press("kv-sanction-appeal"));
  ASSERT_TRUE(until([&] { return formOpen(); }));
  reason(p, "  不对  ");
  ASSERT_TRUE(press("kv-appeal-submit"));
  ASSERT_TRUE(until([&] { return !snack().empty(); }));
  EXPECT_EQ(snack(), "申诉理由至少 5 个字");
  const auto sent = fp.requestsTo("POST", "/social/v1/sanctions/" + std::to_string(mute) + "/appeal");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(json::parse(sent[0].body), (json{{"text", "不对"}}));
  EXPECT_TRUE(formOpen());
  ASSERT_NE(p->reasonField(), nullptr);
  EXPECT_EQ(p->reasonField()->text(), "  不对  ");

  // Accepted: "申诉已提交", the form closes, the reload shows the state.
  reason(p, "我只是引用了别人的话,不是在骂人");
  ASSERT_TRUE(press("kv-appeal-submit"));
  ASSERT_TRUE(until([&] { return snack() == "申诉已提交"; }));
  ASSERT_TRUE(until([&] { return shows("申诉:复核中"); }));
  EXPECT_FALSE(formOpen());
  EXPECT_TRUE(p->state().autoOpened);
  EXPECT_EQ(count("GET", "/social/v1/me/sanctions"), 2u);
}

TEST_F(SanctionsTest, NoFormForAnUnappealableOrUnknownIdAndTheEmptyAndErrorViews) {
  chatLoaded();
  fp.fault("GET", "/social/v1/me/sanctions", fake::Fault::reply(500, R"({"detail": "服务器开小差了"})").times(1));
  SanctionsPage* p = open(42);
  EXPECT_TRUE(shows("服务器开小差了"));
  ASSERT_TRUE(press("重试"));
  ASSERT_TRUE(until([&] { return !p->state().error; }));
  EXPECT_TRUE(shows("没有处罚记录"));
  screenshot("chat_sanctions_empty");

  const int64_t past = add({{"action_label", "警告"}, {"status", "expired"}, {"can_appeal", false}});
  for (std::optional<int64_t> id : {std::optional<int64_t>(past), std::optional<int64_t>(past + 100)}) {
    window.nav.pop();
    test_window::settle();
    open(id);
    settle();
    test_window::settle();
    EXPECT_FALSE(formOpen());
    EXPECT_TRUE(shows("历史"));
    EXPECT_FALSE(shows("生效中"));
  }
}

TEST_F(SanctionsTest, TheReasonStopsAtFiveHundredCharacters) {
  chatLoaded();
  add({{"action_label", "禁言"}, {"status", "active"}, {"can_appeal", true}});
  SanctionsPage* p = open(std::nullopt);
  EXPECT_FALSE(formOpen());
  ASSERT_TRUE(press("kv-sanction-appeal"));
  ASSERT_TRUE(until([&] { return formOpen(); }));
  reason(p, std::string(499, 'a'));
  type("bcd");
  test_window::settle();
  EXPECT_EQ(p->reasonField()->text(), std::string(499, 'a') + "b");
}

TEST_F(SanctionsTest, AFailedSendKeepsTheReasonInTheOpenForm) {
  chatLoaded();
  const int64_t id = add({{"action_label", "禁言"}, {"status", "active"}, {"can_appeal", true}});
  SanctionsPage* p = open(std::nullopt);
  ASSERT_TRUE(press("kv-sanction-appeal"));
  ASSERT_TRUE(until([&] { return formOpen(); }));
  reason(p, "那天我在转述别人的话");
  fp.fault("POST", "/social/v1/sanctions/{id}/appeal", fake::Fault::reply(500, "<html>oops</html>").times(1));
  ASSERT_TRUE(press("kv-appeal-submit"));
  ASSERT_TRUE(until([&] { return !snack().empty(); }));
  EXPECT_TRUE(formOpen());
  ASSERT_NE(p->reasonField(), nullptr);
  EXPECT_EQ(p->reasonField()->text(), "那天我在转述别人的话");
  EXPECT_EQ(snack().find("oops"), std::string::npos) << snack();
  // Sent again from the same form, it goes and the form closes.
  ASSERT_TRUE(press("kv-appeal-submit"));
  ASSERT_TRUE(until([&] { return snack() == "申诉已提交" && !formOpen(); }));
  EXPECT_EQ(fp.requestsTo("POST", "/social/v1/sanctions/" + std::to_string(id) + "/appeal").size(), 2u);
}

}  // namespace
}  // namespace chat_test
