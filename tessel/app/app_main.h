// The application's own start: the elder-mode flag, the steps run once consent is known,
// and which home tabs the server lets show. (The namespace is not `main`, which names the
// program's entry function.)
#pragma once

#include <string>
#include <vector>

#include "runtime/notifier.h"
#include "runtime/task.h"

class ApiClient;
namespace prefs {
class Store;
}

namespace app_main {

inline constexpr const char* kElderModeKey = "elder_mode";
inline constexpr const char* kTitle = "Corvane · 点外卖";
inline constexpr const char* kTagline = "点外卖,每一单分账可查";
std::vector<std::string> slogans();
inline constexpr const char* kAuthTitle = "用户端 · 点外卖";

// "Large text" for older users: text scales by 1.4 whatever the desktop asks.
Notifier<bool>& elderMode();
// Reads `elder_mode` (absent: off) into elderMode and the text scale.
void loadElderMode(const prefs::Store& store);
// Sets elder mode at once (every open screen rescales), then stores it.
void setElderMode(bool on, prefs::Store& store);

// Once per launch after consent: push, the map start-up, then the remote-copy refresh
// (not awaited).
Task<void> onConsent(ApiClient& rootApi);

// The home's tabs by id, in order: 0, then 1 and 2 unless the server hides them, then 3.
std::vector<int> homeTabsShown();

}  // namespace app_main
