// 登录确认: approving or declining another device's sign-in (its logic is QrConfirmState).
// It stands on the navigator it is pushed on; it pops with true once confirmed and with
// false after cancelling or acknowledging a failure.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/qr_login/qr_confirm_state.h"
#include "runtime/idle_redraw.h"
#include "shared/kit/responsive.h"

class QrConfirmPage : public KvPageScaffold {
 public:
  QrConfirmPage(ApiClient& client, QrConfirmState::Json session);
  ~QrConfirmPage() override;

  QrConfirmState& state() { return *state_; }

 private:
  void redraw();
  void finish(bool result);
  Task<void> confirm();

  std::shared_ptr<QrConfirmState> state_;
  Gtk::Box* actions_ = nullptr;
  IdleRedraw redraw_{[this] { redraw(); }};
};
