// The sticker management pages: "我的贴纸" (the sets the user made and added) and one
// own set's page (its stickers, uploads, rename, delete). Opened from the sticker panel.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/ui/stickers.h"
#include "runtime/idle_redraw.h"
#include "runtime/weak_guard.h"
#include "shared/kit/responsive.h"

namespace chat {

class StickerSetsPage : public KvPageScaffold {
 public:
  StickerSetsPage();
  ~StickerSetsPage() override;
  StickerSetsState& state() { return *state_; }
  // The same as the "新建贴纸包" row: the dialog, then the new set's page.
  Task<void> createSet();

 private:
  void redraw();
  Gtk::Widget* setRow(const StickerSetInfo& set, bool mine);
  Task<void> openSet(int64_t setId);
  std::shared_ptr<StickerSetsState> state_;
  Gtk::Box& body_;
  LifeToken life_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

class StickerSetEditPage : public KvPageScaffold {
 public:
  explicit StickerSetEditPage(int64_t setId);
  ~StickerSetEditPage() override;
  StickerSetEditState& state() { return *state_; }
  // The add tile: pick pictures, ask their emoji, upload.
  Task<void> addStickers();
  // The pick's emoji sheet: the chosen emoji, none when dismissed.
  Task<std::optional<std::string>> askEmoji();
  Task<void> renameSet();
  Task<void> deleteSet();
  Task<void> confirmRemove(int64_t stickerId);
  // Tests stand in for the picture picker.
  std::function<Task<std::vector<std::string>>()> pickPictures;

 private:
  void redraw();
  std::shared_ptr<StickerSetEditState> state_;
  Gtk::Box& body_;
  Gtk::Widget* bar_ = nullptr;
  std::vector<Gtk::Widget*> actions_;  // rename and delete, shown once loaded
  LifeToken life_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

// The twelve emoji a pick of pictures can take, in the sheet's order.
const std::vector<std::string>& pickEmoji();

}  // namespace chat
