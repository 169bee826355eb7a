/*
 * Builds and paints the widgets laid over the picture, from single labels and buttons to the body
 * of a side panel. The custom-drawn types paint their own background first and then let the base
 * class draw the children on top. Panel rows arrive as plain Section and Entry data; each entry
 * becomes a button whose click closes the panel and then runs the entry's action. Child widgets
 * are managed, so the container they are packed into owns them.
 */
#include "app/video/player/player_bars.h"

#include <cmath>

#include "app/video/player/controls_state.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/wrap_box.h"

namespace video {

namespace {


// The radius is capped at half the shorter side so that opposite corners never overlap: a pill 30
// px high asked for radius 18 gets 15 and ends in half circles.
void roundRect(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h, double r) {
  brand_paint::roundedRect(cr->cobj(), 0, 0, w, h, std::min(r, std::min(w, h) / 2));
}

}  // namespace

KvLabel* playerLabel(const std::string& text, double size, int weight, double alpha) {
  TextStyle style;
  style.size = size;
  style.weight = weight;
  style.color = kPlayerWhite.withAlpha(alpha);
  auto* l = Gtk::make_managed<KvLabel>(text, style);
  l->oneLine();
  return l;
}

PlayerIconButton::PlayerIconButton(const std::string& icon, const std::string& tooltip, std::function<void()> onTap,
                                   double size) {
  get_style_context()->add_class("player-icon-button");
  set_relief(Gtk::RELIEF_NONE);
  set_size_request(40, 40);
  set_focus_on_click(false);
  icon_ = Gtk::make_managed<KvIcon>(icon, size, kPlayerWhite);
  add(*icon_);
  setIcon(icon, tooltip);
  // This test has to come before the std::move below, after which onTap can no longer be relied on
  // to say whether an action was given.
  set_sensitive(bool(onTap));
  if (onTap) signal_clicked().connect(std::move(onTap));
  show_all();
}

// The tooltip doubles as the accessible name, because an icon has no text that a screen reader
// could use. The constructor calls this too, so icon_ must be set by then.
void PlayerIconButton::setIcon(const std::string& icon, const std::string& tooltip) {
  icon_->setIcon(icon);
  set_tooltip_text(tooltip);
  get_accessible()->set_name(tooltip);
}

PlayerTextButton::PlayerTextButton(const std::string& label, std::function<void()> onTap) {
  get_style_context()->add_class("player-text-button");
  set_relief(Gtk::RELIEF_NONE);
  set_focus_on_click(false);
  label_ = playerLabel(label, 13, 600);
  label_->set_margin_start(8);
  label_->set_margin_end(8);
  label_->set_margin_top(10);
  label_->set_margin_bottom(10);
  add(*label_);
  if (onTap) signal_clicked().connect(std::move(onTap));
  show_all();
}

void PlayerTextButton::setLabel(const std::string& label) { label_->set_text(label); }

PlayerPill::PlayerPill(Gtk::Widget& child) {
  get_style_context()->add_class("player-pill");
  set_app_paintable(true);
  child.set_margin_start(12);
  child.set_margin_end(12);
  child.set_margin_top(6);
  child.set_margin_bottom(6);
  add(child);
  show_all();
}

bool PlayerPill::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The fill goes down before Gtk::Bin::on_draw; in the other order the translucent black would
  // cover the child.
  roundRect(cr, get_allocated_width(), get_allocated_height(), 18);
  cr->set_source_rgba(0, 0, 0, 0.62);
  cr->fill();
  return Gtk::Bin::on_draw(cr);
}

void PlayerFade::setShown(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  const double from = get_opacity();
  // The child is mapped before it fades in, or the fade would run unseen; on the way out it stays
  // until the tween is done.
  if (shown) set_child_visible(true);
  tween_.start(*this, tween::Ms(200), [this, from](double t) { set_opacity(from + ((shown_ ? 1.0 : 0.0) - from) * t); },
               [this] {
                 // Faded out: gone for input too.
                 if (!shown_) set_child_visible(false);
               });
}

BarBackground::BarBackground(bool top) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), top_(top) {
  get_style_context()->add_class("player-bar-gradient");
  set_app_paintable(true);
}

bool BarBackground::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double h = get_allocated_height();
  // The gradient starts at the bar's outer edge, so stop 0, the dark one, lies at y = 0 for the
  // top bar and at y = h for the bottom bar.
  auto g = Cairo::LinearGradient::create(0, top_ ? 0 : h, 0, top_ ? h : 0);
  g->add_color_stop_rgba(0, 0, 0, 0, top_ ? 0.6 : 0.65);
  g->add_color_stop_rgba(1, 0, 0, 0, 0);
  cr->set_source(g);
  cr->paint();
  return Gtk::Box::on_draw(cr);
}

namespace player_bars {

namespace {

// A chip or option: the entry's look; a tap closes the panel, then runs the entry.
Gtk::Button* entryButton(const Entry& e, bool chip, const std::function<void()>& close) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_focus_on_click(false);
  b->get_style_context()->add_class(chip ? "player-chip" : "player-option");
  kv_style::setClass(*b, "selected", e.selected);
  // Only a selected option turns semi-bold; a chip keeps weight 400 and so the same width whether
  // selected or not.
  auto* label = playerLabel(e.label, chip ? 12 : 13, e.selected && !chip ? 600 : 400);
  if (e.selected) label->setStyle(label->style().withColor(kPlayerAccentColor));
  if (chip) {
    label->set_margin_start(10);
    label->set_margin_end(10);
    label->set_margin_top(6);
    label->set_margin_bottom(6);
    kv_style::setLocalCss(*b, std::string("border-radius: 8px; padding: 0; background: none; border: 1px solid ") +
                                  (e.selected ? "rgb(224,138,107)" : "rgba(255,255,255,0.3)"));
    b->add(*label);
  } else {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_margin_start(16);
    row->set_margin_end(16);
    row->set_margin_top(10);
    row->set_margin_bottom(10);
    // The label takes the spare width, which pushes the note to the right edge.
    label->set_hexpand(true);
    label->set_xalign(0);
    row->pack_start(*label, true, true);
    if (!e.note.empty()) row->pack_end(*playerLabel(e.note, 11, 400, 0.6), false, false);
    kv_style::setLocalCss(*b, "padding: 0; border-radius: 0; background: none; border: none");
    b->add(*row);
  }
  // The action is copied because e refers to an element of the caller's list, which may be gone by
  // the time of the click.
  auto run = e.run;
  b->signal_clicked().connect([close, run] {
    // Closing comes first: an action that opens another panel would otherwise have it closed again
    // at once.
    close();
    if (run) run();
  });
  return b;
}

}  // namespace

// The column is returned without a parent, so the caller has to add it to a container, which then
// owns it.
Gtk::Widget* panelContent(const std::vector<Section>& sections, const std::function<void()>& close) {
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  col->get_style_context()->add_class("player-panel-body");
  for (const Section& s : sections) {
    if (!s.header.empty()) {
      auto* h = playerLabel(s.header, 12, 400, 0.6);
      h->set_xalign(0);
      h->set_margin_start(16);
      h->set_margin_end(16);
      h->set_margin_top(14);
      h->set_margin_bottom(6);
      col->pack_start(*h, false, false);
    } else {
      // A section without a header still gets 6 px, which keeps its first row off the section
      // above.
      auto* gap = Gtk::make_managed<Gtk::Box>();
      gap->set_size_request(-1, 6);
      col->pack_start(*gap, false, false);
    }
    if (s.chips) {
      auto* wrap = Gtk::make_managed<KvWrapBox>(8);
      wrap->set_margin_start(16);
      wrap->set_margin_end(16);
      for (const Entry& e : s.entries) wrap->pack_start(*entryButton(e, true, close), false, false);
      col->pack_start(*wrap, false, false);
    } else {
      for (const Entry& e : s.entries) col->pack_start(*entryButton(e, false, close), false, false);
    }
  }
  auto* end = Gtk::make_managed<Gtk::Box>();
  end->set_size_request(-1, 12);
  col->pack_start(*end, false, false);
  col->show_all();
  return col;
}

}  // namespace player_bars

}  // namespace video
