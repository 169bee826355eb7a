// A field filled as a user fills it: a pointer press gives it the focus, the text it held is
// selected with Ctrl+A, and the new text is typed over it key by key (an empty text deletes
// it). Fails the test, saying why, when the field cannot be pressed or takes no focus.
#pragma once

#include <gtkmm.h>

#include <string>

namespace fill {

bool field(Gtk::Widget& w, const std::string& text);

}  // namespace fill
