// The conversation's displayed list, built from the chat's timeline: runs of one
// sender, albums, day chips and the unread divider, newest first (index 0 is the row
// at the bottom of the screen).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/models.h"
#include "app/chat/ui/actions.h"
#include "app/chat/ui/row_rules.h"

namespace chat {

// "s" + seq for a message on the server, else "r" + its random_id.
std::string messageKey(const ChatMessage& m);

struct ConvItem {
  std::optional<WallTime> day;  // a day chip: the first message of that day
  MessagePtr message;           // a message: for an album, its oldest
  Album album;                  // two or more, oldest first
  row_rules::RunPos pos = row_rules::RunPos::single;
  bool unread = false;          // the unread divider

  std::string key() const;
  // True when this item shows the message with `seq` (album members included).
  bool holds(int64_t seq) const;
};

// The displayed items, newest first: a new message goes in at the front without moving
// the thousands of items behind it.
using ConvItems = std::deque<ConvItem>;

// Whether `message` continues the run of `neighbour`: same sender (and as-chat flag),
// no service message, same calendar day and less than five whole minutes apart.
bool sameRun(const ChatMessage* neighbour, const ChatMessage& message);

struct ItemsInput {
  const std::vector<MessagePtr>* messages = nullptr;  // the timeline, oldest first
  int64_t readAtOpen = 0;
  int64_t lastSeqAtOpen = 0;
  std::function<bool(const ChatMessage&)> isMine;  // the store's rule
};

std::vector<ConvItem> buildItems(const ItemsInput& in);

// Two items show the same thing (same key, messages, run position).
bool sameItem(const ConvItem& a, const ConvItem& b);

// One change of the items: `removed` items at `at` gave way to `inserted` new ones.
struct ItemsEdit {
  size_t at = 0;
  size_t removed = 0;
  size_t inserted = 0;
  bool operator==(const ItemsEdit&) const = default;
};

// Brings `items`, built from the messages `shown` (oldest first), up to `in.messages`:
// only the units that changed and their neighbours are built again (an album whole),
// and `shown` follows. Adds the items it built to `built`; returns the edit made, if any.
std::optional<ItemsEdit> updateItems(const ItemsInput& in, std::vector<const ChatMessage*>& shown,
                                     ConvItems& items, size_t& built);

// The index of the item showing `seq`, if any.
template <class Items>
std::optional<size_t> itemIndexOfSeq(const Items& items, int64_t seq) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].holds(seq)) return i;
  return std::nullopt;
}

}  // namespace chat
