// The forum's pages until their screens land: the page's title over an empty state.
#pragma once

#include <string>

namespace Gtk {
class Widget;
}

namespace forum_placeholders {

// A titled page that says the screen is not here yet (taken over by the navigator).
Gtk::Widget* page(const std::string& title);

}  // namespace forum_placeholders
