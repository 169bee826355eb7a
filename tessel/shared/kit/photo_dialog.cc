#include "shared/kit/photo_dialog.h"

#include <algorithm>

#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_context.h"
#include "shared/kit/page_kit.h"

namespace photo_dialog {

using kit_bits::tap;
using kit_bits::text;
using page_kit::make;

void show(overlay::Host& host, const std::string& url) {
  auto* viewer = make<PhotoViewer>(std::vector<std::string>{url}, 0);
  viewer->set_size_request(560, 480);
  viewer->setOnClose([viewer] { overlay::Host::close(*viewer); });
  overlay::DialogOptions o;
  o.radius = 0;
  detach(host.showDialog(viewer, o));
}

void show(const PageContext& ctx, const std::string& url) { show(ctx.overlay(), url); }

PhotoViewer::PhotoViewer(std::vector<std::string> urls, size_t index, std::function<void()> onClose)
    : urls_(std::move(urls)), index_(index), onClose_(std::move(onClose)) {
  get_style_context()->add_class("shop-photo-viewer");
  override_background_color(Gdk::RGBA("black"));
  set_can_focus(true);
  add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK | Gdk::KEY_PRESS_MASK | Gdk::BUTTON_PRESS_MASK);
  frame_ = make<Gtk::Overlay>();
  add(*frame_);
  swipe_ = Gtk::GestureSwipe::create(*this);
  swipe_->signal_swipe().connect([this](double vx, double) {
    if (zoom_ > 1.01) return;
    if (vx < -300) go(1);
    if (vx > 300) go(-1);
  });
  pinch_ = Gtk::GestureZoom::create(*this);
  pinch_->signal_begin().connect([this](GdkEventSequence*) { pinchStart_ = zoom_; });
  pinch_->signal_scale_changed().connect([this](double scale) {
    zoom_ = std::clamp(pinchStart_ * scale, 1.0, 4.0);
    show();
  });
  drag_ = Gtk::GestureDrag::create(*this);
  drag_->signal_drag_update().connect([this](double x, double y) {
    if (zoom_ <= 1.01) return;
    dx_ = x;
    dy_ = y;
    show();
  });
  show();
}

void PhotoViewer::go(int step) {
  const long next = static_cast<long>(index_) + step;
  if (next < 0 || next >= static_cast<long>(urls_.size())) return;
  index_ = static_cast<size_t>(next);
  zoom_ = 1;
  dx_ = dy_ = 0;
  show();
}

void PhotoViewer::zoomBy(double factor) {
  zoom_ = std::clamp(zoom_ * factor, 1.0, 4.0);
  show();
}


bool PhotoViewer::on_scroll_event(GdkEventScroll* e) {
  if (!(e->state & GDK_CONTROL_MASK)) return false;
  const double dy = e->direction == GDK_SCROLL_UP ? -1 : e->direction == GDK_SCROLL_DOWN ? 1 : e->delta_y;
  zoomBy(dy < 0 ? 1.2 : 1 / 1.2);
  return true;
}

bool PhotoViewer::on_key_press_event(GdkEventKey* e) {
  if (e->keyval == GDK_KEY_Right) go(1);
  else if (e->keyval == GDK_KEY_Left) go(-1);
  else return Gtk::EventBox::on_key_press_event(e);
  return true;
}

void PhotoViewer::show() {
  kvClear(*frame_);
  KvImageOpts o;
  o.icon = "broken_image";
  o.radius = 0;
  const double side = 480 * zoom_;
  picture_ = make<KvImage>(urls_[index_], "", side, o);
  picture_->set_halign(Gtk::ALIGN_CENTER);
  picture_->set_valign(Gtk::ALIGN_CENTER);
  picture_->set_margin_start(static_cast<int>(std::max(0.0, dx_)));
  picture_->set_margin_top(static_cast<int>(std::max(0.0, dy_)));
  auto* close = tap(*picture_, [this] {
    if (onClose_) onClose_();
    else if (auto* nav = navigator::of(*this)) nav->pop();
  }, "photo-viewer-close");
  frame_->add(*close);
  auto arrow = [this](const std::string& icon, int step, Gtk::Align side) {
    auto* i = make<KvIcon>(icon, 36, KvColor{255, 255, 255, 200});
    auto* t = tap(*i, [this, step] { go(step); }, step > 0 ? "photo-next" : "photo-prev");
    t->set_halign(side);
    t->set_valign(Gtk::ALIGN_CENTER);
    frame_->add_overlay(*t);
  };
  if (index_ > 0) arrow("chevron_left", -1, Gtk::ALIGN_START);
  if (index_ + 1 < urls_.size()) arrow("chevron_right", 1, Gtk::ALIGN_END);
  auto* count = text(std::to_string(index_ + 1) + " / " + std::to_string(urls_.size()), 13, KvColor{255, 255, 255, 220}, 400, 1);
  count->set_halign(Gtk::ALIGN_CENTER);
  count->set_valign(Gtk::ALIGN_END);
  count->set_margin_bottom(16);
  frame_->add_overlay(*count);
  frame_->show_all();
}

}  // namespace photo_dialog
