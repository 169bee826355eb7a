// The creator video page and the creator centre over the demo user's seeded uploads: what
// each status offers, the appeal's check and its reload, deletion, failures of the
// figures and of the first load, events, the tabs kept consistent by _refreshOne, and
// the one overview reload after a burst of changes.
#include <gtest/gtest.h>

#include "app/video/api.h"
#include "app/video/creator/creator_center_page.h"
#include "app/video/creator/creator_video_page.h"
#include "app/video/creator/stats_line_chart.h"
#include "app/video/creator/upload_page.h"
#include "area_auth.h"
#include "area_video.h"
#include "area_video_creator.h"
#include "runtime/clipboard.h"
#include "runtime/navigator.h"
#include "shared/client/api_config.h"
#include "shared/client/api_errors.h"
#include "shared/client/user_events.h"
#include "shared/common/common.h"
#include "shared/common/paged_list_view.h"
#include "support/page_test.h"
#include "support/pointer.h"
#include "support/wrong_type.h"

namespace {

using namespace std::chrono_literals;
using creator_video::Action;
using video::CreatorVideo;
using video::Json;

// ---- the page's rules, from records made in the test

CreatorVideo record(Json fields) {
  // Fields given by a test overwrite these defaults, because update replaces equal keys. Passing
  // an empty link, for example, removes the address set here.
  Json base = {{"vid", "sv1"}, {"title", "稿件"}, {"link", "https://web.example/v/sv1"}};
  base.update(fields);
  return CreatorVideo::fromJson(base);
}

Json decision(int64_t id, const std::string& action, bool canAppeal, Json more = Json::object()) {
  // Extra keys such as reason_code or appeal_state are merged last, so they could also replace one
  // of the four basics.
  Json d = {{"id", id}, {"action", action}, {"action_label", ""}, {"can_appeal", canAppeal}};
  d.update(more);
  return d;
}

TEST(CreatorVideoRules, ActionsFollowTheStatus) {
  // The vectors are compared in order, so the table fixes the sequence of the buttons as well as
  // their presence. A change in review takes no action away, an empty link drops only copyLink,
  // and one appealable decision is enough even when a later one is not appealable.
  const std::vector<std::pair<Json, std::vector<Action>>> table = {
      {{{"status", "draft"}}, {Action::edit, Action::remove}},
      {{{"status", "published"}, {"published_at", "2025-03-07T10:00:00+08:00"}, {"pending", {{"state", "reviewing"}}}},
       {Action::edit, Action::watch, Action::copyLink, Action::remove}},
      {{{"status", "published"}, {"link", ""}}, {Action::edit, Action::watch, Action::remove}},
      {{{"status", "rejected"}, {"decisions", {decision(1, "reject", true), decision(2, "approve", false)}}},
       {Action::edit, Action::appeal, Action::remove}},
      {{{"status", "removed"}, {"decisions", {decision(1, "remove", false)}}}, {Action::remove}},
  };
  // The record's fields are printed on failure, since the rows have no names of their own.
  for (const auto& [fields, want] : table) EXPECT_EQ(creator_video::actionsOf(record(fields)), want) << fields.dump();
}

TEST(CreatorVideoRules, PartsTellWhatIsOnlineAndPendingCardsTheirButtons) {
  // Parts 1 and 2 leave out the live flag and count as online, while 3 and 4 set it to false and
  // count as new. 65000 ms reads as 1:05 and 1000 ms as 0:01.
  const Json parts = Json::array({{{"id", 1}, {"title", "开头"}, {"duration_ms", 65000}, {"w", 1280}, {"h", 720}},
                                  {{"id", 2}, {"title", ""}, {"duration_ms", 1000}, {"w", 1}, {"h", 1}},
                                  {{"id", 3}, {"title", "新"}, {"status", "processing"}, {"live", false}},
                                  {{"id", 4}, {"status", "failed"}, {"error", ""}, {"live", false}}});
  // Only part 1 is in the changed version. Part 2 is online but missing from that list, so it is
  // told as going offline after review. Parts 3 and 4 are missing too, yet their live flag makes
  // them new rather than deleted.
  const CreatorVideo live = record({{"status", "published"}, {"parts", parts}, {"version_part_ids", {1}}});
  EXPECT_EQ(creator_video::partLine(live, 0).subtitle, "1:05 · 1280×720 · 线上");
  // An empty title gets a placeholder, so the line is never blank.
  EXPECT_EQ(creator_video::partLine(live, 1).title, "未命名");
  EXPECT_EQ(creator_video::partLine(live, 1).subtitle, "0:01 · 1×1 · 线上(改动里删掉了,过审后下线)");
  EXPECT_EQ(creator_video::partLine(live, 2).subtitle, "转码中… · 新加的,过审后上线");
  // An empty error text reads as an unknown reason instead of leaving the colon with nothing after
  // it.
  EXPECT_EQ(creator_video::partLine(live, 3).subtitle, "转码失败:原因未知 · 新加的,过审后上线");
  EXPECT_EQ(creator_video::partLine(live, 3).tone, creator_video::Tone::red);
  const CreatorVideo draft = record({{"status", "draft"}, {"parts", parts}});
  EXPECT_EQ(creator_video::partLine(draft, 0).subtitle, "1:05 · 1280×720");  // no suffix off line
  // Which buttons a pending change offers, by its state.
  const std::vector<std::tuple<std::string, bool, bool>> states = {
      {"editing", true, true}, {"rejected", true, true}, {"failed", true, true},
      {"processing", true, false}, {"reviewing", false, false}};
  // A change can be resumed while it is editable or has failed. During processing it can only be
  // discarded, and during review neither button is offered.
  for (const auto& [state, discard, resume] : states) {
    const auto card = creator_video::pendingCard(record({{"status", "published"}, {"pending", {{"state", state}}}}));
    // Checked before the dereferences below, since pendingCard may give no card.
    ASSERT_TRUE(card);
    EXPECT_EQ(card->discard, discard) << state;
    EXPECT_EQ(card->resume, resume) << state;
  }
}

TEST(CreatorVideoRules, DecisionsNewestFirstWithTheAppealableOneMarked) {
  // The records are listed oldest first and the rows come back reversed: rows[0] is decision 4 and
  // rows[3] is decision 1.
  const CreatorVideo v = record({{"status", "rejected"},
                                 {"decisions",
                                  {decision(1, "approve", false), decision(2, "reject", true, {{"reason_code", "c1"}}),
                                   decision(3, "appeal", false, {{"appeal_state", nullptr}}),
                                   decision(4, "appeal", false, {{"appeal_state", "resolved"}})}}});
  const auto rows = creator_video::decisionRows(v);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].appeal, "申诉已处理");
  // This is decision 3, whose appeal_state is null. Null reads as an appeal still being handled,
  // in amber, while the resolved one above reads as done.
  EXPECT_EQ(rows[1].appeal, "申诉处理中(另一名审核员复核)");
  EXPECT_EQ(rows[1].dot, creator_video::Tone::amber);
  EXPECT_EQ(rows[2].dot, creator_video::Tone::red);
  // The decision has a reason_code but no readable reason, so the code itself is shown.
  EXPECT_EQ(rows[2].reason, "c1");
  EXPECT_TRUE(rows[2].appealable);
  EXPECT_FALSE(rows[3].appealable);
  EXPECT_EQ(rows[3].dot, creator_video::Tone::green);
}

TEST(CreatorVideoRules, AnAppealNeedsFiveCodePointsAfterTrimming) {
  // Trimming works on the ends only, so inner spaces count. The first text trims to four
  // characters and three spaces, seven code points in all, and passes. The second loses all its
  // spaces, is left with four and fails.
  const std::vector<std::pair<std::string, bool>> table = {
      {" 判 罚 不 公 ", true},        // five characters with spaces between
      {"  判罚不公  ", false},         // four, however many spaces
      {"判罚不公\u3000", false},       // the ideographic space trims too
      {"判罚\U00020000不公", true},    // an astral character counts once
      {"判罚\U00020000不", false},     // four code points, five UTF-16 units
  };
  // An accepted text gives nullopt. A refused one gives the message that the dialog shows.
  for (const auto& [text, ok] : table)
    EXPECT_EQ(creator_video::appealCheck(text), ok ? std::nullopt : std::optional<std::string>("申诉理由至少写 5 个字"))
        << text;
}

TEST(CreatorCenterRules, TabCountsSumTheirStatuses) {
  // 进行中 adds draft 1, failed 2 and processing 0 to 3, and 已通过 adds scheduled 1 and published 4 to
  // 5. The 3 deleted uploads appear in no label, and a tab whose sum is zero shows its bare name.
  const Json overview = {{"videos", {{"draft", 1}, {"failed", 2}, {"processing", 0}, {"scheduled", 1},
                                     {"published", 4}, {"deleted", 3}}}};
  std::vector<std::string> labels;
  for (const auto& t : creator_center::tabs()) labels.push_back(creator_center::tabLabel(t, overview));
  EXPECT_EQ(labels, (std::vector<std::string>{"全部", "进行中 3", "审核中", "已通过 5", "未通过", "已下架"}));
  // Before the overview has arrived there are no counts, so the label is the name alone.
  EXPECT_EQ(creator_center::tabLabel(creator_center::tabs()[1], std::nullopt), "进行中");
}

// ---- pages over the demo user's uploads

class CreatorPagesTest : public PageWindowTest {
 protected:
  CreatorPagesTest() {
    // Seeding comes first because the demo user and the uploads looked up by title are created
    // there. The session must be in place before a test opens a page, as the pages read it for
    // their requests.
    fp.seed();
    demo = area_auth::demoUser(fp);
    api.testSession({.token = fp.issueToken(demo), .userId = demo, .name = std::string("演示用户"), .role = std::string("customer")});
  }
  std::string vidOf(const std::string& title) {
    for (const auto& [vid, v] : fp.model<area_video::Model>().videos)
      if (v.title == title && v.ownerId == demo) return vid;
    // This failure is not fatal: the test goes on with an empty vid, and the message tells which
    // title was wrong.
    ADD_FAILURE() << "no upload " << title;
    return "";
  }
  CreatorVideoPage* openVideo(const std::string& title) {
    // One result is handed to both the page and the push, which ties the value the page closes
    // with to the waiting caller.
    Returns<bool> result;
    auto* page = page_kit::make<CreatorVideoPage>(pages.ctx, vidOf(title), result);
    detach(pages.ctx.navigator().push(page, result));
    test_window::settle();
    // A load error ends the wait as well, so tests with a failing first load get their page back
    // at once. The outcome of the wait is not checked here; the assertions of each test show it.
    until([&] { return page->state().upload().has_value() || page->state().loadError(); });
    // The state can be ahead of the widgets, so a redraw is forced before anything is looked up on
    // screen.
    page->redrawNow();
    test_window::settle();
    return page;
  }
  // Puts an event straight on the stream the pages listen to, with no server in between. A test
  // must therefore change the fake's model itself before emitting.
  static void videoEvent(const std::string& vid) { user_events::stream().emit({Json{{"vid", vid}}, "video"}); }

  int64_t demo = 0;
};

TEST_F(CreatorPagesTest, ADraftOffersEditAndDeleteAndNoFigures) {
  openVideo("海边日落延时");
  EXPECT_TRUE(shows("发布之后这里会有播放、点赞、硬币这些数据"));
  EXPECT_TRUE(shows("转码失败:无法识别的视频格式"));
  EXPECT_TRUE(one("action-edit") && one("action-delete"));
  // Joined with ||, so one stray button is enough to fail the check.
  EXPECT_FALSE(one("action-watch") || one("action-copy") || one("action-appeal"));
  EXPECT_TRUE(shows("还没有审核记录。所有投稿先审后发,结果也会在「互动消息 → 系统通知」里告诉你。"));
  shot("video_creator_page_draft");
}

TEST_F(CreatorPagesTest, APublishedUploadWithAChangeInReviewShowsFiguresAndTheCardWithoutButtons) {
  auto* page = openVideo("自行车通勤指南");
  EXPECT_TRUE(shows("改动审核中"));
  EXPECT_TRUE(shows("已通过"));
  EXPECT_TRUE(shows("这次改动:改动审核中"));
  // The change is in review, and pendingCard offers no discard button in that state.
  EXPECT_FALSE(one("pending-discard"));
  EXPECT_TRUE(one("action-watch") && one("action-copy"));
  EXPECT_TRUE(shows("3:20 · 1280×720 · 线上"));
  ASSERT_TRUE(one("metric-coins"));
  // A click on the chart picks the day under it.
  Gtk::Widget& chart = page->chart();
  // The chart has to be scrolled into view first, since the coordinates computed below are only
  // clickable while it is visible.
  ASSERT_TRUE(pointer::reveal(chart));
  int cx = 0, cy = 0;
  // A point 100 pixels from the chart's left edge at half its height is turned into window
  // coordinates, which clickAt takes.
  ASSERT_TRUE(chart.translate_coordinates(win.win, 100, chart.get_allocated_height() / 2, cx, cy));
  test_window::clickAt(win.win, cx, cy);
  test_window::settle();
  const auto picked = page->chart().index();
  // The chart covers 30 days, so 29 is the last day and the one selected at the start. A different
  // index proves that the click chose a day.
  EXPECT_NE(picked, 29);
  ASSERT_TRUE(press("metric-coins"));
  test_window::settle();
  page->redrawNow();
  EXPECT_TRUE(shows("近 30 天每天新增的硬币(北京日期);点上面的数换一项看"));
  EXPECT_EQ(page->chart().index(), picked);  // the same 30 days: the day stays
  EXPECT_NE(page->chart().header().find("硬币"), std::string::npos);
  shot("video_creator_page_pending_change");
}

TEST_F(CreatorPagesTest, AnAppealIsCheckedSentTrimmedAndReloadsThePage) {
  auto* page = openVideo("街头采访合集");
  EXPECT_TRUE(shows("可以申诉"));
  EXPECT_TRUE(shows("每个结论只能申诉一次,由另一名审核员复核(不是原来那位)。改了稿件直接重新提交就行,不用申诉。"));
  shot("video_creator_page_rejected");
  // Kept so that the end of the test can tell one reload from none or several.
  const int loads = page->state().loads();
  ASSERT_TRUE(press("action-appeal"));
  auto* field = dynamic_cast<KvLimitedField*>(one("kv-limited-field"));
  ASSERT_NE(field, nullptr);
  auto* area = dynamic_cast<KvTextArea*>(&field->input());
  ASSERT_NE(area, nullptr);
  // The field has the focus at once.
  ASSERT_TRUE(until([&] { return pointer::focus(win.win) == &area->view(); }));
  // Four characters between spaces, so the check must trim before it counts. The spaces also
  // matter for the cursor moves and the sent text below.
  type("  判罚不公  ");
  ASSERT_TRUE(press("v-prompt-ok"));
  test_window::settle();
  EXPECT_TRUE(shows("申诉理由至少写 5 个字"));
  // The refusal happens in the dialog and nothing reaches the server, so the dialog stays open
  // with its text for a second try.
  EXPECT_TRUE(fp.requestsTo("POST", "/video/v1/videos/" + vidOf("街头采访合集") + "/appeal").empty());
  // The cursor stands after the two trailing spaces. Two steps left put it right behind 公, so the
  // next character makes 判罚不公正, five code points, with the spaces still around it.
  key(GDK_KEY_Left, 0);
  key(GDK_KEY_Left, 0);
  type("正");
  test_window::settle();
  // The reply is held back for 400 ms, which keeps the request running long enough for the busy
  // state to be seen.
  fp.fault("POST", "/video/v1/videos/{vid}/appeal", fake::Fault::lateHead(400ms).times(1));
  ASSERT_TRUE(press("v-prompt-ok"));
  // While it runs the body takes no input; the back arrow stays.
  ASSERT_TRUE(until([&] { return page->state().busy(); }));
  page->redrawNow();
  EXPECT_TRUE(one("busy-eater") != nullptr && one("busy-eater")->get_visible());
  // Both conditions are needed: the page stays busy through the sending, and the count rises by
  // one only for the reload that follows.
  ASSERT_TRUE(until([&] { return page->state().loads() == loads + 1 && !page->state().busy(); }));
  const auto sent = fp.requestsTo("POST", "/video/v1/videos/" + vidOf("街头采访合集") + "/appeal");
  ASSERT_EQ(sent.size(), 1u);
  // The spaces typed around the text are gone, so the text sent is the trimmed one that was
  // checked.
  EXPECT_EQ(Json::parse(sent[0].body), (Json{{"text", "判罚不公正"}}));
  page->redrawNow();
  EXPECT_FALSE(one("busy-eater") != nullptr && one("busy-eater")->get_visible());
  EXPECT_TRUE(shows("申诉处理中(另一名审核员复核)"));
  EXPECT_FALSE(one("action-appeal"));  // one appeal per decision
}

TEST_F(CreatorPagesTest, DeletingClosesWithTrueAndTellsThePageBelow) {
  const std::string vid = vidOf("老电视修复");
  // The optional tells a page still open from one closed with false, and sharing it lets the
  // detached task write to it at any time.
  auto closed = std::make_shared<std::optional<bool>>();
  // The lambda captures nothing and takes its values as parameters, which are copied into the
  // coroutine's frame. Captures would live in the temporary lambda and be gone after the first
  // suspension.
  detach([](PageContext ctx, std::string v, std::shared_ptr<std::optional<bool>> out) -> Task<void> {
    Task<bool> shown = creator_video_page::openCreatorVideo(ctx, v);
    *out = co_await std::move(shown);
  }(pages.ctx, vid, closed));
  ASSERT_TRUE(until([&] { return one("action-delete") != nullptr; }));
  ASSERT_TRUE(press("action-delete"));
  ASSERT_TRUE(shows("删除「老电视修复」?"));
  ASSERT_TRUE(press("v-confirm-ok"));
  ASSERT_TRUE(until([&] { return closed->has_value(); }));
  // The first star reads the shared pointer and the second the optional, which the wait above has
  // made sure is filled.
  EXPECT_TRUE(**closed);
  EXPECT_EQ(win.host.currentSnackbarText().value_or(""), "稿件已删除");
  // The server is asked directly, so the test covers the deletion itself and not only the closing
  // of the page.
  EXPECT_EQ(failure(video::VideoApi(api).creatorVideo(vid)).status, 404);
}

TEST_F(CreatorPagesTest, FailedFiguresSayPullAgainAndAPullBringsTheChart) {
  // Only the figures' request fails, and only once. The upload itself loads, so the page shows its
  // content with a notice in place of the chart.
  fp.fault("GET", "/video/v1/creator/videos/{vid}/stats", fake::Fault::reply(500, R"({"detail":"统计忙"})").times(1));
  auto* page = openVideo("厨房改造全过程");
  EXPECT_TRUE(shows("数据暂时没拉到,下拉刷新再试"));
  EXPECT_FALSE(one("stats-line-chart"));
  // Runs the page's load again without the pull gesture. The fault is used up, so this time the
  // figures arrive.
  test_loop::await(page->state().load());
  page->redrawNow();
  EXPECT_TRUE(one("metric-views") != nullptr);
  EXPECT_TRUE(one("stats-line-chart") != nullptr);
  // A newly built chart starts on the last of its 30 days.
  EXPECT_EQ(page->chart().index(), 29);
}

TEST_F(CreatorPagesTest, AClosedServiceOnTheFirstLoadOffersNoRetryAndOtherVidsAreIgnored) {
  // The fault answers one request only, so the next load of the same upload succeeds.
  fp.fault("GET", "/video/v1/creator/videos/{vid}", fake::Fault::reply(503, R"({"detail":"视频功能暂未开放"})").times(1));
  auto* page = openVideo("城市夜跑记录");
  EXPECT_TRUE(one("v-error-503") != nullptr);
  EXPECT_TRUE(shows("视频功能暂未开放"));
  EXPECT_FALSE(shows("重试"));
  const int loads = page->state().loads();
  // An event for another upload must not reload this page, which the unchanged load count shows.
  videoEvent(vidOf("新年倒计时"));
  test_window::settle();
  EXPECT_EQ(page->state().loads(), loads);
  // With no retry button, an event for the page's own vid is what loads it again after the
  // failure.
  videoEvent(page->state().vid());
  ASSERT_TRUE(until([&] { return page->state().upload().has_value(); }));
  EXPECT_EQ(page->state().loads(), loads + 1);
}

// A strict field of the wrong type: the page's error view with 重试, which loads once the
// server answers right again; the window lives through it.
TEST_F(CreatorPagesTest, AWrongTypedFieldIsTheLoadErrorWithRetry) {
  // Both rewrites share this flag, so one assignment spoils or restores the single upload and the
  // list together.
  auto broken = std::make_shared<bool>(true);
  fp.rewrite("GET", "/video/v1/creator/videos/{vid}", wrong_type::numbering(broken, "username"));
  fp.rewrite("GET", "/video/v1/creator/videos", wrong_type::numbering(broken, "username"));
  const std::string vid = vidOf("厨房改造全过程");
  struct Case {
    const char* name;
    std::function<Gtk::Widget*()> open;
    std::function<bool()> loaded;
  };
  // These holders let each case's open hand its page to its loaded check. A holder stays null
  // while its page is not the one under test.
  std::shared_ptr<CreatorVideoPage*> video = std::make_shared<CreatorVideoPage*>(nullptr);
  std::shared_ptr<CreatorCenterPage*> centre = std::make_shared<CreatorCenterPage*>(nullptr);
  std::shared_ptr<upload_page::VideoUploadPage*> upload = std::make_shared<upload_page::VideoUploadPage*>(nullptr);
  const Case cases[] = {
      {"creator video page", [&] { return *video = open<CreatorVideoPage>(vid, Returns<bool>()); },
       [&] { return (*video)->state().upload().has_value(); }},
      {"creator centre", [&] { return *centre = open<CreatorCenterPage>(); },
       [&] { return (*centre)->state().pager("all")->count() > 0; }},
      {"upload page", [&] { return *upload = open<upload_page::VideoUploadPage>(std::optional<std::string>(vid), Returns<bool>()); },
       [&] { return (*upload)->state().video().has_value(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *broken = true;
    c.open();
    // The centre's overview comes on its own: its redraw is over before the press.
    ASSERT_TRUE(until([&] { return one("v-error") != nullptr && (!*centre || (*centre)->state().overview()); }));
    test_window::settle();
    EXPECT_TRUE(shows(api_errors::badReply("").message));
    *broken = false;
    ASSERT_TRUE(press("重试"));
    EXPECT_TRUE(until(c.loaded));
    // The holders are cleared after the pop, so the next case's wait cannot read the state of a
    // closed centre.
    win.nav.pop();
    test_window::settle();
    *video = nullptr;
    *centre = nullptr;
    *upload = nullptr;
  }
}

// 复制链接 copies the upload's public address on the web, not the server's path.
TEST_F(CreatorPagesTest, CopyLinkCopiesTheWebAddress) {
  // Set before the press, since the copy and the read below must use the same selection.
  clipboard::_useSelectionForTests("creator-pages");
  const std::string vid = vidOf("厨房改造全过程");
  openVideo("厨房改造全过程");
  ASSERT_TRUE(press("action-copy"));
  EXPECT_EQ(test_loop::await(clipboard::getText()), api_config::webOrigin() + "/v/" + vid);
  EXPECT_EQ(win.host.currentSnackbarText().value_or(""), "链接已复制");
  // A link the server gives whole is copied as it is.
  const CreatorVideo whole = record({{"status", "published"}, {"link", "https://web.example/v/sv1"}});
  EXPECT_EQ(creator_video::shareLink(whole), "https://web.example/v/sv1");
}

// ---- the centre

class CreatorCenterTest : public CreatorPagesTest {
 protected:
  CreatorCenterPage* openCenter() {
    auto* page = open<CreatorCenterPage>();
    // The overview is waited for as well as the list, because pressTab finds a tab by a label that
    // includes its count.
    until([&] { return page->state().pager("all")->loaded() && page->state().overview().has_value(); });
    return page;
  }
  static std::vector<std::string> vids(const creator_center::CreatorPager& p) {
    std::vector<std::string> out;
    for (const auto& v : p.items()) out.push_back(v.card().vid);
    return out;
  }
  static bool holds(const creator_center::CreatorPager& p, const std::string& vid) {
    // vids returns a new vector on each call, so it is kept in a local: begin and end must come
    // from the same one.
    const auto all = vids(p);
    return std::find(all.begin(), all.end(), vid) != all.end();
  }
  // A press on the tab, as it reads with its count.
  bool pressTab(CreatorCenterPage& page, size_t i) {
    // The label is built from the current overview by the same function the rules tests check. If
    // the overview and the drawn tabs differ, the press finds nothing and returns false.
    return press(creator_center::tabLabel(creator_center::tabs()[i], page.state().overview()));
  }
  // The pointer held on the row showing `title` until `done`, then let go.
  bool longPress(const std::string& title, const std::function<bool()>& done) {
    Gtk::Widget* row = nullptr;
    // Finding and revealing are tried together until both succeed, as the row may not be drawn
    // yet. A row that never comes gives false without any press.
    if (!until([&] { return (row = pointer::find(win.win, title)) != nullptr && pointer::reveal(*row); })) return false;
    int x = 0, y = 0;
    // The middle of the row, translated into the window coordinates that the held pointer uses.
    row->translate_coordinates(win.win, row->get_allocated_width() / 2, row->get_allocated_height() / 2, x, y);
    test_window::HeldPointer held(win.win, x, y);
    // The pointer stays down while done is polled, and it is released afterwards whether or not
    // done came true, so no press leaks into the next step.
    const bool ok = until(done);
    held.release();
    test_window::settle();
    return ok;
  }
};

TEST_F(CreatorCenterTest, AnUploadMovingToPublishedLeavesReviewAndStaysUnloadedTabsAlone) {
  // Created before the page, so the delay of the overview reload is moved by advance and can be
  // measured to the millisecond.
  test_loop::VirtualClock clock;
  auto* page = openCenter();
  auto& s = page->state();
  // Only 审核中 is opened besides 全部. 已通过 is left untouched on purpose, so it can be checked as still
  // unloaded further down.
  ASSERT_TRUE(pressTab(*page, 2));
  ASSERT_TRUE(until([&] { return s.pager("reviewing")->loaded(); }));
  const std::string vid = vidOf("宠物店打工日记");
  ASSERT_TRUE(holds(*s.pager("reviewing"), vid));
  const auto before = vids(*s.pager("all"));
  ASSERT_TRUE(holds(*s.pager("all"), vid));
  // Changes the upload on the server only. The tabs keep the old status until the events below
  // make them ask again.
  area_video_creator::approve(fp, vid);
  const int overviews = s.overviewLoads();
  // Earlier requests are dropped, so the count of three below comes from the events alone.
  fp.clearRequests();
  // Three events in a burst: one overview request, 800 ms after the last change landed.
  for (int i = 0; i < 2; ++i) {
    videoEvent(vid);
    // 200 ms is shorter than the 800 ms delay, so each further event arrives while the reload is
    // still waiting and pushes it back.
    test_loop::advance(200ms);
  }
  videoEvent(vid);
  // The upload is fetched once per event; only the overview request is merged into one.
  ASSERT_TRUE(until([&] { return fp.requestsTo("GET", "/video/v1/creator/videos/" + vid).size() == 3; }));
  test_window::settle();
  EXPECT_FALSE(holds(*s.pager("reviewing"), vid));
  EXPECT_EQ(vids(*s.pager("all")), before);  // replaced in place
  // The order was just shown to be unchanged, so a position found in the old list is valid in the
  // new one.
  const auto at = size_t(std::find(before.begin(), before.end(), vid) - before.begin());
  EXPECT_EQ(s.pager("all")->items()[at].status(), "published");
  // An upload that moves into a tab not yet opened does not load that tab or start its list. The
  // tab fetches everything when it is first pressed.
  EXPECT_FALSE(s.pager("published")->loaded());
  // 790 ms is still inside the delay, and the 20 ms that follow make 810 and pass it. Together
  // they pin the delay from both sides.
  test_loop::advance(790ms);
  EXPECT_EQ(s.overviewLoads(), overviews);
  test_loop::advance(20ms);
  EXPECT_EQ(s.overviewLoads(), overviews + 1);
  ASSERT_TRUE(pressTab(*page, 3));
  ASSERT_TRUE(until([&] { return s.pager("published")->loaded(); }));
  EXPECT_TRUE(holds(*s.pager("published"), vid));
}

TEST_F(CreatorCenterTest, A404RemovesTheUploadFromEveryTabAndEventIdsStayOneSegment) {
  auto* page = openCenter();
  auto& s = page->state();
  // Index 0 is 全部, which openCenter has already loaded. The other five load on their first press.
  for (size_t i = 1; i < 6; ++i) ASSERT_TRUE(pressTab(*page, i));
  ASSERT_TRUE(until([&] {
    // Each tab must be loaded before the removal, or the upload's absence from it would prove
    // nothing.
    for (const auto& t : creator_center::tabs())
      if (!s.pager(t.key)->loaded()) return false;
    return true;
  }));
  const std::string vid = vidOf("街头采访合集");
  ASSERT_TRUE(holds(*s.pager("rejected"), vid));
  // Erased from the model directly, so the next request for this vid answers 404 with no event
  // sent.
  fp.model<area_video::Model>().videos.erase(vid);
  test_loop::await(s.refreshOne(vid));
  for (const auto& t : creator_center::tabs()) EXPECT_FALSE(holds(*s.pager(t.key), vid)) << t.key;
  fp.clearRequests();
  videoEvent("../x");
  ASSERT_TRUE(until([&] { return !fp.requestsTo("GET", "/video/v1/creator/videos/../x").empty(); }));
  // The slash goes out as %2F, so the vid remains a single path segment. The request is found by
  // its decoded path, and rawPath shows what was really sent.
  EXPECT_EQ(fp.requestsTo("GET", "/video/v1/creator/videos/../x")[0].rawPath, "/video/v1/creator/videos/..%2Fx");
  videoEvent("");  // no vid: nothing asked
  test_window::settle();
  // A request built from an event without a vid would end at this trailing slash.
  EXPECT_TRUE(fp.requestsTo("GET", "/video/v1/creator/videos/").empty());
}

TEST_F(CreatorCenterTest, DeletingARowTellsAndDropsItAndTheSheetListsItsEntries) {
  auto* page = openCenter();
  auto& s = page->state();
  shot("video_creator_centre");
  const std::string vid = vidOf("夜市小吃地图");
  ASSERT_TRUE(pressTab(*page, 5));  // 已下架
  ASSERT_TRUE(until([&] { return s.pager("removed")->loaded(); }));
  // The press lasts until the sheet is there, since a short click would count as a tap on the row.
  ASSERT_TRUE(longPress("夜市小吃地图", [&] { return one("creator-row-sheet") != nullptr; }));
  EXPECT_FALSE(one("sheet-edit"));   // removed: no edit
  EXPECT_FALSE(one("sheet-watch"));  // not live
  shot("video_creator_row_sheet");
  ASSERT_TRUE(press("sheet-delete"));
  ASSERT_TRUE(press("v-confirm-ok"));
  // The deletion was made from 已下架, yet the row must leave 全部 too, because both tabs list the same
  // upload.
  ASSERT_TRUE(until([&] { return !holds(*s.pager("all"), vid); }));
  EXPECT_EQ(win.host.currentSnackbarText().value_or(""), "稿件已删除");
}

TEST_F(CreatorCenterTest, RowsShowUploadProgressAndFailure) {
  // The source upload hangs, so the share set below stays; the missing file fails at once.
  fp.fault("POST", "/media/v1/upload", fake::Fault::lateHead(20s));
  auto* page = openCenter();
  const std::string vid = vidOf("跨年烟花");
  const std::string path = dir() + "/a.mp4";
  // This file has to exist, so that its upload gets as far as the request that hangs.
  Glib::file_set_contents(path, std::string(1000, 'x'));
  auto& q = video::VideoUploads::instance();
  auto running = q.start(vid, video::PickedFile{path, "a.mp4"}, 1000);
  auto failed = q.start(vid, video::PickedFile{dir() + "/missing.mp4", "b.mp4"}, 1000);
  ASSERT_TRUE(until([&] { return failed->state == video::UploadState::failed; }));
  running->progress = 0.426;  // one rounding everywhere: 43 %, as the upload page has it
  // The progress was written straight into the upload's record, so the listening rows learn of it
  // only through this call.
  q.notify();
  const auto& items = page->state().pager("all")->items();
  auto it = std::find_if(items.begin(), items.end(), [&](const CreatorVideo& v) { return v.card().vid == vid; });
  ASSERT_NE(it, items.end());
  // rowOf is given just the upload, so the upload tags can only come from the shared queue filled
  // above.
  const auto row = creator_center::rowOf(*it);
  ASSERT_GE(row.tags.size(), 3u);
  // Upload states come before the upload's own status: the running one, then the failed one, then
  // 定时发布.
  EXPECT_EQ(row.tags[0].text, "上传中 43%");
  EXPECT_EQ(row.tags[1].text, "上传失败");
  EXPECT_EQ(row.tags[2].text, "定时发布");
  // The bar shows from the upload's start at 0 %: wait for the redraw that reads 43 %.
  ASSERT_TRUE(until([&] { return shows("上传中 43%"); }));
  EXPECT_NE(one("row-progress"), nullptr);
  shot("video_creator_rows_uploading");
  // The queue is a single shared instance that outlives the test, so its entries are removed
  // before another test sees them.
  q.clear();
}

TEST_F(CreatorCenterTest, FansNeedAUserIdAndSigningInFromTheGateLoadsTheCentre) {
  // A token without a user id still loads the centre, but there is no user whose fans could be
  // listed.
  api.testSession({.token = fp.issueToken(demo), .userId = std::nullopt, .name = std::string("演示用户"), .role = std::string("customer")});
  openCenter();
  const size_t depth = win.nav.depth();
  ASSERT_TRUE(press("overview-fans"));
  // The press is accepted but opens no page, so the navigation depth stays the same.
  EXPECT_EQ(win.nav.depth(), depth);
  win.nav.pop();
  test_window::settle();
  // An empty session means signed out: the page shows its gate and does not ask for the overview.
  api.testSession({});
  auto* gated = open<CreatorCenterPage>();
  EXPECT_TRUE(shows("登录后管理你的投稿"));
  EXPECT_EQ(gated->state().overviewLoads(), 0);
  // The session is in place before the press, so the gate finds a signed-in user and no login form
  // has to be filled in.
  api.testSession({.token = fp.issueToken(demo), .userId = demo, .name = std::string("演示用户"), .role = std::string("customer")});
  ASSERT_TRUE(press("登录 / 注册"));
  ASSERT_TRUE(until([&] { return gated->state().pager("all")->loaded() && gated->state().overview().has_value(); }));
  gated->redrawNow();
  EXPECT_TRUE(one("creator-tabs") != nullptr);
}

}  // namespace
