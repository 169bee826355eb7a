// The two GCC 12 coroutine faults met so far, each guarded where the library meets it.
#include <gtest/gtest.h>

#include <memory>

#include "runtime/result_slot.h"
#include "runtime/task.h"
#include "shared/models/account_records.h"
#include "support/main_loop.h"
#include "support/signed_in.h"

namespace {

// Counts the live copies of a value.
struct Probe {
  static inline int live = 0;
  int v;
  explicit Probe(int v) : v(v) { ++live; }
  Probe(const Probe& o) : v(o.v) { ++live; }
  Probe(Probe&& o) noexcept : v(o.v) { ++live; }
  Probe& operator=(const Probe&) = default;
  ~Probe() { --live; }
};

// An awaiter that shares a counter, as Completer's shares its state.
struct Gate {
  std::shared_ptr<int> shared;
  static inline std::coroutine_handle<> waiting;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) noexcept { waiting = h; }
  int await_resume() const { return *shared; }
};

// GCC 12 destroys a braced temporary awaiter (`co_await Gate{p}`) twice, so a shared
// reference it holds is dropped twice. Guarded here: Completer::task(), behind every
// result of a route, sheet or dialog. Written with a braced awaiter again, its state is
// freed while the completer still holds it, so the value left in it dies early (and
// AddressSanitizer reports the use after free).
TEST(CoroutineTraps, AnAwaiterNamedBeforeTheAwaitIsDestroyedOnce) {
  auto shared = std::make_shared<int>(3);
  auto named = [](std::shared_ptr<int> p) -> Task<int> {
    Gate gate{std::move(p)};
    co_return co_await gate;
  }(shared);
  EXPECT_EQ(shared.use_count(), 2);  // here and in the gate
  Gate::waiting.resume();
  EXPECT_EQ(test_loop::await(std::move(named)), 3);
  EXPECT_EQ(shared.use_count(), 1);

  Probe::live = 0;
  {
    Completer<Probe> done;
    {
      auto task = done.task();
      done.complete(Probe(7));
      EXPECT_EQ(test_loop::await(std::move(task)).v, 7);
    }
    EXPECT_EQ(Probe::live, 1);  // the moved-from value, in the state the completer still holds
  }
  EXPECT_EQ(Probe::live, 0);

  // The typed result handle completes through the same path.
  Returns<Probe> result;
  auto [slot, task] = result.attach();
  result.setResult(Probe(9));
  slot.complete();
  EXPECT_EQ(test_loop::await(std::move(task))->v, 9);
}

// GCC 12 frees the temporaries of a braced (designated) initializer written inside a
// `co_await` expression twice. Guarded here: the client's calls that build an options
// struct and await a request with it (profile change, push registration, the SMS code);
// each builds it in a statement of its own. Written back inline, the request body is
// freed twice and this test dies under AddressSanitizer. The awaits below use the same
// idiom a page uses.
class CoroutineTrapsOnline : public SignedInTest {};

TEST_F(CoroutineTrapsOnline, OptionStructsBuiltBeforeTheAwaitSurviveIt) {
  auto flow = [](ApiClient* api) -> Task<std::string> {
    ApiClient::ProfileChanges changes{.name = std::string(40, 'n'), .marketingPush = false};
    const models::UserProfile changed = co_await api->updateMe(std::move(changes));
    co_await api->registerPushDevice("jpush", std::string(40, 'r'), true);
    co_return changed.name;
  };
  EXPECT_EQ(run(flow(&api)), std::string(40, 'n'));
  EXPECT_EQ(last().path, "/push/v1/devices");
  EXPECT_TRUE(run(api.sendSmsCode("13700002222")).has_value());
}

}  // namespace
