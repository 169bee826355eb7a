// Stand-ins for the pieces of other areas that these pages open and that are not built
// yet. Each keeps the name and signature of the real one, so callers change nothing when
// it lands.
#pragma once

#include <gtkmm.h>

#include "runtime/task.h"

namespace five_percent {

// Checkout's sheet "我们为什么收 5%,以及这 5% 去了哪"; completes when it is closed.
Task<void> showFivePercentSheet(Gtk::Widget& context);

}  // namespace five_percent
