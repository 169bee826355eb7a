// Analytics: batches of ten or after 30 s, only for a signed-in user, impressions once per
// session, lost batches, and the queue that meets a batch in flight.
#include "area_account.h"
#include "shared/start/analytics.h"
#include "start_support.h"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

class AnalyticsTest : public StartTest {
 protected:
  AnalyticsTest() {
    signIn();
    Analytics::instance().init(api);
  }
  size_t batches() const { return fp.requestsTo("POST", "/events/batch").size(); }
  // The names of the events of batch `i`, in order.
  std::vector<std::string> batch(size_t i) const {
    std::vector<std::string> names;
    const json body = fp.requestsTo("POST", "/events/batch").at(i).jsonBody();
    for (const auto& e : body.at("events")) names.push_back(e.at("name"));
    return names;
  }
  void waitForBatches(size_t n) { ASSERT_TRUE(test_loop::runUntil([&] { return batches() >= n; })) << n; }
  static void trackMany(int n, const std::string& prefix) {
    for (int i = 0; i < n; ++i) Analytics::track(prefix + std::to_string(i));
  }
  test_loop::VirtualClock clock;
};

TEST_F(AnalyticsTest, NineEventsWaitThirtySecondsAndTheTenthSendsAtOnce) {
  Analytics::track("view_menu", {{"merchant_id", 7}});
  kv_clock::advance(10s);
  trackMany(8, "e");
  kv_clock::advance(19s);
  test_loop::spin(30ms);
  EXPECT_EQ(batches(), 0u);
  kv_clock::advance(1s);  // 30 s after the first
  waitForBatches(1);
  EXPECT_EQ(batch(0).size(), 9u);
  const std::string body = fp.requestsTo("POST", "/events/batch")[0].body;
  EXPECT_EQ(body.rfind(R"({"events":[{"name":"view_menu","props":{"merchant_id":7}},{"name":"e0","props":{}})", 0), 0u)
      << body;

  trackMany(9, "f");
  EXPECT_TRUE(Analytics::instance().flushPending());
  Analytics::track("view_trust");
  waitForBatches(2);
  EXPECT_EQ(batch(1).size(), 10u);
  EXPECT_EQ(batch(1).back(), "view_trust");
  EXPECT_FALSE(Analytics::instance().flushPending());
  EXPECT_EQ(fp.model<area_account::Model>().events.back().at("props"), json::object());
}

TEST_F(AnalyticsTest, GuestsSendNothingAndASignOutDropsTheQueueAndTheSeenShops) {
  Analytics::trackOnce("impression_shop:7", {{"merchant_id", 7}});
  Analytics::trackOnce("impression_shop:7", {{"merchant_id", 7}});
  Analytics::track("search", {{"q", "面"}, {"hits", 3}});
  EXPECT_EQ(Analytics::instance().queued(), 2u);
  run(api.clearSession());  // the session-cleared hook resets analytics
  EXPECT_EQ(Analytics::instance().queued(), 0u);
  EXPECT_FALSE(Analytics::instance().flushPending());

  Analytics::track("view_transparency");  // a guest's
  EXPECT_EQ(Analytics::instance().queued(), 0u);
  signIn();
  Analytics::trackOnce("impression_shop:7", {{"merchant_id", 7}});  // counts again after the reset
  kv_clock::advance(30s);
  waitForBatches(1);
  EXPECT_EQ(batch(0), std::vector<std::string>{"impression_shop"});
}

TEST_F(AnalyticsTest, AFailedBatchIsLostAndLaterOnesGo) {
  fp.fault("POST", "/events/batch", fake::Fault::html500().withoutRoute().times(1));
  trackMany(10, "lost");
  waitForBatches(1);
  ASSERT_TRUE(test_loop::runUntil([] { return !Analytics::instance().flushing(); }));
  EXPECT_EQ(Analytics::instance().queued(), 0u);
  trackMany(10, "kept");
  waitForBatches(2);
  ASSERT_TRUE(test_loop::runUntil([&] { return fp.model<area_account::Model>().events.size() == 10u; }));
  EXPECT_EQ(fp.model<area_account::Model>().events.front().at("name"), "kept0");
}

// Events queued while a batch is out used to wait for the next event: a full queue went
// nowhere (its flush met the batch in flight and cancelled the timer).
TEST_F(AnalyticsTest, WhatQueuesDuringABatchGoesWhenItEnds) {
  std::vector<std::shared_ptr<fake::Responder>> held;
  fp.routeAsync("POST", "/events/batch", [&](fake::Request&, std::shared_ptr<fake::Responder> r) { held.push_back(r); });
  trackMany(10, "a");
  ASSERT_TRUE(test_loop::runUntil([&] { return held.size() == 1; }));

  trackMany(10, "b");  // full while the first batch is out
  EXPECT_TRUE(Analytics::instance().flushing());
  EXPECT_FALSE(Analytics::instance().flushPending());
  held[0]->send(fake::Reply::json({{"accepted", 10}}));
  ASSERT_TRUE(test_loop::runUntil([&] { return held.size() == 2; }));  // at once, no event needed
  EXPECT_EQ(batch(1).front(), "b0");

  trackMany(3, "c");  // a part batch while the second is out
  held[1]->send(fake::Reply::json({{"accepted", 10}}));
  ASSERT_TRUE(test_loop::runUntil([] { return !Analytics::instance().flushing(); }));
  EXPECT_TRUE(Analytics::instance().flushPending());
  kv_clock::advance(30s);
  ASSERT_TRUE(test_loop::runUntil([&] { return held.size() == 3; }));
  EXPECT_EQ(batch(2), (std::vector<std::string>{"c0", "c1", "c2"}));
  held[2]->send(fake::Reply::json({{"accepted", 3}}));
}

}  // namespace
