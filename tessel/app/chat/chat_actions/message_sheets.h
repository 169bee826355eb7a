// The widgets of the message actions: the long-press sheet, the retry sheet, the delete
// dialog, a bot's alert and the question before a link leaves for the browser.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

#include "app/chat/chat_actions/message_actions.h"

namespace chat::message_sheets {

// The sheets' contents, each closing with an entry's value through `choose`.
Gtk::Widget* actionSheetContent(const ActionSheet& sheet, std::function<void(std::string)> choose);
Gtk::Widget* retrySheetContent(const std::string& localError, std::function<void(std::string)> choose);

}  // namespace chat::message_sheets
