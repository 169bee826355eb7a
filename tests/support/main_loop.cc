/*
 * Turns the default GLib context without blocking, so the deadline is looked at between turns, and
 * sleeps briefly when nothing was ready.
 */
#include "support/main_loop.h"

#include <glib.h>

namespace test_loop {
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const gint64 end = g_get_monotonic_time() + std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
  // The condition comes before the deadline, so even a zero timeout tests it once.
  while (!done()) {
    if (g_get_monotonic_time() >= end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
  }
  return true;
}
void spin(std::chrono::milliseconds d) {
  const gint64 end = g_get_monotonic_time() + std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  while (g_get_monotonic_time() < end) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
  }
}

bool drain(const std::function<bool()>& done) {
  const gint64 end = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (g_get_monotonic_time() < end) {
    if (done && done()) return true;
    if (g_main_context_iteration(nullptr, FALSE)) continue;
    g_usleep(1000);
    // Work that became ready during the pause keeps the loop going; otherwise it is idle.
    if (!g_main_context_pending(nullptr)) break;
  }
  return done && done();
}

}  // namespace test_loop
