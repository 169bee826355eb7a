/*
 * Keeps the ready flag and the started mark as process-wide state behind free functions. Listeners
 * hang on the flag's notifier, while agreeAndStart() sets its mark without touching the flag.
 */
#include "shared/maps/map_boot.h"

#include "runtime/notifier.h"

namespace map_boot {

namespace {

// Settings of the build, not user data.
constexpr const char* kIosKey = "";
constexpr const char* kAndroidKey = "";

Notifier<bool>& readyFlag() {
  // Built on the first call, so it exists before whichever caller reads or listens first.
  static Notifier<bool> flag(false);
  return flag;
}

bool startedFlag = false;

}  // namespace

bool ready() { return readyFlag().value(); }

sigc::connection onReadyChanged(std::function<void()> fn) { return readyFlag().listen(std::move(fn)); }

Task<void> agreeAndStart() {
  startedFlag = true;
  co_return;
}

bool started() { return startedFlag; }

map_view::TencentMapApiKey tencentApiKey() { return {kIosKey, kAndroidKey}; }

#ifdef KV_TEST_HOOKS
void setReadyForTests(bool ready) { readyFlag().set(ready); }
#endif

}  // namespace map_boot
