// What the chat management pages decide without GTK: the tables of admin rights and
// member permissions, the texts built from a chat's settings and from server rows, the
// request bodies, the member sheet's entries and the multi-select picker's people.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/api.h"
#include "app/chat/models.h"

namespace chat_admin {

using chat::Json;
using chat::WallTime;

// ---- admin rights
struct Right {
  const char* key;
  const char* label;
  bool defaultOn;
};
// The rights that apply to a chat type, in table order.
std::vector<Right> rightsFor(const std::string& chatType);
// The editor's first values: an admin's own rights (true only for true), else the defaults.
Json initialRights(const std::string& chatType, const chat::ChatMember& entry);
// A switch may change when the user owns the chat or holds the right themself.
bool rightEditable(const chat::MyState& my, const std::string& key);
// The admins list's subtitle of an entry; `chat` may be null.
std::string adminSubtitle(const chat::ChatInfo* chat, const chat::ChatMember& entry);
// An admins row taps only with the chat held, a non-owner entry and `add_admins`.
bool adminRowTaps(const chat::ChatInfo* chat, const chat::ChatMember& entry);

// ---- member permissions and chat settings
struct Perm {
  const char* key;
  const char* label;
  bool defaultOn;
};
const std::vector<Perm>& memberPerms();
inline const std::vector<int>& slowChoices() {
  static const std::vector<int> v{0, 10, 30, 60, 300, 900, 3600};
  return v;
}
// "<n> 秒", "<n/60> 分钟" or "<n/3600> 小时", by integer division.
std::string slowLabel(int seconds);
// A chip's label: "关" for 0, else the slow label.
std::string slowChipLabel(int seconds);
// The page's subtitle of slow mode.
std::string slowSubtitle(int seconds);

// The permissions page's values as loaded from a chat's settings.
struct Settings {
  Json perms;  // the eight permissions in table order
  int slow = 0;
  bool joinByRequest = false;
  bool history = true;
  bool isProtected = false;
  bool signatures = false;
  bool reactions = true;
  static Settings from(const Json& settings);
  // {"settings": {...}} with all seven keys in order.
  Json body() const;
};
// The chat info page's summary of the settings: "慢速 n 秒 · 入群要审批 · 禁止转发" or "默认".
std::string permsSummary(const Json& settings);

// ---- chat info
// The public link on the web origin for a chat with a username, else the invite url.
std::optional<std::string> chatLink(const chat::ChatInfo& chat, const std::optional<std::string>& invite);
// The primary, unrevoked invite's url among the chat's invites.
std::optional<std::string> primaryInvite(const std::vector<Json>& invites);
// The member list shows (and loads) unless the user is a channel's plain subscriber.
bool showsMembers(const chat::ChatInfo& chat);
// A member row's trailing label: title or role label; none for others.
std::optional<std::string> memberLabel(const chat::ChatInfo& chat, const chat::ChatMember& member);
// The text the share button copies.
std::string shareText(const std::string& title, const std::string& link);
// The snackbar after adding members; none when nobody was skipped.
std::optional<std::string> skippedNotice(const Json& addReply);
// Ids of the loaded members, to leave out of the picker.
std::vector<int64_t> memberIds(const std::vector<chat::ChatMember>& members);

// ---- member actions sheet
struct SheetEntry {
  std::string label;
  std::string icon;
  std::string key;
  bool danger = false;
  std::string subtitle = {};
};
std::vector<SheetEntry> memberEntries(const chat::ChatInfo& chat, const chat::ChatMember& member);

// ---- restriction picker (the rights editor's answer first)
// The rights editor's answer: every applicable right and the trimmed title.
struct RightsChoice {
  Json rights;
  std::string title;
};
struct Restriction {
  Json perms;
  std::optional<WallTime> until;
};
struct Duration {
  const char* label;
  std::optional<int64_t> seconds;
};
const std::vector<Duration>& restrictionDurations();
// Every permission allowed but sending messages.
Json restrictionDefaults();
// The choice on confirming at `now` with duration index `choice`.
Restriction restrictionAt(Json perms, size_t choice, WallTime now);

// A member action's change from the editor's or the restriction picker's answer.
chat::MemberChange memberChange(const std::optional<RightsChoice>& rights, const std::optional<Restriction>& restriction);

// ---- invite links
// The row's subtitle parts joined by " · ".
std::string inviteSubtitle(const Json& link);
struct InviteChoice {
  const char* label;
  std::optional<int64_t> value;
};
const std::vector<InviteChoice>& inviteExpiries();
const std::vector<InviteChoice>& inviteLimits();
struct NewInvite {
  std::string title;
  std::optional<WallTime> expiry;
  std::optional<int64_t> usageLimit;
  bool requiresApproval = false;
};
NewInvite newInviteAt(const std::string& name, size_t expiry, size_t limit, bool approval, WallTime now);

// ---- edit chat
struct Edit {
  std::string title, about, photo, username;
  bool isPublic = false;
};
// The save body: title, about, photo (only when it differs from `storePhoto`), username.
Json editBody(const Edit& e, const std::string& storePhoto);
// The link field's prefix: the web origin's host (no scheme) and "/@".
std::string publicLinkPrefix();
// "实名认证" in a refusal asks for real-name verification.
bool needsIdentity(const std::string& message);

// ---- multi-select picker
// Contacts in order, then private peers that are neither contacts nor bots, minus the left-out.
std::vector<chat::ChatUser> pickablePeople(const std::vector<chat::ChatUser>& contacts,
                                           const std::vector<chat::ChatPtr>& chats, const std::vector<int64_t>& leaveOut);
// A plain, case-sensitive substring test on the display name or username.
bool passesFilter(const chat::ChatUser& u, const std::string& query);
// Toggles an id in a selection kept in the order ids were added.
void toggleSelected(std::vector<int64_t>& selected, int64_t id);
// The picker's app bar title.
std::string pickerTitle(const std::string& title, size_t selected);

}  // namespace chat_admin
