/*
 * Decides which share targets to offer and shows a list of choices as a sheet. shareRows() filters
 * a fixed table by the enabled channels, and kvShowSheetForShare() draws whatever rows it is
 * given, so menus unrelated to sharing can use it too. A tapped tile closes the sheet with its
 * value, which the coroutine hands back to the caller.
 */
#include "shared/common/share_sheet.h"

#include <algorithm>

#include "shared/kit/kv_controls.h"
#include "shared/kit/responsive.h"
#include "shared/start/channel_config.h"

namespace common {

std::vector<SheetChoice> shareRows() {
  static const SheetChoice kRows[] = {
      {"chat", "send", "发到消息"},
      {"forum", "forum", "发到动态"},
      {"link", "link", "复制链接"},
      {"other", "share", "更多"},
  };
  // Until the server's list has come, the enabled channels are food and voucher.
  const auto keys = ChannelConfig::keys().value_or(std::vector<std::string>{"food", "voucher"});
  // Only the forum row depends on the channels. The fallback list lacks it, so until the server
  // answers the rows are chat, link and other.
  const bool forum = std::find(keys.begin(), keys.end(), "forum") != keys.end();
  std::vector<SheetChoice> out;
  for (const auto& row : kRows)
    if (row.value != "forum" || forum) out.push_back(row);
  return out;
}

// Derived from shareRows(), so the values keep the same order and the same forum rule as the rows
// drawn.
std::vector<std::string> shareChoices() {
  std::vector<std::string> out;
  for (const SheetChoice& row : shareRows()) out.push_back(row.value);
  return out;
}

Task<std::optional<std::string>> kvShowSheetForShare(Gtk::Widget& context, std::string title,
                                                     std::vector<SheetChoice> rows) {
  // Carries the answer from the tiles to the awaiting coroutine; the tiles' tap handlers each hold
  // a copy.
  Returns<std::string> pick;
  Task<std::optional<std::string>> sheet =
      responsive::kvShowSheet<std::string>(context, pick, [pick, title, rows]() -> Gtk::Widget* {
        auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
        col->get_style_context()->add_class("kv-choice-sheet");
        if (!title.empty()) {  // a plain menu has no heading
          auto* head = Gtk::make_managed<KvLabel>(title, brand::kvSans(14, {KvRole::ink, 600}));
          head->oneLine().align(0);
          head->property_margin_start() = 18;
          head->property_margin_end() = 18;
          head->property_margin_top() = 14;
          head->property_margin_bottom() = 10;
          col->pack_start(*head, false, false);
          col->pack_start(*kvDivider(), false, false);
        }
        for (const SheetChoice& row : rows) {
          KvListTileOpts o;
          // A plain row passes just the icon's name; a red or outlined one needs its own icon
          // widget. A row that is both gets a red outlined icon, as destructive decides the
          // colour.
          if (row.destructive || row.outlined)
            o.leading = Gtk::make_managed<KvIcon>(row.icon, 20, row.destructive ? KvRole::red : KvRole::tertiary,
                                                  row.outlined);
          else
            o.icon = row.icon;
          if (row.destructive) o.titleInk = KvRole::red;
          // The value is copied because the tap comes long after the loop's reference to row has
          // ended.
          o.onTap = [pick, value = row.value] { pick.close(value); };
          auto* tile = Gtk::make_managed<KvListTile>(row.label, o);
          tile->get_style_context()->add_class("kv-choice-row");
          col->pack_start(*tile, false, false);
        }
        col->show_all();
        return col;
      });
  co_return co_await std::move(sheet);
}

}  // namespace common
