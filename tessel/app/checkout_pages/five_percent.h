// The sheet that explains the platform's commission: why it takes 5 %, what that pays
// for and what it promises. Static text; no server call, no state.
#pragma once

#include <gtkmm.h>

#include "runtime/task.h"

class PageContext;

namespace five_percent {

// The sheet's heights as fractions of the window: where it opens, and how far it drags.
inline constexpr double kInitial = 0.78, kMin = 0.4, kMax = 0.95;

// A draggable bottom sheet on compact windows, a dialog otherwise; completes when closed.
Task<void> show(const PageContext& ctx);

// The sheet's list of texts; `scroller` is the draggable sheet's own, null in a dialog.
Gtk::Widget* fivePercentBody(Gtk::ScrolledWindow* scroller);

}  // namespace five_percent
