/*
 * Draws business channels as a grid of tappable tiles, and a single channel's colour as a thin
 * bar. The grid owns its tiles: rebuild makes them, place arranges them by column count, and the
 * destructor deletes them. Each allocation compares the count that suits the width with the one in
 * use, and a difference is settled from an idle callback.
 */
#include "shared/start/channel_grid.h"

#include "shared/kit/brand.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/kv_style.h"

namespace channels {
KvColor channelColor(const Gtk::Widget& context, std::string_view key) {
  return channelColor(kv_style::paletteOf(context), key);
}
}  // namespace channels

KvChannelBar::KvChannelBar(std::string key) : key_(std::move(key)) {
  set_size_request(-1, 3);
  set_hexpand(true);
}

// The colour is looked up at every draw, so a redraw picks up the current theme's.
bool KvChannelBar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const KvColor c = channels::channelColor(*this, key_);
  cr->set_source_rgba(c.red(), c.green(), c.blue(), c.alpha());
  cr->paint();
  return true;
}

KvChannelGrid::KvChannelGrid(std::vector<KvChannel> channels, std::function<void(const KvChannel&)> onTap, int gap)
    : channels_(std::move(channels)), onTap_(std::move(onTap)), gap_(gap) {
  get_style_context()->add_class("kv-channel-grid");
  set_column_homogeneous(true);
  set_column_spacing(gap_);
  set_row_spacing(gap_);
  set_hexpand(true);
  // The tiles carry the channel colours, which are not palette roles: made again per theme.
  theme_ = kv_style::themeChanged().connect([this] { rebuild(); });
  rebuild();
}

// Both callbacks hold a bare `this`, so they are cut off before the tiles go. The tiles are not
// managed widgets, which leaves deleting them to the grid.
KvChannelGrid::~KvChannelGrid() {
  theme_.disconnect();
  pending_.disconnect();
  for (auto* t : tiles_) delete t;
}

void KvChannelGrid::rebuild() {
  for (auto* t : tiles_) delete t;
  tiles_.clear();
  for (const auto& c : channels_) tiles_.push_back(tile(c));
  const int placed = columns_;
  // Zeroed because place returns early on an unchanged count, which would leave the new tiles
  // unattached. If 4 columns were in use, the new tiles go back into 4.
  columns_ = 0;
  place(placed > 0 ? placed : channels::gridColumns(0, static_cast<int>(channels_.size())));
}

Gtk::Widget* KvChannelGrid::tile(const KvChannel& c) {
  const KvColor color = channels::channelColor(*this, c.key);
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  col->set_margin_top(8);
  col->set_margin_bottom(8);
  auto* box = Gtk::make_managed<Gtk::Overlay>();
  box->set_size_request(44, 44);
  box->set_halign(Gtk::ALIGN_CENTER);
  auto* fill = Gtk::make_managed<KvCanvas>(44, 44, [color](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h,
                                                          const KvColors&) {
    brand_paint::roundedRect(cr->cobj(), 0, 0, w, h, 8);
    brand_paint::setColor(cr->cobj(), color, 0.12);
    cr->fill();
  });
  box->add(*fill);
  auto* glyph = Gtk::make_managed<KvLabel>(c.glyph, brand::kvDisplay(21.12, color, 1.0));
  glyph->set_halign(Gtk::ALIGN_CENTER);
  glyph->set_valign(Gtk::ALIGN_CENTER);
  box->add_overlay(*glyph);
  // An overlay child gets an input window of its own: the press on the glyph is the tile's.
  box->set_overlay_pass_through(*glyph, true);
  col->pack_start(*box, false, false);
  col->pack_start(*kvGap(7), false, false);
  auto* title = Gtk::make_managed<KvLabel>(c.title(), brand::kvSans(11.5, {KvRole::ink, 500, 1.2}));
  title->lines(2);
  title->set_justify(Gtk::JUSTIFY_CENTER);
  title->set_halign(Gtk::ALIGN_CENTER);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  col->pack_start(*title, false, false);
  // Made with new rather than make_managed: place takes tiles out and attaches them again, and a
  // managed one would be destroyed on removal.
  auto* tap = new KvTap([this, c] {
    if (onTap_) onTap_(c);
  });
  tap->get_style_context()->add_class("kv-channel-tile");
  tap->get_style_context()->add_class("kv-channel-" + c.key);
  tap->add(*col);
  tap->show_all();
  return tap;
}

void KvChannelGrid::place(int columns) {
  if (columns == columns_) return;
  columns_ = columns;
  for (auto* t : tiles_) {
    if (t->get_parent() == this) remove(*t);
  }
  // Fills row by row: with 4 columns, tile 6 goes to column 2, row 1. A count of 0 attaches
  // nothing and never reaches the division.
  for (size_t i = 0; columns > 0 && i < tiles_.size(); ++i) {
    attach(*tiles_[i], static_cast<int>(i) % columns, static_cast<int>(i) / columns);
  }
}

void KvChannelGrid::on_size_allocate(Gtk::Allocation& a) {
  Gtk::Grid::on_size_allocate(a);
  const int wanted = channels::gridColumns(a.get_width(), static_cast<int>(channels_.size()));
  // One queued callback is enough, however many allocations come before it runs.
  if (wanted == columns_ || pending_.connected()) return;
  // Not during an allocation: the new arrangement is measured in the next pass.
  pending_ = Glib::signal_idle().connect([this] {
    // Worked out afresh, as the width may have changed since the callback was queued.
    place(channels::gridColumns(get_allocated_width(), static_cast<int>(channels_.size())));
    queue_resize();
    return false;
  });
}
