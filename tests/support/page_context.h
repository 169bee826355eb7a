// Page contexts for tests: the app's installed destination table (or one a test fills)
// on a test window's navigator and overlay, and a recorder for destination entries.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "app/destinations.h"
#include "runtime/task.h"
#include "shared/kit/page_context.h"

class ApiClient;
namespace test_window {
struct Window;
}

namespace test_pages {

// A page context for `api` on `win`'s roots, with a table of its own (the app's installed
// one) that the test may refill. The run's preference store serves as the page's.
struct Context {
  Context(ApiClient& api, test_window::Window& win);
  Destinations dest;
  PageContext ctx;
  operator const PageContext&() const { return ctx; }
};

// Records the calls made to destination entries, by entry name, with their arguments.
class Recorder {
  template <class T>
  struct TaskOf {
    static constexpr bool is = false;
    using type = T;
  };
  template <class T>
  struct TaskOf<Task<T>> {
    static constexpr bool is = true;
    using type = T;
  };
  // What an entry gives: its task's value, its own, or nothing (a placeholder int).
  template <class R>
  using Result = std::conditional_t<std::is_void_v<typename TaskOf<R>::type>, int, typename TaskOf<R>::type>;

 public:
  struct Call {
    std::string entry;
    std::vector<std::any> args;  // the arguments after the page context, as given
  };

  // Fills `entry` with a recorder that answers `value` (what the entry, or its task, gives;
  // a default value when not given).
  template <class R, class... A>
  void fill(std::function<R(const PageContext&, A...)>& entry, std::string name, Result<R> value = {}) {
    auto calls = calls_;
    entry = [calls, name, value](const PageContext&, A... args) -> R {
      calls->push_back({name, {std::any(std::decay_t<A>(args))...}});
      if constexpr (TaskOf<R>::is) {
        return [](Result<R> v) -> R {
          if constexpr (std::is_void_v<typename TaskOf<R>::type>) {
            co_return;
          } else {
            co_return v;
          }
        }(value);
      } else if constexpr (!std::is_void_v<R>) {
        return value;
      }
    };
  }

  const std::vector<Call>& calls() const { return *calls_; }
  // The calls of one entry.
  std::vector<Call> callsOf(const std::string& entry) const;
  // An argument of a call, as its type.
  template <class T>
  static T arg(const Call& c, size_t i) {
    return std::any_cast<T>(c.args.at(i));
  }

 private:
  std::shared_ptr<std::vector<Call>> calls_ = std::make_shared<std::vector<Call>>();
};

}  // namespace test_pages
