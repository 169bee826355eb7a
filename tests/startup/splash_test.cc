// The splash gate's state on the virtual clock: what a launch shows from what earlier
// launches stored, for how long, and what the background refresh stores for the next one.
#include "area_start.h"
#include "runtime/prefs.h"
#include "shared/models/iso_time.h"
#include "shared/start/splash_gate_state.h"
#include "startup_support.h"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// The store is the process-wide one, so whatever one gate leaves there is read by the next gate
// built. That is how a single test plays several launches.
class SplashTest : public StartupTest {
 protected:
  test_loop::VirtualClock clock;
  prefs::Store& store = prefs::instance();

  // Each call stands for a new launch over the same store and platform.
  std::shared_ptr<SplashGateState> gate() {
    SplashGateState::Copy copy{"user", "点外卖,每一单分账可查", {"一", "二", "三"}};
    return std::make_shared<SplashGateState>(store, fp.origin(), std::move(copy));
  }
  // A stored splash as a launch left it.
  void stored(const json& cfg, const std::string& b64 = "iVBORw0KGgo=") {
    store.setString(SplashGateState::kCfgKey, cfg.dump());
    store.setString(SplashGateState::kImageKey, b64);
  }
  // Advances the clock and answers whether the splash had ended by then.
  static bool doneAfter(SplashGateState& s, kv_clock::Duration d) {
    // Time adds up over calls: false after lasts - 1ms and then true after 1ms more pins the end
    // to the millisecond.
    kv_clock::advance(d);
    return s.done();
  }
  std::string isoIn(kv_clock::Duration d) { return iso_time::utcMillis(kv_clock::now() + d); }
};

TEST_F(SplashTest, WhatALaunchShowsAndForHowLong) {
  // A usable splash lasts as long as its countdown, 3 s if the configuration names none. Anything
  // unusable falls back to the plain 2.2 s, as if nothing were stored. A countdown of the wrong
  // type rejects the whole splash and does not take the default of 3.
  struct Case {
    const char* what;
    std::optional<json> cfg;      // stored, or nothing
    std::string b64 = "iVBORw0KGgo=";
    bool operational;
    std::vector<int> countdown;   // the button's seconds, each a second later
    kv_clock::Duration lasts;     // the splash ends exactly then
  } cases[] = {
      {"nothing stored", std::nullopt, "", false, {}, 2200ms},
      {"no countdown", json{{"image_url", "/a.png"}}, "iVBORw0KGgo=", true, {3, 2, 1}, 3s},
      {"a fraction is cut", json{{"image_url", "/a.png"}, {"countdown_seconds", 5.9}}, "iVBORw0KGgo=", true,
       {5, 4, 3, 2, 1}, 5s},
      {"ended a minute ago", json{{"image_url", "/a.png"}, {"ends_at", isoIn(-60s)}}, "iVBORw0KGgo=", false, {},
       2200ms},
      {"ends in a minute", json{{"image_url", "/a.png"}, {"ends_at", isoIn(60s)}, {"countdown_seconds", 2}},
       "iVBORw0KGgo=", true, {2, 1}, 2s},
      {"ends_at no date", json{{"image_url", "/a.png"}, {"ends_at", "soon"}}, "iVBORw0KGgo=", false, {}, 2200ms},
      {"not an object", json::array({1}), "iVBORw0KGgo=", false, {}, 2200ms},
      {"countdown of text", json{{"image_url", "/a.png"}, {"countdown_seconds", "3"}}, "iVBORw0KGgo=", false, {},
       2200ms},
      {"picture not Base64", json{{"image_url", "/a.png"}}, "not*base64", false, {}, 2200ms},
  };
  // The dates in the table were worked out before the first case, while the cases move the clock
  // on. The four ahead of "ends in a minute" take 2.2 + 3 + 5 + 2.2 = 12.4 s of its 60, so it is
  // still valid. Slow cases added before it eat into that margin.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The store carries over from case to case, so the configuration and picture are removed
    // first; otherwise "nothing stored" could find something.
    store.setMany({{SplashGateState::kCfgKey, std::nullopt}, {SplashGateState::kImageKey, std::nullopt}});
    if (c.cfg) stored(*c.cfg, c.b64);
    auto s = gate();
    s->start();
    EXPECT_EQ(s->operational(), c.operational);
    // Each second is walked in two steps: after 999 ms the splash must still be up, and the last
    // millisecond brings the next label or the end. With {2, 1} the labels are read at 0 s and 1
    // s, and the splash is over at 2 s.
    for (int seconds : c.countdown) {
      EXPECT_EQ(s->skipLabel(), "跳过 " + std::to_string(seconds));
      EXPECT_FALSE(doneAfter(*s, 1s - 1ms));
      kv_clock::advance(1ms);
    }
    if (c.countdown.empty()) {
      EXPECT_FALSE(doneAfter(*s, c.lasts - 1ms));
      EXPECT_TRUE(doneAfter(*s, 1ms));
    } else {
      EXPECT_TRUE(s->done());
    }
    s->unmount();
    // start() also sets off the background refresh, which can outlast unmount(). Waiting for it
    // keeps a late write from landing in the store after the next case has cleared it.
    test_loop::runUntil([&] { return !s->refreshing(); });
  }
}

TEST_F(SplashTest, SkippingOrTappingEndsItOnceAndTheTimersGoWithTheGate) {
  stored({{"image_url", "/a.png"}, {"countdown_seconds", 4}});
  auto s = gate();
  int changes = 0;
  s->changed.connect([&] { ++changes; });
  s->start();
  kv_clock::advance(1s);
  EXPECT_EQ(s->countdown(), 3);
  s->finish();
  s->finish();
  EXPECT_TRUE(s->done());
  // Taken after both finish() calls, so the comparison shows only what the clock brings. The 10 s
  // go well past the 3 s that were left.
  const int afterSkip = changes;
  kv_clock::advance(10s);
  EXPECT_EQ(changes, afterSkip);  // no tick and no second end after the skip
  EXPECT_EQ(s->countdown(), 3);

  // A gate that went before its splash ended leaves no timer behind.
  auto gone = gate();
  gone->start();
  gone->unmount();
  // Once the downloads for the next launch are over (their deadlines are timers too).
  test_loop::runUntil([&] { return !s->refreshing() && !gone->refreshing(); });
  EXPECT_EQ(timer::pendingVirtual(), 0u);
}

TEST_F(SplashTest, TheTaglineChangesWithTheDayOfTheMonth) {
  auto s = gate();
  // The day modulo the number of taglines picks the text: 3 % 3 and 30 % 3 give 0, the first one;
  // 1 gives the second and 2 the third.
  for (auto [day, tagline] : std::vector<std::pair<int, std::string>>{{3, "一"}, {1, "二"}, {2, "三"}, {30, "一"}}) {
    // Days below 10 get a leading zero, so 3 becomes 2026-10-03T12:00:00. Noon keeps the date well
    // away from midnight.
    const auto at = iso_time::parse("2026-10-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "T12:00:00");
    kv_clock::setVirtualWall(*at);
    EXPECT_EQ(s->tagline(), tagline) << day;
  }
}

// Awaits the refresh on its own, without start(), so no splash timers run and the store can be
// read as soon as refresh() returns.
class SplashRefresh : public SplashTest {
 protected:
  area_start::Model& served() { return fp.model<area_start::Model>(); }
  // The gate is new each time and lives until the await is over. What one refresh knows of an
  // earlier one can therefore come only from the store.
  void refresh() { test_loop::await(gate()->refreshForNextLaunch()); }
  // Counts over the whole test, so each expected number includes the fetches of earlier refreshes.
  size_t pictureFetches() const {
    return std::count_if(fp.requests().begin(), fp.requests().end(),
                         [](const fake::RecordedRequest& r) { return r.path.rfind("/splash/img/", 0) == 0; });
  }
  std::optional<std::string> kept(const char* key) { return store.getString(key); }
};

TEST_F(SplashRefresh, StoresTheServedSplashAndItsPictureForTheNextLaunch) {
  fp.seedFirst("start");
  refresh();
  ASSERT_TRUE(kept(SplashGateState::kCfgKey));
  // Compared as parsed JSON, because the stored text may differ in spacing or key order.
  EXPECT_EQ(json::parse(*kept(SplashGateState::kCfgKey)), served().splash);
  EXPECT_EQ(kept(SplashGateState::kImageUrlKey), "/splash/img/evening.png");
  ASSERT_TRUE(kept(SplashGateState::kImageKey));
  gsize n = 0;
  // GLib allocates the buffer and the caller frees it. The string is built with the length n,
  // since picture bytes may include zeros.
  guchar* raw = g_base64_decode(kept(SplashGateState::kImageKey)->c_str(), &n);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), n), served().pictures["evening.png"]);
  g_free(raw);
  EXPECT_EQ(pictureFetches(), 1u);

  // The same picture again: the configuration is replaced, the picture not fetched.
  served().splash["title"] = "新标题";
  refresh();
  EXPECT_EQ(json::parse(*kept(SplashGateState::kCfgKey))["title"], "新标题");
  EXPECT_EQ(pictureFetches(), 1u);

  // The next launch shows it.
  auto next = gate();
  next->start();
  EXPECT_TRUE(next->operational());
  EXPECT_EQ(next->title(), "新标题");
  // The gate hands out the decoded bytes, not the stored Base64.
  EXPECT_EQ(next->image(), served().pictures["evening.png"]);
  next->unmount();
  test_loop::runUntil([&] { return !next->refreshing(); });
}

TEST_F(SplashRefresh, PicturesUpTo4MiBAreKeptLargerOnesFetchedAgainNextTime) {
  // The limit itself is still accepted; one byte more is too much.
  served().pictures["max.png"] = std::string(SplashGateState::kMaxPicture, 'a');
  served().pictures["over.png"] = std::string(SplashGateState::kMaxPicture + 1, 'b');
  served().splash = {{"image_url", "/splash/img/max.png"}};
  refresh();
  EXPECT_EQ(kept(SplashGateState::kImageUrlKey), "/splash/img/max.png");
  const std::optional<std::string> maxB64 = kept(SplashGateState::kImageKey);
  ASSERT_TRUE(maxB64);

  served().splash = {{"image_url", "/splash/img/over.png"}, {"title", "大图"}};
  refresh();
  refresh();
  // One fetch for max.png and two for over.png. The stored address still names max.png, so
  // over.png does not count as kept and is fetched again.
  EXPECT_EQ(pictureFetches(), 3u);  // tried again at every launch
  EXPECT_EQ(kept(SplashGateState::kImageUrlKey), "/splash/img/max.png");
  EXPECT_EQ(kept(SplashGateState::kImageKey), maxB64);
  EXPECT_EQ(json::parse(*kept(SplashGateState::kCfgKey))["title"], "大图");  // new texts, old picture
}

TEST_F(SplashRefresh, WhereThePictureComesFromAndWhatLeavesTheStoreAlone) {
  fp.seedFirst("start");
  // An address of its own is fetched as it stands.
  served().splash = {{"image_url", fp.origin() + "/splash/img/evening.png"}};
  refresh();
  EXPECT_EQ(kept(SplashGateState::kImageUrlKey), fp.origin() + "/splash/img/evening.png");
  EXPECT_EQ(pictureFetches(), 1u);
  // The configuration from a good refresh, which each failing case below must leave as it is.
  const auto before = store.getString(SplashGateState::kCfgKey);

  struct Case {
    const char* what;
    std::optional<fake::Fault> fault;
    json reply;
  } untouched[] = {
      {"404", fake::Fault::reply(404, R"({"detail":"no"})"), json()},
      {"not JSON", fake::Fault::notJson(), json()},
      {"a list", std::nullopt, json::array({1, 2})},
      {"no image_url", std::nullopt, json{{"title", "x"}}},
      {"image_url not text", std::nullopt, json{{"image_url", 7}}},
      {"dropped", fake::Fault::dropBeforeHead(), json()},
  };
  for (const auto& c : untouched) {
    SCOPED_TRACE(c.what);
    // The faults have no limit on their number, so one left over would also answer the cases that
    // rely on the served reply, such as "a list" after "not JSON".
    fp.clearFaults();
    served().splash = c.reply;
    if (c.fault) fp.fault("GET", "/splash", *c.fault);
    refresh();
    EXPECT_EQ(store.getString(SplashGateState::kCfgKey), before);
    EXPECT_TRUE(kept(SplashGateState::kImageKey));
  }

  // null: no splash from the next launch on.
  fp.clearFaults();
  // Unlike the failures above, null is a valid answer, and it empties the store.
  served().splash = nullptr;
  refresh();
  // The address has to go with the picture: left behind, it could make a later splash with the
  // same address look already kept.
  for (const char* key : {SplashGateState::kCfgKey, SplashGateState::kImageKey, SplashGateState::kImageUrlKey})
    EXPECT_FALSE(store.contains(key)) << key;
}

}  // namespace
