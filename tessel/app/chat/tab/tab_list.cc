/*
 * Works out the tab's content as plain values from the store and the extras. build resolves the
 * folder, fetches the sorted chats and derives chips, rows and status from them. In the unfiltered
 * view, rows puts fixed entries on top and merges the others by time, with blockTime deciding
 * which side a row falls on. Chip counts are sums of per-chat parts, so a caller may keep them
 * itself and pass finished chips in.
 */
#include "app/chat/tab/tab_list.h"

#include <algorithm>

#include "app/chat/store.h"
#include "app/chat/tab/dialog_rows.h"
#include "app/chat/tab/extras.h"
#include "shared/client/api_errors.h"

namespace tab_list {

using chat::ChatPtr;
using chat::WallTime;

Title title(const chat::ChatStore& store, const std::string& base) {
  // Without an API the connection state is ignored and the plain title shows.
  if (!store.api) return {base, false};
  switch (store.connState) {
    case chat::ConnState::connecting: return {"连接中…", true};
    case chat::ConnState::offline: return {"等待网络…", true};
    case chat::ConnState::online: break;
  }
  return {base, false};
}

const chat::ChatFolder* folderOf(const chat::ChatStore& store, int index) {
  // −1 means no folder, and an index left over from a longer folder list ends the same way. The
  // sign is tested before the cast, which would turn −1 into a huge number.
  if (index < 0 || size_t(index) >= store.folders.size()) return nullptr;
  return &store.folders[size_t(index)];
}

std::optional<WallTime> blockTime(const Inputs& in, const Item& item) {
  switch (item.kind) {
    case Kind::dialog:
      if (dialog_rows::pinned(*item.chat)) return std::nullopt;
      return item.chat->sortTime();
    case Kind::order:
      if (item.thread->active()) return std::nullopt;
      return item.thread->time();
    case Kind::bot: {
      const auto& latest = in.extras.latestInteraction;
      // With no interaction yet the inbox still gets a default time, so it stays in the sorted
      // block.
      return latest ? notify_format::notifyTime(*latest) : WallTime{};
    }
    case Kind::archive:
    case Kind::service: return std::nullopt;
  }
  return std::nullopt;
}

// Rows without a block time go straight to `out`, the timed ones follow after sorting. An active
// order A, a pinned chat P, chats at 10:00 and 12:00 and an inactive order at 11:00 give: service,
// A, P, 12:00, 11:00, 10:00.
std::vector<Item> rows(const Inputs& in, const std::vector<ChatPtr>& conversations) {
  std::vector<Item> out;
  out.push_back({Kind::service, "svc", nullptr, std::nullopt});
  std::vector<chat::OrderThread> active, inactive;
  if (in.signedIn)
    for (const chat::OrderThread& t : in.extras.threads) (t.active() ? active : inactive).push_back(t);
  std::stable_sort(active.begin(), active.end(), [](const auto& a, const auto& b) { return a.time() > b.time(); });
  for (const chat::OrderThread& t : active) out.push_back({Kind::order, "o" + t.orderNo, nullptr, t});

  struct Timed {
    WallTime at;
    Item item;
  };
  std::vector<Timed> block;
  auto toBlock = [&](Item item) {
    const std::optional<WallTime> at = blockTime(in, item);
    if (at) block.push_back({*at, std::move(item)});
    else out.push_back(std::move(item));
  };
  for (const ChatPtr& c : conversations) toBlock({Kind::dialog, "c" + std::to_string(c->id), c, std::nullopt});
  for (const chat::OrderThread& t : inactive) toBlock({Kind::order, "o" + t.orderNo, nullptr, t});
  if (in.signedIn && !in.extras.interactionsUnavailable) toBlock({Kind::bot, "bot", nullptr, std::nullopt});
  // The sort is stable, so at equal times chats stay before orders and orders before the inbox.
  std::stable_sort(block.begin(), block.end(), [](const Timed& a, const Timed& b) { return a.at > b.at; });
  for (Timed& t : block) out.push_back(std::move(t.item));
  return out;
}

std::string failureText(const std::exception_ptr& e) { return api_errors::messageOf(e, "加载失败"); }

std::vector<ChatPtr> archivedChats(const chat::ChatStore& store) { return store.sortedChats(true); }

std::vector<bool> chipPart(const Inputs& in, const chat::ChatInfo& c) {
  const auto& folders = in.store.folders;
  std::vector<bool> out(folders.size(), false);
  // Only the chats that count are matched against the folders.
  if (c.my.muted() || dialog_rows::unreadOf(c) == 0 || !c.can("in_chat")) return out;
  for (size_t i = 0; i < folders.size(); ++i) out[i] = folders[i].matches(c);
  return out;
}

std::vector<Chip> chipsOf(const Inputs& in, const std::vector<int64_t>& counts) {
  std::vector<Chip> out;
  const auto& folders = in.store.folders;
  if (!in.signedIn || !in.chatOn || folders.empty()) return out;
  out.push_back({"全部", in.folderIndex == -1, -1});
  for (size_t i = 0; i < folders.size(); ++i) {
    // Counts shorter than the folder list read as 0. A folder "Work" with 3 shows "Work 3", with 0
    // just "Work".
    const int64_t unread = i < counts.size() ? counts[i] : 0;
    std::string label = folders[i].title;
    if (unread >= 1) label += " " + std::to_string(unread);
    out.push_back({label, in.folderIndex == int(i), int(i)});
  }
  return out;
}

std::vector<Chip> chips(const Inputs& in) {
  std::vector<int64_t> counts(in.store.folders.size(), 0);
  if (in.signedIn && in.chatOn && !counts.empty()) {
    for (const auto& [id, c] : in.store.chats) {
      const std::vector<bool> part = chipPart(in, *c);
      // Adds 0 or 1 per chat, so a chat with 12 unread messages counts once.
      for (size_t i = 0; i < part.size(); ++i) counts[i] += part[i];
    }
  }
  return chipsOf(in, counts);
}

View build(const Inputs& in) {
  View v;
  const chat::ChatStore& store = in.store;
  const bool listing = in.signedIn && in.chatOn;
  const chat::ChatFolder* folder = folderOf(store, in.folderIndex);
  std::vector<ChatPtr> conversations;
  if (listing) conversations = store.sortedChats(false, folder);
  // A selected folder leaves the archive empty, and with it the archive row; service, order and
  // inbox rows are left out below too.
  if (listing && !folder) v.archived = store.sortedChats(true);

  v.chips = in.chips ? *in.chips : chips(in);

  if (folder) {
    for (const ChatPtr& c : conversations) v.items.push_back({Kind::dialog, "c" + std::to_string(c->id), c, std::nullopt});
  } else {
    if (!v.archived.empty()) v.items.push_back({Kind::archive, "archive", nullptr, std::nullopt});
    std::vector<Item> main = rows(in, conversations);
    v.items.insert(v.items.end(), std::make_move_iterator(main.begin()), std::make_move_iterator(main.end()));
  }

  // The order of the tests matters: the switched-off feature wins over being signed out, and
  // listed chats hide a load error.
  if (!in.chatOn) v.status = Status::paused;
  else if (!in.signedIn) v.status = Status::signIn;
  else if (!conversations.empty()) v.status = Status::none;
  else if (store.loaded || store.error) {
    // The error shows just when the store holds no chats. If it holds some but none is listed
    // here, the empty text appears despite the failure.
    if (store.error && store.chats.empty()) {
      v.status = Status::error;
      v.errorText = failureText(store.error);
    } else {
      v.status = folder ? Status::emptyFolder : Status::emptyAll;
    }
  } else {
    v.status = Status::loading;
  }
  return v;
}

}  // namespace tab_list
