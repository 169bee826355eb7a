// The chat tab tests' fixture: a signed-in client against the fake platform, the virtual
// clock, the app's chat extras and chat store reset around each test, and helpers that
// seed the extras' server side and move the clock.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/chat/store.h"
#include "app/chat/tab/extras.h"
#include "area_chat_extras.h"
#include "area_orders.h"
#include "area_shops.h"
#include "support/signed_in.h"

namespace tab_test {

using json = nlohmann::json;

// The time `minutes` before the virtual now, as the server writes it (with its offset).
std::string isoAgo(int minutes);

// Counts the emissions of a signal while it lives.
struct Emissions {
  explicit Emissions(sigc::signal<void()>& s) : conn(s.connect([this] { ++count; })) {}
  ~Emissions() { conn.disconnect(); }
  int count = 0;
  sigc::connection conn;
};

class TabTest : public SignedInTest {
 protected:
  TabTest();
  ~TabTest() override;

  chat::ChatExtras& extras = chat::ChatExtras::instance();
  chat::ChatStore& store = chat::ChatStore::instance();
  area_chat_extras::Model& server() { return fp.model<area_chat_extras::Model>(); }

  // Announcements with these ids on the server.
  void announce(const std::vector<int64_t>& ids);
  // An order of the signed-in user in `status` with a message in its group chat and
  // `unread` unread messages; returns its number.
  std::string orderThread(const std::string& status, int64_t unread = 0, int minutesAgo = 0);
  // A notice of `kind` for the signed-in user, `minutesAgo` old.
  void notice(const std::string& kind, const std::string& text, int minutesAgo = 0);

  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5));
  void settle(std::chrono::milliseconds d = std::chrono::milliseconds(60));
  // Moves the virtual clock in steps, letting the loop run between them.
  void advance(std::chrono::milliseconds d, std::chrono::milliseconds step = std::chrono::milliseconds(100));
  size_t requests(const std::string& path) { return fp.requestsTo("GET", path).size(); }
  std::vector<int64_t> noticeIds() const;
  // The ids of a list of held notices.
  void holdNotices(const std::vector<int64_t>& ids);
};

}  // namespace tab_test
