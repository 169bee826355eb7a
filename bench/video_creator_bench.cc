// The creator centre against the fake platform on loopback, with 1,000 uploads in every
// tab: the frame time while scrolling "全部", one upload's change applied to six loaded
// tabs (the fetch excluded), and the statistics chart dragged across 30 days: the paint
// of each day change, and that moving within one day does not repaint.
#include <gtkmm.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "app/app_context.h"
#include "app/session.h"
#include "app/video/creator/creator_center_page.h"
#include "app/video/creator/stats_line_chart.h"
#include "area_video.h"
#include "area_video_creator.h"
#include "fake_bench.h"
#include "frame_stats.h"
#include "shared/client/api_client.h"
#include "shared/common/paged_list_view.h"
#include "support/main_loop.h"

namespace {
using frame_stats::Clock;
using frame_stats::msSince;
using nlohmann::json;
}  // namespace

int main(int argc, char** argv) {
  fake_bench::Setup setup(argc, argv);
  fake::FakePlatform& fp = setup.fp;
  auto [user, token] = fp.signedInUser("投稿人");
  const char* statuses[] = {"published", "reviewing", "draft", "rejected", "removed", "scheduled"};
  std::vector<std::string> vids;
  for (int i = 0; i < 1000; ++i) {
    const std::string vid = area_video::addVideo(fp, user.id, "第 " + std::to_string(i + 1) + " 个投稿", {120000});
    fp.model<area_video::Model>().videos.at(vid).status = statuses[i % 6];
    fp.model<area_video_creator::Model>().uploads[vid].createdAt = fake::stamp(-i);
    vids.push_back(vid);
  }
  // Every tab answers all 1,000 in one reply, so six loaded tabs hold 1,000 rows each.
  json all = json::array();
  for (const std::string& vid : vids) all.push_back(area_video_creator::creatorRecord(fp, vid));
  fp.route("GET", "/video/v1/creator/videos", [&](fake::Request&) {
    return fake::Reply::json({{"items", all}, {"next_cursor", nullptr}});
  });

  AppContext app(std::make_unique<ApiClient>(fp.origin()), prefs::instance());
  app.api().testSession({.token = token, .userId = user.id, .name = user.name, .role = user.role});
  session::setRootApi(&app.api());
  Gtk::Window win;
  win.set_default_size(720, 900);
  auto* page = Gtk::make_managed<CreatorCenterPage>(app.pageContext());
  win.add(*page);
  win.show_all();
  auto& state = page->state();
  test_loop::runUntil([&] { return state.pager("all")->count() == 1000; }, std::chrono::seconds(60));
  PagedListView* view = page->list(0);
  std::printf("rows in 全部: %zu\n", state.pager("all")->count());

  frame_stats::Paints paints;
  paints.watch(*view);
  frame_stats::scrollThrough(view->list(), [&] { return paints.frames.size() >= 600; }, std::chrono::seconds(120));
  frame_stats::print("frame (layout + paint) scrolling 1,000", paints.frames);

  // Six loaded tabs, then one upload moving between two of them, again and again.
  for (size_t i = 1; i < 6; ++i) page->showTab(i);
  test_loop::runUntil([&] {
    for (const auto& t : creator_center::tabs())
      if (!state.pager(t.key)->loaded()) return false;
    return true;
  }, std::chrono::seconds(60));
  std::vector<double> apply;
  for (int run = 0; run < 100; ++run) {
    json record = all[size_t(run * 7 % 1000)];
    record["status"] = run % 2 == 0 ? "published" : "reviewing";
    const auto parsed = video::CreatorVideo::fromJson(record);
    const auto t0 = Clock::now();
    state.apply(parsed);
    apply.push_back(msSince(t0));
    while (gtk_events_pending()) gtk_main_iteration_do(false);
  }
  frame_stats::print("_refreshOne on six tabs of 1,000", apply);

  // The chart: a paint per day change on an image like the widget's, and the repaints a
  // drag across asks for.
  std::vector<std::string> days;
  std::vector<int64_t> values;
  for (int i = 1; i <= 30; ++i) {
    days.push_back("2025-03-" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    values.push_back((i * 7919) % 12345);
  }
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 374, 180);
  auto cr = Cairo::Context::create(surface);
  const line_chart::ChartColors colors{KvColor::hex(0xD9542B), KvColor::hex(0xE5E0D8), KvColor::hex(0x8A8580)};
  std::vector<double> paint;
  for (int run = 0; run < 10; ++run)
    for (int day = 0; day < 30; ++day) {
      const auto t0 = Clock::now();
      line_chart::paintChart(cr, {374, 180}, values, days, day, colors, 1);
      surface->flush();
      paint.push_back(msSince(t0));
    }
  frame_stats::print("chart paint per day change", paint);

  Gtk::Window chartWin;
  auto* chart = Gtk::make_managed<StatsLineChart>();
  chart->set_size_request(374, -1);
  chartWin.add(*chart);
  chartWin.show_all();
  test_loop::runUntil([&] { return chart->plot().get_allocated_width() >= 374; }, std::chrono::seconds(5));
  chart->setData(days, values, "播放");
  const int before = chart->repaints();
  int changes = 0;
  std::optional<int> last = chart->index();
  for (double x = 0; x <= 374; x += 0.5) {  // a drag across, 749 updates
    chart->pickAt(x);
    if (chart->index() != last) ++changes, last = chart->index();
  }
  std::printf("chart drag across 30 days: %d day changes, %d repaints (goal: as many)\n", changes,
              chart->repaints() - before);
  return 0;
}
