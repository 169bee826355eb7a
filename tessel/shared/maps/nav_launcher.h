// Hands a destination to a map app: the only one installed, a chooser when there are
// several, or the first app's web route planner in the browser when there is none
// (the desktop's usual case).
#pragma once

#include <gtkmm/widget.h>

#include <string>

#include "shared/maps/nav_apps.h"

namespace nav_launcher {

using nav_apps::NavMode;

// `context` is the calling screen: nothing opens once it has gone. Ends when the app or
// page has been handed over, or when the chooser closed.
Task<void> navigateTo(Gtk::Widget& context, std::string name, double lat, double lng, NavMode mode = NavMode::ride);

}  // namespace nav_launcher
