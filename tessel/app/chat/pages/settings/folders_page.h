// 会话分组: the folder list (order, delete, new, presets, one save of the whole list) and
// the page that edits one folder.
#pragma once

#include <memory>
#include <optional>

#include "app/chat/pages/settings/folders_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/result_slot.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvField;

namespace folders_page {

class FoldersPage : public KvPageScaffold {
 public:
  explicit FoldersPage(const PageContext& ctx);
  ~FoldersPage() override;
  FoldersState& state() { return *state_; }
  // `index` names the folder to edit; none makes a new one. Only the draft list changes, not the
  // store.
  Task<void> _edit(std::optional<size_t> index);

 private:
  FoldersPage(const PageContext& ctx, Gtk::Button* saveButton);
  void redraw();
  void save();
  PageContext ctx_;
  std::shared_ptr<FoldersState> state_;
  // Not owned: the app bar holds the button, and this pointer lets redraw() switch it on and off.
  Gtk::Button* saveButton_;
  Gtk::Box* column_;
  // Declared last and so destroyed first, while the members that redraw() reads still exist.
  IdleRedraw redraw_{[this] { redraw(); }};
};

class _FolderEditPage : public KvPageScaffold {
 public:
  _FolderEditPage(const PageContext& ctx, std::optional<chat::ChatFolder> folder, Returns<chat::ChatFolder> result);
  FolderEditState& state() { return state_; }
  void done();

 private:
  PageContext ctx_;
  // The switches keep references to its flags.
  FolderEditState state_;
  Returns<chat::ChatFolder> result_;
  KvField* name_;
};

Task<void> open(const PageContext& ctx);

}  // namespace folders_page
