// The conversation list's rows drawn from their models: the unread badge, any row on
// the shared conversation row, and a chat's row with its menu (long press, right click,
// Menu or Shift+F10).
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

#include "app/chat/tab/dialog_rows.h"
#include "runtime/task.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_context.h"

namespace row_views {

// A pill 18 px high: the count in the accent colour, or muted; a dot without a number.
class UnreadBadge : public Gtk::Box {
 public:
  explicit UnreadBadge(dialog_rows::Badge badge);
  // Shows `b` in place; false when it has a number and this badge is a dot, or the other way.
  bool show(dialog_rows::Badge b);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  dialog_rows::Badge badge_;
  KvLabel* count_ = nullptr;
};

// Any row of the list; `onLongPress` may be empty.
Gtk::Widget* rowWidget(const dialog_rows::RowModel& model, std::function<void()> onTap,
                       std::function<void()> onLongPress = nullptr);

// One chat's row: a tap opens the chat on `ctx`, a long press its menu. `model` is the
// chat's row model when already worked out.
Gtk::Widget* dialogRow(const PageContext& ctx, const chat::ChatPtr& chat, const dialog_rows::RowModel* model = nullptr);
// A row made by rowWidget shown anew for `model` in the same widget, only its changed parts
// made again; false when `row` is no such row.
bool rewriteRow(Gtk::Widget& row, const dialog_rows::RowModel& model, std::function<void()> onTap,
                std::function<void()> onLongPress = nullptr);
// A chat's row, made by dialogRow, shown anew for `chat` and its `model`.
bool rewriteDialogRow(const PageContext& ctx, Gtk::Widget& row, const chat::ChatPtr& chat, const dialog_rows::RowModel& model);

// One entry of a menu sheet: an icon and a text (both red for `danger`) in a tap area
// carrying `cssClass`.
Gtk::Widget* sheetEntry(const std::string& icon, const std::string& text, std::function<void()> onTap,
                        const std::string& cssClass, bool danger = false, bool outlined = false);
// The row menu of `chat` over `row`; runs the chosen entry's request. An ApiException is
// shown in a snackbar while the row is on screen.
Task<void> showRowMenu(PageContext ctx, Gtk::Widget& row, chat::ChatPtr chat);

}  // namespace row_views
