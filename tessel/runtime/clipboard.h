// Text on the desktop clipboard, through Gtk::Clipboard.
#pragma once

#include <optional>
#include <string>

#include "runtime/task.h"

namespace clipboard {

void setText(const std::string& text);
// The clipboard's text, or nullopt when it holds none.
Task<std::optional<std::string>> getText();

#ifdef KV_TEST_HOOKS
// Test programs share one display: each uses a selection of its own, so one program's
// copy never lands in another's paste.
void _useSelectionForTests(const std::string& name);
#endif

}  // namespace clipboard
