// The folder list being edited (a working copy of the store's until saved) and one folder
// being edited, without their widgets.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/models.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"

namespace folders_page {

inline constexpr size_t kMaxFolders = 10;

// The four presets in order, each a folder without an id.
const std::vector<chat::ChatFolder>& presets();
// The chat kinds the edit page offers, key and label, in order.
const std::vector<std::pair<std::string, std::string>>& kinds();

class FoldersState : public ScreenState {
 public:
  explicit FoldersState(std::vector<chat::ChatFolder> items) : items(std::move(items)) {}

  std::vector<chat::ChatFolder> items;
  bool dirty = false;
  // Shows a snackbar; called only while mounted.
  std::function<void(const std::string&)> message;

  bool canAdd() const { return items.size() < kMaxFolders; }
  // The presets no folder carries the exact name of.
  std::vector<chat::ChatFolder> offeredPresets() const;
  void remove(size_t index);
  // `to` counts positions in the list without the moved folder.
  void move(size_t from, size_t to);
  void add(chat::ChatFolder folder);
  // An accepted edit: replaces the folder at `index`, or appends a new one.
  void put(std::optional<size_t> index, chat::ChatFolder folder);
  // The whole list sent; on success the store takes the reply. True then.
  Task<bool> _save();

 private:
  void touched();
};

class FolderEditState {
 public:
  explicit FolderEditState(std::optional<chat::ChatFolder> folder);

  const std::optional<chat::ChatFolder> folder;
  std::string title;
  std::vector<std::string> types;  // in the order they were chosen
  std::vector<int64_t> include;
  bool excludeMuted = false;
  bool excludeRead = false;

  bool hasType(const std::string& kind) const;
  bool includes(int64_t chatId) const;
  void setType(const std::string& kind, bool on);
  void setIncluded(int64_t chatId, bool on);
  // The folder "完成" closes with, none while the name or every choice is missing.
  std::optional<chat::ChatFolder> finish() const;
};

}  // namespace folders_page
