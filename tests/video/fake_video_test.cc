// The fake video service: its seed (the demo video's 20,000 danmaku, the shared link in
// the demo user's private chat), its segments, density and hooks, and the auth and
// ownership a real server enforces.
#include <gtest/gtest.h>

#include <set>

#include "app/video/api.h"
#include "app/video/danmaku/settings.h"
#include "area_auth.h"
#include "area_chat.h"
#include "area_video.h"
#include "support/signed_in.h"

namespace {

using video::Json;

class FakeVideoTest : public PlatformTest {
 protected:
  // A second client signed in as a fresh user.
  std::unique_ptr<ApiClient> clientFor(const fake::User& u) {
    // Each client carries its own session, so one test can act as several people against the same
    // fake, while the fixture's `api` stays signed out unless a test signs it in.
    auto c = std::make_unique<ApiClient>(fp.origin());
    c->testSession({.token = fp.issueToken(u.id), .userId = u.id, .name = u.name, .role = "customer"});
    return c;
  }
  fake::User user(const std::string& name) { return fp.signedInUser(name).first; }
};

TEST_F(FakeVideoTest, SeedHoldsTheDemoVideoAndItsLink) {
  fp.seedFirst("video");
  fp.seedFirst("chat_fixtures");
  const int64_t demo = area_auth::demoUser(fp);
  // The segments are read as the demo user because `mine` depends on who asks; the count of own
  // danmaku further down rests on this session.
  api.testSession({.token = fp.issueToken(demo), .userId = demo, .name = "演示用户", .role = "customer"});
  video::VideoApi v(api);
  const video::VideoDetail d = run(v.detail(area_video::kDemoVid));
  ASSERT_EQ(d.parts.size(), 2u);
  const video::VideoPart& seven = d.parts[1];
  EXPECT_EQ(seven.durationMs, 420000);
  EXPECT_EQ(seven.idx, 1);
  std::vector<int64_t> heights;
  for (const auto& r : seven.renditions) heights.push_back(r.q);
  EXPECT_EQ(heights, std::vector<int64_t>{360});  // seven minutes are made at one height
  ASSERT_TRUE(seven.sprite);
  // 420 seconds over 84 frames is one frame every 5 seconds; the density below has the same number
  // of buckets.
  EXPECT_EQ(seven.sprite->count, 84);

  std::set<int64_t> modes, colors, sizes;
  size_t total = 0, mine = 0;
  // Starts below 0 so that a danmaku at time 0 passes, and is not reset between segments, so the
  // order is also checked across their border.
  int64_t lastTime = -1;
  // Segments span 360000 ms, so a part of 420000 ms needs two. The ranges are half open: a danmaku
  // at exactly 360000 belongs to segment 1 and is not counted twice.
  for (int64_t n = 0; n < 2; ++n) {
    const Json seg = run(v.danmakuSegment(seven.id, n));
    EXPECT_EQ(seg["segments"], 2);
    for (const Json& item : seg["items"]) {
      const video::Danmaku dm = video::Danmaku::fromJson(item);
      EXPECT_GE(dm.timeMs, n * 360000);
      EXPECT_LT(dm.timeMs, (n + 1) * 360000);
      EXPECT_GE(dm.timeMs, lastTime);  // in time order
      lastTime = dm.timeMs;
      modes.insert(dm.mode);
      colors.insert(dm.color);
      sizes.insert(dm.size);
      ++total;
      mine += dm.mine;
      EXPECT_FALSE(item.contains("user_id"));  // senders stay anonymous
    }
  }
  EXPECT_EQ(total, 20000u);
  EXPECT_EQ(modes, (std::set<int64_t>{1, 4, 5}));
  EXPECT_GE(colors.size(), 5u);
  EXPECT_EQ(sizes, (std::set<int64_t>{18, 25}));
  // The bounds ask that the demo user's own danmaku be present but a small share: above 0.5% and
  // below 5% of the 20000.
  EXPECT_GT(mine, 100u);
  EXPECT_LT(mine, 1000u);
  const Json density = run(v.danmakuDensity(seven.id));
  int64_t counted = 0;
  for (const Json& c : density["counts"]) counted += c.get<int64_t>();
  // The density has to add up to the same total as the segments, so no danmaku falls outside its
  // buckets.
  EXPECT_EQ(counted, 20000);
  EXPECT_EQ(density["counts"].size(), 84u);

  // The link sits in the demo user's private chat, on the platform's own origin.
  const std::string link = fp.origin() + "/v/" + area_video::kDemoVid;
  int found = 0;
  for (const auto& [id, chat] : fp.model<area_chat::Model>().chats) {
    for (const auto& [seq, m] : chat.messages) {
      if (m.value("text", "").find(link) == std::string::npos) continue;
      ++found;
      EXPECT_EQ(chat.type, "private");
      EXPECT_TRUE(chat.members.contains(demo));
      EXPECT_EQ(m["entities"][0]["type"], "url");
    }
  }
  // The checks inside the loop run only for messages holding the link, so without this count they
  // would pass when there is none.
  EXPECT_EQ(found, 1);
  EXPECT_TRUE(area_video::isVideoId(area_video::kDemoVid));
  EXPECT_FALSE(area_video::isVideoId("sv0OIl000000"));
}

// A danmaku is deleted by its sender or by the video's uploader, no one else; a comment
// by its author or the uploader; writes need a session.
TEST_F(FakeVideoTest, OwnershipAndAuth) {
  const fake::User up = user("UP"), sender = user("发送者"), stranger = user("路人");
  const std::string vid = area_video::addVideo(fp, up.id, "v", {420000});
  const int64_t part = fp.model<area_video::Model>().videos.at(vid).parts[0].id;
  auto upC = clientFor(up), senderC = clientFor(sender), strangerC = clientFor(stranger);
  video::VideoApi byUp(*upC), bySender(*senderC), byStranger(*strangerC), anonymous(api);

  // `api` has no session here, so both writes stop at 401 before ownership matters.
  EXPECT_EQ(failure(anonymous.sendDanmaku(part, 0xFFFFFF, 1, 25, "hi", 0)).status, 401);
  EXPECT_EQ(failure(anonymous.like(vid, true)).status, 401);
  // Two danmaku are sent so that each permitted deletion, by the sender and by the uploader, has
  // one of its own to remove.
  const video::Danmaku a = run(bySender.sendDanmaku(part, 0xFFFFFF, 1, 25, "一", 1000));
  const video::Danmaku b = run(bySender.sendDanmaku(part, 0xFFFFFF, 1, 25, "二", 2000));
  EXPECT_TRUE(a.mine);
  EXPECT_FALSE(a.userHash.empty());
  // The same comment, read by another viewer, is not theirs.
  EXPECT_EQ(run(byStranger.danmakuSegment(part, 0))["items"][0]["mine"], false);
  EXPECT_EQ(failure(byStranger.deleteDanmaku(a.id)).status, 403);
  run(bySender.deleteDanmaku(a.id));
  run(byUp.deleteDanmaku(b.id));
  // Once the uploader has removed it, even its sender gets 404 rather than 403.
  EXPECT_EQ(failure(bySender.deleteDanmaku(b.id)).status, 404);
  EXPECT_EQ(run(byUp.danmakuSegment(part, 0))["items"].size(), 0u);

  // Bad sends are refused with the reason.
  EXPECT_EQ(failure(bySender.sendDanmaku(part, 0xFFFFFF, 2, 25, "x", 0)).status, 422);
  EXPECT_EQ(failure(bySender.sendDanmaku(part, 0xFFFFFF, 1, 25, "", 0)).status, 422);
  // One millisecond past the part's 420000 is already refused.
  EXPECT_EQ(failure(bySender.sendDanmaku(part, 0xFFFFFF, 1, 25, "x", 420001)).status, 422);

  const video::VComment c = run(bySender.comment(vid, "评论"));
  EXPECT_EQ(failure(byStranger.deleteComment(c.id)).status, 403);
  // Writing a comment does not give the right to pin it: its author gets 403, while the uploader
  // may pin it and then delete it while pinned.
  EXPECT_EQ(failure(bySender.pinComment(c.id, true)).status, 403);
  run(byUp.pinComment(c.id, true));
  run(byUp.deleteComment(c.id));
  // Following oneself and giving three coins are both answered with 400, not with the 422 of a bad
  // danmaku.
  EXPECT_EQ(failure(byStranger.follow(stranger.id, true)).status, 400);
  EXPECT_EQ(failure(byStranger.coin(vid, 3, false)).status, 400);
}

// The hooks: "allow_danmaku" off, the segment count a test names, held replies, faults.
TEST_F(FakeVideoTest, SegmentHooks) {
  const fake::User up = user("UP");
  const std::string vid = area_video::addVideo(fp, up.id, "v", {780000});
  auto& model = fp.model<area_video::Model>();
  const int64_t part = model.videos.at(vid).parts[0].id;
  area_video::addDanmaku(fp, part, up.id, {{"time_ms", 10}, {"text", "a"}});
  auto upC = clientFor(up);
  video::VideoApi v(*upC);
  // 780000 ms over segments of 360000 is a little more than two, rounded up to 3. The hook set
  // next replaces this computed count whatever the part's length.
  EXPECT_EQ(run(v.danmakuSegment(part, 0))["segments"], 3);
  model.segments = 7;
  EXPECT_EQ(run(v.danmakuSegment(part, 0))["segments"], 7);

  model.holdSegments = true;
  // Shared between the test and the detached coroutine, so the slot for the reply lives as long as
  // either still needs it.
  auto held = std::make_shared<std::optional<Json>>();
  // The lambda captures nothing and takes everything as parameters: the lambda object is gone
  // after this statement, while the parameters are copied into the coroutine's frame. `v` is
  // passed by pointer and must outlive the request.
  detach([](video::VideoApi* api, int64_t part, std::shared_ptr<std::optional<Json>> out) -> Task<void> {
    auto seg = api->danmakuSegment(part, 0);
    *out = co_await seg;
  }(&v, part, held));
  // Waits until the request has reached the fake and is parked there; only then does the empty
  // slot below show that the reply is held back, and the release has something to let go.
  ASSERT_TRUE(test_loop::runUntil([&] { return model.held.size() == 1; }));
  EXPECT_FALSE(held->has_value());
  area_video::releaseSegments(fp);
  ASSERT_TRUE(test_loop::runUntil([&] { return held->has_value(); }));
  EXPECT_EQ((**held)["items"].size(), 1u);
  // Switched off before the next requests, whose replies would otherwise be held as well.
  model.holdSegments = false;

  // Each fault serves a single request, so the next call meets the fake's normal answer or the
  // fault set after it.
  fp.fault("GET", "/video/v1/parts/{id}/danmaku", fake::Fault::reply(503, R"({"detail":"忙"})").times(1));
  EXPECT_EQ(failure(v.danmakuSegment(part, 0)).status, 503);
  fp.fault("GET", "/video/v1/parts/{id}/danmaku", fake::Fault::dropAfterHead().times(1));
  // A connection dropped after the response head surfaces as status 0, not as the status the head
  // carried.
  EXPECT_EQ(failure(v.danmakuSegment(part, 0)).status, 0);

  model.videos.at(vid).allowDanmaku = false;
  // Reading still succeeds when danmaku are off, with the flag false and no items, although the
  // one added at 10 ms was never deleted; sending is what gets the 403.
  const Json off = run(v.danmakuSegment(part, 0));
  EXPECT_EQ(off["allow_danmaku"], false);
  EXPECT_TRUE(off["items"].empty());
  const ApiException refused = failure(v.sendDanmaku(part, 0xFFFFFF, 1, 25, "x", 0));
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.message, "UP 主关闭了弹幕");
  EXPECT_EQ(failure(v.danmakuSegment(999999, 0)).status, 404);
}

}  // namespace
