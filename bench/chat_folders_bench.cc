// The folder edit page over a store of 2,000 chats, 40 of them included: pushed until drawn,
// median of 20 openings (goal 100 ms).
#include "app/chat/models.h"
#include "app/chat/pages/settings/folders_page.h"
#include "app/chat/store.h"
#include "chat_bench_context.h"
#include "fake_bench.h"
#include "kit_bench_page.h"
#include "runtime/result_slot.h"
#include "shared/client/api_client.h"

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  // Without animations the samples measure building and drawing the page, not the length of a
  // transition.
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  auto [user, token] = setup.fp.signedInUser();
  ApiClient api(setup.fp.origin());
  api.testSession({.token = token, .userId = user.id, .role = "customer"});
  chat::ChatStore& store = chat::ChatStore::instance();
  store.myId = user.id;
  const char* types[] = {"private", "group", "channel"};
  chat::Json include = chat::Json::array();
  for (int i = 0; i < 2000; ++i) {
    const int64_t id = 10000 + i;
    chat::Json c = {{"id", id}, {"type", types[i % 3]}, {"title", "会话 " + std::to_string(i + 1)},
                    {"my", {{"unread_count", i % 7}}}};
    // Chats go straight into the store, so no request to the platform is part of filling it.
    store.putChat(std::make_shared<chat::ChatInfo>(chat::ChatInfo::fromJson(c)));
    // Every fiftieth chat is included: ids 10000, 10050 and so on up to 11950, 40 in all. The
    // folder also takes the type "group", which 667 of the 2,000 chats have.
    if (i % 50 == 0) include.push_back(id);
  }
  const chat::ChatFolder folder =
      chat::ChatFolder::fromJson({{"id", 1}, {"title", "重要"}, {"rules", {{"include", include}, {"types", {"group"}}}}});

  Gtk::Window win;
  win.get_style_context()->add_class("kv-window");
  win.set_default_size(720, 900);
  navigator::Navigator nav;
  overlay::Host host;
  host.add(nav);
  win.add(host);
  win.show_all();
  chat_bench::Pages pages(api, nav, host);
  // The empty window is painted once first, so its own first frame is not charged to the first
  // opening.
  kit_bench::waitForPaint(win);

  std::vector<double> opens;
  bool pushed = false;
  for (int r = 0; r < 20; ++r) {
    // The previous page is removed and the window repainted before the clock starts, so closing is
    // never part of a sample. The first round has nothing to pop.
    if (pushed) {
      nav.pop();
      nav.finishTransition();
      kit_bench::waitForPaint(win);
    }
    // Started before the page is constructed, since building its widgets is part of what an
    // opening costs.
    const auto t0 = kit_bench::Clock::now();
    // The page and the push share this slot, which ties the page's result to its place on the
    // navigator.
    Returns<chat::ChatFolder> result;
    auto* page = Gtk::make_managed<folders_page::_FolderEditPage>(pages.ctx, folder, result);
    detach(nav.push(page, result));
    pushed = true;
    nav.finishTransition();
    kit_bench::waitForPaint(win);
    opens.push_back(kit_bench::msSince(t0));
  }
  kit_bench::printMedian("folder edit page, 2000 chats: open to drawn", opens);
  return 0;
}
