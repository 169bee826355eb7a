// Paged lists: stale pages after a reset, retries after a failed page, one request in
// flight, and the end.
#include "shared/client/paged.h"

#include <gtest/gtest.h>

#include "support/main_loop.h"

namespace {

using Page = Paged<int>::Page;

class NumbersState : public ScreenState {
 public:
  explicit NumbersState(test_loop::HandReplies<Page>& server) : server_(server) {
    list.fetch = [this](const Paged<int>::At& at) {
      asked.push_back(at.last ? *at.last : -1);
      return server_.call(cancelScope());
    };
    list.onMoreFailed = [this](const ApiException& e) { failures.push_back(e.message); };
  }
  void reset() { detach(list.reset(*this, newGeneration())); }
  void scroll() { detach(list.next(*this)); }
  void shortList() { detach(list.next(*this, true)); }

  Paged<int> list;
  std::vector<int> asked;  // the last item each call started after (-1: first page)
  std::vector<std::string> failures;

 private:
  test_loop::HandReplies<Page>& server_;
};

Page page(int from, int n, bool more = true) {
  Page p;
  for (int i = 0; i < n; ++i) p.items.push_back(from + i);
  p.more = more;
  return p;
}

std::vector<int> range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i < to; ++i) v.push_back(i);
  return v;
}

TEST(Paged, AResetDuringANextPageDropsThatPage) {
  test_loop::HandReplies<Page> server;
  auto s = std::make_shared<NumbersState>(server);
  s->reset();
  server.answer(0, page(0, 3));
  s->scroll();
  server.answer(1, page(3, 3));
  s->scroll();  // page three on its way
  ASSERT_EQ(server.count(), 3u);
  s->reset();   // a pull
  EXPECT_FALSE(s->list.loadingMore());
  EXPECT_TRUE(s->list.loading());
  server.answer(2, page(6, 3));  // the stale third page lands: dropped
  EXPECT_TRUE(s->list.items().empty());
  server.answer(3, page(100, 3));
  EXPECT_EQ(s->list.items(), (std::vector<int>{100, 101, 102}));
  s->scroll();  // pages on from the new first page
  EXPECT_EQ(s->asked, (std::vector<int>{-1, 2, 5, -1, 102}));
  server.answer(4, page(103, 2, false));
  EXPECT_EQ(s->list.items(), range(100, 105));
  EXPECT_TRUE(s->list.end());
  s->scroll();
  EXPECT_EQ(server.count(), 5u);  // nothing after the end
}

TEST(Paged, AFailedPageIsAskedAgainByAScrollOnly) {
  test_loop::HandReplies<Page> server;
  auto s = std::make_shared<NumbersState>(server);
  s->reset();
  s->scroll();  // the first page is still on its way
  EXPECT_EQ(server.count(), 1u);
  server.answer(0, page(0, 2));
  s->scroll();
  s->scroll();  // one request in flight
  EXPECT_EQ(server.count(), 2u);
  server.fail(1, std::make_exception_ptr(ApiException(500, "服务繁忙")));
  EXPECT_EQ(s->failures, std::vector<std::string>{"服务繁忙"});
  EXPECT_TRUE(s->list.moreFailed());
  s->shortList();  // the short-list rule waits for the user
  EXPECT_EQ(server.count(), 2u);
  s->scroll();
  ASSERT_EQ(server.count(), 3u);
  EXPECT_EQ(s->asked.back(), 1);
  server.answer(2, page(2, 2));
  EXPECT_EQ(s->list.items(), range(0, 4));
  EXPECT_FALSE(s->list.moreFailed());
}

TEST(Paged, AFailedFirstPageAndAClosedPage) {
  test_loop::HandReplies<Page> server;
  auto s = std::make_shared<NumbersState>(server);
  s->reset();
  // A parser's own text never reaches the page.
  server.fail(0, std::make_exception_ptr(std::runtime_error("items[2]: not a number")));
  ASSERT_TRUE(s->list.error());
  EXPECT_EQ(s->list.error()->message, api_errors::kOther);
  EXPECT_FALSE(s->list.loaded());
  s->scroll();  // nothing to page on from
  EXPECT_EQ(server.count(), 1u);
  s->reset();
  EXPECT_FALSE(s->list.error());
  s->unmount();  // the call ends with the page
  EXPECT_FALSE(s->list.loaded());
  EXPECT_TRUE(s->list.items().empty());
}

// Another load of the state took a newer ticket without resetting the list: the list's
// page is dropped and it stops loading.
TEST(Paged, ANewerTicketOfTheStateEndsTheListsLoad) {
  test_loop::HandReplies<Page> server;
  auto s = std::make_shared<NumbersState>(server);
  s->reset();
  s->newGeneration();
  server.answer(0, page(0, 3));
  EXPECT_FALSE(s->list.loading());
  EXPECT_TRUE(s->list.items().empty());
}

}  // namespace
