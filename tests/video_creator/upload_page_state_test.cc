// The upload page's drafts and parts: loading and merging server copies, coalesced
// refreshes and the poll, finished uploads, the first screen, the parts and leaving.
#include <gtest/gtest.h>

#include "app/chat/store.h"
#include "app/video/api.h"
#include "app/video/nav.h"
#include "area_video.h"
#include "upload_page_fixture.h"

namespace {

using namespace std::chrono_literals;
using fake::Fault;
using upload_page::LeaveAnswer;
using video::UploadState;

// Emits a user event of the kind "video" through the chat store, the signal that makes an open
// page read its upload again without a call from the test.
void videoEventFor(const std::string& vid) {
  chat::ChatStore::instance().userEvents.emit(chat::UserEvent{{{"vid", vid}}, "video"});
}

TEST_F(UploadPageTest, OpensWithAndWithoutAnUpload) {
  auto fresh = open();
  test_loop::settle();
  EXPECT_EQ(fresh->pageTitle(), "投稿");
  EXPECT_FALSE(fresh->video());
  EXPECT_EQ(seen("GET", "/video/v1/creator/videos/"), 0u);
  EXPECT_TRUE(finish(fresh->mayLeave()));  // nothing to lose: no dialog
  EXPECT_TRUE(leaveTexts.empty());

  const std::string vid = upload("draft");
  fp.model<area_video::Model>().videos.at(vid).title = "海边";
  auto s = loaded(vid);
  ASSERT_TRUE(s->video());
  EXPECT_EQ(s->pageTitle(), "编辑投稿");
  EXPECT_EQ(s->form().title, "海边");
  EXPECT_FALSE(s->dirty());
  EXPECT_EQ(loaded(upload("published"))->pageTitle(), "编辑稿件");

  auto gone = loaded("sv1111111111");
  EXPECT_FALSE(gone->video());
  EXPECT_EQ(gone->loadError(), "稿件不存在");
}

TEST_F(UploadPageTest, AdoptingKeepsUnsavedEditsUnlessReset) {
  const std::string vid = upload("draft");
  auto s = loaded(vid);
  s->setTitle("我的标题");
  auto& v = fp.model<area_video::Model>().videos.at(vid);
  v.title = "服务器的标题";
  v.description = "服务器的简介";
  // The title changed on both sides, the description on the server alone. The refresh merges three
  // ways: the copy read before, the form and the new copy.
  ASSERT_TRUE(finish(s->refresh()));
  EXPECT_EQ(s->form().title, "我的标题");  // edited here: stays
  EXPECT_EQ(s->form().description, "服务器的简介");  // untouched: follows
  EXPECT_TRUE(s->dirty());
  // The copy is the one just fetched, so no request is needed; true throws the edits away and
  // takes it as it is.
  s->adopt(*s->video(), true);
  EXPECT_EQ(s->form().title, "服务器的标题");
  EXPECT_FALSE(s->dirty());
}

TEST_F(UploadPageTest, RequestsDuringOneFetchCauseExactlyOneMore) {
  const std::string vid = upload("draft");
  auto s = loaded(vid);
  const int before = s->fetches();
  // The first fetch is held for 300 ms, and the events and the other refresh come in about 50 ms
  // after it began. That fetch may have read the server before them, so it can't answer them; one
  // more pass serves the lot, which makes two.
  fp.fault("GET", "/video/v1/creator/videos/{vid}", Fault::lateHead(300ms).times(1));
  auto first = s->refresh();
  test_loop::settle(50ms);
  videoEventFor(vid);
  videoEventFor(vid);
  videoEventFor("sv-another");
  auto third = s->refresh();  // as a poll tick would
  EXPECT_TRUE(finish(std::move(third)));  // answered by the pass that followed its request
  EXPECT_TRUE(finish(std::move(first)));
  test_loop::settle();
  EXPECT_EQ(s->fetches() - before, 2);
}

TEST_F(UploadPageTest, PollsEveryFiveSecondsOnlyWhileAPartIsProcessing) {
  test_loop::VirtualClock clock;
  const std::string vid = upload("draft", {60000});
  const int64_t part = fp.model<area_video::Model>().videos.at(vid).parts[0].id;
  fp.model<area_video_creator::Model>().parts[part] = {.status = "processing", .error = "", .mediaId = 0,
                                                       .coverCandidates = nlohmann::json::array()};
  auto s = loaded(vid);
  EXPECT_TRUE(s->polling());
  const int before = s->fetches();
  test_loop::advance(5s);
  EXPECT_EQ(s->fetches(), before + 1);
  // The second tick, at 10 s, is the one that learns of the ready part and stops the poll; the 15
  // s that follow hold three more periods and must add no fetch.
  fp.model<area_video_creator::Model>().parts[part].status = "ready";
  test_loop::advance(5s);
  EXPECT_FALSE(s->polling());
  test_loop::advance(15s, {.step = 1000ms});
  EXPECT_EQ(s->fetches(), before + 2);
}

// A finished upload: one refresh, and its task leaves the queue only once that refresh
// showed its part; a refresh that fails leaves the task.
TEST_F(UploadPageTest, AFinishedUploadIsDismissedWhenItsPartShows) {
  const std::string vid = upload("draft", {});
  auto s = loaded(vid);
  s->setTitle("没保存的标题");
  const int before = s->fetches();
  // The refresh after the upload is held for 400 ms to open a gap in which the upload is done but
  // its part isn't in the form. Dropping the task in that gap would leave the user with neither.
  fp.fault("GET", "/video/v1/creator/videos/{vid}", Fault::lateHead(400ms).times(1));
  const video::UploadRef t = uploads.start(vid, file("b.mp4", 2048), 2048);
  ASSERT_TRUE(reaches(t, UploadState::done));
  test_loop::settle(100ms);
  EXPECT_EQ(uploads.of(vid).size(), 1u);  // the refresh is still on its way
  EXPECT_TRUE(s->form().parts.empty());
  ASSERT_TRUE(test_loop::runUntil([&] { return uploads.of(vid).empty(); }));
  EXPECT_EQ(s->form().parts.size(), 1u);
  EXPECT_EQ(s->form().title, "没保存的标题");
  test_loop::settle(200ms);
  // The attach's own "video" event may add one; the finished task adds exactly one.
  EXPECT_LE(s->fetches() - before, 2);

  // With the refresh failing, the part isn't shown, so the task has to stay; it would otherwise
  // vanish from the page with nothing in its place.
  fp.fault("GET", "/video/v1/creator/videos/{vid}", Fault::reply(500, R"({"detail":"坏了"})").times(1));
  const video::UploadRef u = uploads.start(vid, file("c.mp4", 2048), 2048);
  ASSERT_TRUE(reaches(u, UploadState::done));
  test_loop::settle(300ms);
  EXPECT_EQ(uploads.of(vid), std::vector<video::UploadRef>{u});
}

TEST_F(UploadPageTest, FirstScreenTakesAFileOfAtMostOneGiB) {
  struct Case {
    int64_t size;
    bool created;
  };
  // The limit itself is allowed, one byte more isn't. Toasts and requests are cleared in each
  // round so that the counts and the last toast belong to it.
  for (const Case c : {Case{video::VideoUploads::kMaxSize + 1, false}, Case{video::VideoUploads::kMaxSize, true}}) {
    SCOPED_TRACE(c.size);
    toasts.clear();
    fp.clearRequests();
    nextVideo = upload_page::PickedVideo{file("12345.mp4", c.size), c.size};
    auto s = open();
    finish(s->pickFirst());
    EXPECT_EQ(seen("POST", "/video/v1/uploads/videos"), c.created ? 1u : 0u);
    EXPECT_EQ(s->vid().has_value(), c.created);
    EXPECT_FALSE(s->busy());
    if (!c.created) {
      EXPECT_EQ(lastToast(), "单个分 P 最大 1GB");
      continue;
    }
    ASSERT_EQ(uploads.of(*s->vid()).size(), 1u);
    uploads.cancel(uploads.of(*s->vid())[0]);
    EXPECT_EQ(s->form().title, "");  // a machine-made name suggests nothing
  }
}

TEST_F(UploadPageTest, FirstScreenSuggestsATitleAndStartsTheUploadEvenWhenLeft) {
  nextVideo = upload_page::PickedVideo{file("海边日落.mp4", 2048), 2048};
  auto s = open();
  finish(s->pickFirst());
  ASSERT_TRUE(s->vid());
  EXPECT_EQ(s->form().title, "海边日落");
  EXPECT_EQ(s->pageTitle(), "编辑投稿");

  // Left while the draft is being made: the draft still gets its upload.
  fp.fault("POST", "/video/v1/uploads/videos", Fault::lateHead(200ms).times(1));
  auto left = open();
  auto picking = left->pickFirst();
  test_loop::settle(50ms);
  // Closed with the creation still some 150 ms from its answer. The state takes no vid afterwards,
  // but the draft exists on the server and the file was picked for it, so the upload is started in
  // the shared queue.
  left->close();
  finish(std::move(picking));
  EXPECT_FALSE(left->vid());
  const auto& tasks = uploads.tasks();
  ASSERT_FALSE(tasks.empty());
  EXPECT_NE(tasks.back()->vid, *s->vid());
  EXPECT_EQ(tasks.back()->name, "海边日落.mp4");
}

TEST_F(UploadPageTest, RefusedCreationOrPickerLeavesTheFirstScreen) {
  nextVideo = upload_page::PickedVideo{file("a.mp4", 2048), 2048};
  // The server's detail becomes the toast as it is, and no upload starts, as there is no draft to
  // attach it to.
  fp.fault("POST", "/video/v1/uploads/videos", Fault::reply(422, R"({"detail":"每人每天最多投 10 个稿件"})").times(1));
  auto s = open();
  finish(s->pickFirst());
  EXPECT_EQ(lastToast(), "每人每天最多投 10 个稿件");
  EXPECT_FALSE(s->vid());
  EXPECT_TRUE(uploads.tasks().empty());

  pickerFailure = "busy";
  finish(s->pickFirst());
  EXPECT_EQ(lastToast(), "没能打开相册:busy");
  // Any other failure of the picker says so too, in Chinese.
  pickerFailure.reset();
  // The fixture's picker looks at pickerFailure first, so that had to be reset for this one to be
  // reached.
  pickerBroken = true;
  finish(s->pickFirst());
  EXPECT_EQ(lastToast(), "没能打开相册:选择窗口打不开");
}

TEST_F(UploadPageTest, TenPartsCountRunningUploads) {
  const std::string vid = upload("draft", std::vector<int64_t>(9, 60000));
  auto s = loaded(vid);
  // The upload is held for 2 s so that it still runs while the parts are counted: nine attached
  // and one on its way make ten.
  fp.fault("POST", "/media/v1/upload", Fault::lateHead(2000ms).times(1));
  const video::UploadRef t = uploads.start(vid, file("p10.mp4", 2048), 2048);
  test_loop::settle();
  EXPECT_EQ(s->partCount(), 10);
  nextVideo = upload_page::PickedVideo{file("p11.mp4", 2048), 2048};
  finish(s->addPart());
  EXPECT_EQ(lastToast(), "一个视频最多 10 P");
  EXPECT_EQ(uploads.of(vid).size(), 1u);
  uploads.cancel(t);
  EXPECT_EQ(s->partCount(), 9);
}

TEST_F(UploadPageTest, PartRowsRenameMoveAndDelete) {
  const std::string vid = upload("published", {60000, 70000, 80000});
  auto s = loaded(vid);
  auto rows = s->partRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].badge, "P1");
  // Lengths are in milliseconds: 60000 shows as 1:00. Badges count from 1, indexes from 0.
  EXPECT_EQ(rows[0].subtitle, "1:00 · 1280×720 · 线上");
  EXPECT_FALSE(rows[0].canUp);
  EXPECT_TRUE(rows[0].canDown);
  EXPECT_FALSE(rows[2].canDown);

  const int64_t third = s->form().parts[2].id;
  // The third part moves up one place, so the order is first, third, second, and index 1 below is
  // the former third.
  s->movePart(2, -1);
  s->movePart(0, -1);  // out of range: nothing
  EXPECT_EQ(s->form().parts[1].id, third);
  renameAnswer = "  第二段  ";
  finish(s->renamePart(1));
  EXPECT_EQ(s->form().parts[1].title, "第二段");
  s->setDescription("还没保存");

  const std::string firstTitle = s->form().parts[0].title;
  // One refusal is queued. The first call uses it up and deletes nothing; the second finds the
  // queue empty and gets the fixture's default, yes.
  confirmAnswers = {false};
  finish(s->deletePart(0));
  EXPECT_EQ(s->form().parts.size(), 3u);
  finish(s->deletePart(0));
  EXPECT_EQ(confirmTitles.back(), "删掉「" + firstTitle + "」?");
  EXPECT_EQ(s->form().parts.size(), 2u);
  EXPECT_EQ(s->form().description, "还没保存");  // other edits survive a deletion
  // The first part is gone, so the renamed one is now at index 0, its unsaved title intact.
  EXPECT_EQ(s->form().parts[0].title, "第二段");
}

TEST_F(UploadPageTest, LeavingAsksOnlyWithUnsavedEdits) {
  const std::string vid = upload("draft");
  auto s = loaded(vid);
  EXPECT_TRUE(finish(s->mayLeave()));
  EXPECT_TRUE(leaveTexts.empty());

  s->setTitle("改过了");
  // The upload is kept running through both dialogs, which is what adds the line about the
  // background upload to the text checked below.
  fp.fault("POST", "/media/v1/upload", Fault::lateHead(3000ms).times(1));
  const video::UploadRef t = uploads.start(vid, file("u.mp4", 2048), 2048);
  struct Case {
    LeaveAnswer answer;
    bool leaves;
  };
  for (const Case c : {Case{LeaveAnswer::keepEditing, false}, Case{LeaveAnswer::discard, true}}) {
    leaveAnswer = c.answer;
    EXPECT_EQ(finish(s->mayLeave()), c.leaves);
  }
  EXPECT_EQ(leaveTexts.back(),
            "不保存的话,这次填的内容会丢掉;草稿本身留在「创作中心」。\n视频会在后台接着传,传完自动挂到这个稿件上。|存草稿");
  uploads.cancel(t);

  // "存草稿" with a title too long: the save refuses and the page stays.
  leaveAnswer = LeaveAnswer::save;
  // 81 letters, one over the limit. The check runs before a request is sent, hence no PATCH.
  s->setTitle(std::string(81, 'x'));
  fp.clearRequests();
  EXPECT_FALSE(finish(s->mayLeave()));
  EXPECT_EQ(lastToast(), "标题最多 80 字");
  EXPECT_EQ(seen("PATCH", "/video/v1/videos/"), 0u);
  s->setTitle("好标题");
  EXPECT_TRUE(finish(s->mayLeave()));
  EXPECT_EQ(fp.model<area_video::Model>().videos.at(vid).title, "好标题");
}

// A part attached since the page last read the upload: the save's list misses it, the
// server refuses, the re-read merges it in, and the next save keeps it.
TEST_F(UploadPageTest, ASaveRacingAnAttachedPartMergesAndSucceedsNext) {
  const std::string vid = upload("draft", {60000});
  auto s = loaded(vid);
  renameAnswer = "第一段";
  finish(s->renamePart(0));
  // Another page's upload attached a part meanwhile, unseen here.
  area_video::Video& v = fp.model<area_video::Model>().videos.at(vid);
  // Added straight to the server's model, so no event tells the page.
  v.parts.push_back(area_video::Part{fp.nextId(), 30000, "后来的", 1280, 720, {}, area_video::defaultClips(), "ready"});
  EXPECT_FALSE(finish(s->save()));
  EXPECT_EQ(lastToast(), "分P 有变动,刷新后再保存");
  // The refused save may return before the re-read has come in, so the test waits for the second
  // part. The merge keeps the rename, which hasn't been saved yet.
  ASSERT_TRUE(test_loop::runUntil([&] { return s->form().parts.size() == 2; }));
  EXPECT_EQ(s->form().parts[0].title, "第一段");
  EXPECT_TRUE(finish(s->save()));
  EXPECT_EQ(lastToast(), "已保存");
  EXPECT_EQ(v.parts.size(), 2u);
  EXPECT_EQ(v.parts[0].title, "第一段");
}

}  // namespace
