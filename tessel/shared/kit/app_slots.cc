/*
 * Keeps one notifier in a function-local static, shared by every caller.
 */
#include "shared/kit/app_slots.h"

namespace app_slots {
Notifier<Gtk::Widget*>& kvAboveNavSlot() {
  static Notifier<Gtk::Widget*> slot(nullptr);
  return slot;
}
}  // namespace app_slots
