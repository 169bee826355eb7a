// Merchant search against the fake platform on the virtual clock: the suggestion
// debounce, the history, filters in the query, re-sorting, zero hits and stale
// suggestions.
#include <gtest/gtest.h>

#include "app/feed/search_state.h"
#include "area_account.h"
#include "area_shops.h"
#include "feed_support.h"
#include "runtime/prefs.h"
#include "runtime/kv_clock.h"
#include "runtime/timer.h"
#include "shared/start/analytics.h"
#include "support/main_loop.h"

namespace {

using namespace std::chrono_literals;
using feed::SearchState;

// Drives SearchState without any window: `field` plays the text field, which the state reads back
// through fieldText. type() changes the field and reports it as typing, which waits before asking
// for suggestions; onChanged() with true submits at once, and runSearch() gives a task the test
// can await. What was sent is read from the fake platform's queries, what came of it from the
// state. Tests that depend on the debounce or the analytics delay put in a virtual clock and move
// it by hand.
class Search : public FeedTest {
 protected:
  Search() {
    me = signIn();
    Analytics::instance().init(api);
    addShops(2, 30.66, 104.08);
    auto& m = fp.model<area_shops::Model>();
    m.dishes[1].push_back(area_shops::makeDish(11, 1, "牛肉面", 1800));
    s = std::make_shared<SearchState>(api, app.prefs(), 30.66, 104.08);
    // The state asks for the current text when it needs it, so `field` has to be set before
    // onChanged() is called, as type() does.
    s->fieldText = [this] { return field; };
  }
  // Ends any pending wait while the fixture that fieldText points to still exists. One test has
  // already closed the state itself, so closing twice must be harmless.
  ~Search() override { s->close(); }
  void type(const std::string& text) {
    field = text;
    s->onChanged(text);
  }
  void searched() { waitFor([&] { return !s->loading(); }); }
  size_t calls(const std::string& path) const { return queries(path).size(); }

  fake::User me;
  std::string field;
  std::shared_ptr<SearchState> s;
};

TEST_F(Search, SuggestionsWaitForAQuarterSecondOfQuiet) {
  test_loop::VirtualClock clock;
  // The second key restarts the wait. After 200 + 200 ms the last key is just 200 ms old and
  // nothing has been sent; 60 ms more makes 260, past the quarter second, and one request goes
  // out, for the later text.
  type("面");
  kv_clock::advance(200ms);
  test_loop::spin(20ms);
  type("牛");
  kv_clock::advance(200ms);
  test_loop::spin(20ms);
  EXPECT_EQ(calls("/merchants/suggest"), 0u);
  kv_clock::advance(60ms);
  waitFor([&] { return calls("/merchants/suggest") == 1; });
  EXPECT_EQ(queries("/merchants/suggest").front(), "q=%E7%89%9B");
  waitFor([&] { return !s->suggestions().empty(); });
  EXPECT_EQ(s->suggestions(), (std::vector<std::string>{"牛肉面"}));
  // Emptying the field returns to the idle view without a request.
  type("  ");
  // Two spaces count as an empty field, since the text is trimmed first.
  EXPECT_TRUE(s->suggestions().empty());
  EXPECT_FALSE(s->results());
  EXPECT_FALSE(s->debouncing());
  // Closing cancels a pending wait.
  type("面");
  EXPECT_TRUE(s->debouncing());
  s->close();
  EXPECT_FALSE(s->debouncing());
}

TEST_F(Search, HistoryIsTrimmedMovedCappedAndCleared) {
  s->start();
  field = "\u3000 店1 \u3000";  // an input method's full-width space too
  s->onChanged(field, true);
  searched();
  EXPECT_EQ(s->history(), std::vector<std::string>{"店1"});
  EXPECT_EQ(queries("/merchants/search").front(), "q=%E5%BA%971&sort=comprehensive&lat=30.66&lng=104.08");
  // Ten more terms after the first make eleven, one over the limit, and the oldest falls out.
  for (int i = 0; i < 10; ++i) {
    test_loop::await(s->runSearch("词" + std::to_string(i)));
  }
  ASSERT_EQ(s->history().size(), 10u);
  EXPECT_EQ(s->history().front(), "词9");
  EXPECT_EQ(s->history().back(), "词0");  // "店1" dropped as the eleventh
  // A term already in the list moves to the front instead of being added again, so the length
  // stays at ten.
  test_loop::await(s->runSearch("词3"));
  EXPECT_EQ(s->history().front(), "词3");
  EXPECT_EQ(s->history().size(), 10u);
  EXPECT_EQ(app.prefs().getStringList(feed::kSearchHistoryKey)->front(), "词3");
  // A new page reads it back; clearing empties the store.
  auto again = std::make_shared<SearchState>(api, app.prefs(), 30.66, 104.08);
  again->start();
  EXPECT_EQ(again->history().size(), 10u);
  again->clearHistory();
  EXPECT_TRUE(again->history().empty());
  // Clearing removes the key from the store; it does not leave an empty list behind.
  EXPECT_FALSE(app.prefs().contains(feed::kSearchHistoryKey));
  again->close();
}

TEST_F(Search, AFailedSearchKeepsTheViewAndIsNotRemembered) {
  test_loop::await(s->runSearch("店"));
  ASSERT_TRUE(s->results());
  fp.fault("GET", "/merchants/search", fake::Fault::reply(500, "{}").times(1));
  test_loop::await(s->runSearch("面"));
  // These are still the two shops found for the earlier term, and that term alone is in the
  // history.
  EXPECT_EQ(s->results()->size(), 2u);
  EXPECT_EQ(s->history(), std::vector<std::string>{"店"});
  EXPECT_FALSE(s->loading());
}

TEST_F(Search, FiltersAndSortRerunTheQuery) {
  test_loop::await(s->runSearch("店"));
  s->minRating = 4.0;
  s->maxDistanceM = 2000;
  // The filters are plain fields: setting them sends nothing until rerunIfSearched() repeats the
  // last search with them.
  s->promoOnly = true;
  EXPECT_EQ(s->filterLabel(), "筛选·已启用");
  s->rerunIfSearched();
  searched();
  EXPECT_EQ(queries("/merchants/search").back(),
            "q=%E5%BA%97&sort=comprehensive&lat=30.66&lng=104.08&max_distance_m=2000&min_rating=4.0&has_promo=true");
  s->resetFilters();
  EXPECT_EQ(s->filterLabel(), "筛选");
  // The already selected sort searches again.
  const size_t before = calls("/merchants/search");
  s->setSort("comprehensive");
  searched();
  EXPECT_EQ(calls("/merchants/search"), before + 1);
  s->setSort("rating");
  searched();
  EXPECT_EQ(queries("/merchants/search").back(), "q=%E5%BA%97&sort=rating&lat=30.66&lng=104.08");
}

TEST_F(Search, ZeroHitsAreShownRememberedAndCounted) {
  test_loop::VirtualClock clock;
  test_loop::await(s->runSearch("没有这家"));
  ASSERT_TRUE(s->results());
  EXPECT_TRUE(s->results()->empty());
  EXPECT_EQ(s->history().front(), "没有这家");
  // Events are gathered and sent after a delay, so the clock has to pass it before the platform
  // has anything to show.
  kv_clock::advance(Analytics::kFlushDelay);
  waitFor([&] { return !fp.model<area_account::Model>().events.empty(); });
  const auto& e = fp.model<area_account::Model>().events.back();
  EXPECT_EQ(e["name"], "search");
  EXPECT_EQ(e["props"], (nlohmann::json{{"q", "没有这家"}, {"hits", 0}}));
}

TEST_F(Search, ASuggestionAnsweredAfterTheSearchStartedIsDropped) {
  test_loop::VirtualClock clock;
  std::shared_ptr<fake::Responder> held;
  // Keeps the responder without answering, so the test decides when the suggestions arrive.
  fp.routeAsync("GET", "/merchants/suggest", [&](fake::Request&, std::shared_ptr<fake::Responder> r) { held = r; });
  type("店");
  kv_clock::advance(feed::kSuggestDelay);
  waitFor([&] { return held != nullptr; });
  // The user submits the same text before the suggestions come.
  s->onChanged(field, true);
  searched();
  ASSERT_TRUE(s->results());
  held->send(fake::Reply::json({{"shops", {"店1"}}, {"dishes", nlohmann::json::array()}}));
  // Gives the late reply time to come in; checking at once would pass even if it were shown
  // afterwards.
  test_loop::spin(100ms);
  EXPECT_TRUE(s->suggestions().empty());  // the results stay in view
}

// A search started while an earlier one is on its way replaces it: the earlier reply,
// however late, is neither shown nor remembered.
TEST_F(Search, ANewerSearchDropsTheReplyOfAnOlderOne) {
  // Delays one request, the older search's; the newer one is answered normally and overtakes it.
  fp.fault("GET", "/merchants/search", fake::Fault::lateHead(300ms).times(1));
  Task<void> slow = s->runSearch("没有这家");
  // The task has begun running when runSearch() returns, so loading is already set before anything
  // is awaited.
  EXPECT_TRUE(s->loading());
  test_loop::await(s->runSearch("店"));
  ASSERT_TRUE(s->results());
  EXPECT_EQ(s->results()->size(), 2u);
  // Waits until the older search has really finished, so the checks after it see the state with
  // the late reply dealt with.
  test_loop::await(std::move(slow));
  EXPECT_EQ(s->results()->size(), 2u);
  EXPECT_FALSE(s->loading());
  EXPECT_EQ(s->history(), std::vector<std::string>{"店"});
  EXPECT_EQ(s->query(), "店");
}

}  // namespace
