// What the scrolling benchmarks measure alike: milliseconds since a moment, the spread of
// a list of samples, and the time from each frame's layout to its painting.
#pragma once

#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "runtime/lazy_list.h"
#include "support/main_loop.h"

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

// Asks for a frame of `w` and waits until it is painted; the milliseconds since `t0`.
inline double paintedSince(Gtk::Widget& w, Paints& paints, Clock::time_point t0) {
  const int painted = paints.count;
  gtk_widget_queue_draw(w.gobj());
  test_loop::runUntil([&] { return paints.count > painted; });
  return msSince(t0);
}

// Lays the window out and draws it once into an image, as a frame would: what the change
// queued runs first (the screen's redraw), then layout, then drawing. Its milliseconds.
inline double drawFrame(Gtk::Window& win, const Cairo::RefPtr<Cairo::ImageSurface>& surface) {
  const auto t0 = Clock::now();
  while (gtk_events_pending()) gtk_main_iteration_do(false);
  win.check_resize();
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(GTK_WIDGET(win.gobj()), cr->cobj());
  return msSince(t0);
}

// Scrolls the list 60 px a frame until `done`; the frames it took.
inline int scrollThrough(lazy_list::LazyList& list, const std::function<bool()>& done, std::chrono::seconds limit) {
  int frames = 0;
  const guint id = list.add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
    list.scrollBy(60);
    ++frames;
    return true;
  });
  test_loop::runUntil(done, limit);
  list.remove_tick_callback(id);
  return frames;
}

}  // namespace frame_stats
