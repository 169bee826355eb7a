// A post's poll inside its tile: vote buttons while results are hidden, result bars once
// the server sends them, and the footer of voters and time left. Stateless.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <string>

#include "app/forum/models.h"

namespace forum {

Gtk::Widget* PollView(const FPoll& poll, std::function<void(int64_t)> onVote, bool busy);
// No tap: drawn disabled.
Gtk::Widget* _VoteButton(const std::string& text, std::function<void()> onTap);
Gtk::Widget* _ResultBar(const FPoll& poll, size_t index);

}  // namespace forum
