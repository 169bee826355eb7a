// The dish page's state: picked options, quantity within the stock left, the add
// button's rule, the price breakdown and the dish's order reviews. It changes no cart:
// the page closes with a pick and the caller adds it.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/models/merchant_models.h"
#include "shared/models/dish_pick.h"
#include "shared/models/order_models.h"

class ApiClient;

class DishDetailState : public ScreenState {
 public:
  DishDetailState(ApiClient& api, models::Merchant merchant, models::Dish dish, int64_t inCart, bool groupMode);

  // Asks for the dish's order reviews once.
  void start();

  ApiClient& api() const { return api_; }
  const models::Merchant& merchant() const { return merchant_; }
  const models::Dish& dish() const { return dish_; }
  bool groupMode() const { return groupMode_; }
  int64_t qty() const { return qty_; }
  const std::vector<std::set<std::string>>& picked() const { return picked_; }
  bool isPicked(size_t group, const std::string& choice) const;
  const std::optional<models::DishOrderReviews>& orderReviews() const { return orderReviews_; }

  void tap(size_t group, const std::string& choice);
  void plus();
  void minus();

  std::vector<std::string> choices() const;
  int64_t unitCents() const;
  int64_t room() const { return dish_.stock - inCart_; }
  // The first required group without a pick.
  const models::OptionGroup* missing() const;
  bool unavailable() const;
  bool showBreakdown() const;

  struct Button {
    std::string text;
    bool enabled = false;
  };
  Button addButton() const;
  DishPick pick(const std::string& noteText) const;

  // The breakdown's lines (label, cents) and its notes.
  struct Line {
    std::string label;
    int64_t cents = 0;
  };
  std::vector<Line> breakdown() const;
  std::vector<std::string> breakdownNotes() const;
  // "9 单评了价 · 好评 78%".
  std::string reviewsSummary() const;

 private:
  Task<void> loadReviews();

  ApiClient& api_;
  models::Merchant merchant_;
  models::Dish dish_;
  int64_t inCart_;
  bool groupMode_;
  int64_t qty_ = 1;
  std::vector<std::set<std::string>> picked_;
  std::optional<models::DishOrderReviews> orderReviews_;
};

namespace dish_texts {
// "加蛋 +¥2.00", or the name alone for a delta below 1.
std::string choiceLabel(const models::OptionChoice& c);
// The group's rule and whether it is drawn in the accent colour.
std::pair<std::string, bool> ruleText(const models::OptionGroup& g);
// The introduction's chips in order: (text, tone) with tone "red", "amber" or "".
std::vector<std::pair<std::string, std::string>> introChips(const models::Dish& d, bool available);
// The combo's saving line, "" without one.
std::string comboSaving(const models::Dish& d);
}  // namespace dish_texts
