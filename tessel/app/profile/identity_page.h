// 实名认证: the verified card, or why and how to verify once.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/profile/identity_state.h"
#include "runtime/idle_redraw.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvField;

class IdentityPage : public KvPageScaffold {
 public:
  explicit IdentityPage(const PageContext& ctx);
  ~IdentityPage() override;
  const std::shared_ptr<identity_state::IdentityState>& state() const { return state_; }
  KvField& nameField() { return *name_; }
  KvField& numberField() { return *number_; }
  // "提交认证".
  void submit();

 private:
  void redraw();

  PageContext ctx_;
  // The destructor unmounts it, since another holder of the shared pointer can keep it past the
  // page.
  std::shared_ptr<identity_state::IdentityState> state_;
  Gtk::Box* content_;
  // spinner_, verified_ and form_ all sit in content_. verified_ is emptied on each redraw and
  // filled only for a verified user.
  Gtk::Widget* spinner_;
  Gtk::Box* verified_;
  Gtk::Widget* form_;
  // Both fields belong to form_ and can be read even while it is hidden.
  KvField* name_;
  KvField* number_;
  Gtk::Button* submit_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

namespace identity_page {
void open(const PageContext& ctx);
}  // namespace identity_page
