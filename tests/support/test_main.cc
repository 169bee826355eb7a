// Main of every test program: pins the time zone, fails on GLib criticals, opens GTK when a
// display is there.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "support/glib_log.h"

#ifdef KV_TEST_HOOKS
#include "runtime/clipboard.h"
#endif

namespace test_log {
namespace {

std::atomic<GLogWriterFunc> g_tap{nullptr};
// Criticals logged while no test ran (before, between or after them).
std::atomic<int> g_outside{0};
std::atomic<bool> g_ended{false};

std::string field(const GLogField* fields, gsize n, const char* key) {
  for (gsize i = 0; i < n; ++i)
    if (g_strcmp0(fields[i].key, key) == 0 && fields[i].value != nullptr)
      return fields[i].length < 0 ? std::string(static_cast<const char*>(fields[i].value))
                                  : std::string(static_cast<const char*>(fields[i].value), size_t(fields[i].length));
  return {};
}

GLogWriterOutput write(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer data) {
  GLogWriterFunc tap = g_tap.load();
  const GLogWriterOutput out = tap ? tap(level, fields, n, data) : g_log_writer_default(level, fields, n, data);
  if (level & G_LOG_LEVEL_CRITICAL) {
    const std::string domain = field(fields, n, "GLIB_DOMAIN");
    const std::string line = (domain.empty() ? "" : domain + "-") + "CRITICAL: " + field(fields, n, "MESSAGE");
    if (g_ended.load()) {
      // After the summary: nothing else can carry the failure out.
      fflush(stderr);
      _exit(1);
    }
    if (testing::UnitTest::GetInstance()->current_test_info() != nullptr) {
      ADD_FAILURE() << line;
    } else {
      ++g_outside;
      fprintf(stderr, "a critical outside any test fails the program: %s\n", line.c_str());
    }
  }
  return out;
}

}  // namespace

void setTap(GLogWriterFunc tap) { g_tap.store(tap); }

}  // namespace test_log

int main(int argc, char** argv) {
  // Before anything logs: GLib keeps the writer it was given first.
  g_log_set_writer_func(test_log::write, nullptr, nullptr);
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GSETTINGS_BACKEND", "memory", 0);
  testing::InitGoogleTest(&argc, argv);
  if (getenv("DISPLAY") != nullptr) {
    gtk_init(&argc, &argv);
    Gtk::Main::init_gtkmm_internals();
#ifdef KV_TEST_HOOKS
    clipboard::_useSelectionForTests("KV_TEST_CLIPBOARD_" + std::to_string(getpid()));
#endif
  }
  int rc = RUN_ALL_TESTS();
  if (test_log::g_outside.load() > 0) rc = 1;
  test_log::g_ended = true;
  return rc;
}
