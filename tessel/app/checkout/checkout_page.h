// 确认订单: one shop's cart turned into an order. The page draws CheckoutPageState and
// runs the pickers, the submission and the way to the order page.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/checkout/checkout_state.h"
#include "runtime/tween.h"
#include "runtime/idle_redraw.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvLabel;

class CheckoutPage : public KvPageScaffold {
 public:
  CheckoutPage(const PageContext& ctx, models::Merchant merchant, std::vector<models::CartLine> lines,
               std::string groupCode);
  ~CheckoutPage() override;

  CheckoutPageState& state() { return *state_; }
  Gtk::Button& submitButton() { return *submit_; }
  Gtk::Entry& remarkField() { return *remark_; }

  void submit();
  void pickAddress();
  void pickScheduledTime();

 private:
  struct Parts {
    Gtk::Box* body;
    Gtk::Box* bar;
  };
  static Parts makeParts();
  CheckoutPage(Parts parts, const PageContext& ctx, models::Merchant merchant, std::vector<models::CartLine> lines,
               std::string groupCode);

  void redraw();
  void drawTop(Gtk::Box& into);
  void drawBar();
  Gtk::Widget* noteCard();

  PageContext ctx_;
  std::shared_ptr<CheckoutPageState> state_;
  Gtk::Box* top_ = nullptr;
  Gtk::Box* flow_ = nullptr;
  Gtk::Box* bar_ = nullptr;
  Gtk::Overlay* blockHolder_ = nullptr;
  Gtk::Box* blockSizer_ = nullptr;
  Gtk::Widget* block_ = nullptr;
  double blockShift_ = 0;
  Gtk::Button* submit_ = nullptr;
  Gtk::Entry* remark_ = nullptr;
  KvLabel* remarkCount_ = nullptr;
  KvLabel* utensils_ = nullptr;
  Gtk::Widget* minus_ = nullptr;
  Gtk::Widget* plus_ = nullptr;
  std::optional<std::tuple<bool, std::optional<int64_t>, int64_t>> blockKey_;
  Tween blockTween_;
  sigc::connection changedConn_;
  IdleRedraw redraw_{[this] { redraw(); }};
};
