// The video detail page against the fake platform on loopback: opening it until the intro
// is drawn (median of 20; this desktop build has no video channel here, so the player
// shows its notice instead of a first frame), and the frame time while scrolling 1,000
// loaded comments, each with three reply previews.
#include <gtkmm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/app_context.h"
#include "app/session.h"
#include "app/video/comments/comments_view.h"
#include "app/video/nav.h"
#include "app/video/pages/video_detail_page.h"
#include "app/video/pages/video_detail_state.h"
#include "area_video.h"
#include "fake_bench.h"
#include "frame_stats.h"
#include "runtime/lazy_list.h"
#include "shared/client/api_client.h"
#include "support/main_loop.h"

namespace {
using frame_stats::Clock;
using frame_stats::msSince;
}  // namespace

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  fake::FakePlatform& fp = setup.fp;
  auto [user, token] = fp.signedInUser("看客");
  const int64_t up = fp.addUser({0, "13900000078", "弹幕研究所", "customer"}).id;
  const std::string vid = area_video::addVideo(fp, up, "一千条评论的视频", {60000, 60000});
  auto& v = fp.model<area_video::Model>().videos.at(vid);
  v.tags = {"弹幕", "评论"};
  v.description = "评论很多。";
  for (int i = 0; i < 12; ++i) area_video::addVideo(fp, up, "相关 " + std::to_string(i), {30000});

  // 1,000 comments with three previews each, in one page.
  nlohmann::json items = nlohmann::json::array();
  for (int i = 0; i < 1000; ++i) {
    nlohmann::json person = area_video::personCard(fp, i % 2 ? up : user.id, user.id);
    nlohmann::json replies = nlohmann::json::array();
    for (int r = 0; r < 3; ++r)
      replies.push_back({{"id", 100000 + i * 10 + r}, {"root_id", i + 1}, {"user", person},
                         {"text", "回复 @user_0" + std::to_string(r) + " 第 " + std::to_string(r) + " 条"},
                         {"mentions", {{{"username", "user_0" + std::to_string(r)}}}}, {"likes", r}, {"my_vote", 0},
                         {"reply_count", 0}, {"pinned", false}, {"is_up", r == 1}, {"created_at", fake::stamp(-r)},
                         {"replies", nlohmann::json::array()}, {"reply_to", nullptr}});
    items.push_back({{"id", i + 1}, {"root_id", nullptr}, {"user", person},
                     {"text", "第 " + std::to_string(i + 1) + " 条评论,说得很长很长,长到要折成两行才能放下的那种评论 @user_01"},
                     {"mentions", {{{"username", "user_01"}}}}, {"likes", i % 40}, {"my_vote", i % 3 - 1},
                     {"reply_count", 5}, {"pinned", i == 0}, {"is_up", i % 2 == 1}, {"created_at", fake::stamp(-i)},
                     {"replies", replies}, {"reply_to", nullptr}});
  }
  fp.route("GET", "/video/v1/videos/{vid}/comments", [&](fake::Request&) {
    return fake::Reply::json({{"items", items}, {"next_cursor", nullptr}, {"count", 4000}, {"allow_comments", true}});
  });

  AppContext app(std::make_unique<ApiClient>(fp.origin()), prefs::instance());
  app.api().testSession({.token = token, .userId = user.id, .name = user.name, .role = user.role});
  session::setRootApi(&app.api());
  Gtk::Window win;
  win.set_default_size(720, 900);
  win.show_all();
  frame_stats::Paints paints;

  // Opening: from the page made to the frame that shows its intro.
  std::vector<double> open;
  for (int run = 0; run < 20; ++run) {
    if (auto* child = win.get_child()) win.remove();
    const auto t0 = Clock::now();
    auto* page = Gtk::make_managed<video::VideoDetailPage>(app.pageContext(), vid);
    win.add(*page);
    page->show();
    if (run == 0) paints.watch(win);
    test_loop::runUntil([&] { return page->state().video().has_value(); }, std::chrono::seconds(20));
    open.push_back(frame_stats::paintedSince(win, paints, t0));
    if (std::getenv("KV_BENCH_VERBOSE")) std::printf("run %d: %.1f ms\n", run, open.back());
  }
  frame_stats::print("open to intro drawn", open);

  // The comments tab, filled once, then scrolled through.
  auto* page = dynamic_cast<video::VideoDetailPage*>(win.get_child());
  page->selectTab(1);
  test_loop::runUntil([&] { return page->comments() && page->comments()->state().items().size() == 1000; },
                      std::chrono::seconds(60));
  std::printf("comments: %zu\n", page->comments()->state().items().size());
  test_loop::settle(std::chrono::milliseconds(300));
  paints.frames.clear();
  auto& list = page->comments()->list();
  frame_stats::scrollThrough(list, [&] { return paints.frames.size() >= 1500 || list.remainingBeyond() <= 0; },
                             std::chrono::seconds(180));
  frame_stats::print("frame scrolling 1,000 comments", paints.frames);
  session::setRootApi(nullptr);
  return 0;
}
