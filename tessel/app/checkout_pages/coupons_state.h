// The user's coupons as the coupons page shows them: the list and its loading, and the
// texts of one coupon's card. No GTK here.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"
#include "shared/client/loadable.h"


namespace coupons_state {

using Json = nlohmann::ordered_json;

// One card: amount, title, subtitle (note and expiry) and the state word.
struct CouponCard {
  std::string amount, title, subtitle, state;
  bool usable = false;
};

// The card of one coupon object; a key of the wrong type reads as absent.
CouponCard cardOf(const Json& coupon);

class CouponsState : public ScreenState {
 public:
  explicit CouponsState(ApiClient& api);
  static std::shared_ptr<CouponsState> create(ApiClient& api) { return std::make_shared<CouponsState>(api); }

  // The list received; none until the first successful load.
  const std::optional<Json>& coupons() const { return coupons_.data(); }
  bool loading() const { return coupons_.loading(); }
  // The failure of the last load, until the next one starts.
  const std::optional<ApiException>& error() const { return coupons_.error(); }

  // Loads the list; a failure keeps what was shown, and a newer load wins.
  Task<void> load();

 private:
  ApiClient api_;
  Loadable<Json> coupons_;
};

}  // namespace coupons_state
