// 联系平台客服: the user's tickets with the platform's replies, the FAQ sheet, the ticket
// sheet, and account deletion from its menu.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/idle_redraw.h"
#include "runtime/task.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"
#include "shared/models/service_models.h"
#include "shared/service/account_deletion_page.h"

class KvPullRefresh;

using SupportPageApp = DeletionApp;

class SupportPage : public KvPageScaffold {
 public:
  SupportPage(const PageContext& ctx, std::string prefill, SupportPageApp app);
  ~SupportPage() override;

  // "3-05 14:07" in local time; empty when the text does not parse.
  static std::string _fmt(const std::string& iso);
  struct Status {
    std::string text;
    KvRole color;
  };
  static Status statusOf(const std::string& status);

  Task<void> _load();
  Task<void> _openHelp();
  Task<void> _openSubmitSheet();
  Task<void> _deleteAccount();

 private:
  void redraw();
  Gtk::Widget* ticketCard(const models::Ticket& t);

  PageContext ctx_;
  // What the ticket sheet opens with: the caller's prefill, then what was typed in a
  // sheet whose send failed, until a send succeeds.
  std::string prefill_;
  std::string contact_;
  SupportPageApp app_;
  std::optional<std::vector<models::Ticket>> tickets_;
  std::optional<std::string> error_;
  Gtk::Box* holder_;
  KvPullRefresh* pull_ = nullptr;
  bool helpOpen_ = false;  // the FAQ sheet is loading or shown
  IdleRedraw redraw_{[this] { redraw(); }};
  LifeToken life_;
};

namespace support_page {
void open(const PageContext& ctx, std::string prefill, SupportPageApp app);
}  // namespace support_page
