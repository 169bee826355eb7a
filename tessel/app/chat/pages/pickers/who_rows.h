// The rows of the who-reacted, who-read and who-voted sheets, and the times the
// scheduling picker allows: GTK-free, so the sheets and the picker only draw and ask.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/chat/models.h"

namespace pickers {

// One person of a who sheet and the text at its end.
struct PersonRow {
  chat::ChatUser user;
  std::string text;
};

// "" for none; "HH:mm" on today's local date, else "M/D HH:mm".
std::string _shortTime(std::optional<chat::WallTime> time);

std::vector<PersonRow> reactorRows(const std::vector<chat::Json>& items);
std::vector<PersonRow> readerRows(const std::vector<chat::Json>& items);
// The voters by option in reply order, named by the message's own poll options ("" for
// an index it does not hold).
std::vector<PersonRow> voterRows(const chat::Json& reply, const chat::ChatMessage& message);

// What the scheduling picker offers from the moment it opened.
struct ScheduleWindow {
  chat::WallTime opening;
  chat::WallTime last;    // the last selectable day is this one's
  chat::WallTime preset;  // the time picker starts at its hour and minute
};
ScheduleWindow scheduleWindow(chat::WallTime opening);
// The send time, or none when it is earlier than 50 s after the opening.
std::optional<chat::WallTime> scheduleAccepts(const ScheduleWindow& w, chat::WallTime chosen);

}  // namespace pickers
