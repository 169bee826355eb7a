// The background part uploads against the fake platform, on the virtual clock where
// waits matter.
#include <gtest/gtest.h>

#include "app/destinations.h"
#include "area_uploads.h"
#include "area_video.h"
#include "shared/client/api_errors.h"
#include "uploads_fixture.h"

namespace {

using namespace std::chrono_literals;
using fake::Fault;
using video::UploadRef;
using video::UploadState;

// 1024 * 1024 * 1024 bytes, the largest size start() accepts; one byte more is refused.
constexpr int64_t kGiB = 1073741824;
constexpr int64_t kThreeChunks = 9 * 1024 * 1024;  // above 8 MiB: 4 + 4 + 1 MiB
constexpr const char* kChunkPath = "/media/v1/uploads/{id}/chunks/{n}";

// Reads the fake platform's own record, so it counts parts that were really attached, not what the
// client believes. A vid the platform doesn't know makes at() throw.
size_t partsOf(fake::FakePlatform& p, const std::string& vid) {
  return p.model<area_video::Model>().videos.at(vid).parts.size();
}

TEST_F(UploadsTest, SmallFileUploadsAttachesAndIsDismissedAfter30s) {
  test_loop::VirtualClock clock;
  const std::string vid = newDraft();
  int notified = 0;
  const Listening c = listen([&] { ++notified; });
  // An empty name is written to disk as "unnamed" but handed on empty, so the task has to supply
  // the fallback name checked below, which also reaches the server.
  const UploadRef t = uploads.start(vid, file("", 2048), 2048);
  EXPECT_EQ(t->name, "video.mp4");
  ASSERT_TRUE(reaches(t, UploadState::done));
  EXPECT_EQ(t->progress, 1.0);
  EXPECT_EQ(t->attempts, 1);
  EXPECT_GE(notified, 3);  // uploading, progress, attaching, done
  EXPECT_EQ(partsOf(fp, vid), 1u);
  const auto& media = fp.model<area_uploads::Model>().media;
  ASSERT_EQ(media.size(), 1u);
  EXPECT_EQ(media[0].fileName, "video.mp4");
  EXPECT_EQ(media[0].kind, "video_source");
  EXPECT_FALSE(uploads.busy(vid));

  // Steps of one second let timers that fall due on the way run in order. A done task is still
  // listed at 29 s and gone once the 30th second has passed.
  test_loop::advance(29s, {.step = 1000ms});
  EXPECT_EQ(uploads.of(vid).size(), 1u);
  test_loop::advance(1s);
  EXPECT_TRUE(uploads.of(vid).empty());
}

TEST_F(UploadsTest, OneGiBStartsOneByteMoreSendsNothing) {
  const std::string vid = newDraft();
  const video::PickedFile big = file("big.mp4", kGiB + 1);
  // Drops the request that made the draft, so the empty request list below speaks for the refused
  // upload alone.
  fp.clearRequests();
  int notified = 0;
  const Listening c = listen([&] { ++notified; });
  // The refusal happens inside start(): the task comes back already failed, after a single
  // notification and without the loop running.
  const UploadRef refused = uploads.start(vid, big, kGiB + 1);
  EXPECT_EQ(refused->state, UploadState::failed);
  EXPECT_EQ(refused->error, "单个分 P 最大 1GB");
  EXPECT_EQ(notified, 1);
  // A retry repeats the size check: still refused, still nothing sent.
  uploads.retry(refused);
  test_loop::settle();
  EXPECT_EQ(refused->state, UploadState::failed);
  EXPECT_TRUE(fp.requests().empty());

  // The size passed in is what gets checked. The file on disk is still one byte over the limit,
  // yet declared as exactly 1 GiB it starts.
  const UploadRef t = uploads.start(vid, big, kGiB);
  ASSERT_TRUE(test_loop::runUntil([&] { return seen("PUT", "/media/v1/uploads/") >= 1; }));
  EXPECT_EQ(t->state, UploadState::uploading);
  uploads.cancel(t);
  EXPECT_EQ(t->state, UploadState::cancelled);
  test_loop::settle(200ms);
  // One more chunk may already be on its way when the cancel arrives, so up to two are allowed,
  // far fewer than a whole GiB would need.
  EXPECT_LE(seen("PUT", "/media/v1/uploads/"), 2u);
  // A cancelled task leaves the queue at once, while the refused one stays listed until it is
  // retried or dismissed.
  EXPECT_EQ(uploads.of(vid), std::vector<UploadRef>{refused});
}

TEST_F(UploadsTest, NetworkFailuresAreRetriedAfter2And4Seconds) {
  test_loop::VirtualClock clock;
  const std::string vid = newDraft();
  // The connection drops before any reply and the route does not run, so the server keeps nothing
  // of these two attempts. The third gets through.
  fp.fault("POST", "/media/v1/uploads", Fault::dropBeforeHead().withoutRoute().times(2));
  std::vector<std::pair<int, int64_t>> starts;  // attempt, virtual ms
  const auto t0 = kv_clock::nowMs();
  UploadRef t;
  // t is still null while start() runs, so notifications from inside it are skipped. Afterwards
  // one entry is kept for each new attempt number, with the virtual time of its first
  // notification.
  const Listening c = listen([&] {
    if (t && (starts.empty() || starts.back().first != t->attempts)) starts.push_back({t->attempts, kv_clock::nowMs() - t0});
  });
  t = uploads.start(vid, file("a.mp4", kThreeChunks), kThreeChunks);
  // The first attempt has to be on record before the clock moves, or its entry would carry a later
  // time or be missing.
  ASSERT_TRUE(test_loop::runUntil([&] { return t->attempts == 1 && !starts.empty(); }));
  test_loop::advance(10s);
  ASSERT_TRUE(reaches(t, UploadState::done));
  EXPECT_EQ(t->attempts, 3);
  ASSERT_GE(starts.size(), 3u);
  // The waits add up: attempt 2 begins after 2 s, attempt 3 another 4 s later, at 2000 + 4000 =
  // 6000 ms.
  EXPECT_EQ(starts[1], (std::pair<int, int64_t>{2, 2000}));
  EXPECT_EQ(starts[2], (std::pair<int, int64_t>{3, 6000}));
  EXPECT_EQ(partsOf(fp, vid), 1u);
}

TEST_F(UploadsTest, ThirdNetworkFailureFailsWithItsMessage) {
  test_loop::VirtualClock clock;
  const std::string vid = newDraft();
  // Without times() the fault stays in force, so all three attempts are dropped.
  fp.fault("POST", "/media/v1/uploads", Fault::dropBeforeHead().withoutRoute());
  const UploadRef t = uploads.start(vid, file("a.mp4", kThreeChunks), kThreeChunks);
  // Covers both waits, 2 + 4 = 6 s. There is no wait after the third failure.
  test_loop::advance(7s);
  ASSERT_TRUE(reaches(t, UploadState::failed));
  EXPECT_EQ(t->attempts, 3);
  EXPECT_EQ(t->error, api_errors::kClient);  // what the client makes of a dropped connection
  EXPECT_EQ(seen("POST", "/media/v1/uploads"), 3u);
}

TEST_F(UploadsTest, RefusalAndUnreadableFileFailAtOnce) {
  test_loop::VirtualClock clock;
  const std::string vid = newDraft();
  // A small file goes up in one POST to this path, while one above 8 MiB opens a session under
  // /media/v1/uploads. A reply with a status is a refusal, not a network failure, so it is not
  // tried again and its detail becomes the error text.
  fp.fault("POST", "/media/v1/upload", Fault::reply(413, R"({"detail": "文件太大"})").times(1));
  const UploadRef refused = uploads.start(vid, file("a.mp4", 1000), 1000);
  ASSERT_TRUE(reaches(refused, UploadState::failed));
  EXPECT_EQ(refused->error, "文件太大");
  EXPECT_EQ(refused->attempts, 1);

  // Not a network failure, though the file cannot be read: no waits, the fixed text.
  const UploadRef unreadable = uploads.start(vid, {dir() + "/gone.mp4", "gone.mp4"}, kThreeChunks);
  ASSERT_TRUE(reaches(unreadable, UploadState::failed));
  EXPECT_EQ(unreadable->error, "上传失败,请重试");
  EXPECT_EQ(unreadable->attempts, 1);
  EXPECT_EQ(partsOf(fp, vid), 0u);
}

// The listener cancels from inside the queue's own notification, so cancel() has to work while the
// upload is in the middle of reporting progress.
TEST_F(UploadsTest, CancelDuringChunksReadsNoMoreAndAttachesNothing) {
  const std::string vid = newDraft();
  UploadRef t;
  bool cancelled = false;
  const Listening c = listen([&] {
    // After the first chunk: the next one must never be read.
    if (t && !cancelled && t->progress > 0) {
      // Set before cancel(), so that a notification sent by the cancel itself would not cancel a
      // second time.
      cancelled = true;
      uploads.cancel(t);
    }
  });
  t = uploads.start(vid, file("a.mp4", kThreeChunks), kThreeChunks);
  ASSERT_TRUE(test_loop::runUntil([&] { return cancelled; }));
  test_loop::settle(300ms);
  EXPECT_EQ(t->state, UploadState::cancelled);
  EXPECT_FALSE(t->error);
  EXPECT_TRUE(uploads.of(vid).empty());
  EXPECT_EQ(seen("PUT", "/media/v1/uploads/"), 1u);
  // With its trailing slash the prefix matches requests below a video, such as the attach. Making
  // the draft does not add to the count.
  EXPECT_EQ(seen("POST", "/video/v1/videos/"), 0u);
  EXPECT_EQ(partsOf(fp, vid), 0u);
}

// A task cancelled during a retry wait and retried at once: the old run wakes to find a
// newer one and stops, so the part is sent and attached once.
TEST_F(UploadsTest, RetriedTaskLeavesItsOldRunBehind) {
  test_loop::VirtualClock clock;
  const std::string vid = newDraft();
  fp.fault("POST", "/media/v1/upload", Fault::dropBeforeHead().withoutRoute().times(1));
  const UploadRef t = uploads.start(vid, file("a.mp4", 4096), 4096);
  ASSERT_TRUE(test_loop::runUntil([&] { return seen("POST", "/media/v1/upload") == 1; }));
  test_loop::settle(200ms);  // the drop is seen: the run waits out its 2 s
  ASSERT_EQ(t->state, UploadState::uploading);
  // Cancel and retry follow each other without the loop running between them, so the old run is
  // still asleep in its wait when the new one starts.
  uploads.cancel(t);
  uploads.retry(t);
  ASSERT_TRUE(reaches(t, UploadState::done));
  EXPECT_EQ(uploads.of(vid), std::vector<UploadRef>{t});
  // Goes past the old run's 2 s wait, so it wakes while the test is still watching. If it carried
  // on, the counts below would show a third upload or a second attach.
  test_loop::advance(3s, {.step = 500ms});
  EXPECT_EQ(t->state, UploadState::done);
  EXPECT_EQ(t->attempts, 1);
  EXPECT_EQ(seen("POST", "/media/v1/upload"), 2u);
  EXPECT_EQ(seen("POST", "/video/v1/videos/"), 1u);
  EXPECT_EQ(partsOf(fp, vid), 1u);
}

// A retry takes effect from failed and cancelled, a dismissal from those two and from done. In the
// other states both calls leave the task as it is.
TEST_F(UploadsTest, RetryAndDismissByState) {
  struct Case {
    UploadState state;
    bool retried, dismissed;
  };
  const Case cases[] = {{UploadState::uploading, false, false},
                        {UploadState::attaching, false, false},
                        {UploadState::done, false, true},
                        {UploadState::failed, true, true},
                        {UploadState::cancelled, true, true}};
  const std::string vid = newDraft();
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    // A task that cannot run (its file is gone), then put into the state under test.
    const UploadRef t = uploads.start(vid, {dir() + "/none.mp4", "none.mp4"}, 10);
    ASSERT_TRUE(reaches(t, UploadState::failed));
    // Written straight into the shared task. Nothing of it is running at this point, so the state
    // stays until retry() or dismiss() reacts to it.
    t->state = c.state;
    const size_t before = seen("POST", "/media/v1/upload");
    uploads.retry(t);
    if (c.retried) {
      EXPECT_EQ(t->attempts, 1);
      ASSERT_TRUE(reaches(t, UploadState::failed));
      EXPECT_EQ(uploads.of(vid).size(), 1u);
    } else {
      EXPECT_EQ(t->state, c.state);
    }
    EXPECT_EQ(seen("POST", "/media/v1/upload"), before);  // nothing could be read to send
    uploads.dismiss(t);
    EXPECT_EQ(uploads.of(vid).empty(), c.dismissed);
    // Removes the tasks that refused to be dismissed, so the next case starts from an empty queue.
    uploads.clear();
  }
}

TEST_F(UploadsTest, ProgressWeightedBySize) {
  const std::string vid = newDraft();
  const UploadRef a = uploads.start(vid, {dir() + "/x", "x"}, 100000000);
  const UploadRef b = uploads.start(vid, {dir() + "/y", "y"}, 300000000);
  ASSERT_TRUE(reaches(a, UploadState::failed));
  ASSERT_TRUE(reaches(b, UploadState::failed));
  // Failed tasks do not count towards progress, and with no other tasks there is no value at all,
  // not a zero.
  EXPECT_FALSE(uploads.progressOf(vid));
  a->state = UploadState::uploading;
  a->progress = 0.5;
  b->state = UploadState::attaching;
  // (100 MB * 0.5 + 300 MB * 0) / 400 MB = 0.125. The attaching task counts with its full size,
  // and its progress is still 0.
  EXPECT_DOUBLE_EQ(*uploads.progressOf(vid), 0.125);
  EXPECT_TRUE(uploads.busy(vid));
  EXPECT_FALSE(uploads.progressOf("other"));
  // With a total size of zero there is nothing to weigh by, and the result is 0 instead of a
  // division by zero.
  a->size = b->size = 0;
  EXPECT_EQ(uploads.progressOf(vid), 0.0);
  a->state = b->state = UploadState::failed;  // nothing of theirs runs
}

TEST_F(UploadsTest, SignOutCancelsAndEmpties) {
  // Goes through the installed hook instead of calling the queue, so the wiring that empties it
  // from outside is covered too.
  const Destinations::Home hooks = destinations::installed().home;
  ASSERT_TRUE(hooks.videoUploadsClear);
  const std::string vid = newDraft();
  const UploadRef t = uploads.start(vid, file("a.mp4", kThreeChunks), kThreeChunks);
  const UploadRef failed = uploads.start(vid, {dir() + "/none", "none"}, 10);
  ASSERT_TRUE(reaches(failed, UploadState::failed));
  hooks.videoUploadsClear();
  // The queue has let go of the task, but the test's own reference keeps it alive to show its last
  // state.
  EXPECT_EQ(t->state, UploadState::cancelled);
  EXPECT_TRUE(uploads.tasks().empty());
  test_loop::settle(300ms);
  EXPECT_EQ(partsOf(fp, vid), 0u);
}

TEST_F(UploadsTest, LostAttachReplyAttachesOnceWithoutResending) {
  test_loop::VirtualClock clock;
  const std::string vid = newDraft();
  // The part is made, its reply lost: the next attempt attaches the same media again.
  fp.fault("POST", "/video/v1/videos/{vid}/parts", Fault::dropBeforeHead().times(1));
  const UploadRef t = uploads.start(vid, file("a.mp4", kThreeChunks), kThreeChunks);
  // Waits for the first attach request before moving the clock. The 3 s that follow then cover the
  // 2 s wait before attempt 2.
  ASSERT_TRUE(test_loop::runUntil([&] { return t->attempts == 1 && seen("POST", "/video/v1/videos/") == 1; }));
  test_loop::advance(3s);
  ASSERT_TRUE(reaches(t, UploadState::done));
  EXPECT_EQ(t->attempts, 2);
  EXPECT_EQ(seen("POST", "/video/v1/videos/"), 2u);
  EXPECT_EQ(seen("PUT", "/media/v1/uploads/"), 3u);  // the source went once
  EXPECT_EQ(fp.model<area_uploads::Model>().media.size(), 1u);
  // The platform saw two attach requests for the same media and still holds one part, so repeating
  // an attach adds no duplicate.
  EXPECT_EQ(partsOf(fp, vid), 1u);
}

TEST_F(UploadsTest, FailedWhileAttachingARetryOnlyAttaches) {
  test_loop::VirtualClock clock;
  const std::string vid = newDraft();
  // Every attempt loses its connection while attaching: the task fails holding the media.
  fp.fault("POST", "/video/v1/videos/{vid}/parts", Fault::dropBeforeHead().withoutRoute().times(3));
  const UploadRef t = uploads.start(vid, file("a.mp4", kThreeChunks), kThreeChunks);
  ASSERT_TRUE(test_loop::runUntil([&] { return seen("POST", "/video/v1/videos/") == 1; }));
  test_loop::advance(7s);
  ASSERT_TRUE(reaches(t, UploadState::failed));
  EXPECT_EQ(t->attempts, 3);
  // The media id outlives the failure. It is what lets the retry skip the upload and go straight
  // to attaching.
  ASSERT_TRUE(t->mediaId.has_value());
  const int64_t media = *t->mediaId;
  EXPECT_EQ(partsOf(fp, vid), 0u);
  uploads.retry(t);
  ASSERT_TRUE(reaches(t, UploadState::done));
  EXPECT_EQ(t->attempts, 1);
  EXPECT_EQ(t->mediaId, media);
  EXPECT_EQ(seen("POST", "/video/v1/videos/"), 4u);
  EXPECT_EQ(seen("POST", "/media/v1/uploads"), 2u);  // one source session: its start and its completion
  EXPECT_EQ(seen("PUT", "/media/v1/uploads/"), 3u);  // nor its chunks
  EXPECT_EQ(partsOf(fp, vid), 1u);
}

// A refused attach is treated differently from a lost connection: the retry uploads the file
// again, which is why two upload requests are counted at the end.
TEST_F(UploadsTest, RetryAfterRefusedAttachStartsOver) {
  const std::string vid = newDraft();
  fp.fault("POST", "/video/v1/videos/{vid}/parts", Fault::reply(422, R"({"detail": "一个视频最多 10 P"})").times(1));
  const UploadRef t = uploads.start(vid, file("a.mp4", 4096), 4096);
  ASSERT_TRUE(reaches(t, UploadState::failed));
  EXPECT_EQ(t->error, "一个视频最多 10 P");
  uploads.retry(t);
  ASSERT_TRUE(reaches(t, UploadState::done));
  EXPECT_EQ(seen("POST", "/media/v1/upload"), 2u);
  EXPECT_EQ(partsOf(fp, vid), 1u);
}

}  // namespace
