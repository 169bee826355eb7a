/*
 * Shows photos one at a time on black, in a zoomable surface with paging controls laid over it.
 * Buttons, arrow keys and swipes all page through go(), which checks the range, moves index_ and
 * has show() rebuild the contents of frame_. Each rebuild replaces surface_ and broken_, so a
 * reference taken from surface() is good only until the next page change. The free functions wrap
 * a one-photo viewer in a dialog.
 */
#include "shared/kit/photo_dialog.h"

#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_context.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/zoom_view.h"

namespace photo_dialog {

using kit_bits::tap;
using kit_bits::text;
using page_kit::make;

void show(overlay::Host& host, const std::string& url) {
  auto* viewer = make<PhotoViewer>(std::vector<std::string>{url}, 0);
  // Set after construction because the callback needs the viewer's own pointer. Without it close()
  // would take its other branch and pop a navigator page instead of closing the dialog.
  viewer->setOnClose([viewer] { overlay::Host::close(*viewer); });
  // The dialog takes the photo's own size as far as the window allows; the surface fits
  // the photo into whatever it gets.
  overlay::DialogOptions o;
  o.radius = 0;
  detach(host.showDialog(viewer, o));
}

void show(const PageContext& ctx, const std::string& url) { show(ctx.overlay(), url); }

// `index` must name an entry of `urls`: show(), run at the end of the constructor, reads that
// entry directly.
PhotoViewer::PhotoViewer(std::vector<std::string> urls, size_t index, std::function<void()> onClose, ViewerLook look)
    : urls_(std::move(urls)), index_(index), onClose_(std::move(onClose)), look_(std::move(look)) {
  get_style_context()->add_class("shop-photo-viewer");
  override_background_color(Gdk::RGBA("black"));
  set_can_focus(true);
  add_events(Gdk::KEY_PRESS_MASK | Gdk::BUTTON_PRESS_MASK);
  frame_ = make<Gtk::Overlay>();
  add(*frame_);
  swipe_ = Gtk::GestureSwipe::create(*this);
  swipe_->signal_swipe().connect([this](double vx, double) {
    if (zoom() > 1.01) return;  // zoomed in, a drag pans
    // The velocity is in pixels per second, negative to the left: a flick at -500 goes to the next
    // photo, while a slow drag at -100 changes nothing.
    if (vx < -300) go(1);
    if (vx > 300) go(-1);
  });
  show();
}

double PhotoViewer::zoom() const { return surface_->view().zoom; }

bool PhotoViewer::showsBroken() const { return broken_ != nullptr && broken_->get_visible(); }

void PhotoViewer::close() {
  if (onClose_) onClose_();
  else if (auto* nav = navigator::of(*this)) nav->pop();
}

void PhotoViewer::go(int step) {
  // Signed, so a step back from photo 0 gives a plain -1 for the range check.
  const long next = static_cast<long>(index_) + step;
  if (next < 0 || next >= static_cast<long>(urls_.size())) return;
  index_ = static_cast<size_t>(next);
  // The rebuild comes before onPage, so the callback already finds the new photo in index() and
  // surface().
  show();
  if (look_.onPage) look_.onPage(index_);
}

void PhotoViewer::zoomBy(double factor) { surface_->zoomBy(factor); }

// An arrow key is consumed even at the ends of the list, where go() does nothing. Escape without
// escapeCloses goes on to the base handler.
bool PhotoViewer::on_key_press_event(GdkEventKey* e) {
  if (e->keyval == GDK_KEY_Right) go(1);
  else if (e->keyval == GDK_KEY_Left) go(-1);
  else if (e->keyval == GDK_KEY_Escape && look_.escapeCloses) close();
  else return Gtk::EventBox::on_key_press_event(e);
  return true;
}

void PhotoViewer::show() {
  kvClear(*frame_);
  // The mark first: a load that fails at once reports while the surface is being made.
  auto* broken = make<KvIcon>("broken_image", look_.brokenSize, KvColor{255, 255, 255, 255}.withAlpha(look_.brokenAlpha));
  broken->get_style_context()->add_class("photo-broken");
  broken->set_halign(Gtk::ALIGN_CENTER);
  broken->set_valign(Gtk::ALIGN_CENTER);
  // Keeps the show_all() calls below from revealing the mark when the photo has not failed.
  broken->set_no_show_all(true);
  broken_ = broken;
  KvZoomOpts z;
  z.maxZoom = kMaxZoom;
  z.onTap = [this] { close(); };
  z.onFailed = [broken] { broken->show(); };
  surface_ = make<KvZoomView>(urls_[index_], z);
  frame_->add(*surface_);
  broken->set_visible(surface_->failed());
  frame_->add_overlay(*broken);
  frame_->set_overlay_pass_through(*broken, true);
  auto corner = [this](const std::string& icon, std::function<void()> onTap, const std::string& cls, Gtk::Align h,
                       Gtk::Align v) {
    auto* t = tap(*make<KvIcon>(icon, icon == "close" ? 28 : 36, KvColor{255, 255, 255, 200}), std::move(onTap), cls);
    t->set_halign(h);
    t->set_valign(v);
    t->set_margin_start(8);
    t->set_margin_end(8);
    t->set_margin_top(8);
    frame_->add_overlay(*t);
  };
  corner("close", [this] { close(); }, "photo-viewer-close", look_.closeAtStart ? Gtk::ALIGN_START : Gtk::ALIGN_END,
         Gtk::ALIGN_START);
  if (index_ > 0) corner("chevron_left", [this] { go(-1); }, "photo-prev", Gtk::ALIGN_START, Gtk::ALIGN_CENTER);
  if (index_ + 1 < urls_.size())
    corner("chevron_right", [this] { go(1); }, "photo-next", Gtk::ALIGN_END, Gtk::ALIGN_CENTER);
  if (urls_.size() < 2) {
    frame_->show_all();
    return;
  }
  // The index counts from 0 and the counter from 1: index 1 of 3 photos reads "2 / 3".
  const std::string counter = std::to_string(index_ + 1) + " / " + std::to_string(urls_.size());
  Gtk::Widget* count = nullptr;
  if (look_.counterAtTop) {
    KvTabularOpts figures;
    figures.fontSize = 14;
    figures.color = KvColor{255, 255, 255, 255};
    count = make<KvLabel>(counter, brand::kvTabular(figures));
    count->set_halign(Gtk::ALIGN_END);
    count->set_valign(Gtk::ALIGN_START);
    count->set_margin_top(14);
    count->set_margin_end(16);
  } else {
    count = text(counter, 13, KvColor{255, 255, 255, 220}, 400, 1);
    count->set_halign(Gtk::ALIGN_CENTER);
    count->set_valign(Gtk::ALIGN_END);
    count->set_margin_bottom(16);
  }
  count->get_style_context()->add_class("photo-counter");
  frame_->add_overlay(*count);
  frame_->set_overlay_pass_through(*count, true);
  frame_->show_all();
}

}  // namespace photo_dialog
