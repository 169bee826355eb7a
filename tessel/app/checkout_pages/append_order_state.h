// Adding dishes to a delivery order under way: a separate order that travels with it
// (no delivery fee, no minimum), made only of dishes without a required option group.
// No GTK here.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"
#include "shared/client/loadable.h"
#include "shared/models/merchant_models.h"
#include "shared/models/order_models.h"

namespace append_order {

// The menu's dishes that can be added here, in menu order: on sale, in stock, and with
// no required option group.
std::vector<models::Dish> eligible(const std::vector<models::Dish>& menu);
// "加菜 · 随#<last 6 of the parent number> 一起送".
std::string title(const std::string& parentOrderNo);
// The submit button's text.
std::string submitLabel(int64_t totalCents, bool submitting);

// What a submission ended with: the order page to open and the message to show.
struct Outcome {
  std::optional<std::string> openOrderNo;
  std::optional<std::string> message;
};

// Pays a new order; gives the order after the attempt.
using Pay = std::function<Task<models::Order>(models::Order)>;

class AppendOrderState : public ScreenState {
 public:
  AppendOrderState(ApiClient& api, models::Order parent)
      : root_(api), api_(api.within(cancelScope())), parent_(std::move(parent)) {}
  static std::shared_ptr<AppendOrderState> create(ApiClient& api, models::Order parent) {
    return std::make_shared<AppendOrderState>(api, std::move(parent));
  }

  const models::Order& parent() const { return parent_; }
  // The eligible dishes; none until loaded.
  const std::optional<std::vector<models::Dish>>& dishes() const { return menu_.data(); }
  // The failure of the menu load; shown once by the page.
  const std::optional<ApiException>& loadError() const { return menu_.error(); }
  Task<void> load();

  int64_t count(int64_t dishId) const;
  bool canAdd(const models::Dish& d) const { return count(d.id) < d.stock; }
  bool canRemove(const models::Dish& d) const { return count(d.id) >= 1; }
  void add(const models::Dish& d);
  void remove(const models::Dish& d);
  // List prices times counts; a flash price does not apply here.
  int64_t totalCents() const;
  // {dish_id, quantity} of each dish above 0, in the order dishes were first added.
  json_keys::Json items() const;

  bool submitting() const { return submitting_; }
  bool canSubmit() const { return totalCents() >= 1 && !submitting_; }
  // The order this page created, once the server returned it; it is never created twice.
  const std::optional<models::Order>& created() const { return created_; }
  // Creates the addition (once) and pays it. None when there was nothing to send or the
  // page closed meanwhile.
  Task<std::optional<Outcome>> submit(Pay pay);

 private:
  ApiClient& root_;  // the submission outlives the page: it is the user's order
  ApiClient api_;    // ends with the page
  models::Order parent_;
  Loadable<std::vector<models::Dish>> menu_;
  std::vector<std::pair<int64_t, int64_t>> quantities_;  // dish id → count, first-added order
  bool submitting_ = false;
  std::optional<models::Order> created_;
};

}  // namespace append_order
