// The platform notices page: the list from the bottom up (foot note, bubbles newest
// first, the divider over the oldest unseen at opening, day labels, the loader until the
// end), the divider fixed for the page's life, the empty state, and the loader asking
// once each time it is built.
#include <gtkmm.h>

#include "app/chat/pages/notices/service_account_page.h"
#include "app/chat/tab/extras.h"
#include "area_chat_extras.h"
#include "profile_fixture.h"
#include "support/widget_texts.h"

namespace chat_test {
namespace {

using namespace std::chrono_literals;
using service_account_page::Item;

// Without a time the notice gets no day label of its own, so layout cases that leave it out show
// the foot, bubbles, divider and loader alone.
chat::ServiceNotice notice(int64_t id, std::optional<chat::WallTime> time = std::nullopt) {
  chat::ServiceNotice n;
  n.id = id;
  n.title = "公告 " + std::to_string(id);
  n.time = time;
  return n;
}

// The number in an Item is an index into the notices passed in, newest first. With 8 as the last
// seen id, 10 and 9 are unseen, at indexes 0 and 1, so the divider carries 1 and comes after
// bubble 1, which places it above that bubble on screen.
TEST(NoticesLayout, FromTheBottomUp) {
  const std::vector<chat::ServiceNotice> four{notice(10), notice(9), notice(8), notice(7)};
  EXPECT_EQ(service_account_page::layout(four, 8, true),
            (std::vector<Item>{{Item::foot}, {Item::bubble, 0}, {Item::bubble, 1}, {Item::divider, 1}, {Item::bubble, 2}, {Item::bubble, 3}}))
      << "the divider over 9, the oldest unseen; 8 and 7 above it";
  EXPECT_EQ(service_account_page::layout(four, 10, false),
            (std::vector<Item>{{Item::foot}, {Item::bubble, 0}, {Item::bubble, 1}, {Item::bubble, 2}, {Item::bubble, 3}, {Item::loader}}))
      << "all seen: no divider; not the end: the loader on top";
  const chat::WallTime day = kv_clock::now();
  // 26 hours back is more than a full day, so notice 1 falls on an earlier date whatever the hour
  // the test runs.
  const std::vector<chat::ServiceNotice> days{notice(3, day), notice(2, day - 1min), notice(1, day - 26h)};
  EXPECT_EQ(service_account_page::layout(days, 3, true),
            (std::vector<Item>{{Item::foot}, {Item::bubble, 0}, {Item::bubble, 1}, {Item::day, 1}, {Item::bubble, 2}, {Item::day, 2}}))
      << "each day's label over its oldest";
  const std::vector<chat::ServiceNotice> untimed{notice(2, day), notice(1)};
  EXPECT_EQ(service_account_page::layout(untimed, 2, true),
            (std::vector<Item>{{Item::foot}, {Item::bubble, 0}, {Item::day, 0}, {Item::bubble, 1}}))
      << "no time: no label of its own; the one above it is its day's first";
}

// ChatExtras is one shared instance that outlives each test, so its notice state is cleared both
// before and after every case. Tests fill it by hand or through the fake server before opening the
// page.
class NoticesPageTest : public UserPagesTest {
 protected:
  NoticesPageTest() { reset(); }
  ~NoticesPageTest() override {
    // Pages come off the stack before the shared state is cleared, so none opened by the test is
    // still on it during the reset.
    while (window.nav.depth() > 1) {
      window.nav.pop();
      test_window::settle();
    }
    reset();
  }
  void reset() {
    extras.notices.clear();
    extras.seenNoticeId = 0;
    extras.noticesEnd = false;
    extras.loadingOlder = false;
    extras.client = nullptr;
  }
  // Fills the fake server with ids 1 to upTo, oldest first, replacing what it held. Time offsets
  // grow by 30 per step back: with upTo 10, id 10 gets 0 and id 1 gets -270.
  void serve(int64_t upTo) {
    auto& list = fp.model<area_chat_extras::Model>().announcements;
    list.clear();
    for (int64_t id = 1; id <= upTo; ++id) list.push_back(area_chat_extras::announcement(id, "公告 " + std::to_string(id), int(-30 * (upTo - id))));
  }
  ServiceAccountPage* open() {
    auto* p = Gtk::make_managed<ServiceAccountPage>(page.ctx);
    detach(page.ctx.push(p, "/chat/service"));
    test_window::settle();
    return p;
  }
  // The refresh and the loader ask the same path; only the loader's requests carry before_id, so
  // the query tells them apart.
  size_t olderAsks() {
    size_t n = 0;
    for (const auto& r : fp.requestsTo("GET", "/announcements/history")) n += r.rawQuery.find("before_id") != std::string::npos;
    return n;
  }
  // Bound by its initializer before the constructor body runs, which is why reset() can already
  // use it there.
  chat::ChatExtras& extras = chat::ChatExtras::instance();
};

TEST_F(NoticesPageTest, TheDividerStaysWhereTheUnseenBeganAtOpening) {
  serve(10);
  extras.client = &api;
  // Only four are held at first, with 10 and 9 above the seen id; the server has all ten for the
  // refresh on opening.
  for (int64_t id : {10, 9, 8, 7}) extras.notices.push_back(notice(id));
  extras.seenNoticeId = 8;
  ServiceAccountPage* p = open();
  ASSERT_TRUE(until([&] { return !p->loading(); }));
  EXPECT_EQ(extras.seenNoticeId, 10) << "opening marks them seen";
  // The page keeps its own copy of the seen id, so the divider stays although the shared one has
  // moved on to 10.
  EXPECT_EQ(p->seenAtOpen(), std::optional<int64_t>(8));
  EXPECT_TRUE(shows("以下为新消息"));
  EXPECT_TRUE(extras.noticesEnd) << "ten: fewer than a page";
  for (const Item& it : p->items()) EXPECT_NE(it.kind, Item::loader);
  EXPECT_TRUE(shows("这里只发平台公告,只能看、不能回复。订单的进度和对话在各自的订单群里。"));
  screenshot("chat_notices");
}

// A bubble is 300 wide, or the list's width less 28 when that is less, whatever its text.
TEST_F(NoticesPageTest, BubblesTakeTheWidthTheListLeaves) {
  extras.client = &api;
  // The 60 unbroken letters give the wrapping no space to break at, the hardest case for holding
  // the width.
  chat::ServiceNotice longOne = notice(3, kv_clock::now());
  longOne.content = std::string(60, 'x') + "这是一条很长很长的公告正文,它会在气泡里折成好几行,而不会把气泡撑得比三百还宽。";
  chat::ServiceNotice shortOne = notice(2, kv_clock::now());
  shortOne.content = "短";
  extras.notices = {longOne, shortOne};
  // The newest held id counts as seen and the end as reached, so neither divider nor loader joins
  // the bubbles.
  extras.seenNoticeId = 3;
  extras.noticesEnd = true;
  // The refresh fails: the page shows the two held notices.
  fp.fault("GET", "/announcements/history", fake::Fault{.replacement = fake::Reply::error(503, "忙"), .runRoute = false, .remaining = 1});
  ServiceAccountPage* p = open();
  ASSERT_TRUE(until([&] { return !p->loading() && p->list() != nullptr; }));
  auto widths = [&] {
    std::vector<int> out;
    for (Gtk::Widget* b : widget_texts::ofClass(window.win, "kv-notice-bubble")) out.push_back(b->get_allocated_width());
    return out;
  };
  ASSERT_TRUE(until([&] { return widths() == std::vector<int>{300, 300}; }))
      << "long and short alike: " << ::testing::PrintToString(widths()) << " in " << p->list()->get_allocated_width();
  window.resize(260, 900);
  ASSERT_TRUE(until([&] {
    test_window::settle();
    // For a list 260 wide, both bubbles must be 232.
    return p->list()->get_allocated_width() <= 260 && widths() == std::vector<int>(2, p->list()->get_allocated_width() - 28);
  }));
  screenshot("chat_notices_narrow");
  window.resize(720, 900);
}

TEST_F(NoticesPageTest, AnEmptyTitleAndNoConnection) {
  extras.client = &api;
  chat::ServiceNotice bare = notice(5, kv_clock::now());
  bare.title = "";
  bare.content = "只有正文";
  extras.notices = {bare};
  extras.seenNoticeId = 5;
  extras.noticesEnd = true;
  fp.fault("GET", "/announcements/history", fake::Fault{.replacement = fake::Reply::error(503, "忙"), .runRoute = false, .remaining = 1});
  ServiceAccountPage* p = open();
  ASSERT_TRUE(until([&] { return !p->loading(); }));
  const auto contents = widget_texts::ofClass(window.win, "kv-notice-content");
  // With an empty title no title widget is built at all, and the content drops its top margin.
  ASSERT_EQ(contents.size(), 1u);
  EXPECT_EQ(contents[0]->get_margin_top(), 0);
  EXPECT_TRUE(widget_texts::ofClass(window.win, "kv-notice-title").empty());
  EXPECT_FALSE(shows("以下为新消息"));
  window.nav.pop();
  test_window::settle();

  // Nothing held and no connection: the spinner, then the empty state.
  reset();
  extras.client = &api;
  fp.fault("GET", "/announcements/history", fake::Fault{.replacement = fake::Reply::error(503, "忙"), .runRoute = false, .remaining = 1});
  // Built by hand instead of through open(), which settles the window and could let the loading
  // finish before the spinner is checked.
  auto* empty = Gtk::make_managed<ServiceAccountPage>(page.ctx);
  EXPECT_TRUE(empty->loading());
  EXPECT_FALSE(widget_texts::shows(*empty, "暂时没有平台公告")) << "the spinner first";
  detach(page.ctx.push(empty, "/chat/service"));
  ASSERT_TRUE(until([&] { return shows("暂时没有平台公告"); }));
}

TEST_F(NoticesPageTest, TheLoaderAsksOnceEachTimeItIsBuilt) {
  // The first page brings 20 of the 45, ids 45 to 26, and the next brings 25 to 6, so more always
  // remain and the end is not reached here.
  serve(45);
  // Long enough that twenty fill more than the screen: the loader waits up there.
  std::string longText;
  for (int i = 0; i < 30; ++i) longText += "平台公告的正文。";
  for (json& a : fp.model<area_chat_extras::Model>().announcements) a["content"] = longText;
  extras.client = &api;
  run(extras.refreshNotices());
  ASSERT_EQ(extras.notices.size(), 20u);
  ServiceAccountPage* p = open();
  ASSERT_TRUE(until([&] { return !p->loading(); }));
  settle();
  test_window::settle();
  ASSERT_EQ(olderAsks(), 0u) << "the top is out of the built range";
  lazy_list::LazyList* list = p->list();
  ASSERT_NE(list, nullptr);
  // Set only after the opening refresh is over; that refresh uses the same path and would have
  // used up the single failure.
  fp.fault("GET", "/announcements/history", fake::Fault{.replacement = fake::Reply::error(503, "忙"), .runRoute = false, .remaining = 1});
  // Index 0 is the foot note at the bottom, so the last index is the top, where the loader sits.
  list->scrollToIndex(list->rowCount() - 1);
  test_window::settle();
  settle();
  test_window::settle();
  EXPECT_EQ(olderAsks(), 1u);
  EXPECT_EQ(extras.notices.size(), 20u) << "that ask failed";
  // Redraws while it stays built ask nothing more.
  extras.changed.emit();
  test_window::settle();
  settle();
  EXPECT_EQ(olderAsks(), 1u);
  // Out of the built range and back: built anew, it asks again.
  list->scrollToIndex(0);
  test_window::settle();
  list->scrollToIndex(list->rowCount() - 1);
  test_window::settle();
  // The 20 held plus one older page of 20.
  ASSERT_TRUE(until([&] { return extras.notices.size() == 40u; }));
  // One ask failed and one brought the second page; a further one is allowed, as the loader may be
  // built again.
  EXPECT_GE(olderAsks(), 2u);
}

}  // namespace
}  // namespace chat_test
