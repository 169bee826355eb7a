// The studio's upload queue over the fake platform on the virtual clock: the size limit
// (sparse files, the refused one sends nothing), names and titles, the media id as a text
// or missing, network retries with
// their pauses, a refusal that fails at once, cancel in a pause, the operations by state,
// the 30 s removal, sign-out through the home hook, a reload after its page is gone, and a
// chunked upload cut mid-way that sends only the missing chunks again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/destinations.h"
#include "app/music/api.h"
#include "app/music/studio/music_uploads.h"
#include "app/session.h"
#include "area_music.h"
#include "area_uploads.h"
#include "shared/client/api_errors.h"
#include "support/signed_in.h"

namespace {

using music::MusicUploads;
using music::PickedAudio;
using music::TrackUploadRef;
using State = music::TrackUploadState;
using fake::Fault;
using std::chrono::seconds;

class UploadsTest : public SignedInTest {
 protected:
  UploadsTest() {
    aid = area_music::addArtist(fp, "青柠", me.id);
    const std::string tid = area_music::addTrack(fp, aid, "旧歌", 1000);
    rid = fp.model<area_music::Model>().tracks.at(tid).rid;
    fp.model<area_music::Model>().releases.at(rid).status = "draft";
    watched = q.changed.connect([this] {
      for (const TrackUploadRef& t : q.of(rid)) {
        progress.push_back(t->progress);
        // A failed attempt empties the bar before its pause.
        if (t->state == State::uploading && t->attempts > 0 && t->progress == 0.0) ++pauses;
      }
    });
  }
  // A file of `size` bytes (sparse: nothing is written).
  PickedAudio file(const std::string& name, int64_t size) {
    const std::string path = dir() + "/" + (name.empty() ? "nameless" : name);
    { std::ofstream(path, std::ios::binary); }
    std::filesystem::resize_file(path, static_cast<uintmax_t>(size));
    return {path, name};
  }
  TrackUploadRef start(const PickedAudio& f, int64_t size, std::string title = "") {
    return q.start(rid, f, size, {.declaration = "original", .onDone = [this] { ++done; }, .title = std::move(title)});
  }
  // Moves the virtual clock on.
  static void after(seconds s) {
    test_loop::advance(std::chrono::duration_cast<std::chrono::milliseconds>(s), {.each = {}, .skipIdle = true});
  }
  ~UploadsTest() override { watched.disconnect(); }
  // Waits for the run to stop or pause: a failed attempt empties the bar, then waits.
  static bool ends(const TrackUploadRef& t) {
    return test_loop::runUntil([&] { return t->state != State::uploading && t->state != State::creating; });
  }
  bool paused(int n) {
    return test_loop::runUntil([&] { return pauses >= n; });
  }
  size_t tracks() { return fp.model<area_music::Model>().releases.at(rid).tids.size(); }
  size_t uploadRequests() { return fp.requestsTo("POST", "/media/v1/upload").size(); }

  test_loop::VirtualClock clock;
  music::MusicApi api_{api};
  MusicUploads q{[this]() -> music::MusicApi& { return api_; }};
  std::string aid, rid;
  std::vector<double> progress;
  sigc::connection watched;
  int done = 0;
  int pauses = 0;
};

TEST_F(UploadsTest, SizeLimitNamesAndTitles) {
  // One byte over the limit fails at once and sends nothing; the limit itself starts.
  fp.clearRequests();
  const TrackUploadRef big = start(file("big.flac", MusicUploads::kMaxSize + 1), MusicUploads::kMaxSize + 1);
  EXPECT_EQ(big->state, State::failed);
  EXPECT_EQ(big->error, "单首最大 200MB");
  test_loop::drain();
  EXPECT_TRUE(fp.requests().empty());
  const TrackUploadRef edge = start(file("edge.flac", MusicUploads::kMaxSize), MusicUploads::kMaxSize);
  EXPECT_EQ(edge->state, State::uploading);
  EXPECT_TRUE(test_loop::runUntil([&] { return !fp.requestsTo("POST", "/media/v1/uploads").empty(); }));
  q.cancel(edge);
  test_loop::drain();
  EXPECT_EQ(q.of(rid), (std::vector<TrackUploadRef>{big}));

  // A nameless file goes as audio.m4a and, untitled, becomes "audio".
  const TrackUploadRef nameless = start(file("", 100), 100);
  EXPECT_EQ(nameless->name, "audio.m4a");
  ASSERT_TRUE(ends(nameless));
  EXPECT_EQ(nameless->state, State::done);
  EXPECT_EQ(fp.model<area_uploads::Model>().media.back().fileName, "audio.m4a");
  EXPECT_EQ(fp.model<area_music::Model>().tracks.at(fp.model<area_music::Model>().releases.at(rid).tids.back()).title,
            "audio");

  // The media id as the records read an integer: a reply that writes it as a text still
  // adds the track; a reply without one fails the task with the fixed text.
  const int64_t next = fp.nextId() + 1;  // the id the upload is stored under
  Fault asText;
  asText.replacement = fake::Reply::json({{"id", std::to_string(next)}});
  asText.runRoute = true;
  asText.remaining = 1;
  fp.fault("POST", "/media/v1/upload", asText);
  const size_t before = tracks();
  const TrackUploadRef texted = start(file("text.mp3", 100), 100);
  ASSERT_TRUE(ends(texted));
  EXPECT_EQ(texted->state, State::done);
  EXPECT_EQ(tracks(), before + 1);
  fp.fault("POST", "/media/v1/upload", Fault::reply(200, R"({"kind":"audio_source"})").times(1));
  const TrackUploadRef idless = start(file("none.mp3", 100), 100);
  ASSERT_TRUE(ends(idless));
  EXPECT_EQ(idless->state, State::failed);
  EXPECT_EQ(idless->error, "上传失败,请重试");

  const std::pair<const char*, const char*> titles[] = {
      {"live.2024.mp3", "live.2024"}, {".mp3", ".mp3"}, {"  .wav", "未命名"}, {" 晚风 ", "晚风"}, {"", "未命名"}};
  for (const auto& [name, title] : titles) EXPECT_EQ(MusicUploads::titleOf(name), title) << name;
}

TEST_F(UploadsTest, NetworkFailuresAreTriedThreeTimesWithGrowingPauses) {
  fp.fault("POST", "/media/v1/upload", Fault::dropBeforeHead().withoutRoute().times(2));
  const TrackUploadRef t = start(file("a.mp3", 1000), 1000, " 标题 ");
  ASSERT_TRUE(paused(1));
  EXPECT_EQ(uploadRequests(), 1u);
  EXPECT_EQ(t->state, State::uploading);
  after(seconds(1));
  EXPECT_EQ(uploadRequests(), 1u) << "the first pause is 2 s";
  after(seconds(1));
  ASSERT_TRUE(paused(2));
  EXPECT_EQ(uploadRequests(), 2u);
  after(seconds(3));
  EXPECT_EQ(uploadRequests(), 2u) << "the second pause is 4 s";
  after(seconds(1));
  ASSERT_TRUE(ends(t));
  EXPECT_EQ(uploadRequests(), 3u);
  EXPECT_EQ(t->state, State::done);
  EXPECT_EQ(t->attempts, 3);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(std::count(progress.begin(), progress.end(), 0.0), 3) << "at the start and after each failure";
  EXPECT_EQ(progress.back(), 1.0);
  EXPECT_EQ(fp.requestsTo("POST", "/music/v1/studio/releases/" + rid + "/tracks").back().jsonBody()["title"], " 标题 ");

  // Three drops fail the task with the network's message; retry runs a fresh three.
  fp.fault("POST", "/media/v1/upload", Fault::dropBeforeHead().withoutRoute().times(5));
  const TrackUploadRef f = start(file("b.mp3", 1000), 1000);
  ASSERT_TRUE(paused(3));
  after(seconds(2));
  ASSERT_TRUE(paused(4));
  after(seconds(4));
  ASSERT_TRUE(ends(f));
  EXPECT_EQ(f->state, State::failed);
  EXPECT_EQ(f->attempts, 3);
  EXPECT_EQ(f->error, api_errors::kClient);
  q.retry(f, [this] { done += 10; });
  ASSERT_TRUE(paused(5));
  after(seconds(2));
  ASSERT_TRUE(paused(6));
  after(seconds(4));
  ASSERT_TRUE(ends(f));
  EXPECT_EQ(f->attempts, 3);
  EXPECT_EQ(f->state, State::done) << "the fourth and fifth drops are used up by the fresh run";
  EXPECT_EQ(done, 11);
}

TEST_F(UploadsTest, RefusalsFailAtOnceAndCancelInAPauseEndsTheRun) {
  fp.fault("POST", "/media/v1/upload", Fault::reply(413, R"({"detail":"文件太大了"})").times(1));
  const TrackUploadRef t = start(file("a.mp3", 10), 10);
  ASSERT_TRUE(ends(t));
  EXPECT_EQ(t->state, State::failed);
  EXPECT_EQ(t->error, "文件太大了");
  EXPECT_EQ(t->attempts, 1);
  // A refused track: the upload stays, the add fails with the server's message.
  const TrackUploadRef other = q.start("mr0000000000", file("b.mp3", 10), 10, {.declaration = "original"});
  ASSERT_TRUE(ends(other));
  EXPECT_EQ(other->state, State::failed);
  EXPECT_FALSE(other->error.value_or("").empty());

  // A file that cannot be read: failed at once with the general message, nothing sent.
  const TrackUploadRef gone = q.start(rid, {dir() + "/missing.mp3", "missing.mp3"}, 10, {.declaration = "original"});
  ASSERT_TRUE(ends(gone));
  EXPECT_EQ(gone->error, "上传失败,请重试");
  EXPECT_EQ(gone->attempts, 1);

  fp.fault("POST", "/media/v1/upload", Fault::dropBeforeHead().withoutRoute().times(1));
  const TrackUploadRef inPause = start(file("c.mp3", 10), 10);
  ASSERT_TRUE(paused(1));
  q.cancel(inPause);
  EXPECT_EQ(inPause->state, State::cancelled);
  after(seconds(10));
  EXPECT_EQ(uploadRequests(), 3u) << "no attempt after the pause";
  EXPECT_EQ(done, 0);
  EXPECT_EQ(tracks(), 1u);
}

TEST_F(UploadsTest, OperationsByState) {
  struct Case {
    State state;
    bool dismissRemoves, retryRuns;
  } cases[] = {
      {State::uploading, false, false}, {State::creating, false, false}, {State::done, true, false},
      {State::failed, true, true},      {State::cancelled, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    fp.fault("POST", "/media/v1/upload", Fault::reply(500, R"({"detail":"坏了"})").times(1));
    const TrackUploadRef big = start(file("x.mp3", 10), 10);
    ASSERT_TRUE(ends(big));
    big->state = c.state;
    q.dismiss(big);
    EXPECT_EQ(q.of(rid).empty(), c.dismissRemoves);
    q.retry(big, nullptr);
    EXPECT_EQ(big->state == State::uploading && c.state != State::uploading, c.retryRuns);
    if (c.retryRuns) q.cancel(big);  // the run sees it when its request returns
    big->state = c.state;
    q.cancel(big);  // any state leaves the list
    EXPECT_TRUE(q.of(rid).empty());
    EXPECT_EQ(big->state, c.state == State::uploading || c.state == State::creating ? State::cancelled : c.state);
    test_loop::drain();
  }
}

TEST_F(UploadsTest, DoneTaskLeavesAfterThirtySecondsAndOnDoneAfterThePageIsGone) {
  auto page = std::make_shared<int>(0);
  const TrackUploadRef t = q.start(rid, file("a.mp3", 10), 10, {.declaration = "authorized", .onDone = [w = std::weak_ptr<int>(page)] {
                                     if (auto p = w.lock()) ++*p;
                                   }});
  page.reset();  // the page closed while its upload ran
  ASSERT_TRUE(ends(t));
  EXPECT_EQ(t->state, State::done);
  EXPECT_EQ(q.of(rid).size(), 1u);
  EXPECT_EQ(t->progress, 1.0);
  after(seconds(29));
  EXPECT_EQ(q.of(rid).size(), 1u);
  after(seconds(1));
  EXPECT_TRUE(q.of(rid).empty());
  EXPECT_EQ(tracks(), 2u);
}

TEST_F(UploadsTest, SignOutClearsTheAppQueueThroughTheHook) {
  session::setRootApi(&api);
  Destinations::Home h = destinations::installed().home;
  ASSERT_TRUE(h.musicUploadsClear);
  MusicUploads& app = MusicUploads::instance();
  const TrackUploadRef running = app.start(rid, file("a.mp3", 10), 10, {.declaration = "original"});
  const TrackUploadRef failed = app.start(rid, file("b.mp3", MusicUploads::kMaxSize + 1), MusicUploads::kMaxSize + 1,
                                          {.declaration = "original"});
  h.musicUploadsClear();
  EXPECT_EQ(app.size(), 0u);
  EXPECT_EQ(running->state, State::cancelled);
  EXPECT_EQ(failed->state, State::failed);
  test_loop::runUntil([&] { return !fp.requestsTo("POST", "/media/v1/upload").empty(); });
  test_loop::drain();
  EXPECT_EQ(tracks(), 1u) << "the one-request upload returned, and the run added nothing";
  session::setRootApi(nullptr);
}

TEST_F(UploadsTest, ChunkedUploadCutMidwayResendsOnlyTheMissingChunks) {
  const int64_t size = 4194304LL * 3 + 5;  // four chunks
  // Twice: the HTTP library itself sends a request again once over a fresh connection.
  fp.fault("PUT", "/media/v1/uploads/{id}/chunks/2", Fault::dropBeforeHead().withoutRoute().times(2));
  const TrackUploadRef t = start(file("long.wav", size), size);
  ASSERT_TRUE(paused(1));
  after(seconds(2));
  ASSERT_TRUE(ends(t));
  EXPECT_EQ(t->state, State::done);
  EXPECT_EQ(fp.requestsTo("POST", "/media/v1/uploads").size(), 2u);
  const auto& up = fp.model<area_uploads::Model>().uploads;
  ASSERT_EQ(up.size(), 1u);
  for (const auto& [index, n] : up.begin()->second.puts) EXPECT_EQ(n, 1) << "chunk " << index;
  EXPECT_EQ(fp.requestsTo("PUT", "/media/v1/uploads/" + up.begin()->first + "/chunks/0").size(), 1u);
  EXPECT_EQ(up.begin()->second.puts.size(), 4u);
}

}  // namespace
