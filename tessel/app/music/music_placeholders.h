// The music pages that are not built yet: the page's title over an empty state.
#pragma once

#include <string>

namespace Gtk {
class Widget;
}

namespace music_placeholders {

// A titled page that says the screen is not here yet (taken over by the navigator).
Gtk::Widget* page(const std::string& title);

}  // namespace music_placeholders
