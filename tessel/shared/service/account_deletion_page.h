// The account pages' legal sheet (the user agreement and the privacy policy, offered by
// the profile tab, the settings page and the About page) and 注销账号.
#pragma once

#include <gtkmm.h>

#include <functional>

#include "runtime/idle_redraw.h"
#include "runtime/task.h"
#include "runtime/timer.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class ApiClient;

// What a confirmed deletion needs of the app around its page.
struct DeletionApp {
  std::function<void()> forgetDevice;  // the remembered one-click sign-in device
  std::function<void()> authChanged;   // the app-wide services see the session go
  std::function<void()> quit;
};

class AccountDeletionPage : public KvPageScaffold {
 public:
  AccountDeletionPage(const PageContext& ctx, std::function<void(const PageContext&)> onAccountDeleted, DeletionApp app);
  void setAgreed(bool on);
  bool busy() const { return busy_; }
  Task<void> _confirmAndDelete();

 private:
  void redraw();

  PageContext ctx_;
  std::function<void(const PageContext&)> onAccountDeleted_;
  DeletionApp app_;
  bool agreed_ = false;
  bool busy_ = false;
  Gtk::CheckButton* agree_;
  Gtk::Button* delete_;
  LifeToken life_;
};

namespace account_deletion_page {
// After the server deleted the account: no credential of it stays on this device.
Task<void> forgetAccount(ApiClient& api, const DeletionApp& app);
void open(const PageContext& ctx, std::function<void(const PageContext&)> onAccountDeleted, DeletionApp app);

// Opens the sheet over `context`'s page and returns at once; a row closes the sheet, then
// opens its text from `context`.
void showLegalSheet(Gtk::Widget& context);
}  // namespace account_deletion_page
