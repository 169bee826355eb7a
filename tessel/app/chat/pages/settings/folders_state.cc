/*
 * Holds the rules behind the two folder pages. FoldersState is the draft of the whole list: its
 * operations change `items` and end in touched(), which marks the draft dirty and makes the page
 * redraw, and _save() sends the list and hands the server's answer to the store. FolderEditState
 * is the draft of one folder: its constructor unpacks the folder's rules into plain fields, and
 * finish() packs them into a folder again.
 */
#include "app/chat/pages/settings/folders_state.h"

#include <algorithm>
#include <memory>

#include "app/chat/api.h"
#include "app/chat/store.h"
#include "runtime/text.h"
#include "shared/client/api_errors.h"

namespace folders_page {

namespace lenient = chat::lenient;
using chat::ChatFolder;
using chat::Json;

namespace {
// Rules left out here, such as "include" and "exclude_muted", read as empty or off when the preset
// is opened in the editor.
ChatFolder preset(const char* title, Json types, bool unreadOnly) {
  ChatFolder f;
  f.title = title;
  f.rules = {{"types", std::move(types)}, {"exclude_read", unreadOnly}, {"exclude_archived", true}};
  return f;
}
}  // namespace

const std::vector<ChatFolder>& presets() {
  static const std::vector<ChatFolder> list{
      preset("私聊", {"private"}, false),
      preset("群组", {"group"}, false),
      preset("频道", {"channel"}, false),
      preset("未读", {"private", "group", "channel", "bot"}, true),
  };
  return list;
}

const std::vector<std::pair<std::string, std::string>>& kinds() {
  static const std::vector<std::pair<std::string, std::string>> list{
      {"contacts", "联系人"}, {"non_contacts", "非联系人"}, {"private", "全部私聊"},
      {"group", "群组"},      {"channel", "频道"},          {"bot", "机器人"}};
  return list;
}

// Compared by title alone: a folder the user named "群组" hides that preset, and renaming it brings
// the preset back.
std::vector<ChatFolder> FoldersState::offeredPresets() const {
  std::vector<ChatFolder> out;
  for (const ChatFolder& p : presets())
    if (std::none_of(items.begin(), items.end(), [&](const ChatFolder& f) { return f.title == p.title; })) out.push_back(p);
  return out;
}

void FoldersState::touched() {
  dirty = true;
  changed.emit();
}

void FoldersState::remove(size_t index) {
  if (index >= items.size()) return;
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
  touched();
}

// `to` counts positions after the folder has been taken out: in [A, B, C], move(0, 1) gives [B, A,
// C] and move(0, 2) gives [B, C, A].
void FoldersState::move(size_t from, size_t to) {
  if (from >= items.size()) return;
  ChatFolder f = std::move(items[from]);
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(from));
  to = std::min(to, items.size());
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(to), std::move(f));
  touched();
}

void FoldersState::add(ChatFolder folder) {
  if (!canAdd()) return;
  items.push_back(std::move(folder));
  touched();
}

void FoldersState::put(std::optional<size_t> index, ChatFolder folder) {
  if (index && *index < items.size()) items[*index] = std::move(folder);
  else items.push_back(std::move(folder));
  touched();
}

Task<bool> FoldersState::_save() {
  auto self = shared_from_this();
  chat::ChatStore& store = chat::ChatStore::instance();
  std::shared_ptr<chat::ChatApi> api = store.api;
  if (!api) co_return false;
  try {
    Task<std::vector<ChatFolder>> call = api->saveFolders(items);
    std::vector<ChatFolder> saved = co_await call;
    // Not tied to mounted(): the store takes the saved list even when the page closed during the
    // request.
    store.setFolders(std::move(saved));
    co_return true;
  } catch (const ApiException& e) {
    if (mounted() && message) message(e.message);
  }
  co_return false;
}

FolderEditState::FolderEditState(std::optional<ChatFolder> f) : folder(std::move(f)) {
  if (!folder) return;
  title = folder->title;
  const Json& rules = folder->rules;
  const Json& t = lenient::at(rules, "types");
  // setType() and setIncluded() skip what is already present, so repeated entries in the stored
  // rules collapse into one.
  if (t.is_array())
    for (const Json& k : t) setType(lenient::_str(k), true);
  const Json& inc = lenient::at(rules, "include");
  if (inc.is_array())
    for (const Json& id : inc)
      if (id.is_number()) setIncluded(lenient::_int(id), true);
  // Only a JSON true switches the flag on; a missing key or a value of another type counts as off.
  excludeMuted = lenient::at(rules, "exclude_muted") == Json(true);
  excludeRead = lenient::at(rules, "exclude_read") == Json(true);
}

bool FolderEditState::hasType(const std::string& kind) const {
  return std::find(types.begin(), types.end(), kind) != types.end();
}

bool FolderEditState::includes(int64_t chatId) const {
  return std::find(include.begin(), include.end(), chatId) != include.end();
}

void FolderEditState::setType(const std::string& kind, bool on) {
  if (on && !hasType(kind)) types.push_back(kind);
  if (!on) std::erase(types, kind);
}

void FolderEditState::setIncluded(int64_t chatId, bool on) {
  if (on && !includes(chatId)) include.push_back(chatId);
  if (!on) std::erase(include, chatId);
}

// Needs a name that is not blank and at least one kind or chat: "工作" with only chat 7 included
// passes, while a title of spaces gives none. An edited folder keeps its id; a new one keeps the
// default.
std::optional<ChatFolder> FolderEditState::finish() const {
  const std::string name = text::trim(title);
  if (name.empty() || (types.empty() && include.empty())) return std::nullopt;
  ChatFolder f;
  if (folder) f.id = folder->id;
  f.title = name;
  f.rules = {{"types", types},         {"include", include},       {"exclude", Json::array()},
             {"exclude_muted", excludeMuted}, {"exclude_read", excludeRead}, {"exclude_archived", true}};
  return f;
}

}  // namespace folders_page
