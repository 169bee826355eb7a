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
  if (!store.api) return {base, false};
  switch (store.connState) {
    case chat::ConnState::connecting: return {"连接中…", true};
    case chat::ConnState::offline: return {"等待网络…", true};
    case chat::ConnState::online: break;
  }
  return {base, false};
}

const chat::ChatFolder* folderOf(const chat::ChatStore& store, int index) {
  if (index < 0 || size_t(index) >= store.folders.size()) return nullptr;
  return &store.folders[size_t(index)];
}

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
  for (const ChatPtr& c : conversations) {
    Item item{Kind::dialog, "c" + std::to_string(c->id), c, std::nullopt};
    if (dialog_rows::pinned(*c)) out.push_back(std::move(item));
    else block.push_back({c->sortTime(), std::move(item)});
  }
  for (const chat::OrderThread& t : inactive) block.push_back({t.time(), {Kind::order, "o" + t.orderNo, nullptr, t}});
  if (in.signedIn && !in.extras.interactionsUnavailable) {
    const auto& latest = in.extras.latestInteraction;
    block.push_back({latest ? notify_format::notifyTime(*latest) : WallTime{}, {Kind::bot, "bot", nullptr, std::nullopt}});
  }
  std::stable_sort(block.begin(), block.end(), [](const Timed& a, const Timed& b) { return a.at > b.at; });
  for (Timed& t : block) out.push_back(std::move(t.item));
  return out;
}

std::string failureText(const std::exception_ptr& e) { return api_errors::messageOf(e, "加载失败"); }

std::vector<ChatPtr> archivedChats(const chat::ChatStore& store) { return store.sortedChats(true); }

std::vector<Chip> chips(const Inputs& in) {
  std::vector<Chip> out;
  const chat::ChatStore& store = in.store;
  if (!in.signedIn || !in.chatOn || store.folders.empty()) return out;
  out.push_back({"全部", in.folderIndex == -1, -1});
  for (size_t i = 0; i < store.folders.size(); ++i) {
    int64_t unread = 0;
    // Counting needs no order: only the chats that count are matched against the folder.
    for (const auto& [id, c] : store.chats)
      if (!c->my.muted() && dialog_rows::unreadOf(*c) > 0 && c->can("in_chat") && store.folders[i].matches(*c)) ++unread;
    std::string label = store.folders[i].title;
    if (unread >= 1) label += " " + std::to_string(unread);
    out.push_back({label, in.folderIndex == int(i), int(i)});
  }
  return out;
}

View build(const Inputs& in) {
  View v;
  const chat::ChatStore& store = in.store;
  const bool listing = in.signedIn && in.chatOn;
  const chat::ChatFolder* folder = folderOf(store, in.folderIndex);
  std::vector<ChatPtr> conversations;
  if (listing) conversations = store.sortedChats(false, folder);
  if (listing && !folder) v.archived = store.sortedChats(true);

  v.chips = chips(in);

  if (folder) {
    for (const ChatPtr& c : conversations) v.items.push_back({Kind::dialog, "c" + std::to_string(c->id), c, std::nullopt});
  } else {
    if (!v.archived.empty()) v.items.push_back({Kind::archive, "archive", nullptr, std::nullopt});
    std::vector<Item> main = rows(in, conversations);
    v.items.insert(v.items.end(), std::make_move_iterator(main.begin()), std::make_move_iterator(main.end()));
  }

  if (!in.chatOn) v.status = Status::paused;
  else if (!in.signedIn) v.status = Status::signIn;
  else if (!conversations.empty()) v.status = Status::none;
  else if (store.loaded || store.error) {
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
