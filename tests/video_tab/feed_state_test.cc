// The feed's state against the fake video service and against scripted pages: paging by
// number and cursor, repeats, a refresh during a page, failures without a request loop,
// the closed service, the sheet's actions, the reasons of a recommendation and the day's coin.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/video/api.h"
#include "app/video/video_feed_state.h"
#include "area_video.h"
#include "support/signed_in.h"

namespace {

using video::VideoCard;
using video::VideoFeedState;
using video::VPage;

VideoCard card(const std::string& vid) {
  VideoCard c;
  c.vid = vid;
  c.title = vid;
  return c;
}

VPage<VideoCard> pageOf(std::vector<std::string> vids, bool more, std::optional<std::string> cursor) {
  VPage<VideoCard> p;
  for (auto& v : vids) p.items.push_back(card(v));
  p.hasMore = more;
  p.nextCursor = std::move(cursor);
  return p;
}

class FeedStateTest : public SignedInTest {
 protected:
  FeedStateTest() {
    up = fp.addUser({0, "13900000077", "UP", "customer"}).id;
    for (int i = 0; i < n; ++i) vids.push_back(area_video::addVideo(fp, up, "视频 " + std::to_string(i), {60000}));
  }
  std::shared_ptr<VideoFeedState> recommendFeed() {
    video::VideoApi v(api);
    return VideoFeedState::create(v, [v](int64_t page, std::optional<std::string>) mutable { return v.recommend(page); },
                                  true);
  }
  size_t feedRequests() const {
    return std::count_if(fp.requests().begin(), fp.requests().end(),
                         [](const auto& r) { return r.path == "/video/v1/feed/recommend"; });
  }
  area_video::Model& model() { return fp.model<area_video::Model>(); }

  int64_t up = 0;
  int n = 45;
  std::vector<std::string> vids;
};

// Whether paging goes on is read from the reply alone; repeats add nothing yet move on.
TEST_F(FeedStateTest, PagingFollowsTheReplyAndDropsRepeats) {
  struct Case {
    const char* name;
    VPage<VideoCard> first;
    bool hasMore;
  };
  const std::vector<Case> cases = {
      {"no has_more but a cursor", pageOf({"a", "b"}, false, "c1"), true},
      {"has_more with an empty page", pageOf({}, true, "c1"), false},
      {"neither", pageOf({"a"}, false, std::nullopt), false},
      {"has_more", pageOf({"a"}, true, std::nullopt), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = VideoFeedState::create(video::VideoApi(api), [c](int64_t, std::optional<std::string>) -> Task<VPage<VideoCard>> {
      co_return c.first;
    }, false);
    run(s->refresh());
    EXPECT_EQ(s->hasMore(), c.hasMore);
    EXPECT_EQ(s->items().size(), c.first.items.size());
  }

  // A second page repeating a card adds only the new one, yet the number and cursor move on.
  std::vector<std::pair<int64_t, std::optional<std::string>>> asked;
  auto s = VideoFeedState::create(video::VideoApi(api), [&asked](int64_t page, std::optional<std::string> cursor)
                                                            -> Task<VPage<VideoCard>> {
    asked.emplace_back(page, cursor);
    if (page == 0) co_return pageOf({"a", "b"}, true, "c1");
    co_return pageOf({"b", "c", "c"}, true, "c2");
  }, false);
  run(s->refresh());
  run(s->loadMore());
  std::vector<std::string> shown;
  for (const auto& c : s->items()) shown.push_back(c.vid);
  EXPECT_EQ(shown, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(s->page(), 2);
  EXPECT_EQ(s->cursor(), "c2");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], (std::pair<int64_t, std::optional<std::string>>{0, std::nullopt}));
  EXPECT_EQ(asked[1], (std::pair<int64_t, std::optional<std::string>>{1, "c1"}));
}

// The fake's pages of 20: three pages, then the end.
TEST_F(FeedStateTest, PagesOfTheFakeServiceEndWithTheLastCard) {
  auto s = recommendFeed();
  run(s->refresh());
  EXPECT_EQ(s->items().size(), 20u);
  run(s->loadMore());
  run(s->loadMore());
  EXPECT_EQ(s->items().size(), 45u);
  EXPECT_FALSE(s->hasMore());
  const size_t before = feedRequests();
  run(s->loadMore());
  EXPECT_EQ(feedRequests(), before);
}

// A pull while a later page is on its way: that page is dropped and page 0 comes.
TEST_F(FeedStateTest, ARefreshSupersedesThePageOnItsWay) {
  auto s = recommendFeed();
  run(s->refresh());
  fp.fault("GET", "/video/v1/feed/recommend", fake::Fault::lateHead(std::chrono::milliseconds(400)).times(1));
  Task<void> more = s->loadMore();
  ASSERT_TRUE(test_loop::runUntil([&] { return feedRequests() == 2; }));
  run(s->refresh());
  run(std::move(more));
  test_loop::settle(std::chrono::milliseconds(500));
  ASSERT_EQ(s->items().size(), 20u);
  EXPECT_EQ(s->items().front().vid, vids.front());
  EXPECT_EQ(s->page(), 1);
  EXPECT_EQ(s->cursor(), "1");
  run(s->loadMore());  // page 1 again, not page 2
  EXPECT_EQ(s->items().size(), 40u);
}

// Offline after the first page: automatic asks stop after one failure; the user's own
// scroll asks again.
TEST_F(FeedStateTest, AFailedPageIsAskedAgainOnlyByTheUser) {
  auto s = recommendFeed();
  run(s->refresh());
  fp.fault("GET", "/video/v1/feed/recommend", fake::Fault::dropBeforeHead());
  run(s->loadMore(true));
  // (The HTTP layer may send a dropped request once more on a fresh connection.)
  const size_t failed = feedRequests();
  EXPECT_GE(failed, 2u);
  for (int i = 0; i < 5; ++i) run(s->loadMore(true));
  EXPECT_EQ(feedRequests(), failed);
  EXPECT_FALSE(s->error());  // the cards stay; nothing shows the failure
  EXPECT_TRUE(s->hasMore());
  fp.clearFaults();
  run(s->loadMore(false));
  EXPECT_EQ(feedRequests(), failed + 1);
  EXPECT_EQ(s->items().size(), 40u);
}

// A closed service reads as closed; once it opens, an empty first page reads as empty.
TEST_F(FeedStateTest, AClosedServiceAndItsReopening) {
  auto s = recommendFeed();
  model().closed = true;
  run(s->refresh());
  EXPECT_TRUE(s->unavailable());
  ASSERT_TRUE(s->error());
  EXPECT_EQ(s->error()->message, area_video::kClosedText);
  model().closed = false;
  model().videos.clear();
  run(s->refresh());
  EXPECT_FALSE(s->unavailable());
  EXPECT_FALSE(s->error());
  EXPECT_TRUE(s->items().empty());
}

TEST_F(FeedStateTest, SheetRowsAndTheirActions) {
  VideoCard withWhy = card("x");
  withWhy.why = {"因为你看过"};
  auto rec = recommendFeed();
  auto hot = VideoFeedState::create(video::VideoApi(api), [](int64_t, std::optional<std::string>) -> Task<VPage<VideoCard>> {
    co_return VPage<VideoCard>{};
  }, false);
  EXPECT_EQ(rec->sheetChoices(withWhy), (std::vector<std::string>{"why", "later", "no"}));
  EXPECT_EQ(rec->sheetChoices(card("y")), (std::vector<std::string>{"later", "no"}));
  EXPECT_EQ(hot->sheetChoices(withWhy), (std::vector<std::string>{"later"}));

  run(rec->refresh());
  const std::string gone = rec->items()[3].vid;
  EXPECT_EQ(run(rec->act("later", rec->items()[0].vid)), "已加入稍后再看");
  EXPECT_EQ(model().watchLater[me.id].front().first, rec->items()[0].vid);
  EXPECT_EQ(run(rec->act("no", gone)), "好的,以后少推这类");
  EXPECT_EQ(rec->items().size(), 19u);
  EXPECT_TRUE(std::none_of(rec->items().begin(), rec->items().end(), [&](const auto& c) { return c.vid == gone; }));
  run(rec->loadMore());
  run(rec->loadMore());
  EXPECT_TRUE(std::none_of(rec->items().begin(), rec->items().end(), [&](const auto& c) { return c.vid == gone; }));
  // A failure is the notice, and changes nothing.
  EXPECT_EQ(run(rec->act("later", "sv1111111111")), "视频不存在");
}

TEST_F(FeedStateTest, WhyLinesShowWhatTheServerSent) {
  VideoCard c = card("x");
  c.why = {"你关注了这位 UP 主"};
  auto lines = video::feed::whyLines(c);
  EXPECT_EQ(lines.reasons, c.why);
  EXPECT_FALSE(lines.counts);  // no counts: no counts lines
  c.rank = {{"counts", {{"views", 12}, {"likes", "3"}}}, {"interaction", 7}, {"hot", 3.14159}, {"recommend", "2.005"}};
  lines = video::feed::whyLines(c);
  EXPECT_EQ(*lines.counts, "近 72 小时:播放 12 · 赞 3 · 硬币 0 · 收藏 0 · 评论 0 · 弹幕 0 · 分享 0");
  EXPECT_EQ(*lines.scores, "互动分 7,热度 3.14,推荐分 2.01");
  c.rank = {{"counts", {{"views", 1}}}, {"hot", "abc"}};
  EXPECT_EQ(*video::feed::whyLines(c).scores, "互动分 0,热度 0.00,推荐分 0.00");
}

TEST_F(FeedStateTest, TheDailyCoinIsClaimedOncePerRun) {
  video::feed::resetDailyCoinForTests();
  const auto claims = [&] {
    return std::count_if(fp.requests().begin(), fp.requests().end(),
                         [](const auto& r) { return r.path == "/video/v1/me/coins/daily"; });
  };
  video::feed::claimDailyCoinOnce(video::VideoApi(api));
  ASSERT_TRUE(test_loop::runUntil([] { return video::feed::dailyCoin().value().has_value(); }));
  EXPECT_EQ(*video::feed::dailyCoin().value(), (video::feed::DailyCoin{11, true}));
  video::feed::claimDailyCoinOnce(video::VideoApi(api));
  test_loop::settle();
  EXPECT_EQ(claims(), 1);

  // Signed out the bar goes; signing in again in this run claims nothing.
  api.testSession({});
  video::feed::claimDailyCoinOnce(video::VideoApi(api));
  EXPECT_FALSE(video::feed::dailyCoin().value());
  signIn();
  video::feed::claimDailyCoinOnce(video::VideoApi(api));
  test_loop::settle();
  EXPECT_EQ(claims(), 1);
  EXPECT_FALSE(video::feed::dailyCoin().value());
  video::feed::resetDailyCoinForTests();
}

// The fake escalates a target from its third reporter on.
TEST_F(FeedStateTest, TheThirdReporterEscalates) {
  std::vector<std::string> statuses;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) signIn("customer", "举报人 " + std::to_string(i));
    const auto reply = run(video::VideoApi(api).report("video", std::nullopt, vids[0], "C101", ""));
    statuses.push_back(reply["status"]);
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"pending", "pending", "escalated"}));
}

}  // namespace
