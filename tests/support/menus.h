// Popup menus chosen as a pointer chooses them: the menu button pressed, the pointer moved
// over the item (which selects it) and pressed there, later than the menu's guard against
// the release of the press that opened it.
#pragma once

#include <gtkmm.h>

#include <cstddef>
#include <string>

namespace menus {

// The item of the button's menu reading `label` or carrying it as a CSS class, chosen;
// false (with a test failure saying why) when the button, the menu or the item cannot be
// reached.
bool choose(Gtk::MenuButton& button, const std::string& label);
// The combo's entry at `index` (in its list's order), chosen the same way: the combo
// pressed, its list opened, the pointer over the entry and pressed there.
bool choose(Gtk::ComboBox& combo, size_t index);

}  // namespace menus
