// Stand-ins for the chat management area's pickers, dialogs and pages until that area
// lands: each picker yields "dismissed", each flow ends at once. Every stand-in first
// asks its hook in `chat_placeholders::hooks()`, which tests (and the areas that build the
// real thing, until they replace these) may fill.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/models.h"
#include "app/chat/placeholders/pickers_values.h"
#include "runtime/task.h"

class ApiClient;
namespace Gtk {
class Widget;
}

namespace pickers {

// A place picked on the map.
struct PickedPlace {
  std::string address;
  double lat = 0, lng = 0;
  std::string title;
};

Task<std::optional<bool>> confirmClear(Gtk::Widget& context, chat::ChatPtr chat);
Task<std::optional<chat::Json>> createPoll(Gtk::Widget& context, bool publicVoting);
Task<bool> leaveOrDelete(Gtk::Widget& context, chat::ChatPtr chat);
Task<void> openUsername(Gtk::Widget& context, std::string username);
Task<std::optional<chat::ChatUser>> pickContact(Gtk::Widget& context);
Task<std::optional<PickedPlace>> pickLocation(Gtk::Widget& context, ApiClient& client);
Task<std::optional<chat::WallTime>> pickMuteUntil(Gtk::Widget& context);
Task<std::optional<chat::WallTime>> pickScheduleTime(Gtk::Widget& context);
Task<void> reportChat(Gtk::Widget& context, chat::ChatPtr chat);
Task<void> reportMessages(Gtk::Widget& context, int64_t chatId, std::vector<int64_t> seqs);
Task<void> showPollVoters(Gtk::Widget& context, int64_t chatId, chat::MessagePtr poll);
Task<void> showReactors(Gtk::Widget& context, int64_t chatId, int64_t seq);
Task<void> showReaders(Gtk::Widget& context, int64_t chatId, int64_t seq);

}  // namespace pickers

namespace chat_admin {
Task<std::optional<std::vector<int64_t>>> pickContactsMulti(Gtk::Widget& context, std::string title,
                                                            std::vector<int64_t> leaveOut = {});
}  // namespace chat_admin

namespace forward_page {
Task<std::optional<std::vector<int64_t>>> pickForwardTargets(Gtk::Widget& context, std::string title = "转发到");
}  // namespace forward_page

namespace user_profile_page {
Task<void> openUserProfile(Gtk::Widget& context, int64_t userId, bool fromChat = false);
}  // namespace user_profile_page

namespace chat_placeholders {

using Ctx = Gtk::Widget&;
template <class T>
using Hook = std::function<Task<T>(Ctx)>;

// What a stand-in does instead of its default; empty hooks keep the default.
struct Hooks {
  std::function<Task<std::optional<bool>>(Ctx, chat::ChatPtr)> confirmClear;
  std::function<Task<std::optional<chat::Json>>(Ctx, bool)> createPoll;
  std::function<Task<bool>(Ctx, chat::ChatPtr)> leaveOrDelete;
  std::function<Task<void>(Ctx, std::string)> openUsername;
  Hook<std::optional<chat::ChatUser>> pickContact;
  Hook<std::optional<pickers::PickedPlace>> pickLocation;
  Hook<std::optional<chat::WallTime>> pickMuteUntil, pickScheduleTime;
  std::function<Task<void>(Ctx, chat::ChatPtr)> reportChat;
  std::function<Task<void>(Ctx, int64_t, std::vector<int64_t>)> reportMessages;
  std::function<Task<void>(Ctx, int64_t, chat::MessagePtr)> showPollVoters;
  std::function<Task<void>(Ctx, int64_t, int64_t)> showReactors, showReaders;
  std::function<Task<std::optional<std::vector<int64_t>>>(Ctx, std::string, std::vector<int64_t>)> pickContactsMulti;
  std::function<Task<std::optional<std::vector<int64_t>>>(Ctx, std::string)> pickForwardTargets;
  std::function<Task<void>(Ctx, int64_t, bool)> openUserProfile;
  // The announcements page runs these as it opens: the notices' refresh, then marking
  // them seen (the chat extras install them).
  std::function<Task<void>()> refreshNotices;
  std::function<void()> markNoticesSeen;
  // The video page (id, part index); the default pushes a titled page under "/v/<id>".
  std::function<Task<void>(Ctx, std::string, std::optional<int>)> openVideo;
};
Hooks& hooks();

}  // namespace chat_placeholders
