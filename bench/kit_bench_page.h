// Shared by the benchmarks: a themed window, a page of shop cards, frame waiting and
// the printed figures.
#pragma once

#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "runtime/navigator.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/kv_widgets.h"

namespace kit_bench {

using Clock = std::chrono::steady_clock;
inline double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

inline double usSince(Clock::time_point t) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t).count();
}

inline void init(int& argc, char**& argv) {
  gtk_init(&argc, &argv);
  navigator::gtkmmReady("");
  // Final states only: no transitions stretch a measured frame.
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  kv_style::installTheme();
}

// A page of `n` cards, each a placeholder picture beside a name, a line of figures and a price.
inline Gtk::Widget* cardsPage(int n) {
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  list->property_margin() = 16;
  for (int i = 0; i < n; ++i) {
    const std::string name = "张记牛肉面 " + std::to_string(i + 1) + " 号店";
    auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    body->pack_start(*Gtk::make_managed<KvImage>("", name, 56), false, false);
    auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    col->pack_start(*Gtk::make_managed<KvLabel>(name, brand::kvSans(15, {KvRole::ink, 600, {}})), false, false);
    col->pack_start(*Gtk::make_managed<KvLabel>("月售 " + std::to_string(1000 + i * 7) + " · 人均 ¥28",
                                                brand::kvSans(12.5, {KvRole::secondary, {}, {}})),
                    false, false);
    col->pack_start(*Gtk::make_managed<KvLabel>(kv_widgets::yuanOf(2350 + i), brand::kvMoney(16, {KvRole::accent, {}, {}})),
                    false, false);
    body->pack_start(*col, true, true);
    list->pack_start(*Gtk::make_managed<KvCard>(*body, [] {}), false, false);
  }
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->add(*list);
  return scroll;
}

// Runs the loop until the window's frame clock has painted a frame after this call.
inline void waitForPaint(Gtk::Window& win) {
  bool painted = false;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(win.gobj()));
  const gulong id = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* p) { *p = true; }), &painted);
  win.queue_draw();
  while (!painted) gtk_main_iteration();
  g_signal_handler_disconnect(clock, id);
}

// A keystroke as a person types it: after `pauseMs` of the loop left to itself, `type`,
// then frames until one has painted what `drawn` looks for. Milliseconds from the keystroke.
inline double typedAfterPause(Gtk::Window& win, double pauseMs, const std::function<void()>& type,
                              const std::function<bool()>& drawn) {
  const auto pause = Clock::now();
  while (msSince(pause) < pauseMs) {
    while (gtk_events_pending()) gtk_main_iteration_do(false);
    g_usleep(2000);
  }
  const auto t0 = Clock::now();
  type();
  do waitForPaint(win);
  while (!drawn());
  return msSince(t0);
}

// `n` frames, each asked for right after the last was painted, nothing else changed: the
// frame clock's pacing, the floor under a keystroke-to-paint figure taken the same way.
inline std::vector<double> framesAfterFrames(Gtk::Window& win, int n) {
  std::vector<double> out;
  for (int r = 0; r < n; ++r) {
    const auto t0 = Clock::now();
    waitForPaint(win);
    out.push_back(msSince(t0));
  }
  return out;
}

inline void printMedian(const char* what, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::printf("%-44s median %.2f ms  min %.2f  max %.2f  (%zu runs)\n", what, v[v.size() / 2], v.front(), v.back(),
              v.size());
}

// The median, the 95th percentile and the largest sample, in `unit`.
inline void printPercentiles(const char* what, std::vector<double> v, const char* unit = "ms") {
  std::sort(v.begin(), v.end());
  std::printf("%-52s p50 %.3f %s  p95 %.3f  max %.3f  (%zu samples)\n", what, v[v.size() / 2], unit,
              v[v.size() * 95 / 100], v.back(), v.size());
}

}  // namespace kit_bench
