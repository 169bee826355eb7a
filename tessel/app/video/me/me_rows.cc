#include "app/video/me/me_rows.h"

#include <algorithm>
#include <utility>

#include "app/video/nav.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/gestures.h"
#include "shared/kit/page_context.h"
#include "shared/kit/page_kit.h"

namespace me_rows {

namespace {

constexpr double kEdge = 48;  // a mouse drag starts this close to the row's end edge

Gtk::Widget* coverWithProgress(const video::VideoCard& v, std::optional<double> progress) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  KvImageOpts io;
  io.radius = 6;
  io.icon = "smart_display";
  io.brokenMark = true;
  auto* cover = Gtk::make_managed<KvImage>(v.cover.empty() ? "" : nav::videoResolve(v.cover), v.title, 68, io);
  cover->set_size_request(120, 68);
  box->pack_start(*cover, false, false);
  if (progress) {
    const double share = std::clamp(*progress, 0.0, 1.0);
    auto* bar = Gtk::make_managed<KvCanvas>(120, 3, [share](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h,
                                                             const KvColors& c) {
      cr->set_source_rgba(c.hairline.red(), c.hairline.green(), c.hairline.blue(), c.hairline.alpha());
      cr->rectangle(0, 0, w, h);
      cr->fill();
      cr->set_source_rgba(c.accent.red(), c.accent.green(), c.accent.blue(), c.accent.alpha());
      cr->rectangle(0, 0, w * share, h);
      cr->fill();
    });
    bar->get_style_context()->add_class("me-progress");
    box->pack_start(*bar, false, false);
  }
  return box;
}

}  // namespace

Gtk::Widget* videoRow(const PageContext& ctx, const video::VideoCard& v, VideoRowOpts o) {
  auto* r = page_kit::row(12);
  r->set_margin_start(18);
  r->set_margin_end(o.trailing ? 6 : 18);
  r->set_margin_top(8);
  r->set_margin_bottom(8);
  r->pack_start(*coverWithProgress(v, o.progress), false, false);
  auto* words = page_kit::column(4);
  auto* title = kit_bits::text(v.invalid ? "视频已失效" : v.title, 14.5, v.invalid ? KvRole::secondary : KvRole::ink, 500);
  title->lines(2).set_xalign(0);
  words->pack_start(*title, false, false);
  if (v.uploader && !v.invalid) {
    auto* up = kit_bits::text(v.uploader->name, 12, KvRole::secondary, 400, 1);
    up->set_xalign(0);
    words->pack_start(*up, false, false);
  }
  const std::string sub = o.subtitle ? *o.subtitle : models::vCount(v.views) + " 播放 · " + models::vAgo(v.publishedAt);
  auto* subtitle = kit_bits::text(sub, 12, KvRole::secondary, 400, 1);
  subtitle->set_xalign(0);
  subtitle->get_style_context()->add_class("me-row-subtitle");
  words->pack_start(*subtitle, false, false);
  words->set_valign(Gtk::ALIGN_CENTER);
  r->pack_start(*words, true, true);
  if (o.trailing) {
    o.trailing->set_valign(Gtk::ALIGN_CENTER);
    r->pack_end(*o.trailing, false, false);
  }
  std::function<void()> tap = o.onTap;
  if (!tap && !v.invalid) tap = [ctx, vid = v.vid] { detach(nav::openVideo(ctx, vid)); };
  Gtk::Widget* out = r;
  if (tap) out = kit_bits::rowTap(*r, tap, "me-video-row");
  else {
    auto* plain = Gtk::make_managed<Gtk::EventBox>();
    plain->add(*r);
    plain->get_style_context()->add_class("me-video-row");
    out = plain;
  }
  if (o.onLongPress) {
    out->set_can_focus(true);
    gestures::onLongPress(*out, o.onLongPress);
    out->signal_key_press_event().connect([fn = o.onLongPress](GdkEventKey* e) {
      if (e->keyval != GDK_KEY_Delete) return false;
      fn();
      return true;
    }, false);
  }
  if (v.invalid) out->set_opacity(0.45);
  out->show_all();
  return out;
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
  kv_style::setLocalCss(*back, "* { background-color: " + kv_style::paletteOf(row).red.css() + "; }");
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
