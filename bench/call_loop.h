// What the call benchmarks share: the monotonic clock, driving the main loop until
// something holds, and the process's CPU time.
#pragma once

#include <glib.h>
#include <sys/resource.h>

#include <functional>

namespace call_loop {

inline double nowMs() { return g_get_monotonic_time() / 1000.0; }

// Iterates the default context until `done` or the time-out; returns done().
inline bool iterateUntil(const std::function<bool()>& done, double timeoutMs) {
  const double end = nowMs() + timeoutMs;
  while (!done() && nowMs() < end)
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(200);
  return done();
}

// User and system CPU seconds of this process so far.
inline double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the loop for `seconds`, idle between events (no polling in the figure); returns
// the CPU share of one core it took, and the CPU seconds in `cpu` when given.
inline double cpuShareOver(double seconds, double* cpu = nullptr) {
  const double cpu0 = cpuSeconds(), wall0 = nowMs();
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(guint(seconds * 1000), [](gpointer l) {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  }, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  const double used = cpuSeconds() - cpu0, wall = (nowMs() - wall0) / 1000;
  if (cpu != nullptr) *cpu = used;
  return used / wall;
}

}  // namespace call_loop
