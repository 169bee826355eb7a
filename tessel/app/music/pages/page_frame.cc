/*
 * Supplies the layout helpers the music pages are put together from. mFrame() sets a page's bar
 * and body, mColumn() and mText() give plain containers and lines, and the playlist and release
 * rows both feed mCoverRow() with a tap that opens the item. mMenu() differs in waiting for a
 * choice. Widgets made here are managed, so the container they are packed into owns them.
 */
#include "app/music/pages/page_frame.h"

#include <algorithm>

#include "app/music/cards.h"
#include "app/music/nav.h"
#include "shared/common/common.h"
#include "shared/kit/brand.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/responsive.h"

namespace music {

// show_all() runs before the bar is returned, so a widget that a caller adds to the bar later must
// be shown by that caller.
Gtk::Widget* mFrame(Gtk::Box& host, const std::string& title, std::vector<Gtk::Widget*> actions, Gtk::Widget& body,
                    int maxWidth) {
  Gtk::Widget* bar = page_kit::backBar(title, std::move(actions));
  KvPageOpts o;
  o.appBar = bar;
  o.maxWidth = maxWidth;
  host.pack_start(*Gtk::make_managed<KvPageScaffold>(body, o), true, true);
  host.show_all();
  return bar;
}

// Gives null when the bar has no title, and the title alone, with `under` left unplaced, when its
// parent isn't a Gtk::Box.
KvLabel* mUnderTitle(Gtk::Widget& bar, Gtk::Widget& under) {
  KvLabel* title = page_kit::titleOf(bar);
  auto* holder = title ? dynamic_cast<Gtk::Box*>(title->get_parent()) : nullptr;
  if (!holder) return title;
  const std::vector<Gtk::Widget*> kids = holder->get_children();
  // The place is read before the title leaves. With the title at 1, the column is appended at the
  // end and then moved back to 1.
  const int at = static_cast<int>(std::find(kids.begin(), kids.end(), title) - kids.begin());
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 1);
  col->set_valign(Gtk::ALIGN_CENTER);
  col->set_margin_start(title->get_margin_start());
  // The column has taken over this margin; kept on the title too, it would count twice and put the
  // title out of line with the one below.
  title->set_margin_start(0);
  // Moved, not remade: the bar's own title keeps its look.
  g_object_ref(title->gobj());
  // The holder may own the last reference, so the extra one keeps the title alive until the column
  // has taken its own.
  holder->remove(*title);
  col->pack_start(*title, false, false);
  g_object_unref(title->gobj());
  col->pack_start(under, false, false);
  holder->pack_start(*col, true, true);
  holder->reorder_child(*col, at);
  col->show_all();
  return title;
}

Gtk::Box* mColumn(int side, int spacing) {
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, spacing);
  col->set_margin_start(side);
  col->set_margin_end(side);
  col->set_margin_bottom(24);
  return col;
}

KvLabel* mText(const std::string& text, double size, bool muted, int lines) {
  auto* l = Gtk::make_managed<KvLabel>(text, brand::kvSans(size, {muted ? KvRole::secondary : KvRole::ink}));
  l->align(0);
  if (lines == 1) l->oneLine();
  else if (lines > 1) l->lines(lines);
  else l->set_line_wrap(true);
  return l;
}

Gtk::Widget* mCoverRow(const std::string& cover, const std::string& title, const std::string& subtitle,
                       std::function<void()> onTap, Gtk::Widget* tag) {
  auto* tap = Gtk::make_managed<KvTap>(std::move(onTap));
  tap->get_style_context()->add_class("music-cover-row");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->set_margin_top(6);
  row->set_margin_bottom(6);
  row->pack_start(*Gtk::make_managed<MCover>(cover, title, 48), false, false);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  head->pack_start(*mText(title, 15, false, 1), false, true);
  if (tag) head->pack_start(*tag, false, false);
  texts->pack_start(*head, false, false);
  if (!subtitle.empty()) texts->pack_start(*mText(subtitle, 12, true, 1), false, false);
  row->pack_start(*texts, true, true);
  tap->add(*row);
  return tap;
}

Gtk::Widget* mPlaylistRow(const PageContext& ctx, const MPlaylist& p, const std::string& subtitle, bool privateTag) {
  PageContext c = ctx;
  // The tag needs both conditions: a private playlist in the collected list, which passes false,
  // shows none.
  Gtk::Widget* tag = privateTag && !p.isPublic ? Gtk::make_managed<VTag>("私密") : nullptr;
  return mCoverRow(p.cover, p.title, subtitle, [c, pid = p.pid] { detach(nav::openPlaylist(c, pid)); }, tag);
}

Gtk::Widget* mReleaseRow(const PageContext& ctx, const MRelease& r, const std::string& subtitle) {
  PageContext c = ctx;
  return mCoverRow(r.cover, r.title, subtitle, [c, rid = r.rid] { detach(nav::openRelease(c, rid)); });
}

Gtk::Button* mButton(const std::string& icon, const std::string& label, const std::string& kind, std::function<void()> onTap) {
  Gtk::Button* b = kvButton(label, kind, std::move(onTap));
  b->set_image(*Gtk::make_managed<KvIcon>(icon, 16, kind == "filled" ? KvInk(KvRole::onPrimary) : KvInk(KvRole::accent)));
  // GTK can hide button images by a desktop setting; this shows the icon regardless.
  b->set_always_show_image(true);
  return b;
}

Task<std::optional<std::string>> mMenu(Gtk::Widget& context, std::vector<MMenuRow> rows) {
  Returns<std::string> pick;
  // The builder and the tap handlers share the result through copies of pick; closing it with a
  // key ends the wait below with that key.
  Task<std::optional<std::string>> sheet = responsive::kvShowSheet<std::string>(context, pick, [rows, pick] {
    auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    col->get_style_context()->add_class("music-page-menu");
    for (const MMenuRow& r : rows) {
      KvListTileOpts o;
      o.icon = r.icon;
      o.onTap = [pick, key = r.key] { pick.close(key); };
      auto* row = Gtk::make_managed<KvListTile>(r.label, o);
      row->get_style_context()->add_class("music-page-menu-row");
      col->pack_start(*row, false, false);
    }
    col->show_all();
    return col;
  });
  co_return co_await std::move(sheet);
}

}  // namespace music
