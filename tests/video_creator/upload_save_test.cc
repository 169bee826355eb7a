// The upload page's status card, bottom bar, save, submit and dropped changes against
// the fake's rules for each status.
#include <gtest/gtest.h>

#include "area_shops.h"
#include "area_video.h"
#include "upload_page_fixture.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Builds a pending change in the given state whose one changed field is the title, so a card that
// lists the changes reads "改了:标题" and a form loaded with it shows "新标题" over the video's own
// title.
json change(const std::string& state) {
  return {{"state", state}, {"state_label", "改动"}, {"fields", {{"title", "新标题"}}}};
}

// Each row loads a fresh video with one part and compares the page's lock flags and bar with the
// row. An empty `save` stands for no bar at all, an empty `submit` for a bar with a single button.
TEST_F(UploadPageTest, LocksAndTheBarFollowTheStatus) {
  struct Case {
    std::string status;
    json pending;
    bool locked, removed, withSchedule;
    std::optional<std::string> save, submit;  // none: no bar; no submit: one full-width button
  };
  // The lock depends on the pending change as well as on the status: "published" is open without a
  // change, yet locked once its change is in "reviewing". The schedule goes by the status alone
  // and is missing for "published" in both rows.
  const std::vector<Case> cases = {
      {"draft", nullptr, false, false, true, "存草稿", "提交审核"},
      {"rejected", nullptr, false, false, true, "存草稿", "提交审核"},
      {"reviewing", nullptr, true, false, true, "保存设置", std::nullopt},
      {"published", nullptr, false, false, false, "保存", "提交改动"},
      {"scheduled", change("editing"), false, false, true, "保存", "提交改动"},
      {"published", change("reviewing"), true, false, false, "保存设置", std::nullopt},
      {"removed", nullptr, true, true, true, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The dump tells apart rows that share a status; a row without a change prints "null".
    SCOPED_TRACE(c.status + " " + c.pending.dump());
    auto s = loaded(upload(c.status, {60000}, c.pending));
    EXPECT_EQ(s->locked(), c.locked);
    EXPECT_EQ(s->removed(), c.removed);
    EXPECT_EQ(s->withSchedule(), c.withSchedule);
    const auto bar = s->bottomBar();
    // Has to be an ASSERT: the lines after the `continue` read both optionals, which is valid only
    // when they agree on having a value.
    ASSERT_EQ(bar.has_value(), c.save.has_value());
    if (!bar) continue;
    EXPECT_EQ(bar->saveLabel, *c.save);
    EXPECT_EQ(bar->single, !c.submit);
    if (c.submit) {
      EXPECT_EQ(bar->submitLabel, *c.submit);
    }
    // The single-button rows are the locked ones, so this also proves that visibility can still be
    // changed and saved while the content is locked.
    if (bar->single) {
      // Enabled only once a setting changed.
      EXPECT_FALSE(bar->saveEnabled);
      s->setVisibility("private");
      // The bar is asked for again because `bar` is a copy taken before the edit and would still
      // say disabled.
      EXPECT_TRUE(s->bottomBar()->saveEnabled);
      EXPECT_TRUE(finish(s->save()));
      EXPECT_EQ(creatorOf(*s->vid()).visibility, "private");
    }
  }
}

TEST_F(UploadPageTest, StatusCardLinesAndDiscardByState) {
  struct Case {
    std::string status;
    json pending;
    bool canDiscard;
    std::vector<std::string> lines;
  };
  const std::string live = "改动要重新审核,审核期间线上仍是旧版。可见性、弹幕和评论开关改了立即生效。";
  // Discarding is tied to the change's state and not to the lock: "processing" and "reviewing"
  // show the same notice, but just the first can still be dropped. A video without a change has
  // nothing to discard.
  const std::vector<Case> cases = {
      {"draft", nullptr, false, {}},
      {"reviewing", nullptr, false, {"稿件正在转码 / 审核,内容暂时不能改;可见性、弹幕和评论开关可以改。"}},
      {"published", change("editing"), true, {live, "改了:标题"}},
      {"published", change("processing"), true, {live, "改了:标题", "改动正在转码 / 审核,内容暂时不能改。"}},
      {"published", change("reviewing"), false, {live, "改了:标题", "改动正在转码 / 审核,内容暂时不能改。"}},
      {"published", change("rejected"), true, {live, "改了:标题"}},
      {"published", change("failed"), true, {live, "改了:标题"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status + " " + c.pending.dump());
    auto s = loaded(upload(c.status, {60000}, c.pending));
    EXPECT_EQ(s->canDiscard(), c.canDiscard);
    std::vector<std::string> lines;
    // Lines with a colon are left out of the comparison, so this table does not pin them. "改了:标题"
    // has one too and is kept by the second test.
    for (const auto& l : s->cardLines())
      if (l.text.find(':') == std::string::npos || l.text.starts_with("改了")) lines.push_back(l.text);
    EXPECT_EQ(lines, c.lines);
  }
  const std::string rejected = upload("rejected");
  // Set before the load, so that the page reads the label together with the video.
  creatorOf(rejected).rejectLabel = "版权问题";
  auto r = loaded(rejected);
  const auto lines = r->cardLines();
  // Guards `lines[0]` and `back()`, and makes sure the red line and the closing advice are two
  // different lines.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].tone, upload_page::Tone::red);
  EXPECT_EQ(lines.back().text, "改好之后重新提交就行;觉得判错了也可以在创作中心申诉。");
}

TEST_F(UploadPageTest, DiscardDropsTheChangeAndItsParts) {
  const std::string vid = upload("published", {60000}, change("editing"));
  auto s = loaded(vid);
  EXPECT_EQ(s->form().title, "新标题");
  // The refusal is meant for the first discard, which must leave the change in place. The second
  // call then goes through, and the form falls back from the change's title to the video's own.
  confirmAnswers = {false};
  finish(s->discard());
  EXPECT_TRUE(s->video()->pending());
  finish(s->discard());
  EXPECT_EQ(confirmTitles.back(), "放弃这次改动?");
  EXPECT_EQ(lastToast(), "改动已放弃");
  EXPECT_FALSE(s->video()->pending());
  EXPECT_EQ(s->form().title, "我的视频");
  EXPECT_FALSE(s->busy());
}

// Save and submit: what is sent, the message and whether the page closes.
TEST_F(UploadPageTest, SaveAndSubmit) {
  // The shop row takes the first merchant from the fake's map, which would be empty without this.
  fp.seedFirst("shops");
  struct Case {
    std::string name;
    std::string status;
    json pending;
    std::function<void(upload_page::UploadPageState&, const std::string& vid)> edit;
    bool submit;
    // Each row fills exactly one of the two: a toast when the page stays open, a popped message
    // when it closes.
    std::string toast, popped;
    std::vector<std::string> calls;  // the writes sent, in order
  };
  // Fills in the title and the zone, so that rows using it get past those checks and reach the
  // step they are about.
  const auto complete = [this](upload_page::UploadPageState& s, const std::string&) {
    s.setTitle("完整的标题");
    s.setZone("food");
  };
  const std::vector<Case> cases = {
      {"save without changes", "draft", nullptr, nullptr, false, "没有改动", "", {}},
      {"draft saved half done", "draft", nullptr,
       [](upload_page::UploadPageState& s, const std::string&) { s.setDescription("只写了简介"); }, false, "已保存", "",
       {"PATCH"}},
      {"draft submit needs a title first", "draft", nullptr,
       [](upload_page::UploadPageState& s, const std::string&) {
         // Both are emptied, but the toast names just the title; the zone's error is looked up in
         // `errors()` after the call.
         s.setTitle("");
         s.setZone("");
       },
       true, "标题不能为空", "", {}},
      {"draft submitted", "draft", nullptr, complete, true, "", "已提交审核,结果会在「互动消息 → 系统通知」里告诉你",
       {"PATCH", "POST"}},
      {"draft submitted while a part transcodes", "draft", nullptr,
       [&](upload_page::UploadPageState& s, const std::string& vid) {
         complete(s, vid);
         // Edits run after the page has loaded, so the part turns to "processing" behind the
         // page's back and the closing message cannot rest on what the first load said.
         const int64_t part = fp.model<area_video::Model>().videos.at(vid).parts[0].id;
         fp.model<area_video_creator::Model>().parts[part] = {.status = "processing", .error = "", .mediaId = 0,
                                                              .coverCandidates = json::array()};
       },
       true, "", "已提交,转码完成后自动进入审核", {"PATCH", "POST"}},
      {"shop without an answer", "draft", nullptr,
       [&](upload_page::UploadPageState& s, const std::string& vid) {
         complete(s, vid);
         models::Merchant m;
         m.id = fp.model<area_shops::Model>().merchants.begin()->first;
         s.chooseShop(m);
       },
       true, "挂了店铺就要选「与商家有无合作」", "", {}},
      {"published content saved", "published", nullptr,
       [](upload_page::UploadPageState& s, const std::string&) { s.setTitle("新的标题"); }, false,
       "改动已保存,提交之后才会送审", "", {"PATCH"}},
      {"published settings only", "published", nullptr,
       [](upload_page::UploadPageState& s, const std::string&) { s.setAllowComments(false); }, true, "",
       "已保存,可见性和弹幕、评论开关已经生效", {"PATCH"}},
      {"published new title", "published", nullptr,
       [](upload_page::UploadPageState& s, const std::string&) { s.setTitle("新的标题"); }, true, "",
       "已提交审核,结果会在「互动消息 → 系统通知」里告诉你", {"PATCH", "POST"}},
      {"saved change submitted", "published", change("editing"), nullptr, true, "",
       "已提交审核,结果会在「互动消息 → 系统通知」里告诉你", {"POST"}},
      {"rejected change unedited", "published", change("rejected"), nullptr, true,
       "这次改动被驳回了:改一改再提交,或者去创作中心申诉", "", {}},
      {"published unedited", "published", nullptr, nullptr, true, "没有改动", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string vid = upload(c.status, {60000}, c.pending);
    auto s = loaded(vid);
    // Runs on the loaded page; rows without an edit test save or submit on an untouched form.
    if (c.edit) c.edit(*s, vid);
    // Cleared after the load and the edit, so that what is compared below comes from the save or
    // submit alone.
    toasts.clear();
    popped.clear();
    fp.clearRequests();
    // The submit rows mix refusals and successes, so the outcome is judged by message and
    // requests. A save must succeed even with nothing to send, as in the first row.
    if (c.submit) finish(s->submit());
    else EXPECT_TRUE(finish(s->save()));
    EXPECT_EQ(lastToast(), c.toast);
    EXPECT_EQ(popped.empty() ? "" : popped.back(), c.popped);
    std::vector<std::string> calls;
    // Reads are skipped since the page may reload. The order matters: a new title is a PATCH and
    // then a POST, a settings-only submit stops after the PATCH, and an already saved change needs
    // just the POST.
    for (const auto& r : fp.requests())
      if (r.method != "GET") calls.push_back(r.method);
    EXPECT_EQ(calls, c.calls);
    // Checked for refused calls as well: an early return must not leave the page busy.
    EXPECT_FALSE(s->busy());
    if (c.name == "shop without an answer") {
      EXPECT_EQ(s->errors().at("shop"), c.toast);
    }
    if (c.name.starts_with("draft submit needs")) {
      EXPECT_TRUE(s->errors().contains("zone"));
    }
  }
}

TEST_F(UploadPageTest, SubmitWaitsForUploadsAndRefusesFailedParts) {
  const std::string vid = upload("draft", {60000, 50000});
  const auto& parts = fp.model<area_video::Model>().videos.at(vid).parts;
  // The title is given because the refusal names the part by it.
  fp.model<area_video::Model>().videos.at(vid).parts[1].title = "第二段";
  // The state is kept by part id, apart from the video, and has to be there before the load for
  // the row to show the failure.
  fp.model<area_video_creator::Model>().parts[parts[1].id] = {.status = "failed", .error = "坏了", .mediaId = 0,
                                                              .coverCandidates = json::array()};
  auto s = loaded(vid);
  EXPECT_EQ(s->partRows()[1].subtitle, "转码失败:坏了");
  finish(s->submit());
  EXPECT_EQ(lastToast(), "「第二段」转码失败,删掉重新上传后再提交");

  // Holds back the answer to one upload for two seconds, so the upload is still running during the
  // checks below.
  fp.fault("POST", "/media/v1/upload", fake::Fault::lateHead(2000ms).times(1));
  const video::UploadRef t = uploads.start(vid, file("more.mp4", 2048), 2048);
  // Lets the page take in the new upload before the bar is read.
  test_loop::settle();
  EXPECT_EQ(s->bottomBar()->submitLabel, "等上传完…");
  EXPECT_FALSE(s->bottomBar()->submitEnabled);
  // The failed part is still there, so the changed message shows that running uploads are checked
  // before failed parts. Calling submit directly also proves that it refuses by itself, whatever
  // the disabled button does.
  finish(s->submit());
  EXPECT_EQ(lastToast(), "还有分 P 在上传,传完再提交");
  // Ends the upload here instead of leaving it to wait for the delayed answer.
  uploads.cancel(t);
}

}  // namespace
