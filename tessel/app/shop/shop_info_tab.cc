#include "app/shop/shop_info_tab.h"

#include "app/shop/shop_placeholders.h"
#include "app/shop/shop_texts.h"
#include "app/shop/shop_ui.h"
#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "shared/client/api_client.h"
#include "shared/kit/kv_parts.h"
#include "shared/start/merchant_categories.h"

using namespace shop_ui;

namespace shop_info_tab {

namespace {

Gtk::Widget* infoRow(const std::string& icon, const std::string& s) {
  auto* r = row(10);
  padded(r, 16, 8);
  auto* i = make<KvIcon>(icon, 18, KvRole::accent);
  i->set_valign(Gtk::ALIGN_START);
  r->pack_start(*i, false, false);
  r->pack_start(*text(s, 13.5), true, true);
  return r;
}

}  // namespace

Gtk::ScrolledWindow* build(ApiClient& api, const models::Merchant& m, std::optional<double> distanceM,
                           std::function<void()> onReviews) {
  auto* col = column(0);
  col->get_style_context()->add_class("shop-info");
  auto* head = row(12);
  padded(head, 16, 14);
  KvImageOpts o;
  o.icon = merchant_categories::merchantCategoryIcon(m.category).name;
  head->pack_start(*make<KvImage>(m.logoUrl.empty() ? "" : api.resolveUrl(m.logoUrl), m.name, 56, o), false, false);
  auto* names = column(4);
  names->set_valign(Gtk::ALIGN_CENTER);
  names->pack_start(*text(m.name, 17, KvRole::ink, 700, 1), false, false);
  names->pack_start(*text(shop_texts::infoFacts(m), 12.5, KvRole::secondary, 400, 1), false, false);
  head->pack_start(*names, true, true);
  col->pack_start(*head, false, false);
  col->pack_start(*kvDivider(), false, false);
  col->pack_start(*infoRow("place", shop_texts::infoAddress(m, distanceM)), false, false);
  col->pack_start(*infoRow("schedule", shop_texts::infoHours(m)), false, false);
  if (!m.description.empty()) col->pack_start(*infoRow("storefront", m.description), false, false);
  if (!m.announcement.empty()) col->pack_start(*infoRow("campaign", "公告:" + m.announcement), false, false);
  col->pack_start(*kvDivider(), false, false);
  auto* lic = row(10);
  padded(lic, 16, 12);
  lic->pack_start(*make<KvIcon>("shield", 18, KvRole::accent), false, false);
  lic->pack_start(*text("证照信息(平台人工审核)", 13.5, KvRole::ink, 400, 1), true, true);
  lic->pack_start(*make<KvIcon>("chevron_right", 18, KvRole::secondary), false, false);
  ApiClient* a = &api;
  const int64_t id = m.id;
  const std::string name = m.name;
  KvTap* licTap = tap(*lic, nullptr, "shop-licenses");
  licTap->setOnTap([a, id, name, licTap] { push(*licTap, shop_placeholders::ShopLicensesPage(*a, id, name)); });
  col->pack_start(*licTap, false, false);
  col->pack_start(*kvDivider(), false, false);
  if (!m.photoUrls.empty()) {
    auto* h = text("门店实拍(" + std::to_string(m.photoUrls.size()) + ")", 14, KvRole::ink, 600, 1);
    padded(h, 16, 10);
    col->pack_start(*h, false, false);
    auto* grid = make<Gtk::Grid>();
    grid->set_column_spacing(8);
    grid->set_row_spacing(8);
    grid->set_column_homogeneous(true);
    padded(grid, 16, 0);
    std::vector<std::string> urls;
    for (const auto& u : m.photoUrls) urls.push_back(api.resolveUrl(u));
    for (size_t i = 0; i < urls.size(); ++i) {
      KvImageOpts po;
      po.radius = 8;
      po.icon = "broken_image";
      auto* img = make<KvImage>(urls[i], "", 96, po);
      img->set_size_request(-1, 72);
      KvTap* t = tap(*img, nullptr, "shop-photo");
      t->setOnTap([t, urls, i] { push(*t, make<PhotoViewer>(urls, i)); });
      grid->attach(*t, static_cast<int>(i % 3), static_cast<int>(i / 3));
    }
    col->pack_start(*grid, false, false);
  }
  auto* pledge = make<PledgeCard>("Corvane平台承诺", shop_texts::infoPledge(m));
  padded(pledge, 16, 12);
  col->pack_start(*pledge, false, false);
  auto* rv = row(4);
  padded(rv, 16, 12);
  rv->pack_start(*text("用户评价 ", 13.5, KvRole::ink, 400, 1), false, false);
  const auto [figure, rest] = shop_texts::infoReviews(m);
  if (!figure.empty()) rv->pack_start(*make<KvLabel>(figure, brand::kvFigure(16, {KvRole::ink, 700, {}})), false, false);
  rv->pack_start(*text(rest, 13.5, KvRole::secondary, 400, 1), false, false);
  rv->pack_end(*make<KvIcon>("chevron_right", 18, KvRole::secondary), false, false);
  col->pack_start(*tap(*rv, std::move(onReviews), "shop-info-reviews"), false, false);
  col->pack_start(*kvGap(80), false, false);
  auto* scroll = make<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->add(*col);
  return scroll;
}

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

void showPhotoDialog(Gtk::Widget& context, const std::string& url) {
  auto* host = overlay::of(context);
  if (!host) return;
  auto* viewer = make<PhotoViewer>(std::vector<std::string>{url}, 0);
  viewer->set_size_request(560, 480);
  viewer->setOnClose([viewer] { overlay::Host::close(*viewer); });
  overlay::DialogOptions o;
  o.radius = 0;
  detach(host->showDialog(viewer, o));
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

}  // namespace shop_info_tab
