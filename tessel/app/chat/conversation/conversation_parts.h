// The conversation screen's smaller parts: the day chip, the older-page spinner, the
// pinned bar, the jump buttons, the bot's introduction, the start bar and the call
// type sheet.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "app/chat/models.h"

namespace conversation_parts {

// The screen's own style rules (pills, bars), installed once.
void installStyle();

Gtk::Widget* dayChip(chat::WallTime day);
Gtk::Widget* spinnerRow();
Gtk::Widget* pinnedBar(const chat::ChatMessage& shown, const std::string& label, std::function<void()> onTap,
                       std::function<void()> onClose);
// "@" with the mention count (when any) over the down arrow with the unread count.
Gtk::Widget* jumpButtons(int64_t mentions, int64_t unread, std::function<void()> onTap);
Gtk::Widget* botIntro(const std::optional<chat::BotInfo>& bot, const std::string& name);
Gtk::Widget* startBar(std::function<void()> onStart);
// "语音通话" (false) and "视频通话" (true).
Gtk::Widget* callTypeSheet(std::function<void(bool video)> onPick);

}  // namespace conversation_parts
