// The watch history against the fake platform on loopback: regrouping 5,000 loaded
// entries by day (what every notification of the list does), the frame time while
// scrolling through them, and a page of 20 from the pull to the frame that shows it
// (median of 20).
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/app_context.h"
#include "app/session.h"
#include "app/video/me/me_format.h"
#include "app/video/me/me_pages.h"
#include "area_video.h"
#include "fake_bench.h"
#include "frame_stats.h"
#include "shared/client/api_client.h"
#include "shared/common/paged_list_view.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/models/iso_time.h"
#include "support/main_loop.h"

namespace {
using frame_stats::Clock;
using frame_stats::msSince;

PagedListView* listIn(Gtk::Widget& w) {
  if (auto* l = dynamic_cast<PagedListView*>(&w)) return l;
  if (auto* c = dynamic_cast<Gtk::Container*>(&w))
    for (auto* child : c->get_children())
      if (auto* l = listIn(*child)) return l;
  return nullptr;
}
}  // namespace

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  fake::FakePlatform& fp = setup.fp;
  auto [user, token] = fp.signedInUser("看客");
  const int64_t up = fp.addUser({0, "13900000077", "慢慢做饭", "customer"}).id;
  std::vector<std::string> vids;
  for (int i = 0; i < 200; ++i) vids.push_back(area_video::addVideo(fp, up, "家常菜第 " + std::to_string(i + 1) + " 期", {300000}));
  auto& history = fp.model<area_video::Model>().history[user.id];
  for (int i = 0; i < 5000; ++i)
    history.push_back({{"vid", vids[size_t(i % 200)]}, {"part_idx", i % 3}, {"position_ms", (i * 7919) % 300000},
                       {"duration_ms", 300000}, {"watched_at", fake::stamp(-i * 17)}});
  // The whole history in one reply, or the first 20 when asked with ?size=20.
  size_t pageSize = 5000;
  fp.route("GET", "/video/v1/me/history", [&](fake::Request& req) {
    nlohmann::json items = nlohmann::json::array();
    for (size_t i = 0; i < std::min(pageSize, history.size()); ++i) {
      nlohmann::json row = history[i];
      row["video"] = area_video::videoCard(fp, row["vid"].get<std::string>(), user.id);
      items.push_back(row);
    }
    (void)req;
    return fake::Reply::json({{"items", items}, {"next_cursor", nullptr}, {"paused", false}});
  });

  // Regrouping, as one notification does.
  {
    std::vector<video::HistoryEntry> entries;
    for (const auto& row : history) {
      nlohmann::json r = row;
      r["video"] = {{"vid", row["vid"]}, {"title", "x"}};
      entries.push_back(video::HistoryEntry::fromJson(r));
    }
    std::vector<double> regroup;
    for (int run = 0; run < 50; ++run) {
      const auto t0 = Clock::now();
      const auto groups = me_format::groupHistoryByDay(entries, kv_clock::now());
      regroup.push_back(msSince(t0));
      if (groups.empty()) return 1;
    }
    frame_stats::print("regroup 5,000 entries by day", regroup);
  }

  AppContext app(std::make_unique<ApiClient>(fp.origin()), prefs::instance());
  app.api().testSession({.token = token, .userId = user.id, .name = user.name, .role = user.role});
  session::setRootApi(&app.api());  // covers resolve against it
  Gtk::Window win;
  win.set_default_size(720, 900);
  auto* page = Gtk::make_managed<video_me::VideoHistoryPage>(app.pageContext());
  win.add(*page);
  win.show_all();
  PagedListView* view = listIn(*page);
  test_loop::runUntil([&] { return view->list().rowCount() > 5000; }, std::chrono::seconds(60));
  std::printf("rows: %zu\n", view->list().rowCount());

  frame_stats::Paints paints;
  paints.watch(*view);
  auto& list = view->list();
  frame_stats::scrollThrough(list, [&] { return paints.frames.size() >= 1500; }, std::chrono::seconds(120));
  frame_stats::print("frame (layout + paint) scrolling 5,000", paints.frames);

  // A page of 20: from the pull to the frame that shows it.
  pageSize = 20;
  list.scrollToOffset(0);
  std::vector<double> page20;
  for (int run = 0; run < 20; ++run) {
    const auto t0 = Clock::now();
    view->pull().refresh();
    test_loop::runUntil([&] { return list.rowCount() < 100 && !view->pull().refreshing(); });
    page20.push_back(frame_stats::paintedSince(*view, paints, t0));
    pageSize = run % 2 == 0 ? 21 : 20;  // a changed reply each time
  }
  frame_stats::print("page of 20: pull to drawn rows", page20);
  return 0;
}
