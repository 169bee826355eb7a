// The pickers every chat surface shares: leaving, dissolving or deleting a chat, clearing
// and muting it, reporting messages, chats and users, and opening public usernames and
// public chats. Each ends with the user's choice, or with none when it was dismissed or
// the calling screen went meanwhile; the ones that send their own request say so.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/chat/models.h"
#include "app/chat/pages/pickers/who_rows.h"
#include "app/destinations.h"
#include "runtime/task.h"

class ApiClient;
class PageContext;
class WidgetWatch;
namespace Gtk {
class Widget;
}

namespace pickers {

// Null for null; the whole seconds from now to `until` (at least 1) below 315359940;
// "forever" from there on.
chat::Json muteParam(std::optional<chat::WallTime> until);

// The screen a picker was called from: the page on top of the caller's navigator.
Gtk::Widget& _screen(const PageContext& ctx);

// A snackbar with `text`, only while the calling screen `screen` is still shown.
void _toast(const PageContext& ctx, const WidgetWatch& screen, const std::string& text);

// What the leave dialog says for a chat: its title, its note (none: nothing or the
// checkbox), the checkbox's text for a private chat, and the confirm button.
struct LeaveWording {
  std::string title;
  std::optional<std::string> note;
  std::optional<std::string> checkbox;
  std::string confirm;
  bool dissolve = false;
};
LeaveWording leaveWording(const chat::ChatInfo& chat);

// Confirms, then deletes a private or saved chat, dissolves a group or channel its owner
// holds, or leaves it; on success drops the chat from the store. True only then.
Task<bool> leaveOrDelete(PageContext ctx, chat::ChatPtr chat);
// None when cancelled; else whether to clear for both sides (false outside private chats).
Task<std::optional<bool>> confirmClear(PageContext ctx, chat::ChatPtr chat);
// The four mute durations, in order.
const std::vector<std::pair<std::string, int64_t>>& muteDurations();
// When the mute should end: now plus the picked duration at closing; none when dismissed.
Task<std::optional<chat::WallTime>> pickMuteUntil(PageContext ctx);

// The report reasons in the order shown: code and label.
const std::vector<std::pair<std::string, std::string>>& reportReasons();
// The target of each entry point.
chat::Json messagesTarget(int64_t chatId, const std::vector<int64_t>& seqs);
chat::Json chatTarget(const chat::ChatInfo& chat);
chat::Json userTarget(int64_t userId);
// The report flow for a target: the reason, a note for "X999", then the report.
Task<void> _report(PageContext ctx, chat::Json target);
Task<void> reportMessages(PageContext ctx, int64_t chatId, std::vector<int64_t> seqs);
Task<void> reportChat(PageContext ctx, chat::ChatPtr chat);
Task<void> reportUser(PageContext ctx, int64_t userId);

// A public username: a user's profile, or the public chat's preview or the chat.
Task<void> openUsername(PageContext ctx, std::string username);
// A public chat map (id, is_member, title, photo, type, member_count, about, banned):
// members go in; others see the preview sheet first.
Task<void> openPublicChat(PageContext ctx, chat::Json chat);

// The contact to send as a card: one of the user's contacts, or none (no contacts, a
// failed load, the sheet dismissed, the screen gone).
Task<std::optional<chat::ChatUser>> pickContact(PageContext ctx);
// The text when there are no contacts, naming the chat tab as the server calls it.
std::string noContactsText();
// A place on the map picker, searching in the user's city; none when left. Lookups go
// through `client` (the chat session's).
Task<std::optional<Destinations::PlacePick>> pickLocation(PageContext ctx, ApiClient& client);

// ---- who reacted, read or voted; scheduling; polls

// The people sheet over the caller: "还没有人" when `rows` is empty, a tap opens the
// profile. A refusal is said instead; nothing opens once the caller has gone.
Task<void> _peopleSheet(PageContext ctx, std::string title, Task<std::vector<PersonRow>> rows);
// A scrolling sheet of the list `makeList` builds, over `content`: at the bottom on narrow
// windows, else a dialog as tall as its rows (up to 520 px).
Gtk::Widget* _listSheet(Gtk::Widget& content, std::function<Gtk::Widget*()> makeList);
Task<void> showReactors(PageContext ctx, int64_t chatId, int64_t seq);
Task<void> showReaders(PageContext ctx, int64_t chatId, int64_t seq);
Task<void> showPollVoters(PageContext ctx, int64_t chatId, chat::MessagePtr message);
// A send time at least 50 s after the picker opened (seconds 0); none when cancelled,
// refused or the caller went.
Task<std::optional<chat::WallTime>> pickScheduleTime(PageContext ctx);
// The poll body of the composer page when "发送" was pressed; none otherwise.
Task<std::optional<chat::Json>> createPoll(PageContext ctx, bool allowPublic);

}  // namespace pickers
