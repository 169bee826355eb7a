// A page's state: generations, unmount and its cancel scope, and Loadable's loads.
#include "runtime/screen_state.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "runtime/timer.h"
#include "shared/client/loadable.h"
#include "support/main_loop.h"
#include "support/warnings.h"

namespace {

using namespace std::chrono_literals;
using Items = std::vector<std::string>;

// A list page's state, written the way the screens write theirs.
class ListState : public ScreenState {
 public:
  explicit ListState(test_loop::HandReplies<Items>& server) : server_(server) {}
  const Loadable<Items>& items() const { return items_; }

  Task<bool> load() {
    auto self = shared_from_this();  // alive across the awaits
    auto ticket = newGeneration();   // a newer load wins
    co_return co_await items_.load(*this, ticket, server_.call(cancelScope()));
  }
  // Polls every 25 s until the page closes.
  Task<void> poll(int& polls) {
    auto self = shared_from_this();
    while (mounted()) {
      co_await timer::sleep(25s, cancelScope());
      ++polls;
    }
  }

 private:
  test_loop::HandReplies<Items>& server_;
  Loadable<Items> items_;
};

TEST(Loadable, WhatAReplyLeavesBehind) {
  struct Case {
    const char* name;
    // Ends the first call (0), given the state; may start others first.
    std::function<void(ListState&, test_loop::HandReplies<Items>&)> reply;
    bool taken;
    std::optional<Items> data;
    std::optional<std::string> error;
    int warnings;
  } cases[] = {
      {"data", [](ListState&, auto& s) { s.answer(0, {"A1", "A2"}); }, true, Items{"A1", "A2"}, std::nullopt, 0},
      {"server error", [](ListState&, auto& s) { s.fail(0, std::make_exception_ptr(ApiException(404, "订单不存在"))); },
       true, std::nullopt, "订单不存在", 0},
      // A developer's text never reaches the page: the fixed message does, the log gets the text.
      {"other failure", [](ListState&, auto& s) { s.fail(0, std::make_exception_ptr(std::runtime_error("orders[3]: id"))); },
       true, std::nullopt, api_errors::kOther, 1},
      {"stale", [](ListState& st, auto& s) {
         detach(st.load());  // a newer load
         s.answer(0, {"old"});
       }, false, std::nullopt, std::nullopt, 0},
      {"page closed", [](ListState& st, auto& s) {
         st.unmount();
         s.answer(0, {"late"});  // too late: the scope already ended the call
       }, false, std::nullopt, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_loop::HandReplies<Items> server;
    auto state = std::make_shared<ListState>(server);
    int changes = 0;
    state->changed.connect([&] { ++changes; });
    auto load = state->load();
    EXPECT_TRUE(state->items().loading());
    EXPECT_EQ(changes, 1);
    WarningWatch warnings;
    c.reply(*state, server);
    EXPECT_EQ(test_loop::await(std::move(load)), c.taken);
    EXPECT_EQ(state->items().data(), c.data);
    EXPECT_EQ(state->items().error() ? std::optional(state->items().error()->message) : std::nullopt, c.error);
    EXPECT_EQ(warnings.count(), c.warnings);
    if (c.taken) {
      EXPECT_FALSE(state->items().loading());
      EXPECT_EQ(changes, 2);
    }
    if (!state->mounted()) {
      EXPECT_EQ(changes, 1);  // nothing is drawn for a closed page
    }
    state->unmount();  // ends the loads a case left waiting
  }
}

TEST(Loadable, ARefreshKeepsTheDataThroughItsFailureAndTheNewestLoadWins) {
  test_loop::HandReplies<Items> server;
  auto state = std::make_shared<ListState>(server);
  detach(state->load());
  server.answer(0, {"A1"});

  auto refresh = state->load();
  EXPECT_TRUE(state->items().loading());
  server.fail(1, std::make_exception_ptr(ApiException(0, api_errors::kNetwork)));
  EXPECT_TRUE(test_loop::await(std::move(refresh)));
  EXPECT_EQ(state->items().data(), Items{"A1"});  // still shown, beside the error
  ASSERT_TRUE(state->items().error());
  EXPECT_EQ(state->items().error()->message, api_errors::kNetwork);

  // A retry clears the error while it runs. Two loads race: the newer one's reply
  // counts, whichever comes first, and loading ends with the last of them.
  auto older = state->load();
  EXPECT_FALSE(state->items().error());
  auto newer = state->load();
  server.answer(3, {"B1", "B2"});
  EXPECT_TRUE(state->items().loading());
  server.answer(2, {"stale"});
  EXPECT_FALSE(test_loop::await(std::move(older)));
  EXPECT_TRUE(test_loop::await(std::move(newer)));
  EXPECT_EQ(state->items().data(), (Items{"B1", "B2"}));
  EXPECT_FALSE(state->items().loading());
}

TEST(ScreenState, ClosingThePageEndsItsCallsAndTimersAtOnce) {
  test_loop::HandReplies<Items> server;
  test_loop::VirtualClock clock;
  auto state = std::make_shared<ListState>(server);
  int polls = 0;
  WarningWatch warnings;
  detach(state->poll(polls));
  auto load = state->load();
  kv_clock::advance(50s);
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(timer::pendingVirtual(), 1u);
  const auto ticket = state->newGeneration();
  EXPECT_TRUE(state->isCurrent(ticket));

  state->unmount();
  EXPECT_EQ(timer::pendingVirtual(), 0u);  // the poll's timer went with the page, not when due
  EXPECT_TRUE(load.done());
  EXPECT_FALSE(test_loop::await(std::move(load)));  // cancelled, quietly
  EXPECT_FALSE(state->isCurrent(ticket));
  EXPECT_FALSE(state->isCurrent(state->newGeneration()));
  state->unmount();  // a second time does nothing
  kv_clock::advance(100s);
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(warnings.count(), 0);  // the detached poll ended without a word
  // Work started under a closed page fails at once.
  EXPECT_THROW(test_loop::await(timer::sleep(1s, state->cancelScope())), Cancelled);

  // A state that goes without an unmount still ends what it started.
  auto forgotten = std::make_shared<ListState>(server);
  bool ended = false;
  auto hook = forgotten->cancelScope().onCancel([&] { ended = true; });
  forgotten.reset();
  EXPECT_TRUE(ended);
}

}  // namespace
