#include "shared/start/push_service.h"

#include <glib.h>


namespace {

struct PushState {
  PushClient* client = nullptr;  // the push library's client; none on this desktop
  bool started = false;
};

PushState& push() {
  static PushState s;
  return s;
}

// Awaits one call of the push library; a failure is only written out after `prefix`.
Task<bool> quietly(Task<void> call, const char* prefix) {
  try {
    co_await call;
    co_return true;
  } catch (const std::exception& e) {
    g_debug("%s%s", prefix, e.what());
  } catch (...) {
    g_debug("%sunknown error", prefix);
  }
  co_return false;
}

}  // namespace

bool PushService::platformSupported() { return push().client != nullptr; }

bool PushService::started() { return push().started; }

std::string PushService::aliasOf(int64_t userId) {
  std::string alias = "u";  // appended: a literal before a temporary trips a GCC 12 false warning
  return alias.append(std::to_string(userId));
}

Task<void> PushService::init() {
  if (!platformSupported()) co_return;
  // The application key is a build setting; this build has none.
  Task<void> steps = [](PushClient* client) -> Task<void> {
    co_await client->setup("", "developer", false);
    co_await client->requestPermission();
  }(push().client);
  if (co_await quietly(std::move(steps), "JPush 初始化失败(不影响使用): ")) push().started = true;
}

Task<void> PushService::onLogin(int64_t userId) {
  if (!started()) co_return;
  co_await quietly(push().client->setAlias(aliasOf(userId)), "JPush setAlias 失败: ");
}

Task<void> PushService::onLogout() {
  if (!started()) co_return;
  co_await quietly(push().client->deleteAlias(), "JPush deleteAlias 失败: ");
}

#ifdef KV_TEST_HOOKS
void PushService::useClientForTests(PushClient* client) {
  push().client = client;
  push().started = false;
}
#endif
