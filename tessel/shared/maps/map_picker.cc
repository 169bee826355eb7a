/*
 * Builds the place picker page and redraws it from a shared MapPickerState. User actions go to the
 * state, which emits changed; the page then schedules one redraw that rebuilds the nearby rows and
 * suggestions from the state's current values. The map area is handled apart, because rebuilding
 * it would throw away the live map. Naming of the starting point waits for the first draw, and
 * confirm() ends the page by closing the result that open() shares with it.
 */
#include "shared/maps/map_picker.h"

#include <glibmm/main.h>

#include "map_view/tencent_map_widget.h"
#include "runtime/overlay.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_context.h"
#include "shared/kit/page_kit.h"
#include "shared/maps/city_picker.h"
#include "shared/maps/coord_utils.h"
#include "shared/maps/map_boot.h"
#include "shared/maps/map_ui.h"
#include "shared/maps/place_search_field.h"

using map_ui::centred;
using map_ui::make;

namespace {

KvPageOpts pageOpts() {
  KvPageOpts o;
  o.appBar = page_kit::backBar("在地图上选位置");
  o.maxWidth = 1440;
  o.extendBody = false;
  return o;
}

}  // namespace

// The base gets a new vertical box as its body, and column_ is that body seen as a Gtk::Box again.
// The cast holds as long as the scaffold is given a box here.
MapPickerPage::MapPickerPage(std::shared_ptr<MapPickerState> state, Returns<PickedPlace> result)
    : KvPageScaffold(*make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL), pageOpts()),
      state_(std::move(state)),
      result_(result),
      column_(static_cast<Gtk::Box&>(body())) {
  get_style_context()->add_class("map-picker");

  // The search row: the city chip, then the field.
  auto* search = make<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  search->set_margin_start(12);
  search->set_margin_end(16);
  search->set_margin_top(4);
  search->set_margin_bottom(10);
  KvCityChipOpts chip;
  chip.city = state_->city();
  chip.cities = state_->params().cities;
  // chip_ and field_ are read when the callback runs, not when it is made, so the chip must not
  // report a change before both are assigned below. The field's text goes along so that a typed
  // keyword can be searched again in the new city.
  chip.onChanged = [this](const std::string& city) {
    chip_->setCity(city);
    state_->cityChanged(city, field_->text());
  };
  chip_ = make<KvCityChip>(std::move(chip));
  chip_->set_valign(Gtk::ALIGN_CENTER);
  search->pack_start(*chip_, false, false);
  field_ = make<PlaceSearchField>("搜地点名、路名、小区名", true);
  field_->onChanged([s = state_](const std::string& text) { s->searchChanged(text); });
  field_->onCleared([s = state_] { s->clearSuggestions(); });
  search->pack_start(*field_, true, true);
  column_.pack_start(*search, false, false);

  // The middle: the map area over the nearby list, halves exactly; suggestions on top.
  halves_.set_homogeneous(true);
  mapArea_.get_style_context()->add_class("map-picker-map");
  halves_.pack_start(mapArea_, true, true);
  nearbyScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  nearbyScroll_.add(nearby_);
  nearby_.get_style_context()->add_class("map-picker-nearby");
  halves_.pack_start(nearbyScroll_, true, true);
  middle_.add(halves_);
  tipsScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The suggestions are as tall as their rows ask for, up to the maximum that the size handler
  // below sets.
  tipsScroll_.set_propagate_natural_height(true);
  tipsScroll_.set_valign(Gtk::ALIGN_START);
  tipsScroll_.add(tips_);
  tips_.get_style_context()->add_class("kv-bg-surface");
  tips_.get_style_context()->add_class("map-picker-tips");
  kv_style::setLocalCss(tips_, "box-shadow: 0 4px 12px rgba(0,0,0,0.14);");
  middle_.add_overlay(tipsScroll_);
  // Caps the suggestions at the height of the middle area: with 500 available, a list of 800
  // scrolls within 500. The limit is written when it differs, since setting it on each allocation
  // could ask for yet another layout.
  middle_.signal_size_allocate().connect([this](Gtk::Allocation& a) {
    if (tipsScroll_.get_max_content_height() != a.get_height()) tipsScroll_.set_max_content_height(a.get_height());
  });
  column_.pack_start(middle_, true, true);

  // The confirm area.
  confirm_ = kvButton("就选这里", "filled", [this] { confirm(); });
  confirm_->get_style_context()->add_class("map-picker-confirm");
  confirm_->set_margin_start(16);
  confirm_->set_margin_end(16);
  confirm_->set_margin_top(10);
  confirm_->set_margin_bottom(16);
  column_.pack_start(*confirm_, false, false);

  // The member slot is tied to the widget's lifetime by sigc, and it schedules instead of
  // redrawing at once, so several changes in one event can share a redraw.
  state_->changed.connect(sigc::mem_fun(*this, &MapPickerPage::scheduleRedraw));
  state_->snack.connect([this](const std::string& text) {
    // A message that arrives while the page is not on screen is dropped, not kept for later.
    if (!get_mapped()) return;
    overlay::SnackOptions o;
    o.duration = overlay::Ms(4000);
    if (auto* host = overlay::of(*this)) host->showSnackbar(text, o);
  });
  // The lambda holds a bare this, which sigc cannot track, so the connection is kept and cut in
  // the destructor.
  ready_ = map_boot::onReadyChanged([this] { redrawMapArea(); });
  // The starting point is named once the first frame is on screen.
  signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>&) {
        // Drawing happens many times and started_ lets the first one through. The start is put off
        // to an idle callback so that no request begins inside the draw handler, and the weak
        // pointer covers a page closed before the callback runs.
        if (!started_) {
          started_ = true;
          std::weak_ptr<ScreenState> weak = state_;
          Glib::signal_idle().connect_once([weak] {
            if (auto s = std::static_pointer_cast<MapPickerState>(weak.lock()); s && s->mounted()) s->start();
          });
        }
        // False lets drawing go on to the widget's own handler; true would stop it and leave the
        // page unpainted.
        return false;
      },
      false);
  // Called directly because redraw() touches the map area only once a map shows; without this call
  // the no-map panel would not be built.
  redrawMapArea();
  redraw();
  column_.show_all();
}

MapPickerPage::~MapPickerPage() {
  ready_.disconnect();
  // Requests may still be running. Their coroutines hold the state alive and test mounted() after
  // waiting, so this is what makes them stop before changing it.
  state_->unmount();
}

// The state decides what is handed back: the picked row if there is one, else the point under the
// pin.
void MapPickerPage::confirm() { result_.close(state_->result()); }

void MapPickerPage::scheduleRedraw() {
  redraw_.schedule();
}

void MapPickerPage::redraw() {
  redrawNearby();
  redrawSuggestions();
  confirm_->set_label(state_->confirmLabel());
  // The no-map panel shows nothing that depends on the state, so it needs no refresh.
  if (mapShown_) redrawMapArea();
}

void MapPickerPage::redrawMapArea() {
  const bool withMap = map_boot::ready();
  // A filled area is rebuilt only when the ready flag has changed sides. Otherwise the locate
  // button's face is switched and the map keeps its camera and controller.
  if (!mapArea_.get_children().empty() && withMap == mapShown_) {
    if (locateFace_ != nullptr) locateFace_->set_visible_child(state_->locating() ? "spinner" : "icon");
    return;
  }
  kvClear(mapArea_);
  // The stack went with the cleared children. The pointer must be null before the no-map branch
  // returns, because later calls test it.
  locateFace_ = nullptr;
  mapShown_ = withMap;
  if (!withMap) {
    auto* box = make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    box->get_style_context()->add_class("kv-bg-raised");
    box->get_style_context()->add_class("map-picker-no-map");
    auto* text = make<KvLabel>("这个平台没有地图组件,\n请直接用上方搜索选地址", brand::kvSans(14, {KvRole::secondary}));
    text->align(0.5);
    box->pack_start(*centred(text, 0), true, true);
    mapArea_.pack_start(*box, true, true);
    mapArea_.show_all();
    return;
  }
  auto* stack = make<Gtk::Overlay>();
  // The inputs are taken from the state at this moment, so a map built later opens on the current
  // centre and not on the initial one.
  stack->add(*make<map_view::TencentMap>(state_->mapInputs()));
  // The pin's point marks the centre: lifted by 34 over the middle.
  auto* pin = make<KvIcon>("place", 40, KvRole::accent);
  pin->get_style_context()->add_class("map-picker-pin");
  pin->set_halign(Gtk::ALIGN_CENTER);
  pin->set_valign(Gtk::ALIGN_CENTER);
  // The margin counts in the height being centred, so 68 below raises the icon by half of that,
  // 34.
  pin->set_margin_bottom(68);
  stack->add_overlay(*pin);
  // Without pass-through, a drag that begins on the pin would not reach the map beneath it.
  stack->set_overlay_pass_through(*pin, true);

  locateFace_ = make<Gtk::Stack>();
  auto* spinner = make<Gtk::Spinner>();
  spinner->set_size_request(18, 18);
  spinner->start();
  // The two child names must match the strings used wherever the visible child is set.
  locateFace_->add(*spinner, "spinner");
  locateFace_->add(*make<KvIcon>("my_location", 22, KvRole::accent), "icon");
  // A round raised button in the surface colour.
  auto* face = make<Gtk::Box>();
  face->get_style_context()->add_class("kv-bg-surface");
  kv_style::setLocalCss(*face, "border-radius: 22px; min-width: 44px; min-height: 44px;");
  locateFace_->set_halign(Gtk::ALIGN_CENTER);
  locateFace_->set_valign(Gtk::ALIGN_CENTER);
  face->set_center_widget(*locateFace_);
  // The task runs detached. Tapping again while it runs does nothing, as locate() returns at once
  // when already locating.
  auto* locate = make<KvTap>([s = state_] { detach(s->locate()); });
  locate->get_style_context()->add_class("map-picker-locate");
  kv_style::setLocalCss(*locate, "border-radius: 22px; box-shadow: 0 2px 6px rgba(0,0,0,0.2);");
  locate->add(*face);
  locate->set_halign(Gtk::ALIGN_END);
  locate->set_valign(Gtk::ALIGN_END);
  locate->set_margin_end(12);
  locate->set_margin_bottom(24);
  stack->add_overlay(*locate);

  map_ui::addAttribution(*stack, brand::kvSans(9, {KvRole::secondary}));
  mapArea_.pack_start(*stack, true, true);
  mapArea_.show_all();
  // Has to follow show_all(), because a Gtk::Stack switches only to a child that is itself
  // visible.
  locateFace_->set_visible_child(state_->locating() ? "spinner" : "icon");
}

// Builds one tappable row and leaves packing to the caller. An empty subtitle or distance adds no
// label, so the title is centred alone. Selection shows in three places that must agree: the radio
// mark, the title's style and the CSS class.
Gtk::Widget* MapPickerPage::placeRow(const std::string& title, const std::string& subtitle,
                                     const std::string& distance, bool selected, std::function<void()> onTap) {
  auto* row = make<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->set_margin_start(16);
  row->set_margin_end(16);
  row->set_margin_top(10);
  row->set_margin_bottom(10);
  row->pack_start(*map_ui::radio(selected), false, false);
  auto* col = make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  col->set_valign(Gtk::ALIGN_CENTER);
  auto* name = make<KvLabel>(title, selected ? brand::kvSans(14.5, {KvRole::accent, 600, {}})
                                             : brand::kvSans(14.5, {KvRole::ink}));
  name->oneLine().align(0);
  col->pack_start(*name, false, false);
  if (!subtitle.empty()) {
    auto* sub = make<KvLabel>(subtitle, brand::kvSans(12, {KvRole::secondary}));
    sub->oneLine().align(0);
    col->pack_start(*sub, false, false);
  }
  row->pack_start(*col, true, true);
  if (!distance.empty()) {
    auto* d = make<KvLabel>(distance, brand::kvFigure(12.5, {KvRole::secondary}));
    d->set_valign(Gtk::ALIGN_CENTER);
    row->pack_end(*d, false, false);
  }
  auto* tap = make<KvTap>(std::move(onTap));
  tap->get_style_context()->add_class(selected ? "map-picker-row-selected" : "map-picker-row");
  tap->add(*row);
  return tap;
}

void MapPickerPage::redrawNearby() {
  kvClear(nearby_);
  const auto& places = state_->nearby();
  // The spinner stands in only while there is nothing to list. When the centre moves, the earlier
  // rows stay until new ones arrive, so the list does not blink empty.
  if (state_->resolving() && places.empty()) {
    nearby_.pack_start(*map_ui::spinner(), true, true);
    nearby_.show_all();
    return;
  }
  const std::string pinTitle = state_->name().empty() ? "图钉当前位置" : state_->name();
  // The pin's own row comes first and is selected while no listed place is picked; tapping it
  // drops the pick.
  nearby_.pack_start(*placeRow(pinTitle, state_->address(), "", !state_->picked(), [s = state_] { s->pickPin(); }),
                     false, false);
  if (!places.empty()) {
    auto* heading = make<KvLabel>("周边地点", brand::kvSans(12.5, {KvRole::secondary}));
    heading->align(0);
    heading->set_margin_start(16);
    heading->set_margin_top(6);
    heading->set_margin_bottom(2);
    nearby_.pack_start(*heading, false, false);
    for (const auto& p : places) {
      // The row captures its place by value, since the state may replace the nearby list while the
      // row still stands.
      nearby_.pack_start(*placeRow(p.name, p.address, coord_utils::distanceLabelShort(double(p.distanceM)),
                                   state_->isPicked(p), [s = state_, p] { s->pick(p); }),
                         false, false);
    }
  } else if (!state_->resolving()) {
    auto* none = make<KvLabel>("这附近没找到可选的地点,拖动地图试试", brand::kvSans(13, {KvRole::secondary}));
    nearby_.pack_start(*centred(none, 20), false, false);
  }
  nearby_.show_all();
}

void MapPickerPage::redrawSuggestions() {
  kvClear(tips_);
  const auto& tips = state_->suggestions();
  tipsScroll_.set_visible(!tips.empty());
  for (size_t i = 0; i < tips.size(); ++i) {
    // Dividers go between rows: three suggestions get two.
    if (i > 0) tips_.pack_start(*kvDivider(), false, false);
    const models::PoiTip& tip = tips[i];
    auto* row = make<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    row->set_margin_start(16);
    row->set_margin_end(16);
    row->set_margin_top(10);
    row->set_margin_bottom(10);
    auto* icon = make<KvIcon>("place", 20, KvRole::secondary, true);
    icon->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*icon, false, false);
    auto* col = make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* name = make<KvLabel>(tip.name, brand::kvSans(14.5, {KvRole::ink}));
    name->oneLine().align(0);
    col->pack_start(*name, false, false);
    if (!tip.district.empty()) {
      auto* district = make<KvLabel>(tip.district, brand::kvSans(12, {KvRole::secondary}));
      district->oneLine().align(0);
      col->pack_start(*district, false, false);
    }
    row->pack_start(*col, true, true);
    // The tip is copied into the row because choosing it clears the state's list, which would
    // leave a reference dangling.
    auto* tap = make<KvTap>([this, tip] { chooseTip(tip); });
    tap->get_style_context()->add_class("map-picker-tip");
    tap->add(*row);
    tips_.pack_start(*tap, false, false);
  }
  // Shows the rows but not the scroller around them, so the visibility set above stands.
  tips_.show_all();
}

void MapPickerPage::chooseTip(const models::PoiTip& tip) {
  if (auto* win = dynamic_cast<Gtk::Window*>(get_toplevel())) win->unset_focus();
  // A change reported to searchChanged() would start a new search and reopen the list that
  // gotoTip() clears, hence the quiet setter.
  field_->setTextQuietly(tip.name);
  detach(state_->gotoTip(tip));
}

namespace map_picker {

Task<std::optional<PickedPlace>> open(const PageContext& ctx, MapPickerParams params) {
  // The page and the navigator get the same result, so what confirm() closes it with reaches the
  // awaiting caller.
  Returns<PickedPlace> result;
  auto state = std::make_shared<MapPickerState>(std::move(params), ctx.prefs());
  auto* page = make<MapPickerPage>(state, result);
  return ctx.navigator().push(page, result);
}

}  // namespace map_picker
