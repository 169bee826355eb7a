// The interaction inbox: the merge's visible list over seven kinds of 1,000 items (what
// every redraw of the page computes), and the frames while scrolling 2,000 cards upward
// as older pages arrive from the fake platform on loopback.
#include <gtkmm.h>

#include <cstdio>
#include <vector>

#include "app/app_context.h"
#include "app/session.h"
#include "app/video/notify/notifications_page.h"
#include "shared/service/notify_format.h"
#include "area_chat_extras.h"
#include "fake_bench.h"
#include "frame_stats.h"
#include "shared/client/api_client.h"
#include "support/main_loop.h"

namespace {
using frame_stats::Clock;
using frame_stats::msSince;

// Varies the content by id, so the cards are not all alike: id 123 gives actor 23 and video v6.
// Only "like" and "follow" carry a count, from 1 to 5; for id 123 it is 4.
nlohmann::json notice(int64_t id, const std::string& kind, int minutesAgo) {
  nlohmann::json n = {{"id", id}, {"kind", kind}, {"read", true}, {"created_at", fake::stamp(-minutesAgo)},
                      {"actor", {{"id", id % 50}, {"name", "用户" + std::to_string(id % 50)}}}, {"text", "说得对,我也这么觉得"},
                      {"video", {{"vid", "v" + std::to_string(id % 9)}, {"title", "七分钟弹幕实验"}, {"cover", ""}}},
                      {"data", {{"target", "video"}}}};
  if (kind == "like" || kind == "follow") n["count"] = 1 + id % 5;
  return n;
}
}  // namespace

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  fake::FakePlatform& fp = setup.fp;
  const auto& kinds = notify_format::notifyKindNames();

  {
    notify_format::NotifyMerge merge;
    int64_t id = 1;
    for (const auto& k : kinds) {
      std::vector<video::NotifyItem> items;
      // The extra 0 to 4 minutes stay below the step of 7, so each kind remains newest first. As
      // 1,000 is a multiple of 5, items with the same i get the same age in every kind: i = 1 is 9
      // minutes old in each, which gives the merge many ties to order.
      for (int i = 0; i < 1000; ++i, ++id) items.push_back(video::NotifyItem::fromJson(notice(id, k, i * 7 + int(id % 5))));
      // The cursor marks every kind as having older pages still to load, so visible() is timed on
      // lists that are not complete.
      merge.put(k, std::move(items), std::string("more"));
    }
    std::vector<double> calls;
    size_t shown = 0;
    for (int run = 0; run < 50; ++run) {
      const auto t0 = Clock::now();
      // Each run asks for the whole visible list again, with no change to the merge in between.
      // The size kept for the printout is that of the last run.
      shown = merge.visible().size();
      calls.push_back(msSince(t0));
    }
    frame_stats::print("visible over 7 x 1,000 items", calls);
    std::printf("  (%zu shown under the watermark)\n", shown);
  }

  auto [user, token] = fp.signedInUser("看客");
  auto& notices = fp.model<area_chat_extras::Model>().notices[user.id];
  int64_t id = 100000;
  for (int i = 0; i < 2000; ++i) {
    // Deals the notices out in turn, so each of the seven kinds gets 285 or 286 of them, 21
    // minutes apart and newest first. The paging therefore has to interleave all kinds throughout
    // the scroll.
    const std::string& k = kinds[size_t(i % 7)];
    notices[k].push_back(notice(id++, k, i * 3));
  }
  AppContext app(std::make_unique<ApiClient>(fp.origin()), prefs::instance());
  app.api().testSession({.token = token, .userId = user.id, .name = user.name, .role = user.role});
  session::setRootApi(&app.api());
  Gtk::Window win;
  win.set_default_size(720, 900);
  auto* page = Gtk::make_managed<VideoNotificationsPage>(app.pageContext());
  win.add(*page);
  win.show_all();
  // Waits for the list as well as the data, because list() may still be null and is dereferenced
  // on the next line.
  test_loop::runUntil([&] { return page->state().loaded() && page->list() != nullptr; }, std::chrono::seconds(30));
  lazy_list::LazyList& list = *page->list();
  frame_stats::Paints paints;
  paints.watch(list);
  const auto t0 = Clock::now();
  // Reaching the edge is not enough while the merge still has older pages, since a new one extends
  // the list. The scroll ends when both are used up, or after 180 s.
  const int frames = frame_stats::scrollThrough(
      list, [&] { return !page->state().merge().hasMore() && list.remainingBeyond() <= 0; }, std::chrono::seconds(180));
  std::printf("scrolled %zu rows in %d frames, %.1f s\n", list.rowCount(), frames, msSince(t0) / 1000);
  frame_stats::print("frame scrolling 2,000 cards upward", paints.frames);
  return 0;
}
