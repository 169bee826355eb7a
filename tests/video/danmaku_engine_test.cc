// The danmaku lane layout: worked cases, then properties over seeded random comment sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "app/video/danmaku/engine.h"

namespace video {
// GoogleTest finds this printer by the argument's namespace, so it has to stay in namespace video
// beside DanmakuSlot. It makes a failed slot comparison readable, and a slot without an item
// prints id -1 instead of dereferencing null.
void PrintTo(const DanmakuSlot& s, std::ostream* os) {
  *os << "{id " << (s.item ? s.item->id : -1) << " mode " << s.mode << " lane " << s.lane << " start " << s.start
      << " width " << s.width << "}";
}
}  // namespace video

namespace {

using video::Danmaku;
using video::DanmakuEngine;
using video::DanmakuSlot;

// 0.4 of the font size per byte: ten pixels a character at 25.
double measure(const std::string& text, double font) { return static_cast<double>(text.size()) * font * 0.4; }

// The defaults give a scrolling "hello" at size 25, which measure makes 5 × 25 × 0.4 = 50 px wide.
// Many expected positions below rest on that width, so changing a default shifts them.
Danmaku comment(int64_t id, int64_t timeMs, int64_t mode = 1, std::string text = "hello", int64_t size = 25) {
  Danmaku d;
  d.id = id;
  d.timeMs = timeMs;
  d.mode = mode;
  d.size = size;
  d.text = std::move(text);
  return d;
}

// Counts the calls to the measuring function, so a case can tell a cached width from a fresh one.
// The lambda holds this, so a Fixture must stay where it was built: a copy's engine would go on
// counting in the original.
struct Fixture {
  int measured = 0;
  DanmakuEngine engine{[this](const std::string& t, double f) {
    ++measured;
    return measure(t, f);
  }};
  // The default layout is 1000 px wide with 350 / 35 = 10 lanes at normal speed over the full
  // area. Configuring here means a case can go straight to setItems.
  explicit Fixture(DanmakuEngine::Layout l = {1000, 350, 25, 1, 1}) { engine.configure(l); }
};

// A set drops repeats, so this shows which comments are present but not that each is there once.
// Cases that care about a second copy count the slots themselves. Each slot must have an item.
std::set<int64_t> ids(const std::vector<DanmakuSlot>& slots) {
  std::set<int64_t> out;
  for (const auto& s : slots) out.insert(s.item->id);
  return out;
}

// Returns the first match as a copy, so the slot's numbers stay as they were when a later advance
// changes the engine's list. Empty means the comment got no lane, is not due yet or has expired.
std::optional<DanmakuSlot> slotOf(const std::vector<DanmakuSlot>& slots, int64_t id) {
  for (const auto& s : slots)
    if (s.item->id == id) return s;
  return std::nullopt;
}

struct Case {
  const char* name;
  std::function<void()> run;
};

// Each case builds its own engine, so no state passes from one to the next. A failing ASSERT
// returns from that case's lambda only, and the remaining cases still run.
TEST(DanmakuEngine, WorkedCases) {
  const Case cases[] = {
      {"360 px: 35 px lines, 10 lanes; a quarter area 2",
       [] {
         // Line height is 1.4 times the font, so 25 gives 35 px. Only whole lanes count: 360 / 35
         // = 10.3 gives 10, and a quarter of the area, 90 / 35 = 2.6, gives 2.
         Fixture f({640, 360, 25, 1, 1});
         EXPECT_EQ(f.engine.lineHeight(), 35);
         EXPECT_EQ(f.engine.trackCount(), 10);
         f.engine.configure({640, 360, 25, 1, 0.25});
         EXPECT_EQ(f.engine.trackCount(), 2);
       }},
      {"exactly k line heights count k lanes despite rounding",
       [] {
         // 15.5 × 1.4 = 21.7 and 7 × 21.7 = 151.9, so the height is exactly seven lines. Plain
         // truncation could lose the last lane when the quotient comes out a hair under 7.
         Fixture f({640, 151.9, 15.5, 1, 1});
         EXPECT_EQ(f.engine.trackCount(), 7);
         f.engine.configure({640, 58.8, 10.5, 1, 0.75});
         ASSERT_LT(58.8 * 0.75 / (10.5 * 1.4), 3.0);  // the division itself falls short
         EXPECT_EQ(f.engine.trackCount(), 3);
       }},
      {"no lanes without a positive height or area",
       [] {
         Fixture f({640, 0, 25, 1, 1});
         EXPECT_EQ(f.engine.trackCount(), 0);
         f.engine.configure({640, 360, 25, 1, 0});
         EXPECT_EQ(f.engine.trackCount(), 0);
       }},
      {"durations follow the speed factor, rounded; NaN and out-of-range speeds",
       [] {
         // Scrolling takes 8000 ms divided by the speed, with the speed held between 0.25 and 4: 9
         // acts as 4 and gives 2000, 0.1 acts as 0.25 and gives 32000. NaN counts as 1. The window
         // is the longer of the scroll time and the 4000 ms of a fixed comment, so a seek looks
         // back far enough for both kinds.
         const std::tuple<double, int64_t, int64_t> rows[] = {{1, 8000, 8000}, {2, 4000, 4000}, {0.5, 16000, 16000},
                                                              {3, 2667, 4000},  {9, 2000, 4000}, {0.1, 32000, 32000},
                                                              {std::nan(""), 8000, 8000}};
         for (const auto& [speed, scroll, window] : rows) {
           Fixture f({640, 360, 25, speed, 1});
           EXPECT_EQ(f.engine.scrollDurationMs(), scroll) << speed;
           EXPECT_EQ(f.engine.windowMs(), window) << speed;
         }
       }},
      {"same time: lanes 0 and 1; a third finds every lane taken",
       [] {
         Fixture f({1000, 70, 25, 1, 1});
         // 70 px hold two lanes. Comments of equal time are placed in id order, so 3 comes last
         // and is left out rather than laid over another.
         f.engine.setItems({comment(1, 1000), comment(2, 1000), comment(3, 1000)});
         const auto& a = f.engine.advance(1000);
         ASSERT_EQ(ids(a), (std::set<int64_t>{1, 2}));
         EXPECT_EQ(slotOf(a, 1)->lane, 0);
         EXPECT_EQ(slotOf(a, 2)->lane, 1);
       }},
      {"a long comment behind a short one waits for T2, a short behind a long for T1",
       [] {
         // One lane 1000 px wide. Short (100 px) then long (500 px): the short one has
         // entered after 727 ms (T1), but the faster long one would catch it before 2667
         // (T2). Long then short: the long one has entered only at 2667 (T1).
         const std::string shortText(10, 's'), longText(50, 'l');
         // A comment crosses the screen plus its own width in 8000 ms, so 100 px moves at 1100 /
         // 8000 = 0.1375 px/ms and 500 px at 0.1875. The short one is fully in after 100 / 0.1375
         // = 727.3 ms. The long one reaches the left edge 1000 / 0.1875 = 5333.3 ms after it
         // starts, so it must start at least 2666.7 ms after the short one, which leaves at 8000.
         // Times are whole milliseconds, hence 728 and 2667.
         const std::tuple<std::string, std::string, int64_t, bool> rows[] = {
             {shortText, longText, 2666, false}, {shortText, longText, 2667, true},
             {longText, shortText, 2666, false}, {longText, shortText, 2667, true},
             {shortText, shortText, 727, false}, {shortText, shortText, 728, true}};
         for (const auto& [first, second, at, placed] : rows) {
           Fixture f({1000, 35, 25, 1, 1});
           f.engine.setItems({comment(1, 0, 1, first), comment(2, at, 1, second)});
           f.engine.seek(at);
           EXPECT_EQ(slotOf(f.engine.active(), 2).has_value(), placed) << first.size() << " then " << second.size() << " at " << at;
         }
       }},
      {"top fills down from the top, bottom up from the area's bottom; fixed lanes free after 4000 ms",
       [] {
         Fixture f({1000, 350, 25, 1, 0.5});  // 175 px of area: 5 lanes
         // Mode 5 is fixed at the top and mode 4 at the bottom. Each has its own lanes, so 1 and 3
         // both hold a lane 0 without blocking each other. Comment 5 comes one millisecond before
         // lanes 0 and 1 free, comment 6 exactly when they do.
         f.engine.setItems({comment(1, 0, 5), comment(2, 0, 5), comment(3, 0, 4), comment(4, 0, 4),
                            comment(5, 3999, 5), comment(6, 4000, 5), comment(7, 4000, 4)});
         const auto& a = f.engine.advance(4000);
         EXPECT_EQ(f.engine.topOf(*slotOf(a, 5)), 70);    // lane 2: lanes 0 and 1 still held
         EXPECT_EQ(f.engine.topOf(*slotOf(a, 6)), 0);     // lane 0 again
         EXPECT_EQ(f.engine.topOf(*slotOf(a, 7)), 140);   // bottom lane 0: 175 − 35
         EXPECT_FALSE(slotOf(a, 1));                // expired at 4000
         const auto top = slotOf(a, 5);
         EXPECT_EQ(top->speed, 0);
         EXPECT_EQ(top->duration, 4000);
         EXPECT_EQ(f.engine.leftOf(*top), (1000 - 50) / 2.0);
       }},
      {"advance places only what became due; going back re-seeks",
       [] {
         Fixture f;
         f.engine.setItems({comment(1, 2000), comment(2, 9000), comment(3, 10000), comment(4, 10200),
                            comment(5, 10500), comment(6, 10501)});
         // The window is open at its old end: comment 1 started at 2000 and its 8000 ms are over
         // at exactly 10000, so the seek leaves it out. At the other end a comment due at the
         // current time is in.
         f.engine.seek(10000);
         EXPECT_EQ(ids(f.engine.active()), (std::set<int64_t>{2, 3}));
         EXPECT_EQ(ids(f.engine.advance(10500)), (std::set<int64_t>{2, 3, 4, 5}));
         // Placed at its own time, so it is already 300 ms along.
         const auto s = slotOf(f.engine.active(), 4);
         EXPECT_DOUBLE_EQ(f.engine.leftOf(*s), 1000 - s->speed * 300);
         // At 3000 only comment 1 has started. Stepping back cannot undo placements, so the window
         // is laid out afresh for the earlier time.
         EXPECT_EQ(ids(f.engine.advance(3000)), (std::set<int64_t>{1}));
       }},
      {"a jump past the window re-seeks, and the pending set goes with it",
       [] {
         Fixture f;
         f.engine.setItems({comment(1, 2000)});
         f.engine.seek(0);
         // Shown at once with start 0, though its own time is 3000. The jump of 9000 ms exceeds
         // the 8000 ms window, so the layout is rebuilt and the comment returns at its own time.
         // It can only return because insertNow also files it in the engine's list.
         f.engine.insertNow(comment(5, 3000));
         EXPECT_EQ(ids(f.engine.advance(9000)), (std::set<int64_t>{1, 5}));
         EXPECT_EQ(slotOf(f.engine.active(), 5)->start, 3000);
       }},
      {"setItems with the same window plus later comments keeps every slot",
       [] {
         Fixture f;
         std::vector<Danmaku> items{comment(1, 100), comment(2, 200, 5), comment(3, 300)};
         f.engine.setItems(items);
         f.engine.advance(500);
         const auto before = f.engine.active();
         // Both new comments lie after the current 500 and are added out of time order. The
         // visible slots must stay put, and the next advance must still find 501 before 600.
         items.push_back(comment(4, 600));
         items.push_back(comment(5, 501));
         f.engine.setItems(items);
         EXPECT_EQ(f.engine.active(), before);
         EXPECT_EQ(ids(f.engine.advance(600)), (std::set<int64_t>{1, 2, 3, 4, 5}));
         // A change inside the window lays it out again.
         items.erase(items.begin());
         // Comment 1 is still on screen at 500, so taking it out changes the window. Keeping the
         // old slots would leave a deleted comment showing.
         f.engine.setItems(items);
         EXPECT_EQ(ids(f.engine.active()), (std::set<int64_t>{2, 3, 4, 5}));
       }},
      {"setItems sorts by time, then id",
       [] {
         Fixture f({1000, 35, 25, 1, 1});  // one lane: only the first of equal times shows
         f.engine.setItems({comment(9, 100), comment(3, 100), comment(1, 200)});
         EXPECT_EQ(ids(f.engine.advance(100)), (std::set<int64_t>{3}));
       }},
      {"insertNow 2 s ahead shows at once and not again at its time",
       [] {
         Fixture f;
         f.engine.setItems({comment(1, 0)});
         f.engine.advance(1000);
         const DanmakuSlot s = f.engine.insertNow(comment(50, 3000));
         EXPECT_EQ(s.start, 1000);
         EXPECT_EQ(ids(f.engine.active()), (std::set<int64_t>{1, 50}));
         // The steps pass 3000, the comment's own time, where it would be placed a second time if
         // the engine forgot it had been shown. It started at 1000 and lasts 8000 ms, so the first
         // slot is still there at 5000.
         for (int64_t t = 1016; t <= 5000; t += 16) f.engine.advance(t);
         const auto a = f.engine.advance(5000);
         EXPECT_EQ(std::count_if(a.begin(), a.end(), [](const DanmakuSlot& x) { return x.item->id == 50; }), 1);
         EXPECT_EQ(slotOf(a, 50)->start, 1000);
       }},
      {"insertNow before the first seek positions the engine",
       [] {
         Fixture f;
         f.engine.setItems({comment(1, 0)});
         // No seek or advance has run yet. Comment 1 appears as well, so the call lays out the
         // window and does not merely add one slot to an empty screen.
         const DanmakuSlot s = f.engine.insertNow(comment(2, 0));
         EXPECT_EQ(s.start, 0);
         EXPECT_EQ(ids(f.engine.active()), (std::set<int64_t>{1, 2}));
         EXPECT_EQ(ids(f.engine.advance(16)), (std::set<int64_t>{1, 2}));  // no second copy of 2
       }},
      {"every lane busy: insertNow takes the lane that frees first; no lanes: lane 0, unrecorded",
       [] {
         Fixture f({1000, 70, 25, 1, 1});
         // Placement goes by time, not list order: comment 2 at 0 takes lane 0 and comment 1 at
         // 500 takes lane 1. An inserted comment is never refused, unlike one from the list, so it
         // may cover another.
         f.engine.setItems({comment(1, 500, 5), comment(2, 0, 5)});
         f.engine.advance(600);
         EXPECT_EQ(f.engine.insertNow(comment(3, 600, 5)).lane, 0);  // lane 0 frees at 4000, lane 1 at 4500
         EXPECT_EQ(f.engine.insertNow(comment(4, 600, 5)).lane, 1);  // lane 0 now holds 3 until 4600
         EXPECT_EQ(f.engine.insertNow(comment(5, 600, 5)).lane, 0);  // both free at 4600: the lower
         Fixture none({1000, 0, 25, 1, 1});
         none.engine.setItems({comment(1, 0)});
         EXPECT_TRUE(none.engine.advance(0).empty());
         EXPECT_EQ(none.engine.insertNow(comment(2, 0)).lane, 0);
         EXPECT_EQ(none.engine.insertNow(comment(3, 0)).lane, 0);
         EXPECT_EQ(none.engine.active().size(), 2u);
       }},
      {"configure with the same values keeps the layout; a new size re-seeks; a new font remeasures",
       [] {
         Fixture f;
         // Comment 2 has its own size 18, which the layout's font of 25 leaves at 18. That is why
         // it is measured at another font than comment 1.
         f.engine.setItems({comment(1, 0), comment(2, 0, 1, "x", 18)});
         f.engine.advance(0);
         EXPECT_EQ(f.measured, 2);
         EXPECT_EQ(slotOf(f.engine.active(), 2)->font, 18);
         // Its text and font equal comment 1's, yet the count rises to 3, so a width is not shared
         // between comments that merely look alike. Its time of 2000 is not due at 0, so a new
         // layout drops it from the screen.
         f.engine.insertNow(comment(3, 2000));  // a slot that only a re-seek would lose
         f.engine.configure({1000, 350, 25, 1, 1});
         EXPECT_EQ(f.engine.active().size(), 3u);
         f.engine.configure({1000, 360, 25, 1, 1});
         EXPECT_EQ(ids(f.engine.active()), (std::set<int64_t>{1, 2}));
         EXPECT_EQ(f.measured, 3);  // the inserted one only; the others come from the cache
         f.engine.seek(0);
         EXPECT_EQ(f.measured, 3);
         // Widths depend on the font, so the two visible comments are measured again: 3 + 2 = 5.
         // Comment 1 grows from 50 to 60 px.
         f.engine.configure({1000, 360, 30, 1, 1});
         EXPECT_EQ(f.measured, 5);
         EXPECT_EQ(slotOf(f.engine.active(), 1)->width, 5 * 30 * 0.4);
         // Discards the cached widths though the layout is unchanged, and measures the visible
         // comments again: 5 + 2 = 7.
         f.engine.remeasure();
         EXPECT_EQ(f.measured, 7);
       }},
      {"a negative measured width counts as 0",
       [] {
         DanmakuEngine e([](const std::string&, double) { return -5.0; });
         e.configure({1000, 350, 25, 1, 1});
         e.setItems({comment(1, 0)});
         EXPECT_EQ(e.advance(0).front().width, 0);
       }},
      {"hit test: 6 px slack left and right, none above or below the line box; newest wins",
       [] {
         Fixture f;
         f.engine.setItems({comment(1, 0), comment(2, 0, 5, "top"), comment(3, 100, 5)});
         f.engine.advance(1000);
         const auto s = slotOf(f.engine.active(), 1);
         // After 1000 ms at 1050 / 8000 px/ms the comment has moved 131.25 px, so its left edge is
         // at 868.75. It is clear of the centred top comments, and a hit here can only be comment
         // 1.
         const double x0 = f.engine.leftOf(*s);
         EXPECT_EQ(f.engine.hitTest(x0 - 5, 10)->item->id, 1);
         EXPECT_FALSE(f.engine.hitTest(x0 - 7, 10));
         EXPECT_EQ(f.engine.hitTest(x0 + s->width + 6, 10)->item->id, 1);
         EXPECT_FALSE(f.engine.hitTest(x0 + s->width + 7, 10));
         EXPECT_EQ(f.engine.hitTest(x0, 35)->item->id, 1);   // bottom edge of lane 0
         EXPECT_FALSE(f.engine.hitTest(x0, 36));
         EXPECT_FALSE(f.engine.hitTest(x0, -1));
         // The top comments 2 (lane 0) and 3 (lane 1), centred; 2 shares lane 0's row with 1.
         EXPECT_EQ(f.engine.hitTest(500, 40)->item->id, 3);
         EXPECT_EQ(f.engine.hitTest(500, 20)->item->id, 2);
         Fixture one({1000, 35, 25, 1, 1});
         one.engine.setItems({comment(1, 0, 5)});
         one.engine.advance(100);
         // Both comments are centred in the only lane, so the point at 500 lies in both. The one
         // placed last is drawn over the other and has to take the hit.
         one.engine.insertNow(comment(2, 100, 5));  // forced over 1
         EXPECT_EQ(one.engine.hitTest(500, 10)->item->id, 2);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
  }
}

TEST(DanmakuEngine, DensityCurve) {
  // Each bucket is averaged with its neighbours, the ends over two buckets only, then divided by
  // the highest average. Here that gives 5, 10 / 3 and 5, so the empty ends come out higher than
  // the middle. Negative counts act as 0, and an all-zero curve stays 0 instead of dividing by
  // zero.
  const auto levels = engine::danmakuDensityLevels({0, 10, 0});
  ASSERT_EQ(levels.size(), 3u);
  EXPECT_DOUBLE_EQ(levels[0], 1.0);
  EXPECT_DOUBLE_EQ(levels[1], (10.0 / 3) / 5);
  EXPECT_DOUBLE_EQ(levels[2], 1.0);
  EXPECT_EQ(engine::danmakuDensityLevels({0, 0, 0}), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(engine::danmakuDensityLevels({-4, 0}), (std::vector<double>{0, 0}));
  EXPECT_EQ(engine::danmakuDensityLevels({-4, 6}), (std::vector<double>{1, 1}));
  EXPECT_EQ(engine::danmakuDensityLevels({7}), (std::vector<double>{1}));
  EXPECT_TRUE(engine::danmakuDensityLevels({}).empty());

  // A total of 500 is not enough when there are only five buckets.
  EXPECT_FALSE(engine::danmakuDensityWorthShowing({100, 100, 100, 100, 100}));
  std::vector<int64_t> twenty(20, 0);
  twenty[3] = 9;
  // The negative bucket counts as nothing. The total is therefore 9 here and reaches 10 with the
  // next change, which is enough.
  twenty[4] = -50;
  EXPECT_FALSE(engine::danmakuDensityWorthShowing(twenty));
  twenty[5] = 1;
  EXPECT_TRUE(engine::danmakuDensityWorthShowing(twenty));
}

// ---------------------------------------------------------------- properties

struct Scenario {
  const char* name;
  int count;
  int64_t spanMs;
  int distinctTimes;  // 0: any time in the span
  bool randomLayout;
};

// Without this GoogleTest would print the raw bytes of the struct, among them a pointer that can
// differ from run to run.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

// Dense puts 250 comments a second on 20 lanes, so most find no room. Sparse has one every 1.5 s
// on average. Equal times crowds 400 comments onto at most six moments, which tests the order
// among ties.
const Scenario kScenarios[] = {
    {"dense", 3000, 12000, 0, false},
    {"sparse", 40, 60000, 0, false},
    {"equal times", 400, 20000, 6, false},
    {"random layout", 1500, 20000, 0, true},
};

// The input is kept apart from any engine, so two engines can be given the same comments and
// layout and then compared.
struct World {
  std::vector<Danmaku> items;
  DanmakuEngine::Layout layout;
};

// All draws come from one seeded generator, so a failing seed can be run again. Adding or moving a
// draw changes everything drawn after it.
World makeWorld(const Scenario& sc, uint32_t seed) {
  std::mt19937 rng(seed);
  auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  World w;
  w.layout = {1280, 720, 25, 1, 1};
  if (sc.randomLayout) {
    // Area 0 gives no lanes at all and speed 0.1 is below the lowest allowed, so the properties
    // must hold for these edge layouts too.
    const double areas[] = {0, 0.25, 0.5, 0.75, 1, uni(0, 1)};
    const double speeds[] = {0.5, 1, 2, 4, uni(0.25, 4), 0.1};
    w.layout = {uni(0, 2000), uni(0, 900), uni(8, 40), speeds[pick(6)], areas[pick(6)]};
  }
  std::vector<int64_t> times;
  for (int i = 0; i < sc.distinctTimes; ++i) times.push_back(pick(static_cast<int>(sc.spanMs)));
  // Half the draws scroll. Mode 7 is neither the top nor the bottom mode of the worked cases, and
  // sizes 0 and -3 are not usable font sizes, so unusual input is always mixed in.
  const int64_t modes[] = {1, 1, 1, 5, 4, 7};
  const int64_t sizes[] = {25, 25, 18, 0, -3, 36};
  for (int i = 0; i < sc.count; ++i) {
    const int64_t t = sc.distinctTimes ? times[static_cast<size_t>(pick(sc.distinctTimes))] : pick(static_cast<int>(sc.spanMs));
    w.items.push_back(comment(i + 1, t, modes[pick(6)], std::string(static_cast<size_t>(1 + pick(40)), 'a' + static_cast<char>(pick(26))),
                              sizes[pick(6)]));
  }
  return w;
}

struct Engine {
  DanmakuEngine e{measure};
  explicit Engine(const World& w) {
    e.configure(w.layout);
    e.setItems(w.items);
  }
};

using SlotKey = std::tuple<int64_t, int, int, int64_t>;  // id, mode, lane, start
SlotKey keyOf(const DanmakuSlot& s) { return {s.item->id, s.mode, s.lane, s.start}; }

// Scrolling slots of one lane, in placement order: the later never reaches the earlier's
// tail while both are on screen. Both edges move linearly, so the ends of the shared
// interval decide.
void expectNoCatchUp(const DanmakuEngine& e, const std::vector<DanmakuSlot>& slots, double screenWidth) {
  // Relies on the list being in placement order: within a lane the entry at j was placed after
  // every i below it.
  std::map<int, std::vector<const DanmakuSlot*>> lanes;
  for (const auto& s : slots)
    if (s.mode == 1) lanes[s.lane].push_back(&s);
  for (const auto& [lane, list] : lanes) {
    for (size_t j = 1; j < list.size(); ++j) {
      for (size_t i = 0; i < j; ++i) {
        const DanmakuSlot& a = *list[i];
        const DanmakuSlot& b = *list[j];
        // The later comment enters at its start, and the pair ends when the first of the two
        // expires. The gap between them changes linearly, so if it is not negative at both ends it
        // is not negative between them.
        const double from = static_cast<double>(b.start), to = static_cast<double>(std::min(a.start + a.duration, b.start + b.duration));
        for (double t : {from, std::max(from, to)}) {
          const double tailA = screenWidth - a.speed * (t - static_cast<double>(a.start)) + a.width;
          const double headB = screenWidth - b.speed * (t - static_cast<double>(b.start));
          // The 0.001 px allows for floating-point rounding when a comment touches the one ahead
          // exactly. ASSERT ends only this function, so the caller has to check for a fatal
          // failure itself.
          ASSERT_GE(headB, tailA - 1e-3) << "lane " << lane << ": " << b.item->id << " reaches " << a.item->id << " at " << t
                                         << " (engine time " << e.time() << ")";
        }
      }
    }
  }
}

class DanmakuEngineProperties : public ::testing::TestWithParam<Scenario> {};

TEST_P(DanmakuEngineProperties, PlaybackKeepsLanesApart) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    const World w = makeWorld(GetParam(), seed);
    Engine en(w);
    en.e.seek(0);
    // Every slot seen, by lane set and lane.
    std::map<SlotKey, DanmakuSlot> seen;
    const int64_t end = GetParam().spanMs + 9000;
    // Steps of 17 ms are far below the shortest slot life of 2000 ms, so no slot can come and go
    // unseen. They are also too small to count as a jump and cause a new layout.
    for (int64_t t = 0; t <= end; t += 17) {
      const auto& active = en.e.advance(t);
      expectNoCatchUp(en.e, active, std::max(0.0, w.layout.width));
      if (HasFatalFailure()) return;
      for (const auto& s : active) {
        EXPECT_GT(s.start + s.duration, t);
        // The key includes lane and start, so a comment placed a second time elsewhere or later
        // gets a second entry. The count at the end of the test finds it.
        seen.emplace(keyOf(s), s);
      }
    }
    // Fixed lanes: one slot at a time per lane, and a lane frees exactly 4000 ms after its
    // slot started, so a slot in lane k found every lower lane taken.
    std::map<std::pair<int, int>, std::vector<DanmakuSlot>> fixed;
    for (const auto& [k, s] : seen)
      if (s.mode != 1) fixed[{s.mode, s.lane}].push_back(s);
    for (auto& [lane, list] : fixed) {
      // The map hands the slots over by id, while the check of neighbours needs them by start
      // time.
      std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
      for (size_t i = 1; i < list.size(); ++i) EXPECT_GE(list[i].start, list[i - 1].start + 4000);
      for (const auto& s : list) {
        for (int lower = 0; lower < lane.second; ++lower) {
          const auto it = fixed.find({lane.first, lower});
          // The span is half open: a lane taken at 0 is held at 3999 and free at 4000. A holder
          // with the same start counts, since comments of one moment fill the lanes one after
          // another.
          const bool held = it != fixed.end() && std::any_of(it->second.begin(), it->second.end(), [&](const auto& o) {
                              return o.start <= s.start && s.start < o.start + 4000;
                            });
          EXPECT_TRUE(held) << "mode " << lane.first << " lane " << lower << " was free when " << s.item->id
                            << " took lane " << lane.second;
        }
      }
    }
    // Every comment the lanes took was shown once; nothing shown twice.
    std::map<int64_t, int> shown;
    for (const auto& [k, s] : seen) ++shown[s.item->id];
    for (const auto& [id, n] : shown) EXPECT_EQ(n, 1) << id;
  }
}

TEST_P(DanmakuEngineProperties, SeekEqualsPlaybackFromTheWindowStart) {
  for (uint32_t seed = 10; seed <= 13; ++seed) {
    SCOPED_TRACE(seed);
    const World w = makeWorld(GetParam(), seed);
    std::mt19937 rng(seed);
    for (int k = 0; k < 4; ++k) {
      Engine seeked(w);
      const int64_t t = std::uniform_int_distribution<int64_t>(0, GetParam().spanMs)(rng);
      seeked.e.seek(t);
      // The same comments of the window, played from its start with empty lanes.
      const int64_t from = t - seeked.e.windowMs();
      World window = w;
      // A comment at exactly this time has expired by t, and the seek leaves it out too. Were
      // older ones kept, the played engine would begin with lanes held by comments the seek never
      // considers, and the two layouts would differ.
      std::erase_if(window.items, [&](const Danmaku& d) { return d.timeMs <= from; });
      Engine played(window);
      played.e.seek(from);
      for (int64_t f = from; f < t; f += 16) played.e.advance(f);
      EXPECT_EQ(played.e.advance(t), seeked.e.active()) << "at " << t;
    }
  }
}

TEST_P(DanmakuEngineProperties, SmallStepsEqualOneBigStep) {
  for (uint32_t seed = 20; seed <= 23; ++seed) {
    SCOPED_TRACE(seed);
    const World w = makeWorld(GetParam(), seed);
    std::mt19937 rng(seed);
    Engine big(w), small(w);
    int64_t t = std::uniform_int_distribution<int64_t>(0, GetParam().spanMs / 2)(rng);
    big.e.seek(t);
    small.e.seek(t);
    for (int round = 0; round < 6; ++round) {
      // The step never exceeds the window. A longer one would make the big engine lay out afresh
      // and forget which lanes were held, while the small one kept them.
      const int64_t target = t + std::uniform_int_distribution<int64_t>(0, big.e.windowMs())(rng);
      for (int64_t s = t; s < target; s += std::uniform_int_distribution<int64_t>(1, 50)(rng)) small.e.advance(s);
      EXPECT_EQ(small.e.advance(target), big.e.advance(target)) << "to " << target;
      t = target;
    }
  }
}

TEST_P(DanmakuEngineProperties, SameWindowSetItemsKeepsEverySlot) {
  for (uint32_t seed = 30; seed <= 33; ++seed) {
    SCOPED_TRACE(seed);
    const World w = makeWorld(GetParam(), seed);
    std::mt19937 rng(seed);
    const int64_t t = std::uniform_int_distribution<int64_t>(0, GetParam().spanMs)(rng);
    // `later` is what a newly loaded segment adds outside the window, on both sides.
    World later = w;
    Engine shown(w);
    const int64_t window = shown.e.windowMs();
    for (int i = 0; i < 50; ++i) {
      // Before: older than the window of the playback start below, t − 1000.
      const bool after = i % 2 == 0;
      // Even i gives times from t + 1 to t + 1777, odd i gives times at least 41 ms older than the
      // window at t − 1000. Neither can touch what is on screen at t, and ids from 100000 stay
      // clear of the generated ones.
      const int64_t at = after ? t + 1 + i * 37 : t - 1000 - window - i * 41;
      later.items.push_back(comment(100000 + i, at, i % 3 == 0 ? 5 : 1));
    }
    std::shuffle(later.items.begin(), later.items.end(), rng);
    Engine control(later);  // had everything from the start
    // Starting a second early and playing up to t gives the engines a history of held lanes, not
    // just the result of a seek at t.
    shown.e.seek(t - 1000);
    control.e.seek(t - 1000);
    for (int64_t f = t - 1000; f <= t; f += 20) {
      shown.e.advance(f);
      control.e.advance(f);
    }
    const auto before = shown.e.active();
    shown.e.setItems(later.items);
    ASSERT_EQ(shown.e.active(), before);
    // Equal slots at t are not enough: the lane records and the place of the next due comment must
    // match as well. Three seconds cover all the added later comments, the last of them at t +
    // 1777.
    for (int64_t f = t; f <= t + 3000; f += 20) ASSERT_EQ(shown.e.advance(f), control.e.advance(f)) << "at " << f;
  }
}

TEST_P(DanmakuEngineProperties, PendingCommentShowsOnce) {
  for (uint32_t seed = 40; seed <= 43; ++seed) {
    SCOPED_TRACE(seed);
    const World w = makeWorld(GetParam(), seed);
    std::mt19937 rng(seed);
    Engine en(w);
    const int64_t t = std::uniform_int_distribution<int64_t>(0, GetParam().spanMs)(rng);
    en.e.seek(t);
    const int64_t ahead = std::uniform_int_distribution<int64_t>(-3000, 3000)(rng);
    // Odd seeds send a scrolling comment and even seeds a top one, with a time up to three seconds
    // to either side of the playhead.
    const Danmaku own = comment(900000, t + ahead, seed % 2 ? 1 : 5);
    en.e.insertNow(own);
    // The controller files the sent comment into its list; the layer hands that on.
    std::vector<Danmaku> withOwn = w.items;
    withOwn.push_back(own);
    // The engine already holds the comment from insertNow, so this list must not trigger a new
    // layout. One would move its start to its own time or, if that is still ahead, take it off the
    // screen.
    en.e.setItems(withOwn);
    std::set<int64_t> starts;
    // Twelve seconds go past the comment's own time, at most 3000 ms ahead, where a second
    // placement would show up as another start.
    for (int64_t f = t; f <= t + 12000; f += 16)
      for (const auto& s : en.e.advance(f))
        if (s.item->id == own.id) starts.insert(s.start);
    EXPECT_EQ(starts, std::set<int64_t>{t}) << "ahead " << ahead;
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, DanmakuEngineProperties, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so "equal times" becomes equal_times. Scenario names must also
                           // stay distinct.
                           std::replace(n.begin(), n.end(), ' ', '_');
                           return n;
                         });

}  // namespace
