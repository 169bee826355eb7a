// Named stand-ins for what later areas build: a tab's empty state with its label, and a
// page with its name over an empty state.
#pragma once

#include <gtkmm.h>

#include <string>

#include "shared/kit/responsive.h"

namespace placeholder_page {

// A tab's body: the empty state with the tab's label.
Gtk::Widget* tab(const std::string& label);
// A page of that name (back arrow, title, empty state).
KvPageScaffold* page(const std::string& name);

}  // namespace placeholder_page
