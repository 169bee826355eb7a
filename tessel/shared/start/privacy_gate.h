// The first start-up gate on screen: nothing but the brand word until the user has agreed
// to the current agreement and policy in a dialog that does not go away otherwise; the
// child (the splash gate and all behind it) is built only then.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "shared/start/privacy_gate_state.h"
#include "shared/start/start_page.h"

class PrivacyGate : public start_page::GateStack {
 public:
  // `onRefused` ends the application ("不同意并退出").
  PrivacyGate(prefs::Store& store, Builder child, std::function<void()> onAgreed, std::function<void()> onRefused);
  ~PrivacyGate() override;

  PrivacyGateState& state() { return *state_; }

 private:
  void redraw();
  static Task<void> prompt(std::shared_ptr<PrivacyGateState> state, Gtk::Widget* context,
                           std::function<void()> onRefused);
  std::shared_ptr<PrivacyGateState> state_;
  std::function<void()> onRefused_;
  bool prompted_ = false;
};
