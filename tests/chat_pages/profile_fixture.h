// The chat pages' tests: chat started on the fake platform, a window with the app's
// destinations, and small helpers to press what a page or sheet shows and to wait for a
// picker's answer.
#pragma once

#include <gtkmm.h>
#include <kvembed/channel.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat_fixture.h"
#include "support/json_mutation.h"
#include "support/page_test.h"
#include "support/widget_texts.h"

namespace chat_test {

// A reply rewrite that makes every `username` in a reply the number 5, as a server that
// sends one wrong-typed field would.
inline std::function<void(const fake::Request&, fake::Reply&)> usernamesAsNumbers() {
  return [](const fake::Request&, fake::Reply& reply) {
    if (reply.status != 200) return;
    json_mutation::Json j = json_mutation::Json::parse(reply.body, nullptr, false);
    if (j.is_discarded()) return;
    json_mutation::setEvery(j, "username", 5);
    reply.body = j.dump();
  };
}

// Presses, taps and typing come from the window fixture (through the pointer and the focus).
class UserPagesTest : public WindowTestOf<ChatTest> {
 protected:
  UserPagesTest();
  ~UserPagesTest() override;
  bool shows(const std::string& text);
  // The first widget carrying the class (null when none), and every one.
  Gtk::Widget* one(const std::string& cls) { return test_window::findClass(window.win, cls); }
  std::vector<Gtk::Widget*> all(const std::string& cls) { return widget_texts::ofClass(window.win, cls); }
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
  test_window::Window& window = win;
  test_pages::Context& page = pages;
};

}  // namespace chat_test
