/*
 * Holds one dish's picks, quantity and reviews, and derives from them the prices, the button and
 * the texts the page draws. picked_ runs parallel to dish_.options, one set of choice names per
 * group, and the loops below index both with the same i. tap(), plus() and minus() change the
 * state and emit changed; the prices, the label and the pick are worked out anew at each call, so
 * no stored total can go stale. The free functions at the end turn model fields into display
 * texts.
 */
#include "app/shop/dish_detail_state.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

#include "app/shop/shop_texts.h"
#include "shared/client/api_client.h"
#include "shared/kit/kv_format.h"

using kv_widgets::yuanOf;

DishDetailState::DishDetailState(ApiClient& api, models::Merchant merchant, models::Dish dish, int64_t inCart,
                                 bool groupMode)
    : api_(api), merchant_(std::move(merchant)), dish_(std::move(dish)), inCart_(inCart), groupMode_(groupMode) {
  // A set is pushed for each group, an empty one too, to keep the indexes aligned. A required
  // group starts on its first choice.
  for (const auto& g : dish_.options) {
    std::set<std::string> set;
    if (g.required && !g.choices.empty()) set.insert(g.choices.front().name);
    picked_.push_back(std::move(set));
  }
}

void DishDetailState::start() { detach(loadReviews()); }

Task<void> DishDetailState::loadReviews() {
  // Holds the state in the coroutine's frame while the request runs, whoever else lets go of it.
  auto self = shared_from_this();
  // A failed request is swallowed: orderReviews_ stays empty and reviewsSummary() gives "".
  try {
    Task<models::DishOrderReviews> call = api_.within(cancelScope()).dishOrderReviews(merchant_.id, dish_.id);
    auto reviews = co_await call;
    if (!mounted()) co_return;
    orderReviews_ = std::move(reviews);
    changed.emit();
  } catch (...) {
  }
}

bool DishDetailState::isPicked(size_t group, const std::string& choice) const {
  return group < picked_.size() && picked_[group].count(choice) > 0;
}

void DishDetailState::tap(size_t group, const std::string& choice) {
  if (group >= picked_.size()) return;
  const auto& g = dish_.options[group];
  auto& set = picked_[group];
  if (set.count(choice)) {
    // A required single-choice group ignores a tap on its pick. A required multi group can be
    // emptied, and missing() then names it.
    if (!g.required || g.multi) set.erase(choice);
  } else {
    if (!g.multi) set.clear();
    set.insert(choice);
  }
  changed.emit();
}

void DishDetailState::plus() {
  // With 5 in stock and 3 in the cart, room() is 2 and the quantity stops there.
  if (qty_ >= room()) return;
  ++qty_;
  changed.emit();
}

void DishDetailState::minus() {
  if (qty_ < 2) return;
  --qty_;
  changed.emit();
}

std::vector<std::string> DishDetailState::choices() const {
  std::vector<std::string> out;
  // Follows the menu's order, not the order of the taps, so the same picks give the same list.
  for (size_t i = 0; i < dish_.options.size(); ++i)
    for (const auto& c : dish_.options[i].choices)
      if (picked_[i].count(c.name)) out.push_back(c.name);
  return out;
}

int64_t DishDetailState::unitCents() const {
  int64_t n = dish_.effectivePriceCents();
  // A dish at 1800 with picks of +200 and +0 gives 2000 for one portion, packing left out.
  for (size_t i = 0; i < dish_.options.size(); ++i)
    for (const auto& c : dish_.options[i].choices)
      if (picked_[i].count(c.name)) n += c.deltaCents;
  return n;
}

const models::OptionGroup* DishDetailState::missing() const {
  for (size_t i = 0; i < dish_.options.size(); ++i)
    if (dish_.options[i].required && picked_[i].empty()) return &dish_.options[i];
  return nullptr;
}

bool DishDetailState::unavailable() const { return dish_.stock < 1 || dish_.soldOutToday || !dish_.servableNow; }

bool DishDetailState::showBreakdown() const {
  return dish_.hasOptions() || dish_.packingFeeCents.value_or(0) >= 1 || merchant_.packingFeeCents >= 1;
}

DishDetailState::Button DishDetailState::addButton() const {
  // A missing pick is named before the stock is looked at.
  if (auto g = missing()) return {"请选择" + g->name, false};
  if (room() < 1) return {groupMode_ ? "库存不够了" : "库存都在购物车里了", false};
  return {groupMode_ ? "加进拼单" : "加入购物车", true};
}

DishPick DishDetailState::pick(const std::string& noteText) const {
  std::string note;
  if (groupMode_) {
    // g_strstrip trims the copy in place and returns the same pointer, so g_free(t) frees it.
    // Outside group mode the note stays empty.
    gchar* t = g_strstrip(g_strdup(noteText.c_str()));
    note = t;
    g_free(t);
  }
  return DishPick{choices(), note, qty_};
}

std::vector<DishDetailState::Line> DishDetailState::breakdown() const {
  std::vector<Line> lines;
  std::string label;
  for (const auto& c : choices()) label += (label.empty() ? "" : " + ") + c;
  if (label.empty()) label = dish_.name;
  // Two picks at quantity 2 read "加蛋 + 大份 × 2".
  if (qty_ > 1) label += " × " + std::to_string(qty_);
  lines.push_back({label, unitCents() * qty_});
  const int64_t fee = dish_.packingFeeCents.value_or(0);
  // The dish's fee counts per portion: 100 at quantity 2 adds 200. The shop's own fee is per order
  // and appears in breakdownNotes() alone.
  if (fee > 0) lines.push_back({"打包费 · 每份 " + yuanOf(fee), fee * qty_});
  return lines;
}

std::vector<std::string> DishDetailState::breakdownNotes() const {
  std::vector<std::string> notes;
  if (merchant_.packingFeeCents > 0)
    notes.push_back("店铺另收打包费 " + yuanOf(merchant_.packingFeeCents) + " / 单,结算时算");
  if (dish_.packingFeeCents.value_or(0) > 0 || merchant_.packingFeeCents > 0)
    notes.push_back("打包费在 " + merchant_.commissionPct() + "% 抽成基数里,配送费不在");
  return notes;
}

std::string DishDetailState::reviewsSummary() const {
  if (!orderReviews_) return "";
  return std::to_string(orderReviews_->count) + " 单评了价 · 好评 " +
         std::to_string(shop_texts::goodRate(orderReviews_->good, orderReviews_->count)) + "%";
}

namespace dish_texts {

std::string choiceLabel(const models::OptionChoice& c) {
  return c.deltaCents < 1 ? c.name : c.name + " +" + yuanOf(c.deltaCents);
}

std::pair<std::string, bool> ruleText(const models::OptionGroup& g) {
  if (g.required) return {g.multi ? "必选 · 可多选" : "必选", true};
  return {g.multi ? "可多选" : "可不选", false};
}

std::vector<std::pair<std::string, std::string>> introChips(const models::Dish& d, bool available) {
  std::vector<std::pair<std::string, std::string>> chips;
  for (const auto& b : d.badges) chips.emplace_back(b, shop_texts::allergenBadge(b) ? "red" : "");
  if (d.isAlcohol) chips.emplace_back("酒", "amber");
  if (d.monthlySales > 0) chips.emplace_back("月售 " + std::to_string(d.monthlySales), "");
  if (available) {
    if (!d.dailyStock) {
      chips.emplace_back("库存 " + std::to_string(d.stock) + " 份", "");
    } else {
      chips.emplace_back("今日还剩 " + std::to_string(d.stock) + " 份", "amber");
    }
  }
  return chips;
}

std::string comboSaving(const models::Dish& d) {
  const int64_t save = d.comboSaveCents();
  if (save <= 0) return "";
  return "单点合计 " + yuanOf(d.comboOriginalCents) + ",省 " + yuanOf(save);
}

}  // namespace dish_texts
