/*
 * Lays out a list row as nested boxes that can later show another chat in the same widgets, and
 * draws a small dot whose opacity pulses while motion is on. The row's constructor builds the
 * fixed boxes and the title, and place() fills in the parts that may be absent. rewrite() first
 * takes out the parts that are not kept and then runs place() again, so both paths share one
 * packing order. The dot's tick callback lives between follow() and stop(), which mapping,
 * unmapping and changes of the motion settings drive.
 */
#include "app/chat/ui/conv_row.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "shared/kit/gestures.h"
#include "runtime/easing.h"
#include "runtime/kv_clock.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/motion.h"
#include "runtime/guarded.h"

namespace conv_row {
KvColor convPinnedColor(const KvColors& p) { return p.hairline.withAlpha(0.4).over(p.page); }
}  // namespace conv_row

namespace chat {

ConvRow::ConvRow(ConvRowParts parts) : KvTap(std::move(parts.onTap)), pinned_(parts.pinned) {
  get_style_context()->add_class("kv-conv-row");
  content_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  content_->set_margin_start(18);
  content_->set_margin_end(18);
  content_->set_margin_top(9);
  content_->set_margin_bottom(9);
  auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  lines->set_valign(Gtk::ALIGN_CENTER);
  first_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  group_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  title_ = Gtk::make_managed<KvLabel>(parts.title, brand::kvSans(16, {KvRole::ink, 600, 1.3}));
  title_->oneLine();
  group_->pack_start(*title_, Gtk::PACK_SHRINK);
  first_->pack_start(*group_, Gtk::PACK_EXPAND_WIDGET);
  lines->pack_start(*first_, Gtk::PACK_SHRINK);
  second_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  lines->pack_start(*second_, Gtk::PACK_SHRINK);
  content_->pack_start(*lines, Gtk::PACK_EXPAND_WIDGET);
  add(*content_);
  // The fixed boxes must exist by now: place() packs into content_, group_, first_ and second_.
  place(parts);
  // Stored before pressable(), which adds no gesture while longPress_ is empty.
  longPress_ = std::move(parts.onLongPress);
  pressable();
  show_all();
}

void ConvRow::pressable() {
  // One gesture for the row's life, from its first long press on: a rewritten row's press
  // reaches its new action.
  if (!longPress_ || pressable_) return;
  pressable_ = true;
  // longPress_ is looked up and tested at press time, since a rewrite may have left it empty after
  // the gesture was made.
  gestures::onLongPress(*this, [this] {
    if (longPress_) longPress_();
  });
}

// A keep flag goes with a null pointer for that part. place() packs whatever widget it is given
// and overwrites the member, so a new avatar beside a kept one would leave both in the row.
void ConvRow::rewrite(ConvRowParts parts) {
  setOnTap(std::move(parts.onTap));
  longPress_ = std::move(parts.onLongPress);
  pressable();
  // The pinned background is painted in on_draw(), so a change of the flag needs a redraw of its
  // own.
  if (pinned_ != parts.pinned) {
    pinned_ = parts.pinned;
    queue_draw();
  }
  if (title_->get_text() != parts.title) title_->set_text(parts.title);
  // A new widget costs its styling and layout: only the parts that look different go.
  if (!parts.keepStatus && statusIcon_) first_->remove(*std::exchange(statusIcon_, nullptr));
  // The boxes own these managed widgets and removal may delete them, so exchange() clears the
  // member in the same step and no stale pointer is left.
  if (!parts.keepAvatar && avatar_) content_->remove(*std::exchange(avatar_, nullptr));
  if (!parts.keepSubtitle && subtitle_) second_->remove(*std::exchange(subtitle_, nullptr));
  if (!parts.keepTrailing && trailing_) second_->remove(*std::exchange(trailing_, nullptr));
  place(parts);
}

// Null widget parts leave the row as it is, while the texts describe the whole state: an empty
// time removes the label and an empty leading icon hides the icon.
void ConvRow::place(ConvRowParts& parts) {
  if (parts.avatar != nullptr) {
    avatar_ = Gtk::manage(parts.avatar);
    content_->pack_start(*avatar_, Gtk::PACK_SHRINK);
    // pack_start() appends, so an avatar that comes with a rewrite would otherwise land after the
    // text lines.
    content_->reorder_child(*avatar_, 0);
    avatar_->show_all();
  }
  // Made once and hidden when the row shows a chat without it.
  if (!parts.leadingIcon.empty() && leadingIcon_ == nullptr) {
    leadingIcon_ = Gtk::make_managed<KvIcon>(parts.leadingIcon, 15, KvRole::secondary);
    leadingIcon_->set_margin_end(5);
    // Keeps the constructor's show_all() away from the icon; its visibility is set further down
    // from whether a name was given.
    leadingIcon_->set_no_show_all(true);
    group_->pack_start(*leadingIcon_, Gtk::PACK_SHRINK);
    group_->reorder_child(*leadingIcon_, 0);
  }
  if (leadingIcon_ != nullptr && !parts.leadingIcon.empty() && leadingIcon_->get_text() != parts.leadingIcon)
    leadingIcon_->setIcon(parts.leadingIcon);
  // Visible has to be the opposite of empty, so equal values mean a change is due. A new icon is
  // hidden (false) and its name is not empty (false): they match, and it gets shown.
  if (leadingIcon_ != nullptr && leadingIcon_->get_visible() == parts.leadingIcon.empty())
    leadingIcon_->set_visible(!parts.leadingIcon.empty());
  placeMarks(parts);
  if (parts.statusIcon != nullptr) {
    statusIcon_ = Gtk::manage(parts.statusIcon);
    statusIcon_->set_margin_start(6);
    statusIcon_->set_margin_end(3);
    statusIcon_->set_valign(Gtk::ALIGN_CENTER);
    first_->pack_start(*statusIcon_, Gtk::PACK_SHRINK);
    // Position 1 is right after group_, which puts the icon before the time even when a time label
    // is already packed.
    first_->reorder_child(*statusIcon_, 1);
    statusIcon_->show_all();
  }
  if (parts.time.empty() && time_ != nullptr) {
    first_->remove(*time_);
    time_ = nullptr;
  } else if (!parts.time.empty() && time_ == nullptr) {
    time_ = Gtk::make_managed<KvLabel>(parts.time, brand::kvTabular({.color = KvRole::secondary, .fontSize = 11}));
    time_->set_margin_start(6);
    time_->get_style_context()->add_class("kv-conv-time");
    first_->pack_start(*time_, Gtk::PACK_SHRINK);
    time_->show();
  } else if (time_ != nullptr && time_->get_text() != parts.time) {
    time_->set_text(parts.time);
  }
  if (parts.subtitle != nullptr) {
    subtitle_ = Gtk::manage(parts.subtitle);
    // The subtitle's own style wins; plain labels get the row's.
    if (auto* label = dynamic_cast<Gtk::Label*>(subtitle_); label != nullptr && !dynamic_cast<KvLabel*>(label)) {
      label->set_ellipsize(Pango::ELLIPSIZE_END);
      label->set_lines(1);
      label->set_xalign(0);
      label->get_style_context()->add_class("kv-c-secondary");
    }
    subtitle_->set_halign(Gtk::ALIGN_FILL);
    second_->pack_start(*subtitle_, Gtk::PACK_EXPAND_WIDGET);
    // A trailing part kept by a rewrite is already in second_, so the new subtitle has to be moved
    // in front of it.
    second_->reorder_child(*subtitle_, 0);
    subtitle_->show_all();
  }
  if (parts.trailing != nullptr) {
    trailing_ = Gtk::manage(parts.trailing);
    trailing_->set_margin_start(6);
    trailing_->set_valign(Gtk::ALIGN_CENTER);
    second_->pack_start(*trailing_, Gtk::PACK_SHRINK);
    trailing_->show_all();
  }
}

// Reuses marks by name: those asked for move from marks_ to `order`, lacking ones are made, and
// what stays in marks_ is the hidden rest. With a, b, c made and c, a asked for, the new order is
// c, a, b with `shown` at 2.
void ConvRow::placeMarks(const ConvRowParts& parts) {
  std::vector<std::pair<std::string, Gtk::Widget*>> order;
  for (const std::string& name : parts.marks) {
    auto it = std::find_if(marks_.begin(), marks_.end(), [&](const auto& m) { return m.first == name; });
    if (it != marks_.end()) {
      order.push_back(*it);
      marks_.erase(it);
      continue;
    }
    Gtk::Widget* w = parts.makeMark ? parts.makeMark(name) : nullptr;
    // A name without a widget is not recorded, so the next rewrite that lists it asks makeMark
    // again.
    if (w == nullptr) continue;
    w->set_margin_start(5);
    w->set_valign(Gtk::ALIGN_CENTER);
    w->set_no_show_all(true);
    group_->pack_start(*Gtk::manage(w), Gtk::PACK_SHRINK);
    order.emplace_back(name, w);
  }
  const size_t shown = order.size();
  for (auto& m : marks_) order.push_back(m);
  marks_ = std::move(order);
  // After the title, the shown marks in the order asked, then the hidden ones.
  const std::vector<Gtk::Widget*> children = group_->get_children();
  const auto title = std::find(children.begin(), children.end(), title_);
  const int base = int(title - children.begin()) + 1;
  for (size_t k = 0; k < marks_.size(); ++k) {
    Gtk::Widget* w = marks_[k].second;
    const size_t at = size_t(base) + k;
    if (at >= children.size() || children[at] != w) group_->reorder_child(*w, base + int(k));
    if (k < shown) {
      if (!w->get_visible()) {
        // Kept out of any show_all around it: a hidden mark stays hidden.
        w->set_no_show_all(false);
        w->show_all();
        w->set_no_show_all(true);
      }
    } else if (w->get_visible()) {
      w->hide();
    }
  }
}

bool ConvRow::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (pinned_) {
    // Painted before the base class draws, so the row's content lies on top. The palette is read
    // at each draw.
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
  // The handlers and the tick callback hold a bare `this`, so both must be gone before the dot is.
  for (auto& c : watch_) c.disconnect();
  stop();
}

// One cycle is 1800 ms. At 0 t is 0 and the opacity 1, at 900 t is 1 and the opacity 0.35; 450 and
// 1350 both give t = 0.5, so the way back mirrors the way there.
double ConnDot::opacityAt(double elapsedMs) {
  const double phase = std::fmod(elapsedMs, 1800.0);
  const double t = phase <= 900 ? phase / 900 : (1800 - phase) / 900;
  return 1 - 0.65 * kPulse.at(t);
}

void ConnDot::on_map() {
  // The base handler marks the widget as mapped, which follow() tests, so it runs first.
  Gtk::DrawingArea::on_map();
  follow();
}

void ConnDot::on_unmap() {
  stop();
  Gtk::DrawingArea::on_unmap();
}

// Brings the animation in line with the current state, whatever event called it. With motion off
// the dot is reset to full opacity, so it does not freeze half faded.
void ConnDot::follow() {
  if (motion::off(*this)) {
    stop();
    opacity_ = 1;
    queue_draw();
    return;
  }
  // A second signal must not add a second callback, and an unmapped dot waits for on_map().
  if (tickId_ != 0 || !get_mapped()) return;
  // Each start begins a new cycle at full opacity. The phase comes from elapsed time and not from
  // a frame count, so skipped frames do not slow the pulse.
  startUs_ = kv_clock::monotonicUs();
  tickId_ = gtk_widget_add_tick_callback(
      GTK_WIDGET(gobj()),
      guarded::callback<[](GtkWidget*, GdkFrameClock*, gpointer self) -> gboolean {
        auto* dot = static_cast<ConnDot*>(self);
        dot->opacity_ = opacityAt(double(kv_clock::monotonicUs() - dot->startUs_) / 1000.0);
        dot->queue_draw();
        return G_SOURCE_CONTINUE;
      }>,
      this, nullptr);
}

void ConnDot::stop() {
  if (tickId_ != 0) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), tickId_);
  // Zero stands for no callback, which makes a repeated stop() harmless and lets follow() start
  // again.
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
