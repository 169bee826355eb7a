// What the order page and the order cards show for an order, as plain values: the ETA
// pill, the step rail, the fee-part subtitle, the receipt lines, the amount the customer
// bears, and which sections and controls an order in its status offers. No GTK here.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "runtime/kv_clock.h"
#include "shared/models/order_models.h"

namespace order_layout {

// The header's ETA pill; none outside paid … picked_up or without a time.
std::optional<std::string> etaLabel(const models::Order& o, kv_clock::WallTime now);
// What the customer bears (decides the appeal button of a cancelled order).
int64_t borneCents(const models::Order& o);

struct Steps {
  std::vector<std::string> labels;
  std::optional<int> current;  // none: no rail; -1: no step reached yet
};
Steps stepsOf(const models::Order& o);

// "label 3.00 · key 1.50": the fee parts above 0 in map order; "" for none.
std::string feePartsLine(const models::Order& o);
// "¥12.50 ×2".
std::string itemPrice(const models::OrderItem& item);

struct ReceiptLines {
  std::string compare;                 // "你预估 ¥50.00 · 小票实付 ¥42.00"
  std::optional<std::string> diff;     // "少花了 …" / "多花了 …"
  bool saved = false;                  // the diff is a saving (green), else amber
};
ReceiptLines receiptLines(const models::Order& o);

// The price-raise question's lines.
struct RaiseLines {
  std::string ask, agree;
};
RaiseLines raiseLines(const models::Order& o);

// The sections and controls of the order page, top to bottom.
enum class Section {
  pay, raiseAsk, receipt, pickupCard, progress, share, addressRelease, deliveryProof, contact, items, money,
  address, riderMap, confirmReceipt, completedBlock, afterSale, urge, moneyFlowButton, boostTip, addDishes,
  changeAddress, cancelFree, cancelWithBill, appealSplit, refundOrSupport
};
struct PageFacts {
  bool boostTipOn = true;  // the remote switch
  bool hasReview = false;
};
std::vector<Section> sectionsOf(const models::Order& o, const PageFacts& f);

// The pickup card's hint for the order's status.
std::string pickupHint(const models::Order& o);
// The cancel button's text for paid or accepted.
std::string cancelLabel(const models::Order& o);
// "加急小费,更快有人接" or "加急小费(已加 ¥N)".
std::string boostTipLabel(const models::Order& o);
// The snackbars of the delivery actions.
std::string urgeSnack(const nlohmann::ordered_json& reply);
std::string boostTipSnack(int64_t addCents);
// The number handed to the call button: the rider's, else the shop's; "" for none.
std::string callNumber(const models::Order& o);
// Dish id → quantity of the order's lines with a dish, a later line of a dish replacing
// the earlier quantity in its place.
std::vector<std::pair<int64_t, int64_t>> reorderOf(const models::Order& o);
// "tel:" and the number percent-encoded.
std::string telUri(const std::string& phone);

}  // namespace order_layout
