/*
 * Puts the log capture, the preferences and the secret store into a known state around a test. The
 * log tap is installed once per process and stays, so begin clears the lines left by the test
 * before; a mutex guards them because GLib may log from another thread. The fixture's constructor
 * calls begin before it adds its bots, and its destructor calls end.
 */
#include "ai_fixture.h"

#include <glib.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "runtime/secrets.h"
#include "support/glib_log.h"
#include "support/main_loop.h"

namespace ai_fixture {

namespace {

std::mutex logMutex;
std::vector<std::string> captured;

GLogWriterOutput capture(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
  for (gsize i = 0; i < n; ++i)
    if (std::string(fields[i].key) == "MESSAGE") {
      std::lock_guard<std::mutex> lock(logMutex);
      captured.emplace_back(static_cast<const char*>(fields[i].value));
    }
  // Errors and criticals are captured and still passed on to GLib's default writer; lesser levels
  // are only captured.
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) return g_log_writer_default(level, fields, n, nullptr);
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

void begin() {
  static const bool once = [] {
    test_log::setTap(capture);
    return true;
  }();
  (void)once;
  {
    std::lock_guard<std::mutex> lock(logMutex);
    captured.clear();
  }
  g_log_set_debug_enabled(TRUE);
  // The key a run keeps where no Secret Service answers starts empty in every test.
  withoutSecureStore();
  test_loop::await(LocalModel().save(prefs::instance()));
  // Saving the empty model also wrote a preference entry, and tests expect to start with none.
  prefs::instance().remove(LocalModel::kPrefKey);
  secrets::forceFallback(false);
  secrets::useMemoryService(true);
}

void end() {
  secrets::useMemoryService(false);
  secrets::forceFallback(false);
  g_log_set_debug_enabled(FALSE);
}

void withoutSecureStore() {
  secrets::useMemoryService(false);
  secrets::forceFallback(true);
}

std::vector<std::string> logLines() {
  std::lock_guard<std::mutex> lock(logMutex);
  return captured;
}

std::string prefsFile() {
  std::ifstream in(prefs::instance().path(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace ai_fixture
