// The QR and one-click sign-in panel inside the sign-in page, drawn from its state.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/qr_login/qr_login_panel_state.h"
#include "shared/start/login_page.h"

class QrLoginPanel : public Gtk::Box {
 public:
  QrLoginPanel(ApiClient& client, KvAltLoginHost host);
  ~QrLoginPanel() override;

  QrLoginPanelState& state() { return *state_; }

 private:
  void redraw();
  Gtk::Widget* oneClickView();
  Gtk::Widget* qrView();
  std::shared_ptr<QrLoginPanelState> state_;
};
