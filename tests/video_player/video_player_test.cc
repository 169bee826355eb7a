// The video channel on real GStreamer, through the app's VideoPlayer, with media the
// fake platform makes and serves.
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <chrono>

#include "audio_player/video_player_channel.h"
#include "runtime/channel.h"
#include "runtime/navigator.h"
#include "shared/kit/video_surface.h"
#include "support/main_loop.h"
#include "support/window.h"
#include "video_player/video_fixture.h"

namespace {

using fake_media::Clip;
using fake_media::Format;
using video_player::VideoPlayer;
using video_player::VideoPlayerValue;
using Value = const VideoPlayerValue&;

// The tests below expect this clip to be 360 px high and about 20 s long.
constexpr Clip kClip{Format::webm, 360, 20};
constexpr int64_t kFrameMs = 34;  // one frame at 30 fps, rounded up

class VideoPlayerTest : public video_fixture::VideoTest {};

// The steady clock never jumps when the system time is set, so measured rates stay true.
long long nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Position gained per real millisecond over about `ms`.
double positionRate(VideoPlayer& p, int ms) {
  // Real time is measured and not taken from `ms`, because the spin may run over: 2100 ms of
  // position in 2100 ms is still a rate of 1.0.
  const long long t0 = nowMs();
  const int64_t p0 = p.value().positionMs;
  test_loop::spin(std::chrono::milliseconds(ms));
  return double(p.value().positionMs - p0) / double(nowMs() - t0);
}

TEST_F(VideoPlayerTest, PicturesReachTheSurfaceAndAreNotBlack) {
  auto p = opened(kClip);
  EXPECT_EQ(p->value().width, 640);
  EXPECT_EQ(p->value().height, 360);
  EXPECT_GE(p->value().durationMs, 19'900);
  EXPECT_EQ(failureOf(p->play()), "");
  ASSERT_TRUE(waitFor(*p, [](Value v) { return v.isPlaying && v.positionMs > 500; }));

  navigator::gtkmmReady("");
  Gtk::Window win;
  video_surface::VideoSurface surface(&frames);
  surface.setFit(video_surface::Fit::contain);
  // The window has the clip's 16:9 shape, 640x360 halved, so `contain` leaves no black bars to
  // lower the lit share.
  win.set_default_size(320, 180);
  win.add(surface);
  win.show_all();
  surface.setSource(p->frameId());
  ASSERT_TRUE(test_loop::runUntil([&] { return surface.videoSize().width == 640 && surface.get_allocated_width() == 320; }));
  EXPECT_TRUE(test_loop::runUntil([&] {
    test_window::settle();  // laid out before it is drawn
    return litShare(surface) > 0.6;
  }));
  test_window::screenshot(win, "video_player_surface");
}

TEST_F(VideoPlayerTest, SeekLandsWithinAFrameAndPlaysOnFromThere) {
  auto p = opened(kClip);
  EXPECT_EQ(failureOf(p->seekTo(2000)), "");
  EXPECT_NEAR(double(p->value().positionMs), 2000, kFrameMs);
  // The flushing seek refills the stream's buffer; on a busy machine that ends after the
  // seek has landed.
  EXPECT_TRUE(waitFor(*p, [](Value v) { return !v.isBuffering; }));
  EXPECT_EQ(failureOf(p->play()), "");
  ASSERT_TRUE(waitFor(*p, [](Value v) { return v.positionMs > 2300; }));
  // The upper bound shows that playback went on from the seek's target and did not jump far ahead.
  EXPECT_LT(p->value().positionMs, 5000);
}

TEST_F(VideoPlayerTest, RateTwoDoublesThePositionRate) {
  auto p = opened(kClip);
  EXPECT_EQ(failureOf(p->play()), "");
  ASSERT_TRUE(waitFor(*p, [](Value v) { return v.positionMs > 400; }));
  const double normal = positionRate(*p, 2000);
  EXPECT_EQ(failureOf(p->setPlaybackSpeed(2.0)), "");
  // Leaves the change of speed out of the measurement, which should cover steady playback only.
  test_loop::spin(std::chrono::milliseconds(300));
  const double fast = positionRate(*p, 2000);
  EXPECT_NEAR(normal, 1.0, 0.25);
  // Dividing by the normal rate cancels a steady error of the machine: 1.9 against 0.95 still
  // gives 2.0.
  EXPECT_NEAR(fast / normal, 2.0, 0.4);
}

TEST_F(VideoPlayerTest, TheEndIsReportedOnceAndPlayStartsOver) {
  auto p = opened(kClip);
  const int64_t duration = p->value().durationMs;
  // For a length of 20000 ms this lands at 18800, so the end comes after little more than a second
  // of playing.
  EXPECT_EQ(failureOf(p->seekTo(duration - 1200)), "");
  EXPECT_EQ(failureOf(p->play()), "");
  ASSERT_TRUE(waitFor(*p, [](Value v) { return v.isCompleted; }));
  // Time for a second "ended" event to arrive, which the count below would then show.
  test_loop::spin(std::chrono::milliseconds(800));
  EXPECT_EQ(eventsNamed("ended").size(), 1u);
  EXPECT_FALSE(p->value().isPlaying);
  EXPECT_NEAR(double(p->value().positionMs), double(duration), 100);

  EXPECT_EQ(failureOf(p->play()), "");
  // The position was near the clip's end before, so a value under 3000 can only come from starting
  // over.
  ASSERT_TRUE(waitFor(*p, [](Value v) { return v.isPlaying && !v.isCompleted && v.positionMs > 0 && v.positionMs < 3000; }));
}

TEST_F(VideoPlayerTest, ATrickledStreamBuffersThenPlays) {
  fake.fault("GET", fake_media::path(kClip), fake::Fault::trickle(8 * 1024, std::chrono::milliseconds(40)));
  auto p = VideoPlayer::network(url(kClip));
  std::vector<bool> buffering;
  // Records changes only: true, true, false is kept as true, false. It listens before
  // `initialize`, so that buffering during the opening is seen too.
  auto watch = p->listen([&] {
    if (buffering.empty() || buffering.back() != p->value().isBuffering) buffering.push_back(p->value().isBuffering);
  });
  EXPECT_EQ(failureOf(p->initialize()), "");
  EXPECT_EQ(failureOf(p->play()), "");
  ASSERT_TRUE(waitFor(*p, [](Value v) { return !v.isBuffering && v.positionMs > 1000; }, 40));
  // The listener writes to a local vector, and the searches below need it to stay unchanged.
  watch.disconnect();
  // Finds the first time buffering was on, then asks for an "off" after it. A leading false, from
  // before the stream was opened, does not count as recovery.
  const auto firstShort = std::find(buffering.begin(), buffering.end(), true);
  ASSERT_NE(firstShort, buffering.end()) << "never buffering";
  EXPECT_NE(std::find(firstShort, buffering.end(), false), buffering.end());
  EXPECT_FALSE(eventsNamed("buffering").empty());
}

TEST_F(VideoPlayerTest, BrokenStreamsFailToOpen) {
  const std::string dropped = fake_media::path(kClip);
  // The fault is set on the path of `kClip` alone; the other two cases use formats with addresses
  // of their own.
  fake.fault("GET", dropped, fake::Fault::dropAfterHead());
  struct Case {
    const char* name;
    std::string url;
  } cases[] = {
      {"404", url({Format::missing, 360, 20})},
      {"truncated", url({Format::truncated, 360, 10})},
      {"dropped", fake.origin() + dropped},
  };
  const int before = video_player_channel::livePipelines();
  for (const auto& c : cases) {
    auto p = VideoPlayer::network(c.url);
    EXPECT_EQ(failureOf(p->initialize()), "open_failed") << c.name;
    EXPECT_FALSE(p->value().isInitialized) << c.name;
    // A player whose opening failed must still be disposable without an error.
    EXPECT_EQ(failureOf(p->dispose()), "") << c.name;
  }
  // Polled, since a pipeline may end after the reply to `dispose`. Comparing with the count from
  // before the loop shows that no case left one behind.
  EXPECT_TRUE(test_loop::runUntil([&] { return video_player_channel::livePipelines() == before; }));
}

// Only http and https ever reach playbin: the app refuses other schemes before asking,
// the plugin refuses them again, and a playlist cannot smuggle a local file in.
TEST_F(VideoPlayerTest, OnlyWebAddressesAreOpened) {
  for (const char* u : {"file:///etc/hostname", "smb://host/share/a.webm", "rtmp://cam.example/live/1", "/etc/hostname"}) {
    auto p = VideoPlayer::network(u);
    EXPECT_EQ(failureOf(p->initialize()), video_player::kRefusedUrl) << u;
  }
  // No pipeline and no state event: the address was refused before anything was built for it.
  EXPECT_EQ(video_player_channel::livePipelines(), 0);
  EXPECT_TRUE(eventsNamed("state").empty());

  // Asks the plugin directly, past `VideoPlayer`, whose own check would answer first and hide the
  // plugin's.
  for (const char* u : {"file:///etc/hostname", "smb://host/share/a.webm"}) {
    kvembed::Reply reply;
    bool answered = false;
    plugins.invoke(video_player::kChannel, "open", {{"playerId", "direct"}, {"url", u}, {"frameId", "f"}},
                   [&](kvembed::Reply r) {
                     reply = std::move(r);
                     answered = true;
                   });
    // The reply comes through the main loop, and its callback writes to the locals above.
    ASSERT_TRUE(test_loop::runUntil([&] { return answered; }));
    EXPECT_FALSE(reply.ok) << u;
    EXPECT_EQ(reply.error.code, "refused_url") << u;
  }

  const std::string hls = fake_media::path({Format::hls, 360, 10});
  const std::string localSegment = std::string(KV_BINARY_DIR) + "/fake_media/hls-360p-10s/seg00000.ts";
  // The playlist itself comes over http, so its address passes the scheme check. Only the segment
  // inside it names a local file, and that must make the opening fail.
  fake.route("GET", "/evil/index.m3u8", [localSegment](fake::Request&) {
    return fake::Reply::text(200,
                             "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nfile://" + localSegment +
                                 "\n#EXT-X-ENDLIST\n",
                             "application/vnd.apple.mpegurl");
  });
  auto p = VideoPlayer::network(fake.origin() + "/evil/index.m3u8");
  EXPECT_EQ(failureOf(p->initialize()), "open_failed");
  // No frame was published either, so nothing of the local file was shown.
  EXPECT_EQ(frames.latest(p->frameId()), nullptr);
}

TEST_F(VideoPlayerTest, H264AndAdaptiveStreamsPlay) {
  // One clip each for MP4, HLS and DASH. Each player is disposed before the next is opened, and
  // the frame's height shows that the picture is the requested clip's.
  for (const Clip& c : {Clip{Format::mp4, 480, 20}, Clip{Format::hls, 360, 10}, Clip{Format::dash, 360, 10}}) {
    const std::string u = url(c);
    auto p = VideoPlayer::network(u);
    ASSERT_EQ(failureOf(p->initialize()), "") << u;
    EXPECT_EQ(failureOf(p->play()), "") << u;
    EXPECT_TRUE(waitFor(*p, [](Value v) { return v.positionMs > 1000; })) << u;
    const auto frame = frames.latest(p->frameId());
    ASSERT_NE(frame, nullptr) << u;
    EXPECT_EQ(frame->height, c.height) << u;
    EXPECT_EQ(failureOf(p->dispose()), "") << u;
  }
}

TEST_F(VideoPlayerTest, DisposeWhileOpeningLeavesNoPipeline) {
  // Holds back the response for 4 s, so the player is still opening when it is disposed.
  fake.fault("GET", fake_media::path(kClip), fake::Fault::lateHead(std::chrono::milliseconds(4000)));
  auto p = VideoPlayer::network(url(kClip));
  std::string openFailure = "pending";
  // The coroutine gets the player and the result pointer as parameters, which are copied into its
  // frame. Captures would die with the temporary lambda at the end of this statement, while the
  // coroutine is still suspended.
  detach([](std::shared_ptr<VideoPlayer> p, std::string* out) -> Task<void> {
    try {
      co_await p->initialize();
      *out = "";
    } catch (const channel::PlatformError& e) {
      *out = e.code;
    }
  }(p, &openFailure));
  // Waits until opening has really begun; disposing earlier would not test a pipeline under
  // construction.
  ASSERT_TRUE(test_loop::runUntil([] { return video_player_channel::livePipelines() == 1; }));
  test_loop::spin(std::chrono::milliseconds(200));
  EXPECT_EQ(openFailure, "pending");
  EXPECT_EQ(failureOf(p->dispose()), "");
  EXPECT_TRUE(test_loop::runUntil([] { return video_player_channel::livePipelines() == 0; }));
  // The suspended `initialize` must end with an error and not hang. Waiting for it also keeps
  // `openFailure` alive until the coroutine has written to it.
  EXPECT_TRUE(test_loop::runUntil([&] { return openFailure != "pending"; }));
  EXPECT_EQ(openFailure, "disposed");
}

}  // namespace

namespace {

struct Fetched {
  int status = 0;
  std::string body, contentRange;
};

// One GET on the loopback with an optional Range header, the loop running meanwhile.
Fetched fetch(const std::string& url, const char* range) {
  SoupSession* session = soup_session_new();
  SoupMessage* msg = soup_message_new("GET", url.c_str());
  // A null range sends no header at all and so asks for the whole file.
  if (range != nullptr) soup_message_headers_replace(soup_message_get_request_headers(msg), "Range", range);
  struct Out {
    GBytes* bytes = nullptr;
    bool done = false;
  } out;
  soup_session_send_and_read_async(
      session, msg, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* s, GAsyncResult* res, gpointer p) {
        auto* o = static_cast<Out*>(p);
        // On failure this gives null, and the body then stays empty.
        o->bytes = soup_session_send_and_read_finish(SOUP_SESSION(s), res, nullptr);
        o->done = true;
      },
      &out);
  test_loop::runUntil([&] { return out.done; });
  Fetched f;
  f.status = static_cast<int>(soup_message_get_status(msg));
  if (const char* cr = soup_message_headers_get_one(soup_message_get_response_headers(msg), "Content-Range")) f.contentRange = cr;
  if (out.bytes != nullptr) {
    gsize n = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(out.bytes, &n));
    // Copies by length, as media contains zero bytes, and does so before the bytes are released.
    f.body.assign(data, n);
    g_bytes_unref(out.bytes);
  }
  g_object_unref(msg);
  g_object_unref(session);
  return f;
}

TEST_F(VideoPlayerTest, MediaIsServedInRanges) {
  const std::string u = url(kClip);
  const Fetched whole = fetch(u, nullptr);
  ASSERT_EQ(whole.status, 200);
  const size_t size = whole.body.size();
  // Makes sure that the ranges below, such as the one from byte 1000, lie well inside the file.
  ASSERT_GT(size, 100'000u);
  const std::string total = "/" + std::to_string(size);
  struct Case {
    std::string range;
    int status;
    size_t from, length;
    std::string contentRange;
  } cases[] = {
      {"bytes=0-99", 206, 0, 100, "bytes 0-99" + total},
      {"bytes=1000-", 206, 1000, size - 1000, "bytes 1000-" + std::to_string(size - 1) + total},
      {"bytes=-10", 206, size - 10, 10, "bytes " + std::to_string(size - 10) + "-" + std::to_string(size - 1) + total},
      {"bytes=" + std::to_string(size) + "-", 416, 0, 0, "bytes */" + std::to_string(size)},
  };
  for (const auto& c : cases) {
    const Fetched f = fetch(u, c.range.c_str());
    EXPECT_EQ(f.status, c.status) << c.range;
    EXPECT_EQ(f.contentRange, c.contentRange) << c.range;
    // Only a partial reply carries a piece of the file to compare; the body of a 416 is left
    // unchecked.
    if (c.status == 206) {
      EXPECT_EQ(f.body, whole.body.substr(c.from, c.length)) << c.range;
    }
  }
}

}  // namespace
