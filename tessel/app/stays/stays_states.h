// The states of the stay, voucher, errand, rider-map and food-safety screens: their
// data, loads and actions, without widgets. Each holds a handle on the client whose
// calls end when the screen closes.
#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/stays/stay_range.h"
#include "app/stays/stays_text.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "runtime/timer.h"
#include "shared/client/api_args.h"
#include "shared/client/api_client.h"
#include "shared/client/loadable.h"
#include "shared/models/order_models.h"
#include "shared/models/place_models.h"
#include "shared/models/stay_models.h"
#include "shared/models/voucher_models.h"

namespace stays_states {
// What a page shows for a failure: an ApiException's message, else one of the fixed
// texts (a reply of the wrong shape, the network); never a parser's own words.
std::string failureText(std::exception_ptr e);
}  // namespace stays_states

// A message for the page's snackbar, and how long it stays.
struct StaySnack {
  std::string text;
  int ms = 4000;
};

// ---- hotel list ----
class HotelListState : public ScreenState {
 public:
  static constexpr double kDemoLat = 30.6612, kDemoLng = 104.0823;
  HotelListState(const ApiClient& root, double lat, double lng);

  std::string query;
  StayRange range = StayRange::tonight();
  std::string sort = "comprehensive";
  std::optional<std::string> tier;
  std::optional<int64_t> minPriceCents, maxPriceCents;

  const std::vector<models::HotelCard>& hotels() const { return hotels_; }
  bool demo() const { return demo_; }
  bool loading() const { return loading_; }
  const std::optional<std::string>& error() const { return error_; }

  // Overlapping searches apply in the order in which they end.
  Task<void> search();
  // A tier chip: on takes its key, the selected one clears it.
  void toggleTier(const std::string& key) { tier = tier == key ? std::nullopt : std::optional(key); }
  HotelQuery request(double lat, double lng) const;

 private:
  ApiClient api_;
  double lat_, lng_;
  std::vector<models::HotelCard> hotels_;
  bool demo_ = false, loading_ = true;
  std::optional<std::string> error_;
};

// ---- hotel detail ----
class HotelDetailState : public ScreenState {
 public:
  HotelDetailState(const ApiClient& root, int64_t hotelId, StayRange range);
  const StayRange& range() const { return range_; }
  // None while a load runs: new dates show the spinner, not the old prices.
  const std::optional<models::HotelDetail>& detail() const;
  std::optional<std::string> error() const;
  Task<void> load();
  // New dates: the detail goes (the spinner shows) and loads again.
  void changeRange(StayRange r);
  // The hotel's reviews; any failure gives none.
  Task<std::vector<models::StayReview>> reviews();

 private:
  ApiClient api_;
  int64_t id_;
  StayRange range_;
  Loadable<models::HotelDetail> detail_;
};

// ---- stay checkout ----
class StayCheckoutState : public ScreenState {
 public:
  struct Submitted {
    models::StayOrder order;
    bool paid = false;
  };
  // Pays a created order: the paid order, or none when payment did not go through.
  using Pay = std::function<Task<std::optional<models::StayOrder>>(models::StayOrder)>;

  StayCheckoutState(const ApiClient& root, models::RoomQuote quote, StayRange range, std::string guestName);
  const models::RoomQuote& quote() const { return quote_; }
  const StayRange& range() const { return range_; }
  int maxQty() const { return stays_text::maxRooms(quote_.leftQty); }
  int rooms() const { return rooms_; }
  void addRoom();
  void removeRoom();
  int64_t totalCents() const { return quote_.totalCents.value_or(0) * rooms_; }
  bool submitting() const { return submitting_; }

  std::string guestName, guestPhone, arrivalNote;
  StayBooking booking() const;
  // Creates and pays; the result page's order, or none when the page stays.
  Task<std::optional<Submitted>> submit(Pay pay);
  sigc::signal<void(StaySnack)> snack;

 private:
  ApiClient api_;
  models::RoomQuote quote_;
  StayRange range_;
  int rooms_ = 1;
  bool submitting_ = false;
};

// ---- stay order detail ----
class StayOrderDetailState : public ScreenState {
 public:
  StayOrderDetailState(const ApiClient& root, std::string orderNo);
  // The first load and the 10-second reload, which runs for the page's whole life.
  void start();
  Task<void> load();

  const std::optional<models::StayOrder>& order() const { return order_; }
  const std::optional<models::StayReview>& review() const { return review_; }
  const std::optional<models::StayAfterSale>& aftersale() const { return aftersale_; }
  const std::optional<std::string>& error() const { return error_; }

  bool canCancel() const;
  bool canClaimNoRoom(Day today) const;
  bool canNegotiate() const;
  bool canReview() const;

  ApiClient& api() { return api_; }
  sigc::signal<void(StaySnack)> snack;
  // Runs an action's call; on success the snackbar (when given) and a reload, on
  // failure the failure's text. True on success.
  Task<bool> act(Task<void> call, std::string done = "");

 private:
  bool pendingCase() const { return aftersale_ && aftersale_->status == "pending"; }
  ApiClient api_;
  std::string orderNo_;
  std::optional<models::StayOrder> order_;
  std::optional<models::StayReview> review_;
  std::optional<models::StayAfterSale> aftersale_;
  std::optional<std::string> error_;
  timer::Handle timer_;
};

// ---- vouchers ----
class VoucherListState : public ScreenState {
 public:
  explicit VoucherListState(const ApiClient& root);
  const std::optional<std::vector<models::VoucherDeal>>& deals() const { return deals_.data(); }
  std::optional<std::string> error() const;
  Task<void> load();

 private:
  ApiClient api_;
  Loadable<std::vector<models::VoucherDeal>> deals_;
};

class MyVouchersState : public ScreenState {
 public:
  explicit MyVouchersState(ApiClient& root);
  const std::optional<std::vector<models::VoucherTicket>>& tickets() const { return tickets_; }
  Task<void> load();
  // The user's refund runs on to the end after the page closes; only its reply is dropped.
  Task<void> refund(std::string purchaseNo);
  sigc::signal<void(StaySnack)> snack;

 private:
  ApiClient& root_;
  ApiClient api_;
  std::optional<std::vector<models::VoucherTicket>> tickets_;
};

// ---- errands ----
struct ErrandPlace {
  std::string label;
  double lat = 0, lng = 0;
  std::string contactName, contactPhone;
  static ErrandPlace from(const models::Address& a);
};

class ErrandState : public ScreenState {
 public:
  explicit ErrandState(const ApiClient& root);

  bool buy() const { return buy_; }
  const std::optional<ErrandPlace>& pickup() const { return pickup_; }
  const std::optional<ErrandPlace>& dropoff() const { return dropoff_; }
  const std::optional<stays_text::ErrandQuote>& quote() const { return quote_; }
  bool quoting() const { return quoting_; }
  bool submitting() const { return submitting_; }

  std::string what, remark, budget = "30";
  bool toDoor = true, noForbidden = false;

  // None until both places are set.
  std::optional<json_keys::Json> body() const;
  void setMode(bool buy);
  void setPlace(bool pickup, const models::Address& a);
  // The newest quote wins: replies of older requests are dropped.
  Task<void> refreshQuote();
  bool canSubmit() const;
  std::string buttonText() const;
  Task<std::optional<models::Order>> submit();
  sigc::signal<void(StaySnack)> snack;

 private:
  ApiClient api_;
  bool buy_ = false;
  std::optional<ErrandPlace> pickup_, dropoff_;
  std::optional<int64_t> floor_;
  std::optional<bool> hasElevator_;
  std::optional<stays_text::ErrandQuote> quote_;
  bool quoting_ = false, submitting_ = false;
};

// ---- rider map ----
struct GeoPos {
  double lat = 0, lng = 0;
  bool operator==(const GeoPos&) const = default;
};

class RiderMapState : public ScreenState {
 public:
  static constexpr kv_clock::Duration kPeriod = std::chrono::seconds(5);
  static constexpr kv_clock::Duration kGlide = std::chrono::seconds(2);
  RiderMapState(const ApiClient& root, models::Order order);
  ~RiderMapState() override;

  // The first poll, the timer, and following the application's lifecycle.
  void start();
  Task<void> poll();
  const models::Order& order() const { return order_; }
  const std::string& statusLabel() const { return statusLabel_; }
  // Where the rider pin is now (on the glide, by kv_clock); none before any position.
  std::optional<GeoPos> animatedPos() const;
  bool gliding() const;
  bool hasPosition() const { return last_ && last_->lat.has_value(); }
  std::string caption() const { return hasPosition() ? "骑手位置 5 秒自动刷新" : "等待骑手位置上报…"; }
  bool polling() const { return timer_.active(); }

 private:
  void restartTimer();
  void lifecycleChanged();
  ApiClient api_;
  models::Order order_;
  std::string statusLabel_;
  std::optional<models::RiderLocation> last_;
  std::optional<GeoPos> from_, to_;
  int64_t glideStartUs_ = 0;
  bool glideRunning_ = false;
  timer::Handle timer_;
  sigc::connection life_;
};

// ---- food-safety records ----
class FoodSafetyState : public ScreenState {
 public:
  explicit FoodSafetyState(const ApiClient& root);
  // The newest request decides what shows.
  Task<void> load();
  bool hasResult() const { return records().has_value() || error().has_value(); }
  // None after a failure: nothing is kept from before it.
  const std::optional<std::vector<json_keys::Json>>& records() const;
  std::optional<std::string> error() const;

 private:
  ApiClient api_;
  Loadable<std::vector<json_keys::Json>> records_;
};
