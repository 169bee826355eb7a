// What the scrolling benchmarks measure alike: milliseconds since a moment, the spread of
// a list of samples, and the time from each frame's layout to its painting.
#pragma once

#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace frame_stats {

using Clock = std::chrono::steady_clock;
inline double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

inline void print(const char* what, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::printf("%-34s p50 %.2f ms  p95 %.2f  max %.2f  (%zu samples)\n", what, v[v.size() / 2], v[v.size() * 95 / 100],
              v.back(), v.size());
}

// Layout to paint of every frame of the widget's frame clock, and how many were painted.
struct Paints {
  Clock::time_point layoutStart;
  std::vector<double> frames;
  int count = 0;

  void watch(Gtk::Widget& w) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(w.gobj());
    g_signal_connect_swapped(clock, "layout", G_CALLBACK(+[](Paints* p) { p->layoutStart = Clock::now(); }), this);
    g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Paints* p) {
                               p->frames.push_back(msSince(p->layoutStart));
                               ++p->count;
                             }), this);
  }
};

}  // namespace frame_stats
