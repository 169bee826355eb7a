/*
 * Shows the points of a delivery on a map, or a panel with the destination and a navigation button
 * while no map can be shown, or nothing when there are no points. New points, a new theme and a
 * new scale factor lead to drawPins(), which has the shared state make the pin images. The state's
 * changed signal and the map's readiness lead to rebuild(), which picks one of these modes and
 * replaces the content only when it has to.
 */
#include "shared/maps/delivery_map.h"

#include <glibmm/main.h>

#include "map_view/tencent_map_widget.h"
#include "shared/kit/kv_style.h"
#include "shared/maps/map_boot.h"
#include "shared/maps/map_ui.h"
#include "shared/maps/nav_launcher.h"

namespace {

constexpr const char* kNoMap = "这个平台没有地图组件";

// A tonal button: the accent's soft tone behind an icon and a label in the accent.
Gtk::Widget* tonalButton(const std::string& icon, const std::string& text, std::function<void()> onTap) {
  auto* face = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  face->get_style_context()->add_class("kv-bg-accent-soft");
  // The radius is half the 40 px height, which makes the ends round.
  kv_style::setLocalCss(*face, "border-radius: 20px; padding: 0 20px; min-height: 40px;");
  auto* glyph = Gtk::make_managed<KvIcon>(icon, 18, KvRole::accent);
  glyph->set_valign(Gtk::ALIGN_CENTER);
  face->pack_start(*glyph, false, false);
  auto* label = Gtk::make_managed<KvLabel>(text, brand::kvSans(14, {KvRole::accent, 600, {}}));
  label->set_valign(Gtk::ALIGN_CENTER);
  face->pack_start(*label, false, false);
  auto* tap = Gtk::make_managed<KvTap>(std::move(onTap));
  kv_style::setLocalCss(*tap, "border-radius: 20px;");
  tap->get_style_context()->add_class("delivery-map-open");
  tap->add(*face);
  tap->set_halign(Gtk::ALIGN_CENTER);
  return tap;
}

}  // namespace

DeliveryMapView::DeliveryMapView(std::vector<MapPoint> points)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), state_(std::make_shared<DeliveryMapState>(std::move(points))) {
  get_style_context()->add_class("delivery-map");
  // These lambdas capture `this` and are not tracked by sigc, so the connections are kept for the
  // destructor to cut.
  ready_ = map_boot::onReadyChanged([this] { rebuild(); });
  theme_ = kv_style::themeChanged().connect([this] { drawPins(); });
  changed_ = state_->changed.connect([this] { rebuild(); });
  property_scale_factor().signal_changed().connect([this] { drawPins(); });
  rebuild();
}

DeliveryMapView::~DeliveryMapView() {
  ready_.disconnect();
  theme_.disconnect();
  changed_.disconnect();
  state_->unmount();
}

// The state's answer decides whether the pins are drawn again. Before the view is realized
// drawPins() does nothing, and the idle call from on_realize() makes up for it.
void DeliveryMapView::setPoints(std::vector<MapPoint> points) {
  if (state_->setPoints(std::move(points))) drawPins();
}

void DeliveryMapView::on_realize() {
  Gtk::Box::on_realize();
  // Drawn once the view is placed; the rebuild that follows must not run inside realize.
  idle::once(life_.guard(), [this] {
    if (state_->mounted()) drawPins();
  });
}

// Pins are made for one palette and one scale factor, which is why changes of either come back
// here. Before realize, or without points, the call has no effect.
void DeliveryMapView::drawPins() {
  if (!get_realized() || state_->points().empty()) return;
  const KvColors& palette = kv_style::paletteOf(*this);
  detach(state_->buildPins(palette.surface, palette.ink, double(get_scale_factor())));
}

// Picks the mode from the state and leaves the widgets alone when it can. The map needs both its
// component and the pins to be ready; until then the panel stands in.
void DeliveryMapView::rebuild() {
  const Mode want = state_->points().empty()                         ? Mode::empty
                    : map_boot::ready() && state_->pinsReady() ? Mode::map
                                                                     : Mode::fallback;
  const MapPoint* target = state_->target();
  const std::string targetText = target ? target->label : "";
  if (want == mode_) {
    // The map keeps its native view and takes the new pins and line; the panel is
    // redrawn only when its destination changed.
    if (want == Mode::map) map_->setInputs(state_->mapInputs());
    // In an unchanged mode only a panel with a new destination goes on: "A" shown and "A" wanted
    // returns, while "B" rebuilds.
    if (want != Mode::fallback || targetText == shownTarget_) return;
  }
  mode_ = want;
  // Cleared before the children go, since the map widget is one of their descendants and the
  // pointer would dangle.
  map_ = nullptr;
  kvClear(*this);
  switch (want) {
    case Mode::empty:
      return;  // nothing in it: no size of its own
    case Mode::fallback:
      shownTarget_ = targetText;
      pack_start(*fallback(), true, true);
      break;
    case Mode::map:
      pack_start(*mapStack(), true, true);
      break;
    case Mode::none:
      break;
  }
  show_all_children();
}

Gtk::Widget* DeliveryMapView::fallback() {
  auto* panel = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  panel->get_style_context()->add_class("kv-bg-raised");
  panel->get_style_context()->add_class("delivery-map-fallback");
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  col->set_valign(Gtk::ALIGN_CENTER);
  col->set_halign(Gtk::ALIGN_CENTER);
  col->property_margin() = 18;
  auto* icon = Gtk::make_managed<KvIcon>("map", 30, KvRole::tertiary, true);
  icon->set_halign(Gtk::ALIGN_CENTER);
  col->pack_start(*icon, false, false);
  col->pack_start(*kvGap(8), false, false);
  auto* note = Gtk::make_managed<KvLabel>(kNoMap, brand::kvSans(13, {KvRole::secondary}));
  note->align(0.5);
  col->pack_start(*note, false, false);
  // Without a destination the panel ends after the note, with no button.
  if (const MapPoint* target = state_->target()) {
    col->pack_start(*kvGap(4), false, false);
    auto* label = Gtk::make_managed<KvLabel>(target->label, brand::kvSans(12.5, {KvRole::ink}));
    label->lines(2).align(0.5);
    label->get_style_context()->add_class("delivery-map-target");
    col->pack_start(*label, false, false);
    col->pack_start(*kvGap(12), false, false);
    // Copied for the tap: `target` points to data of the state, and setPoints() may replace that
    // before the button is used.
    const std::string name = target->label;
    const double lat = target->lat, lng = target->lng;
    col->pack_start(*tonalButton("navigation", "用手机地图打开", [this, name, lat, lng] {
      detach(nav_launcher::navigateTo(*this, name, lat, lng));
    }),
                    false, false);
  }
  panel->pack_start(*col, true, true);
  return panel;
}

// Sets map_ as well as returning the stack. rebuild() depends on that pointer when it later passes
// new inputs to a map already on screen.
Gtk::Widget* DeliveryMapView::mapStack() {
  auto* stack = Gtk::make_managed<Gtk::Overlay>();
  map_ = Gtk::make_managed<map_view::TencentMap>(state_->mapInputs());
  stack->add(*map_);
  map_ui::addAttribution(*stack, brand::kvSans(9, {KvColor::hex(0x000000, 97)}));
  return stack;
}
