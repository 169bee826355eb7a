// The trust page's state: the public statistics, the device's own witness cycle run on
// every opening, and the opt-in that makes the device an anonymous witness node.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/loadable.h"
#include "shared/trust/witness_service.h"

class ApiClient;
namespace prefs {
class Store;
}

namespace trust {

using Json = nlohmann::ordered_json;

// The last 30 days' split between merchants, riders and the platform.
struct Flow {
  int64_t merchant = 0, rider = 0, platform = 0, total = 0;
  std::array<int64_t, 3> weights{};  // bar flex weights, each within 1…1000
};
Flow flowOf(const Json& stats);
// "¥1234" (whole yuan, no decimals) and "12.3" (one decimal, "0" for no total).
std::string legendYuan(int64_t cents);
std::string legendShare(int64_t part, int64_t total);
// The opt-in's node name: never the account's name, the heartbeat is anonymous.
inline constexpr const char* kNodeName = "手机";

class TrustState : public ScreenState {
 public:
  TrustState(ApiClient& api, prefs::Store& store);

  const std::optional<Json>& stats() const { return stats_.data(); }
  // The failure of the last load, as the page shows it.
  std::optional<std::string> error() const;
  const std::optional<WitnessResult>& witness() const { return witness_; }
  bool witnessOn() const { return witnessOn_; }
  bool verifying() const { return verifying_; }

  Task<void> load();
  Task<void> verify();
  // True when the opt-in's cycle finished (the page then thanks the user).
  Task<bool> becomeWitness();

 private:
  // One witness cycle; none when it failed.
  Task<std::optional<WitnessResult>> cycle(bool report);
  ApiClient& api_;
  prefs::Store& store_;
  Loadable<Json> stats_;
  std::optional<WitnessResult> witness_;
  bool witnessOn_ = false;
  bool verifying_ = true;
};

}  // namespace trust
