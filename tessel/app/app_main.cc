/*
 * Applies the elder-mode flag, runs the steps that wait for consent and picks the home tabs. The
 * flag lives in one process-wide notifier, and each change to it here also sets the text scale.
 */
#include "app/app_main.h"

#include "runtime/prefs.h"
#include "runtime/text_scale.h"
#include "shared/client/api_client.h"
#include "shared/maps/map_boot.h"
#include "shared/start/push_service.h"
#include "shared/start/remote_copy.h"

namespace app_main {

std::vector<std::string> slogans() {
  return {"5% 佣金封顶,账本向所有人公开", "配送费一分不截留,全部归骑手", "让利于民 · 取之有道 · 账目为证"};
}

Notifier<bool>& elderMode() {
  static Notifier<bool> on(false);
  return on;
}

void loadElderMode(const prefs::Store& store) {
  elderMode().set(store.getBool(kElderModeKey).value_or(false));
  text_scale::apply(elderMode().value());
}

void setElderMode(bool on, prefs::Store& store) {
  elderMode().set(on);
  text_scale::apply(on);
  store.setBool(kElderModeKey, on);
}

Task<void> onConsent(ApiClient& rootApi) {
  co_await PushService::init();
  PushService::app = "user";
  // Captures rootApi by reference, so the client must outlive this callback.
  PushService::onRegister = [&rootApi](std::string channel, std::string token, bool sandbox) {
    return rootApi.registerPushDevice(std::move(channel), std::move(token), sandbox);
  };
  co_await map_boot::agreeAndStart();
  detach(RemoteCopy::refresh(rootApi));
}

// With only nav.chat hidden the result is {0, 1, 3}.
std::vector<int> homeTabsShown() {
  std::vector<int> tabs{0};
  if (RemoteCopy::shown("nav.video")) tabs.push_back(1);
  if (RemoteCopy::shown("nav.chat")) tabs.push_back(2);
  tabs.push_back(3);
  return tabs;
}

}  // namespace app_main
