// How a sticker is drawn everywhere, and the preview sheet of one sticker set (from a
// sticker message or a long press in the sticker panel), which adds or removes the set.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/chat/models.h"
#include "runtime/task.h"
#include "runtime/weak_guard.h"
#include "shared/kit/net_image.h"

namespace stickers {

// A square of `size`: the sticker's picture fitted inside, or its emoji at 20 pt when it
// has no address or the picture fails.
class StickerImage : public Gtk::DrawingArea {
 public:
  StickerImage(const chat::StickerItem& sticker, int size);
  // The picture arrived (else the emoji shows).
  bool hasPicture() const { return bool(picture_); }
  bool showsEmoji() const { return !picture_ && failed_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Task<void> load(net_image::ImageSource src);
  chat::StickerItem sticker_;
  KvPixbuf picture_;
  bool failed_ = false;
  LifeToken life_;
};

Gtk::Widget* stickerImage(const chat::StickerItem& sticker, int size);

// Cells in rows as wide as the grid is given, `spacing` apart: GTK's flow box, which
// wraps at a scroller's width (the kit's wrap box asks for all its cells in one row there).
Gtk::Widget* grid(const std::vector<Gtk::Widget*>& cells, int spacing);

// A snackbar on the overlay `context` stands on.
void snack(Gtk::Widget& context, const std::string& text);

// Loads the set and shows its sheet; ends when the sheet closes. A set its author deleted
// gives the snackbar "这个贴纸包已经被作者删掉了" instead.
Task<void> showStickerSetSheet(Gtk::Widget& context, int64_t setId);

}  // namespace stickers
