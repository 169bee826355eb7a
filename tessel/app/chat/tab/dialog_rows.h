// What each row of the conversation list shows, apart from drawing: a chat's row, the
// announcements, an order group chat and the interactions inbox, the unread badge they
// share, and the row menu's entries and patches. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/models.h"
#include "shared/service/notify_format.h"
#include "shared/kit/brand.h"

namespace chat {
class ChatStore;
class ChatExtras;
}  // namespace chat

namespace dialog_rows {

using chat::ChatInfo;
using chat::OrderThread;

struct Badge {
  int64_t count = 0;
  bool muted = false;
  bool dotOnly = false;
  bool operator==(const Badge&) const = default;
};

struct Span {
  std::string text;
  KvRole role = KvRole::secondary;
  bool operator==(const Span&) const = default;
};

enum class AvatarKind { chat, saved, channel, brand, order, bot, archive };
enum class Tick { none, single, both };

struct RowModel {
  std::string key;
  AvatarKind avatar = AvatarKind::chat;
  std::string photo;
  bool online = false;
  std::string title;
  bool groupIcon = false;
  bool verified = false;
  bool botTag = false;
  bool mutedBell = false;
  Tick tick = Tick::none;
  std::string time;
  std::vector<Span> subtitle;
  bool mention = false;
  std::optional<Badge> badge;
  bool pinIcon = false;
  bool highlighted = false;
  // The subtitle as one text (tests, accessibility).
  std::string subtitleText() const;
  // Changes whenever anything drawn changes: a row is built again only then.
  uint64_t fingerprint() const;
};

// The chat's unread number: its count, else 1 when marked unread, else 0.
int64_t unreadOf(const ChatInfo& c);
bool pinned(const ChatInfo& c);

RowModel dialogRow(const ChatInfo& c, chat::ChatStore& store);
RowModel serviceRow(const chat::ChatExtras& extras);
RowModel orderRow(const OrderThread& t);
// `latest`: the newest interaction, if any; `badge`: the inbox's unread count.
RowModel botRow(const std::optional<video::NotifyItem>& latest, bool inboxMuted, int64_t badge);

// The archive entry: its subtitle (the first three titles) and muted badge.
RowModel archiveRow(const std::vector<chat::ChatPtr>& archived);

// The row menu, its entries decided when it opens.
struct MenuEntry {
  std::string text;
  std::string icon;
  bool outlinedIcon = false;
  std::string result;  // "pin", "mute", "archive", "read", "delete"
  bool danger = false;
};
std::vector<MenuEntry> menuEntries(const ChatInfo& c);

// The dialog patch a chosen entry sends ("pin", "archive", "mute" with `mute` as the
// mute value or null to unmute, "read" of a chat without unread messages); null for
// the entries that send no patch.
chat::Json patchFor(const ChatInfo& c, const std::string& result, const chat::Json& mute = nullptr);

}  // namespace dialog_rows
