/*
 * Builds the rows of video lists: a tile with an optional control beside it, and a box that slides
 * its one child sideways to ask for a deletion. Drags and touchpad scrolls both end in moveTo,
 * which sets offset_ and requests a new allocation and a repaint; on_size_allocate then shifts the
 * child and on_draw paints the uncovered strip. letGo snaps the row back or starts decide, which
 * awaits the confirm callback while deciding_ keeps new drags and scrolls out.
 */
#include "app/video/me/me_rows.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/video/nav.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "app/video/video_cards.h"
#include "shared/kit/page_context.h"
#include "shared/kit/page_kit.h"

namespace me_rows {

namespace {

constexpr double kEdge = 48;  // a mouse drag starts this close to the row's end edge
constexpr double kSlop = 8;   // and becomes a swipe after this much travel

}  // namespace

Gtk::Widget* videoRow(const PageContext& ctx, const video::VideoCard& v, VideoRowOpts o) {
  video::VideoRowTileOpts t;
  t.subtitle = o.subtitle;
  t.onTap = o.onTap;
  t.onLongPress = o.onLongPress;
  t.progress = o.progress;
  auto* tile = Gtk::make_managed<video::VideoRowTile>(ctx, v, t);
  if (v.invalid && !o.managing) tile->set_opacity(0.45);
  tile->set_can_focus(true);
  if (o.onLongPress)
    tile->signal_key_press_event().connect([fn = o.onLongPress](GdkEventKey* e) {
      if (e->keyval != GDK_KEY_Delete) return false;
      fn();
      return true;
    }, false);
  if (!o.trailing) return tile;
  // Beside the tile, not in it: a button inside a button never gets its clicks in GTK 3.
  auto* row = page_kit::row(0);
  row->pack_start(*tile, true, true);
  o.trailing->set_valign(Gtk::ALIGN_CENTER);
  o.trailing->set_margin_end(10);
  row->pack_end(*o.trailing, false, false);
  row->show_all();
  return row;
}

SwipeToDelete::SwipeToDelete(Gtk::Widget& row, std::function<Task<bool>()> confirm)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), row_(row), confirm_(std::move(confirm)) {
  get_style_context()->add_class("me-swipe");
  pack_start(row_, true, true);
  drag_ = Gtk::GestureDrag::create(*this);
  drag_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  drag_->signal_drag_begin().connect([this](double x, double) {
    dragging_ = false;
    // Judged once, at the press: in a row 400 wide, a press at x = 352 or beyond may become a
    // swipe. Later dx values count from the press, hence the saved start offset.
    fromEdge_ = !deciding_ && x >= get_allocated_width() - kEdge;
    dragFrom_ = offset_;
  });
  // Taken only once it moves towards the start: a click at the edge (the row's own close
  // button sits there) stays the click it is.
  drag_->signal_drag_update().connect([this](double dx, double dy) {
    // dx = -9 with dy = 4 claims the drag; with dy = 12 it stays free for vertical scrolling.
    if (!dragging_ && fromEdge_ && dx <= -kSlop && std::abs(dx) > std::abs(dy)) {
      dragging_ = true;
      drag_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
    }
    if (dragging_) moveTo(dragFrom_ + dx);
  });
  drag_->signal_drag_end().connect([this](double, double) {
    if (!dragging_) return;
    dragging_ = false;
    letGo();
  });
  add_events(Gdk::SMOOTH_SCROLL_MASK);
  signal_scroll_event().connect([this](GdkEventScroll* e) {
    if (e->direction != GDK_SCROLL_SMOOTH || deciding_) return false;
    // The stop event ends a touchpad scroll, as the button release ends a drag.
    if (e->is_stop) {
      const bool sliding = offset_ < 0;
      if (sliding) letGo();
      return sliding;
    }
    if (std::abs(e->delta_x) <= std::abs(e->delta_y)) return false;
    // A delta_x of 1.5 moves the row 15 pixels towards its start.
    slideBy(-e->delta_x * 10);
    return true;
  }, false);
  show_all();
}

void SwipeToDelete::on_size_allocate(Gtk::Allocation& a) {
  Gtk::Box::on_size_allocate(a);
  Gtk::Allocation moved = a;
  // The base class has placed the row unshifted; this moves it by whole pixels, cut towards zero:
  // -12.7 gives -12.
  moved.set_x(a.get_x() + int(offset_));
  row_.size_allocate(moved);
}

bool SwipeToDelete::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int w = get_allocated_width(), h = get_allocated_height();
  cr->save();
  cr->rectangle(0, 0, w, h);
  // The shifted row reaches past the box, so without the clip it would paint over its neighbours.
  cr->clip();
  if (offset_ < 0) {
    const KvColor red = kv_style::paletteOf(*this).red;
    cr->set_source_rgba(red.red(), red.green(), red.blue(), 1);
    // With w = 400 and offset_ = -150 the strip runs from x = 250 to 400.
    cr->rectangle(w + offset_, 0, -offset_, h);
    cr->fill();
    auto layout = create_pango_layout("delete");
    layout->set_font_description(Pango::FontDescription("Material Icons 16"));
    int tw = 0, th = 0;
    layout->get_pixel_size(tw, th);
    cr->set_source_rgba(1, 1, 1, 1);
    cr->move_to(w - 24 - tw, (h - th) / 2.0);
    layout->show_in_cairo_context(cr);
  }
  Gtk::Box::on_draw(cr);
  cr->restore();
  return true;
}

void SwipeToDelete::moveTo(double offset) {
  offset_ = std::min(0.0, offset);
  queue_allocate();
  queue_draw();
}

void SwipeToDelete::slideBy(double dx) { moveTo(offset_ + dx); }

void SwipeToDelete::letGo() {
  if (deciding_) return;
  // In a row 300 wide, an offset of -99 slides back and -100 asks.
  if (-offset_ < get_allocated_width() / 3.0) {
    moveTo(0);
    return;
  }
  detach(decide());
}

Task<void> SwipeToDelete::decide() {
  deciding_ = true;
  // This copy of the flag outlives the widget; after the await no member may be touched until it
  // has been checked.
  auto alive = alive_;
  moveTo(-get_allocated_width());
  Task<bool> ask = confirm_();
  const bool gone = co_await std::move(ask);
  if (!*alive) co_return;
  deciding_ = false;
  if (!gone) moveTo(0);  // refused: back in place; else the owner takes the row out
}

}  // namespace me_rows
