// What the conversation list tab shows, computed from the chat store and the chat
// extras at each build: the title, the folder chips, the rows top to bottom and the
// status line under them. Pure (the store and extras are read, never changed).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/models.h"

namespace chat {
class ChatStore;
class ChatExtras;
}  // namespace chat

namespace tab_list {

enum class Kind { archive, service, order, dialog, bot };

struct Item {
  Kind kind = Kind::dialog;
  std::string key;
  chat::ChatPtr chat;                       // dialog rows
  std::optional<chat::OrderThread> thread;  // order rows
};

enum class Status { none, paused, signIn, error, emptyAll, emptyFolder, loading };

struct Chip {
  std::string label;
  bool selected = false;
  int index = -1;  // −1: "全部"
};

struct Inputs {
  chat::ChatStore& store;
  chat::ChatExtras& extras;
  bool signedIn = false;
  bool chatOn = true;   // the "chat" feature switch
  int folderIndex = -1;
  bool inboxMuted = false;
  int64_t inboxBadge = 0;
  const std::vector<Chip>* chips = nullptr;  // the chips, when the caller counted them
};

struct View {
  std::vector<Chip> chips;  // empty: no strip
  std::vector<Item> items;
  Status status = Status::none;
  std::string errorText;  // for Status::error
  std::vector<chat::ChatPtr> archived;
};

struct Title {
  std::string text;
  bool dot = false;  // the amber connection dot follows it
};

// `base`: the remote "nav.chat" text (fallback "聊天").
Title title(const chat::ChatStore& store, const std::string& base);
// The selected folder, when the index still points into the store's list.
const chat::ChatFolder* folderOf(const chat::ChatStore& store, int index);
// Where a row of the lower block (unpinned chats, inactive orders, the inbox) sorts: newest
// first; none for the rows above it.
std::optional<chat::WallTime> blockTime(const Inputs& in, const Item& item);
// The rows of the "全部" view from the listed conversations.
std::vector<Item> rows(const Inputs& in, const std::vector<chat::ChatPtr>& conversations);
View build(const Inputs& in);
// The folder chips alone ("全部" and each folder with its unread chats); none without folders.
std::vector<Chip> chips(const Inputs& in);
// A chat's part in the chips' counts: for each folder, whether it counts there (listed,
// not muted, unread and in the folder).
std::vector<bool> chipPart(const Inputs& in, const chat::ChatInfo& c);
// The chips from each folder's count of unread chats.
std::vector<Chip> chipsOf(const Inputs& in, const std::vector<int64_t>& counts);
// The archived page's chats.
std::vector<chat::ChatPtr> archivedChats(const chat::ChatStore& store);
// The text of a failure held by the store: an ApiException's message, else its text.
std::string failureText(const std::exception_ptr& e);

}  // namespace tab_list
