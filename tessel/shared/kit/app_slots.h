// The app-wide slot for the component just above the home navigation (the
// music mini bar). The slot does not own the widget; its setter does.
#pragma once

#include "runtime/notifier.h"

namespace Gtk {
class Widget;
}

namespace app_slots {
// Created on first use and kept for the whole run; empty (null) at first.
Notifier<Gtk::Widget*>& kvAboveNavSlot();
}  // namespace app_slots
