/*
 * Lets the user pick one row from a sheet and returns that row's value, or none when the sheet
 * closes without a pick. pickFromSheet creates one Returns object and passes it both to the rows,
 * which close it with their value when tapped, and to kvShowSheet, whose task it awaits. sheetList
 * builds the heading and rows for both forms; the tall form adds scrolling around them.
 */
#include "app/forum/pages/choice_sheet.h"

#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/responsive.h"

namespace forum {

namespace {

Gtk::Widget* sheetList(const std::string& heading, const std::vector<SheetRow>& rows, const Returns<std::string>& pick) {
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  col->get_style_context()->add_class("f-choice-sheet");
  auto* head = Gtk::make_managed<KvLabel>(heading, brand::kvSans(15, {KvRole::ink, 700}));
  head->oneLine().align(0);
  head->property_margin_start() = 18;
  head->property_margin_end() = 18;
  head->property_margin_top() = 14;
  head->property_margin_bottom() = 10;
  col->pack_start(*head, false, false);
  for (const SheetRow& row : rows) {
    KvListTileOpts o;
    if (row.checked) o.trailing = Gtk::make_managed<KvIcon>("check", 20, KvRole::accent);
    // The value is copied into the handler, because `row` is a reference that ends with the loop
    // while the tap comes later. The answer is the value, not the label.
    o.onTap = [pick, value = row.value] { pick.close(value); };
    auto* tile = Gtk::make_managed<KvListTile>(row.label, o);
    tile->get_style_context()->add_class("f-choice-row");
    col->pack_start(*tile, false, false);
  }
  col->show_all();
  return col;
}

}  // namespace

Task<std::optional<std::string>> pickFromSheet(Gtk::Widget& context, std::string heading, std::vector<SheetRow> rows,
                                               bool tall) {
  Returns<std::string> pick;
  // Heights are the window's: the context may be a small widget inside it.
  Gtk::Widget* where = context.get_toplevel() ? context.get_toplevel() : &context;
  // Captures copies, so the builder does not depend on this function's locals; only `where` is a
  // bare pointer to a widget.
  std::function<Gtk::Widget*()> builder = [where, heading, rows, pick, tall]() -> Gtk::Widget* {
    // The short form has no scrolling, so long lists should ask for `tall`.
    if (!tall) return sheetList(heading, rows, pick);
    KvSheetScrollable::Builder build = [where, heading, rows, pick](Gtk::ScrolledWindow* scroller) -> Gtk::Widget* {
      Gtk::Widget* list = sheetList(heading, rows, pick);
      // When the sheet supplies a scroller, the list must go into that one; a second scroller is
      // made only when there is none.
      if (scroller) {
        scroller->add(*list);
        return scroller;
      }
      // The minimum height follows the window with a floor of 240: a window 900 high gives 540,
      // while one 300 high would give 180 and gets 240.
      auto* own = Gtk::make_managed<Gtk::ScrolledWindow>();
      own->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
      own->set_propagate_natural_width(true);
      own->set_min_content_width(360);
      // A dialog is 0.6 of the window high as well.
      own->set_min_content_height(std::max(240, static_cast<int>(where->get_allocated_height() * 0.6)));
      own->add(*list);
      return own;
    };
    auto* sheet = Gtk::make_managed<KvSheetScrollable>(build, 0.6, 0.4, 0.95, responsive::isSheetBottom(*where),
                                                       where->get_allocated_height());
    sheet->show_all();
    return sheet;
  };
  Task<std::optional<std::string>> shown = responsive::kvShowSheet<std::string>(context, pick, builder);
  co_return co_await std::move(shown);
}

}  // namespace forum
