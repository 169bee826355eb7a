/*
 * Offers a short menu of actions in a sheet and hands back the one tapped. rows() sets the content
 * and order, and showHomeComposeSheet() turns each row into a tile. A tap closes the shared
 * `chosen` handle with its action, which the awaiting caller receives.
 */
#include "app/home_compose.h"

#include "shared/kit/kv_controls.h"
#include "shared/kit/responsive.h"

namespace home_compose {

std::vector<Row> rows(bool showScan) {
  std::vector<Row> out;
  if (showScan) out.push_back({"qr_code_scanner", false, "扫一扫", HomeComposeAction::scan});
  out.push_back({"qr_code_2", false, "我的名片", HomeComposeAction::card});
  out.push_back({"group_add", true, "发起群聊", HomeComposeAction::group});
  out.push_back({"person_add_alt_1", true, "添加联系人", HomeComposeAction::addContact});
  return out;
}

Task<std::optional<HomeComposeAction>> showHomeComposeSheet(Gtk::Widget& context, bool showScan) {
  Returns<HomeComposeAction> chosen;
  std::function<Gtk::Widget*()> build = [chosen, showScan]() -> Gtk::Widget* {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    column->get_style_context()->add_class("kv-home-compose");
    column->set_margin_top(8);
    column->set_margin_bottom(8);
    for (const Row& row : rows(showScan)) {
      KvListTileOpts o;
      o.leading = Gtk::make_managed<KvIcon>(row.icon, 22, KvRole::ink, row.outlined);
      // The tap comes after this loop and its temporary rows are gone, so the handler holds its
      // own copy of the action.
      const HomeComposeAction action = row.action;
      o.onTap = [chosen, action] { chosen.close(action); };
      column->pack_start(*Gtk::make_managed<KvListTile>(row.title, o), false, false);
    }
    column->show_all();
    return column;
  };
  co_return co_await responsive::kvShowSheet(context, chosen, std::move(build));
}

}  // namespace home_compose
