// The chat pages' tests: chat started on the fake platform, a window with the app's
// destinations, and small helpers to press what a page or sheet shows and to wait for a
// picker's answer.
#pragma once

#include <gtkmm.h>
#include <kvembed/channel.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat_fixture.h"
#include "support/page_context.h"
#include "support/window.h"

namespace chat_test {

class UserPagesTest : public ChatTest {
 protected:
  UserPagesTest();
  ~UserPagesTest() override;
  // Presses the first shown widget carrying the CSS class (a button), after the loop ran.
  bool press(const std::string& cls);
  // Presses the first shown button whose label reads `text`.
  bool pressText(const std::string& text);
  bool shows(const std::string& text);
  // The requests of a method and path the server saw.
  size_t count(const std::string& method, const std::string& path) { return fp.requestsTo(method, path).size(); }
  // Starts `task` and keeps its value.
  template <class T>
  std::shared_ptr<std::optional<T>> start(Task<T> task) {
    auto out = std::make_shared<std::optional<T>>();
    detach([](Task<T> t, std::shared_ptr<std::optional<T>> o) -> Task<void> { *o = co_await std::move(t); }(std::move(task), out));
    test_window::settle();
    return out;
  }
  std::shared_ptr<bool> start(Task<void> task) {
    auto out = std::make_shared<bool>(false);
    detach([](Task<void> t, std::shared_ptr<bool> o) -> Task<void> {
      co_await std::move(t);
      *o = true;
    }(std::move(task), out));
    test_window::settle();
    return out;
  }
  // Lets the loop run until the task ended.
  template <class T>
  bool ended(const std::shared_ptr<std::optional<T>>& out) {
    return until([&] { return out->has_value(); });
  }
  bool ended(const std::shared_ptr<bool>& out) {
    return until([&] { return *out; });
  }
  std::string screenshot(const std::string& name);

  kvembed::Messenger plugins;
  std::vector<std::string> opened;  // links sent to the URL launcher
  test_window::Animations off{false};
  test_window::Window window{720, 900};
  test_pages::Context page{api, window};
};

}  // namespace chat_test
