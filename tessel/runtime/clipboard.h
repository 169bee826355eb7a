// Text on the desktop clipboard, through Gtk::Clipboard.
#pragma once

#include <optional>
#include <string>

#include "runtime/task.h"

namespace clipboard {

void setText(const std::string& text);
// The clipboard's text, or nullopt when it holds none.
Task<std::optional<std::string>> getText();

}  // namespace clipboard
