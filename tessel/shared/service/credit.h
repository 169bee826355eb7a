// The merchant's and rider's credit on an order: when it may show, the chip that shows
// it and the dialog that explains how the score is made.
#pragma once

#include <gtkmm.h>

#include <string>

#include <nlohmann/json.hpp>

#include "runtime/task.h"
#include "shared/kit/kv_parts.h"
#include "shared/models/order_models.h"

class ApiClient;

namespace credit {

// "顾客", "商家", "骑手"; empty for any other role key.
std::string roleLabel(const std::string& role);
bool creditVisible(const models::Order& order, const std::string& role);
bool merchantCreditVisible(const models::Order& order);
bool riderCreditVisible(const models::Order& order);

// The chip's text, "<角色>信用 <score> · <level>"; empty when the chip is not shown.
std::string chipLabel(const models::Order& order, const std::string& role);

// The parts of the explanation, read from a `/transparency/credit` reply.
struct Explanation {
  std::string opening;  // the 顾客 entry's `what`, or empty
  std::string formula;
  std::optional<std::string> levelRule;
  std::vector<std::string> neverUsedFor;
  static Explanation of(const nlohmann::ordered_json& reply);
};

// Opens the explanation dialog for `role`; ends when it closes.
Task<void> showCreditExplain(Gtk::Widget& context, ApiClient& api, std::string role);

}  // namespace credit

// The chip of one party's credit; takes no space when it may not show.
class CreditChip : public Gtk::Box {
 public:
  CreditChip(const models::Order& order, ApiClient& api, std::string role);

 private:
  ApiClient& api_;
  std::string role_;
};

class MerchantCreditChip : public CreditChip {
 public:
  MerchantCreditChip(const models::Order& order, ApiClient& api) : CreditChip(order, api, "merchant") {}
};

class RiderCreditChip : public CreditChip {
 public:
  RiderCreditChip(const models::Order& order, ApiClient& api) : CreditChip(order, api, "rider") {}
};
