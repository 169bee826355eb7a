// The second start-up gate on screen: the brand splash or the stored operational splash,
// cross-faded (450 ms) into the child, which is built only once the splash has ended.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "shared/start/splash_gate_state.h"
#include "shared/start/start_page.h"

class SplashGate : public start_page::GateStack {
 public:
  SplashGate(std::shared_ptr<SplashGateState> state, Builder child);
  ~SplashGate() override;

  SplashGateState& state() { return *state_; }

 private:
  void redraw();
  std::shared_ptr<SplashGateState> state_;
  Gtk::Widget* operational_ = nullptr;
  Gtk::Label* skip_ = nullptr;
};
