#include "app/chat/ui/conv_row.h"

#include <cmath>

#include "shared/kit/gestures.h"
#include "runtime/easing.h"
#include "runtime/kv_clock.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/motion.h"

namespace conv_row {
KvColor convPinnedColor(const KvColors& p) { return p.hairline.withAlpha(0.4).over(p.page); }
}  // namespace conv_row

namespace chat {

ConvRow::ConvRow(ConvRowParts parts) : KvTap(std::move(parts.onTap)), pinned_(parts.pinned) {
  get_style_context()->add_class("kv-conv-row");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  content->set_margin_start(18);
  content->set_margin_end(18);
  content->set_margin_top(9);
  content->set_margin_bottom(9);
  if (parts.avatar != nullptr) content->pack_start(*Gtk::manage(parts.avatar), Gtk::PACK_SHRINK);
  auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  lines->set_valign(Gtk::ALIGN_CENTER);

  auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  auto* group = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  if (!parts.leadingIcon.empty()) {
    auto* icon = Gtk::make_managed<KvIcon>(parts.leadingIcon, 15, KvRole::secondary);
    icon->set_margin_end(5);
    group->pack_start(*icon, Gtk::PACK_SHRINK);
  }
  auto* title = Gtk::make_managed<KvLabel>(parts.title, brand::kvSans(16, {KvRole::ink, 600, 1.3}));
  title->oneLine();
  group->pack_start(*title, Gtk::PACK_SHRINK);
  for (auto* m : parts.marks) {
    m->set_margin_start(5);
    m->set_valign(Gtk::ALIGN_CENTER);
    group->pack_start(*Gtk::manage(m), Gtk::PACK_SHRINK);
  }
  first->pack_start(*group, Gtk::PACK_EXPAND_WIDGET);
  if (parts.statusIcon != nullptr) {
    parts.statusIcon->set_margin_start(6);
    parts.statusIcon->set_margin_end(3);
    parts.statusIcon->set_valign(Gtk::ALIGN_CENTER);
    first->pack_start(*Gtk::manage(parts.statusIcon), Gtk::PACK_SHRINK);
  }
  if (!parts.time.empty()) {
    auto* time = Gtk::make_managed<KvLabel>(parts.time, brand::kvTabular({.color = KvRole::secondary, .fontSize = 11}));
    time->set_margin_start(6);
    time->get_style_context()->add_class("kv-conv-time");
    first->pack_start(*time, Gtk::PACK_SHRINK);
  }
  lines->pack_start(*first, Gtk::PACK_SHRINK);

  auto* second = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  if (parts.subtitle != nullptr) {
    // The subtitle's own style wins; plain labels get the row's.
    if (auto* label = dynamic_cast<Gtk::Label*>(parts.subtitle); label != nullptr && !dynamic_cast<KvLabel*>(label)) {
      label->set_ellipsize(Pango::ELLIPSIZE_END);
      label->set_lines(1);
      label->set_xalign(0);
      label->get_style_context()->add_class("kv-c-secondary");
    }
    parts.subtitle->set_halign(Gtk::ALIGN_FILL);
    second->pack_start(*Gtk::manage(parts.subtitle), Gtk::PACK_EXPAND_WIDGET);
  }
  if (parts.trailing != nullptr) {
    parts.trailing->set_margin_start(6);
    parts.trailing->set_valign(Gtk::ALIGN_CENTER);
    second->pack_start(*Gtk::manage(parts.trailing), Gtk::PACK_SHRINK);
  }
  lines->pack_start(*second, Gtk::PACK_SHRINK);
  content->pack_start(*lines, Gtk::PACK_EXPAND_WIDGET);
  add(*content);
  if (parts.onLongPress) gestures::onLongPress(*this, std::move(parts.onLongPress));
  show_all();
}

bool ConvRow::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (pinned_) {
    brand_paint::setColor(cr->cobj(), conv_row::convPinnedColor(kv_style::paletteOf(*this)));
    cr->paint();
  }
  return KvTap::on_draw(cr);
}

namespace {
constexpr Cubic kPulse{0.2, 0.8, 0.2, 1.0};
}

ConnDot::ConnDot() {
  set_size_request(6, 6);
  set_valign(Gtk::ALIGN_CENTER);
  get_style_context()->add_class("kv-conn-dot");
  watch_.push_back(KvMotion::platformReduced().changed.connect([this] { follow(); }));
  watch_.push_back(KvMotion::riding().changed.connect([this] { follow(); }));
}

ConnDot::~ConnDot() {
  for (auto& c : watch_) c.disconnect();
  stop();
}

double ConnDot::opacityAt(double elapsedMs) {
  const double phase = std::fmod(elapsedMs, 1800.0);
  const double t = phase <= 900 ? phase / 900 : (1800 - phase) / 900;
  return 1 - 0.65 * kPulse.at(t);
}

void ConnDot::on_map() {
  Gtk::DrawingArea::on_map();
  follow();
}

void ConnDot::on_unmap() {
  stop();
  Gtk::DrawingArea::on_unmap();
}

void ConnDot::follow() {
  if (motion::off(*this)) {
    stop();
    opacity_ = 1;
    queue_draw();
    return;
  }
  if (tickId_ != 0 || !get_mapped()) return;
  startUs_ = kv_clock::monotonicUs();
  tickId_ = gtk_widget_add_tick_callback(
      GTK_WIDGET(gobj()),
      [](GtkWidget*, GdkFrameClock*, gpointer self) -> gboolean {
        auto* dot = static_cast<ConnDot*>(self);
        dot->opacity_ = opacityAt(double(kv_clock::monotonicUs() - dot->startUs_) / 1000.0);
        dot->queue_draw();
        return G_SOURCE_CONTINUE;
      },
      this, nullptr);
}

void ConnDot::stop() {
  if (tickId_ != 0) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), tickId_);
  tickId_ = 0;
}

bool ConnDot::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  brand_paint::setColor(cr->cobj(), kv_style::paletteOf(*this).amber, opacity_);
  cr->arc(w / 2, h / 2, 3, 0, 2 * M_PI);
  cr->fill();
  return true;
}

}  // namespace chat
