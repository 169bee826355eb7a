// A message text with its entities, on the shared text view: the spans rich_text works
// out of the entities, and taps handed to the text's handlers.
#pragma once

#include <string>
#include <vector>

#include "app/chat/models.h"
#include "app/chat/ui/actions.h"
#include "shared/kit/message_text.h"

namespace text_view {

// A managed MessageText; `trailing` (owned, may be null) goes after the last character.
chat::MessageText* make(std::string text, std::vector<chat::MsgEntity> entities, chat::MessageTextStyle style,
                        chat::TextTapHandlers handlers, Gtk::Widget* trailing = nullptr);

}  // namespace text_view
