#include "app/video/me/me_rows.h"

#include <algorithm>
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

}  // namespace

Gtk::Widget* videoRow(const PageContext& ctx, const video::VideoCard& v, VideoRowOpts o) {
  video::VideoRowTileOpts t;
  t.subtitle = o.subtitle;
  t.onTap = o.onTap;
  t.onLongPress = o.onLongPress;
  t.progress = o.progress;
  auto* tile = Gtk::make_managed<video::VideoRowTile>(ctx, v, t);
  if (v.invalid) tile->set_opacity(0.45);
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
    : row_(row), confirm_(std::move(confirm)) {
  get_style_context()->add_class("me-swipe");
  // Behind the row: red, the glyph at the end edge; it takes no input of its own.
  auto* back = Gtk::make_managed<Gtk::EventBox>();
  auto* glyph = Gtk::make_managed<KvIcon>("delete", 22, KvColor::hex(0xFFFFFF));
  glyph->set_halign(Gtk::ALIGN_END);
  glyph->set_margin_end(24);
  back->add(*glyph);
  kv_style::setLocalCss(*back, "background-color: " + kv_style::paletteOf(row).red.css() + ";");
  back->set_visible_window(true);
  back->set_no_show_all(false);
  add(*back);
  add_overlay(row_);
  set_overlay_pass_through(row_, false);
  back->set_opacity(0);
  signal_get_child_position().connect([this](Gtk::Widget* w, Gdk::Rectangle& at) {
    if (w != &row_) return false;
    const Gtk::Allocation a = get_allocation();
    int min = 0, nat = 0;
    row_.get_preferred_height_for_width(a.get_width(), min, nat);
    at = Gdk::Rectangle(int(offset_), 0, a.get_width(), std::max(min, a.get_height()));
    return true;
  }, false);
  drag_ = Gtk::GestureDrag::create(*this);
  drag_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  drag_->signal_drag_begin().connect([this](double x, double) {
    dragging_ = !deciding_ && x >= get_allocated_width() - kEdge;
    if (dragging_) drag_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
    dragFrom_ = offset_;
  });
  drag_->signal_drag_update().connect([this](double dx, double) {
    if (!dragging_) return;
    offset_ = std::min(0.0, dragFrom_ + dx);
    get_children()[0]->set_opacity(offset_ < 0 ? 1 : 0);
    queue_resize();
  });
  drag_->signal_drag_end().connect([this](double, double) {
    if (!dragging_) return;
    dragging_ = false;
    letGo();
  });
  add_events(Gdk::SMOOTH_SCROLL_MASK);
  signal_scroll_event().connect([this](GdkEventScroll* e) {
    if (e->direction != GDK_SCROLL_SMOOTH || deciding_) return false;
    if (e->is_stop) {
      if (offset_ < 0) letGo();
      return offset_ < 0;
    }
    if (std::abs(e->delta_x) <= std::abs(e->delta_y)) return false;
    slideBy(-e->delta_x * 10);
    return true;
  }, false);
  show_all();
  back->set_opacity(0);
}

void SwipeToDelete::slideBy(double dx) {
  offset_ = std::min(0.0, offset_ + dx);
  get_children()[0]->set_opacity(offset_ < 0 ? 1 : 0);
  queue_resize();
}

void SwipeToDelete::letGo() {
  if (deciding_) return;
  if (-offset_ < get_allocated_width() / 3.0) {
    offset_ = 0;
    get_children()[0]->set_opacity(0);
    queue_resize();
    return;
  }
  detach(decide());
}

Task<void> SwipeToDelete::decide() {
  deciding_ = true;
  auto alive = alive_;
  offset_ = -get_allocated_width();
  queue_resize();
  Task<bool> ask = confirm_();
  const bool gone = co_await std::move(ask);
  if (!*alive) co_return;
  deciding_ = false;
  if (gone) co_return;  // the owner takes the row out of its list
  offset_ = 0;  // refused: back in place
  get_children()[0]->set_opacity(0);
  queue_resize();
}

}  // namespace me_rows
