// The update offers on screen: the desktop dialog (notes, the hint to replace the
// installation by hand, "去官网下载") and the mobile dialog drawn from UpdateDialogState.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "runtime/task.h"
#include "shared/start/update_checker.h"
#include "shared/start/update_dialog_state.h"

namespace update_dialog {

// Shows the desktop offer over `host`; completes when the dialog closes (a forced one
// never closes).
Task<void> showDesktop(overlay::Host& host, update_checker::DesktopRelease release);

// The mobile dialog's content, redrawn on every change of `state`; it unmounts the state
// when it goes.
class MobileUpdateView : public Gtk::Box {
 public:
  MobileUpdateView(std::shared_ptr<UpdateDialogState> state, Returns<bool> result);
  ~MobileUpdateView() override;

 private:
  void redraw();
  std::shared_ptr<UpdateDialogState> state_;
  Returns<bool> result_;
  Gtk::Box* status_;
  Gtk::Box* actions_;
};

// Shows the mobile offer over `host` with its state; completes when the dialog closes.
Task<void> showMobile(overlay::Host& host, std::shared_ptr<UpdateDialogState> state);

}  // namespace update_dialog
