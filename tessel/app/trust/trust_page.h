// "账目透明": three principles, the witness network with this device's own check of the
// public ledger, the last 30 days' split and the way into the full check-up.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/trust/trust_widgets.h"

#include "app/trust/trust_state.h"
#include "runtime/idle_redraw.h"
#include "shared/kit/page_context.h"

class ApiClient;

class TrustPage : public Gtk::Box {
 public:
  explicit TrustPage(const PageContext& ctx);
  ~TrustPage() override;

  trust::TrustState& state() { return *state_; }
  // "spinner", "error" or "content".
  std::string mode() const;

 private:
  void redraw();
  Gtk::Widget* witnessCard();
  Gtk::Widget* flowCard();
  void becomeWitness();
  PageContext ctx_;
  std::shared_ptr<trust::TrustState> state_;
  Gtk::Stack stack_;
  Gtk::Box errorHolder_, content_;
  IdleRedraw redraw_{[this] { redraw(); }};
};
