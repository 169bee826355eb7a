// Share cards: a shop or an order as a picture in fixed light colours (the same in light
// and dark mode), and the sheet that previews the card and saves it as a PNG.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/destinations.h"
#include "runtime/task.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/models/merchant_models.h"
#include "shared/models/order_models.h"
#include "shared/trust/money_split.h"

class KvSwitch;

namespace share_card {

using Json = nlohmann::ordered_json;
using Dish = Destinations::ShareDish;

// "5", "4.5", "33.3": the share as a percentage, one decimal unless it is whole.
std::string _pct(int64_t part, int64_t whole);
// The legend's note of a part: "(配送费全额)" and the like, or empty.
std::string noteOf(const models::Order& order, const money_flow_page::SplitPart& part);
// The footer note of an order card.
std::string orderNote(const models::Order& order);
// The parts the bar and legend show: the split's parts above 0, in order.
std::vector<money_flow_page::SplitPart> shownParts(const models::Order& order);
// The link the footer's code encodes.
std::string downloadLink();

Gtk::Widget* shopShareCard(const models::Merchant& merchant, const std::vector<Dish>& dishes);
Gtk::Widget* orderShareCard(const models::Order& order, bool masked);

// The sheet for a ready card; ends when it closes.
Task<void> showShareCard(PageContext ctx, Gtk::Widget* card, Json props);
// The sheet for an order: the mask switch starts on and rebuilds the card.
Task<void> showOrderShareCard(PageContext ctx, models::Order order);

}  // namespace share_card

// The share sheet: the card as shown, "存图" (no system share sheet on this desktop) and
// the note. One action at a time.
class ShareSheet : public Gtk::Box {
 public:
  ShareSheet(PageContext ctx, std::function<Gtk::Widget*(bool masked)> card, std::string event, share_card::Json props,
             std::optional<bool> initialMask);
  // The card as drawn, at 3 pixels per point, as PNG bytes.
  std::string _png();
  void _run(std::function<Task<void>(std::string png)> action);
  Task<void> _save(std::string png);
  bool busy() const { return busy_; }
  bool masked() const { return mask_; }
  Gtk::Widget* card() const { return card_; }

 private:
  void buildCard();
  PageContext ctx_;
  std::function<Gtk::Widget*(bool)> builder_;
  std::string event_;
  share_card::Json props_;
  bool mask_;
  bool busy_ = false;
  Gtk::Box capture_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Widget* card_ = nullptr;
  Gtk::Button* save_ = nullptr;
  KvSwitch* maskSwitch_ = nullptr;
  LifeToken life_;
};
