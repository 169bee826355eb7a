// The checkout page's state: the price inputs and the user's choices, what the page
// loads (the default address, the coupons, fee quotes, the walking route) and the
// submission. No GTK here; the page draws it and asks for pickers and payment.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/checkout/checkout_price.h"
#include "runtime/kv_clock.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/api_args.h"
#include "shared/client/api_client.h"
#include "shared/client/loadable.h"
#include "shared/models/order_models.h"

namespace checkout_state {

inline constexpr int kMaxUtensils = 20;
inline constexpr int kRemarkMax = 100;
inline constexpr auto kScheduleLead = std::chrono::minutes(30);
inline constexpr auto kScheduleReach = std::chrono::hours(48);

// "<note>;餐具 N 份", or the utensils part alone for an empty note.
std::string remarkText(const std::string& note, int utensils);
// A picked time is allowed from `now` + 30 minutes on.
bool scheduleAllowed(kv_clock::WallTime picked, kv_clock::WallTime now);
// The local instant of a picked day and time, none when the calendar has no such time.
std::optional<kv_clock::WallTime> localTime(int year, int month, int day, int hour, int minute);

// How a submission ended. With an order the page leaves for it (and shows `message`
// when one is set); without one, `message` says why nothing was ordered.
struct SubmitOutcome {
  std::optional<models::Order> order;
  std::string message;
  bool closed = false;  // the page went meanwhile: nothing to show
};

}  // namespace checkout_state

class CheckoutPageState : public ScreenState, public CheckoutPrice {
 public:
  using PayFn = std::function<Task<models::Order>(models::Order)>;

  static std::shared_ptr<CheckoutPageState> create(ApiClient& client, models::Merchant merchant,
                                                   std::vector<models::CartLine> lines, std::string groupCode);

  // Loads the default address and the coupons (not awaited) and records the page view.
  void start();

  ApiClient& client() const { return root_; }
  // The default address is on its way (or start() has not run yet).
  bool addressLoading() const { return !addresses_.data() && !addresses_.error(); }
  // A fee quote is on its way.
  bool feeLoading() const { return quote_.loading(); }
  const std::string& groupCode() const { return groupCode_; }

  bool toDoor = true;
  std::optional<kv_clock::WallTime> scheduledAt;
  int utensils = 1;
  std::string remark;
  std::optional<models::WalkRoute> walk;
  bool walkBusy = false;
  bool submitting = false;

  // The user's actions.
  void choosePickup(bool pickup);
  void chooseAddress(models::Address a);
  void chooseToDoor(bool toDoor);
  void chooseSchedule(std::optional<kv_clock::WallTime> at);
  void chooseTip(int64_t cents);
  void addUtensil(int delta);
  // A tap on a coupon chip: the selected one is switched off, another one chosen.
  void tapCoupon(int64_t id);

  Task<void> _loadDefaultAddress();
  Task<void> _loadCoupons();
  Task<void> _refreshFee();
  Task<void> _refreshWalk();

  // The body of POST /orders from the page as it stands.
  NewOrder orderBody() const;
  // Creates the order once, has it paid by `pay` and empties the shop's server cart.
  Task<checkout_state::SubmitOutcome> _submit(PayFn pay);
  // The order this page created, once it has one.
  const std::optional<models::Order>& created() const { return created_; }

 private:
  CheckoutPageState(ApiClient& client, models::Merchant merchant, std::vector<models::CartLine> lines,
                    std::string groupCode);
  void emptyCart();

  ApiClient& root_;
  ApiClient api_;  // ends with the page
  // The page's loads share the ticket of start(): none drops another's reply.
  Ticket ticket_;
  Loadable<std::vector<models::Address>> addresses_;
  Loadable<Json> couponList_;
  Loadable<Json> quote_;
  std::string groupCode_;
  std::optional<models::Order> created_;
};
