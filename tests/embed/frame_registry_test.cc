/*
 * Checks how a frame registry hands frames from a publishing thread to subscribers on the main
 * loop. A subscriber gets no frame in its callback; it asks latest for the newest one, so several
 * publications may lead to one call. The token from subscribe ends the calls, while the stored
 * frame stays until remove is called for its name.
 */
#include <kvembed/channel.h>

#include <thread>

#include "support/main_loop.h"

namespace {

// Fills each byte with value at four bytes per pixel: 4 by 2 gives a stride of 16 and 32 bytes.
kvembed::Frame solidFrame(int w, int h, uint8_t value) {
  kvembed::Frame f;
  f.width = w;
  f.height = h;
  f.stride = w * 4;
  f.pixels.assign(static_cast<size_t>(f.stride) * h, value);
  return f;
}

TEST(FrameRegistry, PublishFromAnotherThreadNotifiesOnTheMainLoop) {
  kvembed::FrameRegistry frames;
  const auto mainThread = std::this_thread::get_id();
  int calls = 0;
  bool offMain = false;
  uint64_t lastSeq = 0;
  bool seqWentBack = false;
  const uint64_t token = frames.subscribe("remote", [&] {
    if (std::this_thread::get_id() != mainThread) offMain = true;
    auto f = frames.latest("remote");
    if (f->seq < lastSeq) seqWentBack = true;
    lastSeq = f->seq;
    calls++;
  });
  int otherCalls = 0;
  frames.subscribe("local", [&] { otherCalls++; });

  std::thread streamer([&] {
    for (int i = 1; i <= 100; i++) frames.publish("remote", solidFrame(4, 2, static_cast<uint8_t>(i)));
  });
  streamer.join();
  ASSERT_TRUE(test_loop::runUntil([&] { return calls > 0; }));
  // Lets leftover notifications run, so that calls and lastSeq are final.
  test_loop::spin(std::chrono::milliseconds(20));

  auto latest = frames.latest("remote");
  ASSERT_NE(latest, nullptr);
  EXPECT_EQ(latest->pixels.front(), 100);  // the last one published wins
  EXPECT_EQ(latest->width, 4);
  EXPECT_EQ(latest->pixels.size(), 32u);
  EXPECT_EQ(lastSeq, latest->seq);
  EXPECT_LE(calls, 100);  // bursts are coalesced
  EXPECT_FALSE(offMain);
  EXPECT_FALSE(seqWentBack);
  EXPECT_EQ(otherCalls, 0);
  EXPECT_EQ(frames.latest("local"), nullptr);

  frames.unsubscribe(token);
  const int before = calls;
  frames.publish("remote", solidFrame(1, 1, 7));
  test_loop::spin(std::chrono::milliseconds(20));
  EXPECT_EQ(calls, before);
  EXPECT_EQ(frames.latest("remote")->pixels.front(), 7);
  frames.remove("remote");
  EXPECT_EQ(frames.latest("remote"), nullptr);
}

}  // namespace
