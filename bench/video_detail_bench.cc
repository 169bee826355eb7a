// The video detail page against the fake platform on loopback: opening it until the first
// video frame and the intro are drawn (median of 20), through the real video channel as the
// player benchmark uses it, and the frame time while scrolling 1,000 loaded comments, each
// with three reply previews.
#include <gst/gst.h>
#include <gtkmm.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "app/app_context.h"
#include "audio_player/video_player_channel.h"
#include "app/session.h"
#include "app/video/comments/comments_view.h"
#include "app/video/nav.h"
#include "app/video/pages/video_detail_page.h"
#include "app/video/pages/video_detail_state.h"
#include "app/video/player/kv_video_controller.h"
#include "area_video.h"
#include "fake_bench.h"
#include "frame_stats.h"
#include "runtime/channel.h"
#include "runtime/lazy_list.h"
#include "shared/client/api_client.h"
#include "shared/kit/video_surface.h"
#include "support/main_loop.h"

namespace {
using frame_stats::Clock;
using frame_stats::msSince;
}  // namespace

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  gst_init(&argc, &argv);
  fake::FakePlatform& fp = setup.fp;
  // The player's channel, as the app has it: the page's part opens the fake's media.
  kvembed::Messenger plugins;
  kvembed::FrameRegistry frames;
  channel::setMessenger(&plugins);
  channel::setFrames(&frames);
  auto videoChannel = video_player_channel::attach(plugins, &frames, {.audioSink = "fakesink sync=true"});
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
  // gtkmm hands a removed managed child back to the caller; as the navigator's pop, the
  // page goes with its player (else every earlier page would keep playing in the scroll).
  auto dropPage = [&win] {
    if (Gtk::Widget* old = win.get_child()) {
      win.remove();
      delete old;
    }
  };

  // Opening: from the page made to the frame that shows its intro, and to the first video
  // frame the player's surface draws.
  std::vector<double> intro, picture, both;
  int noPicture = 0;
  for (int run = 0; run < 20; ++run) {
    dropPage();
    const auto t0 = Clock::now();
    auto* page = Gtk::make_managed<video::VideoDetailPage>(app.pageContext(), vid);
    win.add(*page);
    page->show();
    if (run == 0) paints.watch(win);
    test_loop::runUntil([&] { return page->state().video().has_value(); }, std::chrono::seconds(20));
    intro.push_back(frame_stats::paintedSince(win, paints, t0));
    std::optional<double> drawnAt;
    sigc::connection drawing;
    test_loop::runUntil(
        [&] {
          video_surface::VideoSurface* s = page->surface();
          if (s && !drawing.connected())
            drawing = s->signal_draw().connect(
                [&drawnAt, s, t0](const Cairo::RefPtr<Cairo::Context>&) {
                  if (!drawnAt && s->videoSize().width > 0) drawnAt = msSince(t0);
                  return false;
                },
                false);
          return drawnAt.has_value();
        },
        std::chrono::seconds(20));
    drawing.disconnect();
    if (!drawnAt) ++noPicture;
    picture.push_back(drawnAt.value_or(20000));
    both.push_back(std::max(intro.back(), picture.back()));
    if (std::getenv("KV_BENCH_VERBOSE"))
      std::printf("run %d: intro %.1f ms, first frame %.1f ms\n", run, intro.back(), picture.back());
  }
  frame_stats::print("open to intro drawn", intro);
  frame_stats::print("open to first video frame drawn", picture);
  frame_stats::print("open to frame and intro (target 800)", both);
  if (noPicture > 0) std::printf("runs without a video frame in 20 s: %d\n", noPicture);

  // The comments tab, filled once, then scrolled through.
  auto* page = dynamic_cast<video::VideoDetailPage*>(win.get_child());
  // The comment list redraws at idle, behind a playing video's frames: the scroll is
  // measured with the picture paused.
  if (const auto& c = page->controller()) test_loop::await(c->pause(), std::chrono::seconds(10));
  page->selectTab(1);
  test_loop::runUntil([&] { return page->comments() && page->comments()->state().items().size() == 1000; },
                      std::chrono::seconds(60));
  std::printf("comments: %zu\n", page->comments()->state().items().size());
  // Only this page's (paused) pipeline may be left: the closed pages' went with them.
  std::printf("video pipelines alive while scrolling: %d\n", video_player_channel::livePipelines());
  test_loop::settle(std::chrono::milliseconds(300));
  paints.frames.clear();
  auto& list = page->comments()->list();
  if (std::getenv("KV_BENCH_VERBOSE"))
    std::printf("list %d px high, %zu rows, %.0f px beyond\n", list.get_allocated_height(), list.rowCount(),
                list.remainingBeyond());
  frame_stats::scrollThrough(list, [&] { return paints.frames.size() >= 1500 || list.remainingBeyond() <= 0; },
                             std::chrono::seconds(180));
  if (paints.frames.empty())
    std::printf("frame scrolling 1,000 comments: no frame painted (the list did not scroll)\n");
  else
    frame_stats::print("frame scrolling 1,000 comments", paints.frames);
  session::setRootApi(nullptr);
  dropPage();
  test_loop::settle(std::chrono::milliseconds(200));
  videoChannel.reset();
  channel::setFrames(nullptr);
  channel::setMessenger(nullptr);
  return 0;
}
