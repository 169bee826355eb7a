// Builds a lazy list of 100,000 rows of one or two lines and scrolls it by frame
// ticks; prints what the list's own work and each frame's layout + paint cost.
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <vector>

#include "runtime/lazy_list.h"
#include "runtime/navigator.h"

namespace {
using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The vector arrives by value, so sorting leaves the caller's samples in frame order. At least one
// sample is required, because the indexes and v.back() are read without a check. With 1500
// samples, p50 is element 750 of the sorted copy and p95 is element 1425.
void print(const char* what, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const double mean = std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
  std::printf("%-28s mean %.3f ms  p50 %.3f  p95 %.3f  max %.3f  (%zu frames)\n", what, mean, v[v.size() / 2],
              v[v.size() * 95 / 100], v.back(), v.size());
}
}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  navigator::gtkmmReady("");
  constexpr size_t kRows = 100000;
  constexpr int kFrames = 1500;
  constexpr double kStep = 37;  // px per frame: a brisk fling

  Gtk::Window win;
  win.set_default_size(800, 900);
  size_t built = 0;
  const auto t0 = Clock::now();
  lazy_list::LazyList list(kRows, [&](size_t i) -> Gtk::Widget* {
    ++built;
    std::string text = "第 " + std::to_string(i) + " 行 · 商家名称";
    // A second line on every third row makes the heights uneven, so a row's position is not simply
    // its index times one height.
    if (i % 3 == 0) text += "\n月售 1200 · 配送约 30 分钟";
    return Gtk::make_managed<Gtk::Label>(text);
  }, 44);
  win.add(list);
  win.show_all();
  while (list.get_allocated_height() < 900 || list.builtCount() == 0) gtk_main_iteration();
  std::printf("first layout of %zu rows: %.1f ms, %zu rows built\n", kRows, msSince(t0), built);

  // Shared by two frame clock handlers: "layout" sets layoutStart and "after-paint" stores the
  // time since then. A sample therefore spans both phases but leaves out the tick callback, which
  // runs earlier in the frame.
  struct Probe {
    Clock::time_point layoutStart;
    std::vector<double> paint;
  } probe;
  std::vector<double> scrollWork;
  // The frame clock exists only once the window is realized, so this has to follow show_all().
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(list.gobj()));
  g_signal_connect_swapped(clock, "layout", G_CALLBACK(+[](Probe* p) { p->layoutStart = Clock::now(); }), &probe);
  g_signal_connect_swapped(clock, "after-paint",
                           G_CALLBACK(+[](Probe* p) { p->paint.push_back(msSince(p->layoutStart)); }), &probe);
  int frames = 0;
  list.add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
    const auto t = Clock::now();
    // The counter goes up after this call, so frames 0 to 749 scroll by +37 and 750 to 1499 by
    // -37: 27,750 px out and the same back.
    list.scrollBy(frames < kFrames / 2 ? kStep : -kStep);
    scrollWork.push_back(msSince(t));
    // The 1500th frame ends gtk_main() below, and the false returned next removes the callback.
    if (++frames >= kFrames) gtk_main_quit();
    return frames < kFrames;
  });
  const auto s0 = Clock::now();
  gtk_main();
  std::printf("scrolled %d frames in %.0f ms wall (frame clock paced), %zu rows built in all, %zu live\n", kFrames,
              msSince(s0), built, list.builtCount());
  print("list work per frame", scrollWork);
  // The first frames still settle the window.
  probe.paint.erase(probe.paint.begin(), probe.paint.begin() + std::min<size_t>(5, probe.paint.size()));
  print("layout + paint per frame", probe.paint);
  return 0;
}
