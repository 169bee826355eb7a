// The window fixture of the forum's people, search and settings tests: the fake platform,
// a window with a first page, and the asks these tests repeat (open a page, find a row,
// press a button by class, hold a route's replies).
#pragma once

#include <gtkmm.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/forum/nav.h"
#include "area_forum.h"
#include "area_video.h"
#include "support/page_test.h"
#include "support/pointer.h"

class ForumPeopleTest : public WindowTestOf<PlatformTest> {
 protected:
  ForumPeopleTest() : WindowTestOf(900, 900, "聊天") {}

  area_forum::Model& forum() { return fp.model<area_forum::Model>(); }
  std::set<std::pair<int64_t, int64_t>>& graph() { return fp.model<area_video::Model>().follows; }
  int64_t user(const std::string& name, std::optional<std::string> username = std::nullopt) {
    const int64_t id = fp.addUser({0, "1396" + std::to_string(1000000 + ++made_), name, "customer"}).id;
    if (username) forum().usernames[id] = *username;
    return id;
  }
  // Pushes the page and lets it draw.
  template <class P>
  P* open(P* page) {
    detach(win.nav.push(page));
    test_window::settle();
    return page;
  }
  bool shows(const std::string& text) { return widget_texts::shows(win.win, text); }
  std::vector<Gtk::Widget*> all(const std::string& cls) { return widget_texts::ofClass(win.win, cls); }
  template <class W = Gtk::Widget>
  W* one(const std::string& cls, size_t i = 0) {
    auto found = all(cls);
    return found.size() > i ? dynamic_cast<W*>(found[i]) : nullptr;
  }
  // Waits for the i-th widget of the class, brings it into view, presses it through the pointer.
  void press(const std::string& cls, size_t i = 0) {
    ASSERT_TRUE(waitFor([&] { return one(cls, i) != nullptr; })) << cls;
    pointer::reveal(*one(cls, i));
    ASSERT_TRUE(pointer::press(*one(cls, i))) << cls;
    test_window::settle();
  }
  void shot(const std::string& name) {
    test_window::settle();
    test_window::screenshot(win.win, name);
  }
  // Requests to `path` whose query has `part`.
  size_t asked(const std::string& method, const std::string& path, const std::string& part = "") {
    size_t n = 0;
    for (const auto& r : fp.requestsTo(method, path)) n += r.rawQuery.find(part) != std::string::npos;
    return n;
  }
  // Holds every reply of the route until `release`.
  struct Held {
    std::vector<std::pair<fake::Request, std::shared_ptr<fake::Responder>>> waiting;
  };
  std::shared_ptr<Held> hold(const std::string& method, const std::string& pattern) {
    auto held = std::make_shared<Held>();
    fp.routeAsync(method, pattern, [held](fake::Request& req, std::shared_ptr<fake::Responder> r) {
      held->waiting.emplace_back(req, std::move(r));
    });
    return held;
  }

 private:
  int made_ = 0;
};
