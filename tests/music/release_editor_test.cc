// The release editor's and track edit page's state over the fake studio on the virtual
// clock: the new form's rules and a create without reload, what each review status
// allows, the 5 s reload while transcoding (none after close), track subtitles, a refused
// reorder put back, appeal lengths, the cover's integer id, replies after close, the size
// refusal and titles from file names, the credits fields and the track body in order.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "app/music/api.h"
#include "app/music/studio/release_editor_state.h"
#include "area_music.h"
#include "area_music_studio.h"
#include "area_uploads.h"
#include "support/signed_in.h"

namespace {

using music::ReleaseEditorState;
using music::TrackEditState;
using fake::Fault;
using std::chrono::seconds;

// Each test sets up releases in the fake server's models, drives a state object through a
// MusicApi, and then checks the state's fields, the toasts and the requests that went out. The
// fixture first makes the signed-in user an artist, because the releases built here hang on that
// artist's id. Releases are prepared before a state loads them: open() just builds the state,
// while loaded() also runs one load to its end. Toasts from the states of a test gather in one
// list, so a test that expects silence has to clear it first.
class ReleaseEditorTest : public SignedInTest {
 protected:
  ReleaseEditorTest() { aid = area_music::addArtist(fp, "青柠", me.id); }
  // No id gives the form for a new release. The toast callback keeps a bare pointer to this
  // fixture, so a state must not raise toasts after the test object is gone.
  std::shared_ptr<ReleaseEditorState> open(std::optional<std::string> rid) {
    auto s = std::make_shared<ReleaseEditorState>(api_, q, std::move(rid));
    s->toast = [this](const std::string& t) { toasts.push_back(t); };
    return s;
  }
  // A release of the user's in `status` with `n` ready tracks.
  std::string release(const std::string& status, int n = 0) {
    auto& m = fp.model<area_music::Model>();
    std::string rid;
    // addTrack gives a track a release of its own, so the first one's release is kept and later
    // tracks are moved into it. With n = 3, one release ends up holding 歌1, 歌2 and 歌3 in that
    // order.
    for (int i = 0; i < n; ++i) {
      const std::string tid = area_music::addTrack(fp, aid, "歌" + std::to_string(i + 1), 1000);
      if (rid.empty()) {
        rid = m.tracks.at(tid).rid;
      } else {
        // The track's own release has to be erased before its rid is overwritten, because that rid
        // is the key that finds it.
        m.releases.erase(m.tracks.at(tid).rid);
        m.tracks.at(tid).rid = rid;
        m.releases.at(rid).tids.push_back(tid);
      }
    }
    // With n = 0 there was no track to bring a release along, so one is made by hand.
    if (rid.empty()) {
      rid = area_music::makeId(fp, "mr");
      m.releases[rid] = area_music::Release{rid, "空的", "single", aid, status};
    }
    // Set last and for both paths, since a release that came with addTrack has whatever status
    // that helper gave it.
    m.releases.at(rid).status = status;
    return rid;
  }
  std::shared_ptr<ReleaseEditorState> loaded(const std::string& rid) {
    auto s = open(rid);
    run(s->load());
    return s;
  }
  area_music_studio::Model& studio() { return fp.model<area_music_studio::Model>(); }
  // Counted over the whole test so far, so callers compare a count from before a step with one
  // from after it.
  size_t reads(const std::string& rid) { return fp.requestsTo("GET", "/music/v1/studio/releases/" + rid).size(); }
  // Moves the virtual clock and waits for no real time. A reload that falls due may still need
  // runUntil to finish.
  static void after(seconds s) {
    test_loop::advance(std::chrono::duration_cast<std::chrono::milliseconds>(s), {.each = {}, .skipIdle = true});
  }

  // Members are built in this order and destroyed in reverse, so the clock is there before api_
  // and q and outlives them.
  test_loop::VirtualClock clock;
  music::MusicApi api_{api};
  music::MusicUploads q{[this]() -> music::MusicApi& { return api_; }};
  std::string aid;
  std::vector<std::string> toasts;
};

TEST_F(ReleaseEditorTest, NewFormRulesThenCreateShowsTheDraftWithoutALoad) {
  auto s = open(std::nullopt);
  s->start();
  ASSERT_TRUE(test_loop::runUntil([&] { return !s->genres.empty(); }));
  EXPECT_EQ(s->kind, "single");
  // This call lacks both a title and a genre but gives just the title's toast, so the title is
  // checked first. Blanks count as no title.
  run(s->create("  ", ""));
  run(s->create("夏天", ""));
  EXPECT_EQ(toasts, (std::vector<std::string>{"给作品起个名字", "选一个曲风"}));
  EXPECT_TRUE(fp.requestsTo("POST", "/music/v1/studio/releases").empty());
  s->genre = s->genres.front().key;
  s->language = "国语";
  s->kind = "ep";
  // Both arguments carry outer blanks. The comparison with the raw body shows them trimmed and
  // also fixes the order of the keys.
  run(s->create(" 夏天 ", " 海边 "));
  ASSERT_TRUE(s->releaseId && s->release);
  EXPECT_EQ(fp.requestsTo("POST", "/music/v1/studio/releases").back().body,
            R"({"title":"夏天","kind":"ep","genre":")" + s->genre + R"(","language":"国语","description":"海边"})");
  EXPECT_TRUE(s->edited);
  EXPECT_FALSE(s->busy);
  EXPECT_EQ(reads(*s->releaseId), 0u) << "the reply is the draft";
  // The count in the label is the length of this list: no song and no cover make 2.
  EXPECT_EQ(s->problems(), (std::vector<std::string>{"至少要有 1 首歌", "还没有封面"}));
  EXPECT_EQ(s->actionLabel(), "提交审核(还差 2 项)");
  // The server refuses a submit with the same first problem.
  run(s->submit());
  EXPECT_EQ(toasts.back(), "至少要有 1 首歌");
  EXPECT_EQ(fp.model<area_music::Model>().releases.at(*s->releaseId).status, "draft");
}

TEST_F(ReleaseEditorTest, WhatEachStatusAllows) {
  struct Case {
    const char* status;
    // The right to appeal and the appeal button differ: the rejected row has the right but no
    // button, and it stays editable. The button needs a removed release whose right is still open.
    bool canAppeal, editable, appealButton;
    const char* label;
  } cases[] = {
      {"draft", false, true, false, "提交审核"},         {"rejected", true, true, false, "提交审核"},
      {"withdrawn", false, true, false, "提交审核"},     {"reviewing", false, false, false, "撤回提交"},
      {"published", false, false, false, "下架"},        {"removed", true, false, true, ""},
      {"removed", false, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.status) + (c.canAppeal ? " can appeal" : ""));
    const std::string rid = release(c.status, 1);
    // With one ready track and a cover nothing is missing, so the editable rows show the plain
    // label without a count.
    studio().covers[rid] = "/c.png";
    studio().reviews[rid] = {"C1", "说明", c.canAppeal};
    auto s = loaded(rid);
    EXPECT_EQ(s->editable(), c.editable);
    EXPECT_EQ(s->appealButton(), c.appealButton);
    EXPECT_EQ(s->actionLabel(), c.label);
    EXPECT_EQ(s->release->canAppeal, c.canAppeal);
  }
}

TEST_F(ReleaseEditorTest, ReloadsEveryFiveSecondsWhileTranscodingAndNotAfterClose) {
  const std::string rid = release("draft", 2);
  const std::string pending = fp.model<area_music::Model>().releases.at(rid).tids[1];
  // The first read turns pending into processing and the second turns processing into ready, so
  // two loads are enough to end the polling.
  studio().transcodes[pending] = {"pending", "", 0};
  auto s = loaded(rid);
  EXPECT_EQ(s->release->tracks[1]->transcodeStatus, "processing") << "each read moves it a step";
  EXPECT_TRUE(s->pollPending());
  // One second short of the interval, so the count must still be 1. The next second completes the
  // five.
  after(seconds(4));
  EXPECT_EQ(s->loads, 1);
  after(seconds(1));
  ASSERT_TRUE(test_loop::runUntil([&] { return s->loads == 2; }));
  EXPECT_EQ(s->release->tracks[1]->transcodeStatus, "ready");
  EXPECT_FALSE(s->pollPending()) << "nothing left transcoding";

  studio().transcodes[pending] = {"pending", "", 0};
  auto closed = loaded(rid);
  EXPECT_TRUE(closed->pollPending());
  closed->unmount();
  // Taken after the close, so this state's own first load is already in the count. The ten seconds
  // that follow would have room for two more reloads.
  const size_t before = reads(rid);
  after(seconds(10));
  test_loop::drain();
  EXPECT_EQ(reads(rid), before);
}

TEST_F(ReleaseEditorTest, TrackSubtitles) {
  struct Case {
    int64_t ms;
    // The first part is the transcode state, or the length when the status is empty or ready:
    // 185000 ms is 185 s, shown as 3:05. A reason shows for a failed track but not for a
    // processing one, and lyrics of kind none or empty add no part.
    const char *status, *reason, *declaration, *lyrics, *want;
  } cases[] = {
      {0, "failed", "采样率不支持", "original", "none", "转码失败 · 采样率不支持 · 原创"},
      {185000, "", "", "authorized", "lrc", "3:05 · 已获授权 · 有歌词"},
      {0, "pending", "", "", "", "排队中"},
      {0, "processing", "x", "", "none", "转码中"},
      {61000, "ready", "", "", "plain", "1:01 · 有歌词"},
  };
  for (const Case& c : cases) {
    music::MTrack t;
    t.durationMs = c.ms;
    t.transcodeStatus = c.status;
    t.failReason = c.reason;
    t.declaration = c.declaration;
    t.lyricsKind = c.lyrics;
    EXPECT_EQ(music::trackSubtitle(t), c.want);
  }
}

TEST_F(ReleaseEditorTest, ReorderShownAtOnceAndPutBackWhenRefused) {
  const std::string rid = release("draft", 3);
  // A copy and not a reference, because the accepted reorder further down changes the server's
  // list while the test still needs the old order.
  const std::vector<std::string> server = fp.model<area_music::Model>().releases.at(rid).tids;
  auto s = loaded(rid);
  fp.fault("PUT", "/music/v1/studio/releases/{rid}/order", Fault::reply(422, R"({"detail":"排不了"})").times(1));
  // Detached so that the new order can be seen while the request is under way. With run() the
  // refusal would already have been handled.
  detach(s->reorder(2, 0));
  EXPECT_EQ(s->release->tracks[0]->tid, server[2]) << "shown before the server answers";
  ASSERT_TRUE(test_loop::runUntil([&] { return s->loads == 2; }));
  EXPECT_EQ(toasts, (std::vector<std::string>{"排不了"}));
  EXPECT_EQ(s->release->tracks[0]->tid, server[0]);
  EXPECT_FALSE(s->edited);
  run(s->reorder(2, 0));
  // Moving index 2 to 0 turns 0, 1, 2 into 2, 0, 1. The whole list is sent, not just the move.
  EXPECT_EQ(fp.requestsTo("PUT", "/music/v1/studio/releases/" + rid + "/order").back().body,
            R"({"tids":[")" + server[2] + R"(",")" + server[0] + R"(",")" + server[1] + R"("]})");
  EXPECT_TRUE(s->edited);
}

TEST_F(ReleaseEditorTest, AppealsCoverAndRepliesAfterClose) {
  // Ten is the least after trimming, and an emoji counts as two, as in UTF-16: eight characters
  // and an emoji make 10 and pass, seven and an emoji make 9 and fail.
  const std::pair<const char*, bool> texts[] = {
      {"  一二三四五六七八九  ", false}, {"一二三四五六七八九十", true}, {"一二三四五六七八😀", true}, {"一二三四五六七😀", false}};
  for (const auto& [text, ok] : texts) EXPECT_EQ(!music::appealRefusal(text), ok) << text;

  const std::string rid = release("removed", 1);
  studio().reviews[rid] = {"C101", "雷同", true};
  auto s = loaded(rid);
  EXPECT_TRUE(run(s->appeal("  我的歌是原创的,有工程文件  ")));
  EXPECT_EQ(fp.requestsTo("POST", "/music/v1/studio/releases/" + rid + "/appeal").back().body,
            R"({"text":"我的歌是原创的,有工程文件"})");
  EXPECT_EQ(toasts.back(), "申诉已提交,会换一位管理员复核");
  EXPECT_FALSE(s->release->canAppeal) << "reloaded: once per decision";
  // This text has eleven characters, so it is refused because the appeal is used up and not for
  // its length.
  EXPECT_FALSE(run(s->appeal("再申诉一次可以吗可以吗")));
  EXPECT_EQ(toasts.back(), "这个决定已经申诉过了");

  // The cover: converted, uploaded as "cover", its id sent as an integer.
  const std::string draft = release("draft", 1);
  const std::string png = dir() + "/cover.png";
  GdkPixbuf* pic = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 1600, 1600);
  // A new pixbuf's pixels are not cleared, so the fill gives the file a known content. The last
  // byte is alpha, which an RGB picture ignores.
  gdk_pixbuf_fill(pic, 0x3366ccff);
  ASSERT_TRUE(gdk_pixbuf_save(pic, png.c_str(), "png", nullptr, nullptr));
  g_object_unref(pic);
  auto c = loaded(draft);
  run(c->changeCover(png));
  const auto patch = fp.requestsTo("PATCH", "/music/v1/studio/releases/" + draft).back().jsonBody();
  ASSERT_TRUE(patch["cover_media_id"].is_number_integer());
  EXPECT_EQ(fp.model<area_uploads::Model>().media.back().kind, "cover");
  // The picked file was cover.png, so the new extension shows that the converted picture is what
  // went up.
  EXPECT_EQ(fp.model<area_uploads::Model>().media.back().fileName, "cover.jpg");
  EXPECT_FALSE(c->release->cover.empty());
  EXPECT_EQ(c->problems(), std::vector<std::string>{});
  EXPECT_TRUE(c->edited);

  // A submit whose reply comes after the page closed: no toast, no reload.
  fp.fault("POST", "/music/v1/studio/releases/{rid}/submit", Fault::lateHead(std::chrono::milliseconds(50)));
  toasts.clear();
  const size_t before = reads(draft);
  // The task is kept and run to its end only after the unmount, so the delayed reply meets a
  // closed page.
  Task<bool> submitting = c->submit();
  c->unmount();
  run(std::move(submitting));
  test_loop::drain();
  EXPECT_EQ(reads(draft), before);
  EXPECT_TRUE(toasts.empty());
}

TEST_F(ReleaseEditorTest, FileSizeAndTitleFromTheName) {
  // The limit is 200 × 1024 × 1024 = 209715200 bytes and is itself allowed. One byte more is
  // refused, though the size in the message still comes out as 200MB.
  EXPECT_EQ(music::audioSizeRefusal(209715200), std::nullopt);
  EXPECT_EQ(music::audioSizeRefusal(209715201), "单首最大 200MB,这个文件有 200MB");
  EXPECT_EQ(music::audioSizeRefusal(300LL << 20), "单首最大 200MB,这个文件有 300MB");
  // Just the last dot and what follows it are cut. A name that is all extension gives an empty
  // title.
  const std::pair<const char*, const char*> names[] = {
      {"live.2024.mp3", "live.2024"}, {".mp3", ""}, {"demo", "demo"}, {"晚风.flac", "晚风"}};
  for (const auto& [name, title] : names) EXPECT_EQ(music::titleFromFileName(name), title) << name;
}

TEST_F(ReleaseEditorTest, TrackEditFieldsAndTheBodyInOrder) {
  // The parts are trimmed and empty ones dropped, so a field of nothing but separators gives an
  // empty list.
  const std::pair<const char*, std::vector<std::string>> splits[] = {
      {"A、B, C/ D", {"A", "B", "C", "D"}}, {"、,/ ", {}}, {"", {}}, {" 林间 ", {"林间"}}};
  for (const auto& [field, names] : splits) EXPECT_EQ(music::splitCredits(field), names) << field;

  const std::string rid = release("draft", 1);
  const std::string tid = fp.model<area_music::Model>().releases.at(rid).tids[0];
  // A reference into the fake's model: it prepares the track before the load and later shows what
  // the saves wrote.
  auto& stored = fp.model<area_music::Model>().tracks.at(tid);
  stored.declaration = "";
  stored.credits = {{"lyricist", {"甲", "乙"}}, {"composer", "不是列表"}};
  auto s = loaded(rid);
  auto t = std::make_shared<TrackEditState>(api_, *s->release->tracks[0], true);
  // The missing declaration opens as original, and the save below sends that default although
  // nobody touched the field.
  EXPECT_EQ(t->declaration, "original");
  // Names are joined with 、, one of the separators splitCredits cuts at, so an untouched field
  // goes back as the same list.
  EXPECT_EQ(t->credits[0], "甲、乙");
  EXPECT_EQ(t->credits[1], "") << "a credit that is no list opens empty";

  t->title = "";
  EXPECT_FALSE(run(t->save()));
  EXPECT_EQ(t->titleError, "给这首歌起个名字");
  EXPECT_TRUE(fp.requestsTo("PATCH", "/music/v1/studio/tracks/" + tid).empty());
  t->title = "  新名字 ";
  // Lyrics go out as typed, with their leading line breaks, while the title is trimmed.
  t->lyrics = "\n\n[00:01.00]第一句";
  t->credits[1] = "A、B, C/ D";
  t->isExplicit = true;
  EXPECT_TRUE(run(t->save()));
  EXPECT_FALSE(t->titleError);
  EXPECT_EQ(fp.requestsTo("PATCH", "/music/v1/studio/tracks/" + tid).back().body,
            R"({"title":"新名字","lyrics":"\n\n[00:01.00]第一句","explicit":true,"declaration":"original",)"
            R"("credits":{"lyricist":["甲","乙"],"composer":["A","B","C","D"],"arranger":[],"producer":[]}})");

  // Reopened from a fresh load, the track page shows the saved lyrics, and a later save
  // sends them again instead of erasing them.
  auto again = loaded(rid);
  EXPECT_EQ(again->release->tracks[0]->lyricsKind, "lrc");
  auto reopened = std::make_shared<TrackEditState>(api_, *again->release->tracks[0], true);
  EXPECT_EQ(reopened->lyrics, "\n\n[00:01.00]第一句");
  reopened->title = "又一个名字";
  EXPECT_TRUE(run(reopened->save()));
  EXPECT_EQ(stored.lyrics, "\n\n[00:01.00]第一句");

  // Under review the server refuses, and the failure reaches the page.
  fp.model<area_music::Model>().releases.at(rid).status = "reviewing";
  // An empty title makes save() return false, but a server refusal throws. The saving flag must
  // drop on this path too.
  EXPECT_THROW(run(t->save()), ApiException);
  EXPECT_FALSE(t->saving);
  music::MTrack failed;
  failed.transcodeStatus = "failed";
  EXPECT_EQ(TrackEditState(api_, failed, false).failLine(), "转码失败:文件可能损坏或格式不对。删了重传一次。");
  failed.failReason = "不是音频";
  EXPECT_EQ(TrackEditState(api_, failed, false).failLine(), "转码失败:不是音频。删了重传一次。");
}

}  // namespace
