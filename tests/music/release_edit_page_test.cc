// The release editor and track edit pages in a window over the fake studio: the new form,
// the draft with its problems and three upload states, leaving after a create gives true
// (and false without a change), a release under review, reordering by the handle, a
// removed release with its appeal, "加歌" through the picker with its dialog's refusals,
// the track page both ways.
#include <gtest/gtest.h>
#include <kvembed/channel.h>

#include <fstream>

#include "app/music/nav.h"
#include "app/music/studio/release_edit_page.h"
#include "app/music/studio/track_edit_page.h"
#include "area_music.h"
#include "area_music_studio.h"
#include "held.h"
#include "runtime/channel.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_reorder_list.h"
#include "support/file_selector.h"
#include "support/page_test.h"
#include "support/temp_dir.h"

namespace {

using music::MusicReleaseEditPage;
using music::MusicUploads;
using State = music::TrackUploadState;

class ReleaseEditPageTest : public PageWindowTest {
 protected:
  ReleaseEditPageTest() {
    aid = area_music::addArtist(fp, "青柠", me.id);
    channel::setMessenger(&plugins);
  }
  ~ReleaseEditPageTest() override {
    MusicUploads::instance().clear();
    channel::setMessenger(nullptr);
  }
  // Opens the editor through its opener; the flag lands in `result`.
  MusicReleaseEditPage* edit(std::optional<std::string> rid) {
    result.reset();
    detach([](PageContext ctx, std::optional<std::string> id, std::optional<bool>* out) -> Task<void> {
      Task<bool> shown = nav::openReleaseEditor(ctx, std::move(id));
      *out = co_await std::move(shown);
    }(pages.ctx, std::move(rid), &result));
    MusicReleaseEditPage* page = nullptr;
    until([&] { return (page = dynamic_cast<MusicReleaseEditPage*>(win.nav.currentPage())) != nullptr; });
    return page;
  }
  bool leave() {
    win.nav.pop();
    return until([&] { return result.has_value(); });
  }
  std::string release(const std::string& status, int tracks) {
    auto& m = fp.model<area_music::Model>();
    std::string rid;
    for (int i = 0; i < tracks; ++i) {
      const std::string tid = area_music::addTrack(fp, aid, std::string("第") + std::to_string(i + 1) + "首", 95000);
      if (rid.empty()) {
        rid = m.tracks.at(tid).rid;
        continue;
      }
      m.releases.erase(m.tracks.at(tid).rid);
      m.tracks.at(tid).rid = rid;
      m.releases.at(rid).tids.push_back(tid);
    }
    m.releases.at(rid).status = status;
    m.releases.at(rid).title = "夏夜";
    return rid;
  }
  std::optional<bool> result;
  std::string aid;
  kvembed::Messenger plugins;
  TempDir tmp;
  file_selector::StandIn picker{plugins, tmp.path()};
};

TEST_F(ReleaseEditPageTest, NewFormThenTheDraftAndLeavingGivesChanged) {
  MusicReleaseEditPage* page = edit(std::nullopt);
  ASSERT_TRUE(page);
  ASSERT_TRUE(until([&] { return !page->state().genres.empty(); }));
  EXPECT_EQ(title(), "新建作品");
  EXPECT_TRUE(shows("建草稿,下一步加歌"));
  shot("music_release_new");
  // Toasts as the page says them (snackbars queue one after another on the clock).
  std::vector<std::string> toasts;
  page->state().toast = [&toasts, real = page->state().toast](const std::string& t) {
    toasts.push_back(t);
    real(t);
  };
  press("music-release-create");
  EXPECT_EQ(toasts, std::vector<std::string>{"给作品起个名字"});

  auto* field = dynamic_cast<KvField*>(one("music-release-title"));
  ASSERT_TRUE(field);
  field->set_text("夏天的歌");
  page->state().genre = page->state().genres.front().key;
  page->state().language = "国语";
  press("music-release-create");
  ASSERT_TRUE(until([&] { return title() == "作品"; }));
  EXPECT_TRUE(until([&] { return shows("提交审核(还差 2 项)"); }));
  EXPECT_TRUE(shows("提交前还差这些"));
  EXPECT_TRUE(shows("· 至少要有 1 首歌"));
  EXPECT_TRUE(shows("歌曲(0)"));

  // Three upload states in the list.
  const std::string rid = *page->state().releaseId;
  MusicUploads& q = MusicUploads::instance();
  const auto big = MusicUploads::kMaxSize + 1;
  auto failed = q.start(rid, {"/nowhere/a.flac", "a.flac"}, big, {.declaration = "original"});
  auto sending = q.start(rid, {"/nowhere/b.flac", "b.flac"}, big, {.declaration = "original", .title = "第二首"});
  auto creating = q.start(rid, {"/nowhere/c.flac", "c.flac"}, big, {.declaration = "original"});
  sending->state = State::uploading;
  sending->progress = 0.4;
  sending->error.reset();
  creating->state = State::creating;
  creating->error.reset();
  q.changed.emit();
  EXPECT_TRUE(until([&] { return shows("在建歌…") && shows("单首最大 200MB") && shows("第二首"); }));
  EXPECT_EQ(all("music-upload-bar").size(), 1u);
  shot("music_release_draft");
  press("music-release-action");
  EXPECT_EQ(toasts.back(), "至少要有 1 首歌");
  EXPECT_TRUE(fp.requestsTo("POST", "/music/v1/studio/releases/" + rid + "/submit").empty());
  ASSERT_TRUE(leave());
  EXPECT_EQ(result, true) << "a draft was made: leaving says so";

  edit(rid);
  ASSERT_TRUE(until([&] { return shows("夏天的歌"); }));
  ASSERT_TRUE(leave());
  EXPECT_EQ(result, false);
}

TEST_F(ReleaseEditPageTest, StatusesReorderingAndTheTrackPages) {
  // Under review: read-only rows, no menu, no info or add, "撤回提交".
  MusicReleaseEditPage* page = edit(release("reviewing", 2));
  ASSERT_TRUE(until([&] { return shows("撤回提交"); }));
  EXPECT_FALSE(shows("改信息"));
  EXPECT_FALSE(shows("加歌"));
  EXPECT_TRUE(all("music-track-delete").empty());
  EXPECT_TRUE(all("music-track-handle").empty());
  EXPECT_EQ(page->reorderList(), nullptr);
  shot("music_release_reviewing");
  ASSERT_TRUE(leave());

  // A draft: one track is a plain row with its handle; three reorder by the handle.
  const std::string single = release("draft", 1);
  page = edit(single);
  ASSERT_TRUE(until([&] { return shows("第1首"); }));
  EXPECT_EQ(page->reorderList(), nullptr);
  EXPECT_EQ(all("music-track-handle").size(), 1u);
  ASSERT_TRUE(leave());
  const std::string rid = release("draft", 3);
  auto& transcodes = fp.model<area_music_studio::Model>().transcodes;
  transcodes[fp.model<area_music::Model>().releases.at(rid).tids[0]] = {"pending", "", 0};  // transcoding after a read
  transcodes[fp.model<area_music::Model>().releases.at(rid).tids[1]] = {"failed", "解码失败", 0};
  page = edit(rid);
  ASSERT_TRUE(until([&] { return page->reorderList() != nullptr; }));
  EXPECT_TRUE(shows("1:35 · 转码中 · 原创"));
  EXPECT_EQ(all("music-track-spinner").size(), 1u);
  KvReorderList* list = page->reorderList();
  ASSERT_EQ(list->size(), 3);
  // The last row by its handle to the top, held while the 5 s transcoding poll's reply
  // comes in: the list, the held row and the scroll stay; the drop is sent.
  const auto handles = all("music-track-handle");
  ASSERT_EQ(handles.size(), 3u);
  test_window::settle();
  auto held = holdAt(*handles[2]);
  ASSERT_TRUE(held);
  held->moveTo(0, -40);
  shot("music_release_reorder");
  const auto tids = fp.model<area_music::Model>().releases.at(rid).tids;
  const int loads = page->state().loads;
  ASSERT_TRUE(until([&] { return page->state().loads > loads; }));
  test_window::settle();
  EXPECT_EQ(page->reorderList(), list) << "the held list stays";
  EXPECT_EQ(list->held(), 2);
  EXPECT_FALSE(shows("1:35 · 转码中 · 原创")) << "the rows' texts follow the reply";
  held->moveTo(0, -400, 8);
  held->release();
  test_window::settle();
  EXPECT_EQ(title(), "作品") << "letting go of a drag is no tap on the row";
  ASSERT_TRUE(until([&] { return fp.model<area_music::Model>().releases.at(rid).tids.front() == tids[2]; }));

  // The failed track opens with its line; the editable page saves and closes with true.
  ASSERT_TRUE(until([&] { return shows("1:35 · 转码失败 · 解码失败 · 原创"); }));
  EXPECT_EQ(all("music-track-sub-failed").size(), 1u);
  auto failedTrack = page->state().release->tracks[2];  // moved down by the reorder
  ASSERT_EQ(failedTrack->transcodeStatus, "failed");
  // The rows drawn in the new order: the failed one is third.
  ASSERT_TRUE(waitFor([&] { return widget_texts::shows(*all("music-track-row").at(2), "第2首"); }));
  ASSERT_TRUE(tap(all("music-track-row").at(2)));
  ASSERT_TRUE(until([&] { return title() == "歌曲"; }));
  EXPECT_TRUE(shows("转码失败:解码失败。删了重传一次。"));
  shot("music_track_edit");
  const int loadsBefore = page->state().loads;
  press("music-track-save");
  ASSERT_TRUE(until([&] { return title() == "作品" && page->state().loads > loadsBefore; }));
  EXPECT_EQ(fp.requestsTo("PATCH", "/music/v1/studio/tracks/" + failedTrack->tid).size(), 1u);
  ASSERT_TRUE(leave());
  EXPECT_EQ(result, true);

  // Read-only track page.
  Returns<bool> none;
  music::MTrack t;
  t.title = "只读";
  auto* ro = Gtk::make_managed<music::MusicTrackEditPage>(pages.ctx, t, false, none);
  detach(win.nav.push<bool>(ro, none));
  ASSERT_TRUE(until([&] { return shows("这个作品已经在审核中或已发布,歌不能改了。要改先撤回或下架。"); }));
  EXPECT_EQ(one("music-track-save"), nullptr);
  shot("music_track_edit_readonly");
  win.nav.pop();

  // Removed, open to appeal: the rejection box and "申诉".
  const std::string removed = release("removed", 1);
  fp.model<area_music_studio::Model>().reviews[removed] = {"C101", "被举报与他人作品雷同", true};
  page = edit(removed);
  ASSERT_TRUE(until([&] { return shows("这个作品被下架了"); }));
  EXPECT_TRUE(shows("C101  被举报与他人作品雷同"));
  EXPECT_TRUE(shows("我有异议,申诉"));
  EXPECT_NE(one("music-appeal"), nullptr);
  EXPECT_EQ(one("music-release-action"), nullptr);
  shot("music_release_removed");

  ASSERT_TRUE(leave());

  // "加歌" on a draft: the picked file's name without its extension, the refusals, then
  // the upload in the list.
  const std::string draft = release("draft", 1);
  const std::string picked = tmp.file("晚风.live.flac");
  { std::ofstream(picked, std::ios::binary) << std::string(2048, 'a'); }
  picker.picked = picked;
  edit(draft);
  ASSERT_TRUE(press("加歌"));
  ASSERT_TRUE(until([&] { return one("music-track-info") != nullptr; }));
  EXPECT_NE(picker.calls.front().find("*.flac"), std::string::npos) << "the audio group of the dialog";
  const auto fields = widget_texts::ofClass(*one("music-track-info"), "kv-field");
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(dynamic_cast<KvField*>(fields.front())->get_text(), "晚风.live");
  press("music-track-info-ok");
  EXPECT_TRUE(until([&] { return shows("选一下是原创还是已获授权"); }));
  shot("music_track_info");
  ASSERT_TRUE(press("原创"));
  ASSERT_TRUE(press("music-track-info-ok"));
  EXPECT_TRUE(until([&] { return one("music-track-info") == nullptr && !MusicUploads::instance().of(draft).empty(); }));
  EXPECT_EQ(MusicUploads::instance().of(draft).front()->title, "晚风.live");
}

}  // namespace
