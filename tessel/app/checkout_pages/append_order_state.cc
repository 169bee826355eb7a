/*
 * Keeps the quantities picked from a menu, prices them, and turns them into a separate order that
 * is created and then paid. load() fills the menu through eligible(), add() and remove() edit the
 * counts and emit changed, and submit() sends what items() gives and hands the created order to
 * the caller's pay function. After a failed payment created_ stays set, so the next submit() goes
 * straight to paying.
 */
#include "app/checkout_pages/append_order_state.h"

#include <glib.h>

#include <algorithm>

#include "shared/client/api_args.h"
#include "shared/client/api_errors.h"
#include "shared/kit/kv_format.h"

namespace append_order {

std::vector<models::Dish> eligible(const std::vector<models::Dish>& menu) {
  std::vector<models::Dish> out;
  for (const auto& d : menu) {
    // items() sends only a dish id and a quantity, so a choice from a required group would have no
    // way to reach the server.
    const bool required = std::any_of(d.options.begin(), d.options.end(), [](const auto& g) { return g.required; });
    if (d.isOnSale && d.stock >= 1 && !required) out.push_back(d);
  }
  return out;
}

std::string title(const std::string& parentOrderNo) {
  // "20240517001234" gives "001234"; a number of six characters or fewer is used whole, because
  // size() - 6 would wrap around.
  const std::string tail = parentOrderNo.size() > 6 ? parentOrderNo.substr(parentOrderNo.size() - 6) : parentOrderNo;
  return "加菜 · 随#" + tail + " 一起送";
}

std::string submitLabel(int64_t totalCents, bool submitting) {
  return submitting ? "提交中…" : "加菜并支付 " + kv_widgets::yuanOf(totalCents) + "(免配送费)";
}

Task<void> AppendOrderState::load() {
  auto self = shared_from_this();
  // The lambda captures nothing and takes the menu task as a parameter: parameters live in the
  // coroutine's frame, while captures would die with the temporary lambda.
  Task<std::vector<models::Dish>> call = [](Task<std::vector<models::Dish>> menu) -> Task<std::vector<models::Dish>> {
    co_return eligible(co_await std::move(menu));
  }(api_.menu(parent_.merchantId));
  co_await menu_.load(*this, newGeneration(), std::move(call));
}

int64_t AppendOrderState::count(int64_t dishId) const {
  for (const auto& [id, n] : quantities_)
    if (id == dishId) return n;
  return 0;
}

void AppendOrderState::add(const models::Dish& d) {
  if (!canAdd(d)) return;
  auto it = std::find_if(quantities_.begin(), quantities_.end(), [&](const auto& q) { return q.first == d.id; });
  if (it == quantities_.end()) {
    quantities_.emplace_back(d.id, 1);
  } else {
    ++it->second;
  }
  changed.emit();
}

void AppendOrderState::remove(const models::Dish& d) {
  if (!canRemove(d)) return;
  // The entry stays at 0, so the dish keeps its place if it is raised again.
  for (auto& [id, n] : quantities_)
    if (id == d.id) --n;
  changed.emit();
}

int64_t AppendOrderState::totalCents() const {
  if (!dishes()) return 0;
  int64_t total = 0;
  for (const auto& d : *dishes()) total += count(d.id) * d.priceCents;
  return total;
}

json_keys::Json AppendOrderState::items() const {
  auto out = json_keys::Json::array();
  for (const auto& [id, n] : quantities_)
    if (n > 0) out.push_back({{"dish_id", id}, {"quantity", n}});
  return out;
}

Task<std::optional<Outcome>> AppendOrderState::submit(Pay pay) {
  auto self = shared_from_this();
  json_keys::Json lines = items();
  // The second test stops a repeated press while a submission is still running.
  if (lines.empty() || submitting_) co_return std::nullopt;
  submitting_ = true;
  changed.emit();
  Outcome out;
  bool closed = false;
  try {
    if (!created_) {
      NewOrder order;
      order.merchantId = parent_.merchantId;
      order.items = std::move(lines);
      order.appendTo = parent_.orderNo;
      Task<models::Order> creating = root_.createOrder(std::move(order));
      models::Order made = co_await creating;
      created_ = std::move(made);
    }
    // The page may have closed while the order was being created; payment is then not started.
    if (!mounted()) {
      closed = true;
    } else {
      Task<models::Order> paying = pay(*created_);
      models::Order paid = co_await paying;
      closed = !mounted();
      out.openOrderNo = paid.orderNo;
    }
  } catch (const ApiException& e) {
    out.message = e.message;
  } catch (const std::exception& e) {
    g_warning("appending dishes failed: %s", e.what());
    out.message = api_errors::kOther;
  }
  // Once the server made the addition, a later failure still leads to its page.
  if (!out.openOrderNo && created_) out.openOrderNo = created_->orderNo;
  // With the page gone, submitting_ stays true and changed is not emitted, since there is no view
  // left to update.
  if (closed || !mounted()) co_return std::nullopt;
  submitting_ = false;
  changed.emit();
  co_return out;
}

}  // namespace append_order
