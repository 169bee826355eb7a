// 已登录的网页和电脑: the account's QR sign-ins, each removable (logic: LoginDevicesState).
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/qr_login/login_devices_state.h"
#include "runtime/idle_redraw.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvPullRefresh;

class LoginDevicesPage : public KvPageScaffold {
 public:
  explicit LoginDevicesPage(const PageContext& ctx);
  ~LoginDevicesPage() override;

  LoginDevicesState& state() { return *state_; }

 private:
  void redraw();
  Gtk::Widget* row(const LoginDevicesState::Row& r);
  Task<void> remove(LoginDevicesState::Row r);
  Task<void> reload();

  PageContext ctx_;
  // Shared because a load or removal can still be running when the page is destroyed; the task
  // keeps the state alive after that.
  std::shared_ptr<LoginDevicesState> state_;
  Gtk::Box* content_ = nullptr;
  KvPullRefresh* pull_ = nullptr;
  // Declared last, so it is destroyed before the members that redraw() reads.
  IdleRedraw redraw_{[this] { redraw(); }};
};

namespace login_devices_page {
void open(const PageContext& ctx);
}
