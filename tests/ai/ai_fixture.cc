#include "ai_fixture.h"

#include <glib.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "runtime/prefs.h"
#include "runtime/secrets.h"

namespace {

std::mutex logMutex;
std::vector<std::string> captured;

GLogWriterOutput capture(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
  for (gsize i = 0; i < n; ++i)
    if (std::string(fields[i].key) == "MESSAGE") {
      std::lock_guard<std::mutex> lock(logMutex);
      captured.emplace_back(static_cast<const char*>(fields[i].value));
    }
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) return g_log_writer_default(level, fields, n, nullptr);
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

AiTest::AiTest() {
  static const bool once = [] {
    g_log_set_writer_func(capture, nullptr, nullptr);
    return true;
  }();
  (void)once;
  {
    std::lock_guard<std::mutex> lock(logMutex);
    captured.clear();
  }
  g_log_set_debug_enabled(TRUE);
  secrets::useMemoryService(true);
  // The key a run keeps where no Secret Service answers starts empty in every test.
  secrets::forceFallback(true);
  secrets::useMemoryService(false);
  test_loop::await(LocalModel().save(prefs::instance()));
  prefs::instance().remove(LocalModel::kPrefKey);
  secrets::forceFallback(false);
  secrets::useMemoryService(true);
  serverBot = addBot("早安机器人", "server");
  clientBot = addBot("夜宵搭子", "client");
}

AiTest::~AiTest() {
  secrets::useMemoryService(false);
  secrets::forceFallback(false);
  g_log_set_debug_enabled(FALSE);
}

int64_t AiTest::addBot(const std::string& name, const std::string& mode, bool active) {
  const int64_t id = fp.nextId();
  ai().bots[me.id].push_back({{"user_id", id}, {"name", name}, {"username", "b" + std::to_string(id) + "_bot"},
                              {"persona", "说话简短"}, {"topics", "夜宵"}, {"mode", mode}, {"posts_per_day", 2},
                              {"replies_per_day", 5}, {"posts", 3}, {"active", active}});
  return id;
}

void AiTest::withoutSecureStore() {
  secrets::useMemoryService(false);
  secrets::forceFallback(true);
}

void AiTest::saveModel(const std::string& key) {
  test_loop::await(LocalModel(model.endpoint(), "qwen2.5:7b", key).save(prefs::instance()));
}

std::vector<std::string> AiTest::logLines() const {
  std::lock_guard<std::mutex> lock(logMutex);
  return captured;
}

bool AiTest::logged(const std::string& part) const {
  for (const auto& l : logLines())
    if (l.find(part) != std::string::npos) return true;
  return false;
}

std::string AiTest::prefsFile() const {
  std::ifstream in(prefs::instance().path(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t AiTest::pulls(int64_t bot) const {
  return fp.requestsTo("GET", "/ai/v1/bots/" + std::to_string(bot) + "/task").size();
}
