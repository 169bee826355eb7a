// The expression panel under the composer's field: the emoji face (tabs of emoji with a
// recent tab) and the sticker face (installed sets and recently sent stickers).
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/models.h"
#include "runtime/idle_redraw.h"
#include "runtime/task.h"
#include "runtime/weak_guard.h"

namespace chat {

class EmojiPanel : public Gtk::Box {
 public:
  EmojiPanel(std::function<void(const std::string&)> onPick, std::function<void()> onBackspace, int height = 256);
  int tab() const { return tab_; }
  void selectTab(int i);
  const std::vector<std::string>& recent() const { return recent_; }
  // The cells of the shown grid (tests; the other tabs are not built).
  size_t shownCells() const { return shownCells_; }
  // The same as a tap on a cell.
  void pick(const std::string& emoji);

 private:
  void redraw();
  std::function<void(const std::string&)> onPick_;
  std::function<void()> onBackspace_;
  std::vector<std::string> recent_;
  int tab_ = 0;
  size_t shownCells_ = 0;
  Gtk::Box* tabs_ = nullptr;
  Gtk::Box* page_ = nullptr;
  IdleRedraw redraw_{[this] { redraw(); }};
};

class StickerPanel : public Gtk::Box {
 public:
  explicit StickerPanel(std::function<void(const StickerItem&)> onSticker);
  Task<void> load(bool force = false);

  const std::optional<std::vector<StickerSetInfo>>& sets() const { return sets_; }
  const std::vector<StickerItem>& recentStickers() const { return recent_; }
  bool failed() const { return error_.has_value(); }
  int tab() const { return tab_; }
  void selectTab(int tab);
  // The stickers on show.
  std::vector<StickerItem> shown() const;
  // The same as the taps.
  void send(const StickerItem& sticker);
  Task<void> manage();

 private:
  void redraw();
  std::function<void(const StickerItem&)> onSticker_;
  std::optional<std::vector<StickerSetInfo>> sets_;
  std::vector<StickerItem> recent_;
  std::optional<std::string> error_;
  int tab_ = -1;
  LifeToken life_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

class ExpressionPanel : public Gtk::Box {
 public:
  ExpressionPanel(std::function<void(const std::string&)> onEmoji, std::function<void()> onBackspace,
                  std::function<void(const StickerItem&)> onSticker, bool canSendStickers);
  bool stickers() const { return stickers_; }
  void showStickers(bool on);
  EmojiPanel* emojiFace() const { return emoji_; }
  StickerPanel* stickerFace() const { return sticker_; }

 private:
  void redraw();
  std::function<void(const std::string&)> onEmoji_;
  std::function<void()> onBackspace_;
  std::function<void(const StickerItem&)> onSticker_;
  bool canSendStickers_;
  bool stickers_ = false;
  Gtk::Box* face_ = nullptr;
  Gtk::Box* segs_ = nullptr;
  EmojiPanel* emoji_ = nullptr;
  StickerPanel* sticker_ = nullptr;
  IdleRedraw redraw_{[this] { redraw(); }};
};

}  // namespace chat
