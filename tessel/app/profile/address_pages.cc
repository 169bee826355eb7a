/*
 * Builds the GTK pages for the address book and the new-address form on top of their two state
 * objects. Taps and typing go into the state, whose `changed` signal schedules a redraw that reads
 * everything back from it. Chosen addresses travel through Returns: the form closes with the
 * stored address, and the book either passes it on, when it was opened for picking, or reloads.
 * Coroutines here copy what they need before waiting, because the page may be gone when they
 * resume, and the destructors unmount the state so that this can be noticed.
 */
#include "app/profile/address_pages.h"

#include <memory>
#include <vector>

#include "runtime/lazy_list.h"
#include "runtime/navigator.h"
#include "shared/kit/keyed_parts.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"
#include "shared/maps/city_picker.h"
#include "shared/maps/map_picker.h"
#include "shared/maps/place_search_field.h"

using namespace page_kit;
using kit_bits::text;

namespace {

// fab stays null for the form, which has its save button among the fields instead.
KvPageOpts addressBarOpts(const std::string& title, Gtk::Widget* fab = nullptr) {
  KvPageOpts o;
  o.appBar = backBar(title);
  o.fab = fab;
  o.maxWidth = 720;
  return o;
}

// A stock button holding `child` in place of a label.
Gtk::Button* contentButton(Gtk::Widget& child, const std::string& kind) {
  auto* b = make<Gtk::Button>();
  b->get_style_context()->add_class("kv-" + kind);
  // A click leaves the keyboard focus where it was, for instance in a text field.
  b->set_focus_on_click(false);
  b->add(child);
  return b;
}

Gtk::Button* addressFab() {
  auto* inside = row(6);
  inside->pack_start(*make<KvIcon>("add", 20, KvRole::onPrimary), false, false);
  inside->pack_start(*text("新建地址", 14.5, KvRole::onPrimary, 600, 1), false, false);
  auto* b = contentButton(*inside, "filled");
  b->get_style_context()->add_class("address-fab");
  // A show_all on the page must not reveal the button, since redraw() decides when it is visible.
  // The flag also stops show_all at the button itself, so its content is shown separately on the
  // next line.
  b->set_no_show_all(true);
  inside->show_all();
  return b;
}

// A caption over a field.
KvField* addressField(Gtk::Box& col, const std::string& label, const std::string& hint, const std::string& cls) {
  col.pack_start(*text(label, 12, KvRole::secondary, 500, 1), false, false);
  auto* f = make<KvField>(hint);
  f->get_style_context()->add_class(cls);
  col.pack_start(*f, false, false);
  return f;
}

}  // namespace

// ---- _Pill, _TagPicker ----

_Pill::_Pill(const std::string& s, KvInk color) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL) {
  auto* label = text(s, 10.5, color, 600, 1);
  label->set_margin_start(5);
  label->set_margin_end(5);
  label->set_margin_top(1);
  label->set_margin_bottom(1);
  kit_bits::Framed::Look look;
  // The background is the label's own colour at 12 percent opacity, so one colour argument sets
  // both.
  look.fill = color;
  look.fillOpacity = 0.12;
  look.radius = 3;
  auto* framed = make<kit_bits::Framed>(*label, look);
  framed->set_valign(Gtk::ALIGN_CENTER);
  pack_start(*framed, false, false);
  get_style_context()->add_class("address-pill");
}

// Shows the tags as chips for a selection fixed at construction. A tap does not alter the picker;
// it reports the new tag, and the form's redraw then builds another picker from the state.
_TagPicker::_TagPicker(const std::string& tag, std::function<void(const std::string&)> onChanged)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL) {
  get_style_context()->add_class("address-tag-picker");
  auto* label = text("标签", 13.5, KvRole::secondary, 400, 1);
  label->set_valign(Gtk::ALIGN_CENTER);
  label->set_margin_end(14);
  pack_start(*label, false, false);
  for (const char* chip : address_form_state::kTags) {
    KvChipOpts o;
    o.selected = tag == chip;
    // The handler owns copies of the tag and the chip text. With "家" selected, tapping "家" reports
    // an empty tag and tapping "公司" reports "公司".
    o.onTap = [onChanged, tag, chip = std::string(chip)] { onChanged(address_form_state::tagAfterTap(tag, chip)); };
    auto* c = make<KvChip>(chip, o);
    c->set_margin_end(8);
    pack_start(*c, false, false);
  }
}

// ---- the book ----

AddressBookPage::AddressBookPage(const PageContext& ctx, bool picking, Returns<models::Address> result)
    : AddressBookPage(ctx, picking, std::move(result), addressFab()) {}

// The button comes in as a parameter because the base class is built before the members. The
// public constructor makes it once, and it then goes both to the scaffold and to fab_.
AddressBookPage::AddressBookPage(const PageContext& ctx, bool picking, Returns<models::Address> result,
                                 Gtk::Button* fab)
    : KvPageScaffold(*column(), addressBarOpts(picking ? "选择收货地址" : "我的收货地址", fab)),
      ctx_(ctx),
      state_(address_book_state::AddressBookState::create(ctx.api(), picking)),
      result_(std::move(result)),
      fab_(fab) {
  get_style_context()->add_class("address-book");
  fab->signal_clicked().connect([this] { detach(addNew()); });
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->snack.connect([ctx = ctx_](const std::string& m) { ctx.snack(m); });
  // Drawn before the load starts, so the page opens with the spinner.
  redraw();
  detach(state_->load());
}

// Running coroutines can keep the state alive after the page, while the `changed` handler holds a
// bare pointer to the page. Unmounting is what keeps them apart: load() and afterAction() emit
// only while mounted, and any new emit after a wait needs the same check.
AddressBookPage::~AddressBookPage() { state_->unmount(); }

// Builds one address in either of two forms. While picking, the whole row is a tap target that
// closes the page with the address; otherwise the row carries a menu with the two actions.
// Anything new drawn here that can change must also go into the print in redraw(), or a kept row
// would go on showing the old value.
Gtk::Widget* AddressBookPage::addressRow(const models::Address& a) {
  auto* r = row(12);
  auto* lead = a.isDefault ? make<KvIcon>("star", 22, KvRole::accent) : make<KvIcon>("place", 22, KvRole::secondary, true);
  lead->set_valign(Gtk::ALIGN_CENTER);
  r->pack_start(*lead, false, false);
  auto* words = column(4);
  words->set_valign(Gtk::ALIGN_CENTER);
  auto* first = row(6);
  if (state_->isNearest(a)) first->pack_start(*make<_Pill>("距离最近", KvRole::accent), false, false);
  if (!a.tag.empty()) first->pack_start(*make<_Pill>(a.tag, KvRole::secondary), false, false);
  // The address text takes the spare width, and the pills before it keep their own.
  first->pack_start(*text(a.fullAddress(), 14.5, KvRole::ink, 600, 1), true, true);
  words->pack_start(*first, false, false);
  words->pack_start(*text(state_->contactLine(a), 12.5, KvRole::secondary, 400, 1), false, false);
  r->pack_start(*words, true, true);
  padded(*r, 16, 12);
  if (state_->picking()) {
    r->pack_end(*make<KvIcon>("chevron_right", 20, KvRole::tertiary), false, false);
    // The address is copied into the handler, so the tap does not depend on shown_, which the next
    // redraw replaces.
    return kit_bits::tap(*r, [result = result_, a] { result.close(a); }, "address-row");
  }
  auto* menu = make<Gtk::Menu>();
  auto item = [menu](const std::string& label, std::function<void()> fn) {
    auto* mi = make<Gtk::MenuItem>(label);
    mi->signal_activate().connect(std::move(fn));
    menu->append(*mi);
  };
  // The menu handlers hold the state and an id, not the page or the address, so an action under
  // way does not need the row that started it.
  auto s = state_;
  item("设为默认", [s, id = a.id] { detach(s->makeDefault(id)); });
  item("删除", [s, id = a.id] { detach(s->remove(id)); });
  menu->show_all();
  auto* more = make<Gtk::MenuButton>();
  more->set_popup(*menu);
  more->add(*make<KvIcon>("more_vert", 20));
  more->set_relief(Gtk::RELIEF_NONE);
  more->get_style_context()->add_class("address-menu");
  more->set_valign(Gtk::ALIGN_CENTER);
  r->pack_end(*more, false, false);
  r->get_style_context()->add_class("address-row");
  return r;
}

// Shows one of three views: a spinner until the first successful load, a message with its own add
// button when there are no addresses, or the list. A later load that fails emits no `changed`, so
// the view on show stays.
void AddressBookPage::redraw() {
  // The cast relies on the body being the column given to the base class in the constructor.
  auto& box = static_cast<Gtk::Box&>(body());
  const bool any = state_->loaded() && !state_->addresses().empty();
  // The floating button appears only with a filled list, as the empty view has an add button of
  // its own.
  if (fab_ != nullptr) fab_->set_visible(any);
  if (!state_->loaded()) {
    list_ = nullptr;
    replace(box, spinner());
    return;
  }
  if (state_->addresses().empty()) {
    // The list leaves the page here, so the pointer is cleared and the next load with addresses
    // makes a new one instead of filling the removed one.
    list_ = nullptr;
    auto* empty = column(16);
    empty->set_valign(Gtk::ALIGN_CENTER);
    empty->set_halign(Gtk::ALIGN_CENTER);
    empty->pack_start(*text("还没有收货地址", 15, KvRole::secondary, 400, 1), false, false);
    auto* add = kvButton("新建地址", "filled", [this] { detach(addNew()); });
    add->get_style_context()->add_class("address-add");
    empty->pack_start(*add, false, false);
    replace(box, empty);
    return;
  }
  // Rows are built only in view and kept by address: a reload after 设为默认 or 删除 far
  // down rebuilds only the rows whose looks changed, and the view stays where it was.
  shown_ = state_->addresses();
  // Counts the rows before the first address, 0 or 1. shown_, lead_ and the keys must describe the
  // same rows, because bookRow works from the position alone. With the note and three addresses
  // there are five keys: 0 is the note, 1 to 3 are the addresses and 4 is the room at the end.
  lead_ = state_->showsSortNote() ? 1 : 0;
  std::vector<lazy_list::RowKey> keys;
  if (lead_ != 0) keys.push_back({"note", 0});
  for (const models::Address& a : shown_) {
    // The print gathers what addressRow draws from the address and the state. An address that has
    // just become the default keeps its key but gets a new print, so its row is rebuilt; one that
    // merely moved keeps both.
    keyed::Print print;
    print << a.fullAddress() << a.tag << state_->contactLine(a) << (a.isDefault ? "default" : "")
          << (state_->isNearest(a) ? "nearest" : "");
    keys.push_back({"address " + std::to_string(a.id), std::hash<std::string>{}(print.str())});
  }
  // Like the note, this row looks the same at each redraw, so its print is a constant 0.
  keys.push_back({"room", 0});
  if (list_ == nullptr) {
    // The list starts with no rows and gets them from setKeyedRows below, on the first pass as on
    // later ones.
    list_ = make<lazy_list::LazyList>(0, [this](size_t i) { return bookRow(i); }, 68);
    list_->get_style_context()->add_class("address-list");
    replace(box, list_);
  }
  // Comes last because bookRow reads shown_ and lead_, which must already match these keys.
  list_->setKeyedRows(std::move(keys));
}

// Turns a list position into a widget, following the order of the keys in redraw(). The note is
// tested first, which also keeps the unsigned i - lead_ below from wrapping. With lead_ 1 and
// three addresses, position 2 shows shown_[1], and position 4 gives 3, past the last address, so
// it is the room.
Gtk::Widget* AddressBookPage::bookRow(size_t i) {
  if (i < lead_) {
    auto* words = text("已按离你的远近排好序,最近的那个标了「距离最近」", 12, KvRole::secondary);
    auto* note = padded(*words, 16, 10);
    note->show_all();
    return note;
  }
  if (i - lead_ >= shown_.size()) {
    auto* room = make<Gtk::Box>();
    room->set_size_request(-1, 80);  // the floating button's room
    return room;
  }
  auto* cell = column(0);
  cell->pack_start(*addressRow(shown_[i - lead_]), false, false);
  cell->pack_start(*kvDivider(), false, false);
  cell->show_all();
  return cell;
}

// Opens the form and waits for its answer, then closes the book with the new address or reloads
// it. The state, context and result are copied first, and nothing after the wait goes through the
// page itself.
Task<void> AddressBookPage::addNew() {
  auto s = state_;
  PageContext ctx = ctx_;
  Returns<models::Address> result = result_;
  // A separate result for the form: `made` brings its answer back here, while `result` belongs to
  // whoever opened the book.
  Returns<models::Address> made;
  auto* form = make<AddressEditPage>(ctx, made);
  Task<std::optional<models::Address>> pushed = ctx.navigator().push(form, made);
  std::optional<models::Address> added = co_await std::move(pushed);
  if (!s->mounted()) co_return;
  // When picking, a new address counts as the choice, so the user need not tap it in the list as
  // well.
  if (added && s->picking()) {
    result.close(*added);
    co_return;
  }
  // Reloads without an address too: a form closed while its save was running returns none, though
  // the server may have stored the address.
  Task<void> reload = s->load();
  co_await std::move(reload);
}

// ---- the form ----

AddressEditPage::AddressEditPage(const PageContext& ctx, Returns<models::Address> result)
    : KvPageScaffold(*column(), addressBarOpts("新建收货地址")),
      ctx_(ctx),
      state_(address_form_state::AddressFormState::create(ctx.api(), ctx.prefs())),
      result_(std::move(result)) {
  get_style_context()->add_class("address-form");
  auto* col = column(12);
  padded(*col, 16, 16);

  auto* cityRow = row(8);
  KvCityChipOpts co;
  co.city = state_->city();
  ApiClient* api = &ctx.api();
  co.cities = [api] { return api->openCities(); };
  co.onChanged = [s = state_](const std::string& city) { s->cityChosen(city); };
  chip_ = make<KvCityChip>(co);
  cityRow->pack_start(*chip_, false, false);
  auto* cityNote = text("搜索只在这个城市里找", 12, KvRole::secondary, 400, 1);
  cityNote->set_valign(Gtk::ALIGN_CENTER);
  cityRow->pack_start(*cityNote, false, false);
  col->pack_start(*cityRow, false, false);

  search_ = make<PlaceSearchField>("搜索小区/大厦/学校", false);
  search_->get_style_context()->add_class("address-search");
  // The handler holds the state and not the page, as do the city chip and the switches.
  search_->onChanged([s = state_](const std::string& t) { s->searchChanged(t); });
  col->pack_start(*search_, false, false);
  searchNote_ = text("从搜索结果里选一个定位点", 12, KvRole::secondary, 400, 1);
  // Keeps the show_all at the end of the constructor from revealing the note; redraw() shows it
  // while no place is chosen.
  searchNote_->set_no_show_all(true);
  col->pack_start(*searchNote_, false, false);

  auto* mapInside = row(6);
  mapInside->pack_start(*make<KvIcon>("my_location", 18, KvRole::accent), false, false);
  mapInside->pack_start(*text("搜不到?在地图上选位置", 14, KvRole::accent, 500, 1), false, false);
  auto* mapButton = contentButton(*mapInside, "text");
  mapButton->signal_clicked().connect([this] { detach(pickOnMap()); });
  mapButton->set_halign(Gtk::ALIGN_START);
  mapButton->get_style_context()->add_class("address-map-pick");
  col->pack_start(*mapButton, false, false);

  // Left empty here. redraw() fills it with the chosen place or with the suggestions.
  places_ = column(0);
  col->pack_start(*places_, false, false);

  // The text handlers write straight into the state's fields, which live as long as state_ does.
  // They emit nothing, so typing does not cause a redraw, and redraw() in turn never writes to
  // these entries.
  address_form_state::Fields* fields = &state_->fields();
  auto* detail = addressField(*col, "门牌号(如 2 单元 501)", "", "address-detail");
  detail->signal_changed().connect([fields, detail] { fields->detail = detail->get_text(); });
  auto* contact = addressField(*col, "联系人 *", "", "address-contact");
  contact->signal_changed().connect([fields, contact] { fields->contact = contact->get_text(); });
  auto* phone = addressField(*col, "手机号 *", "", "address-phone");
  phone->set_input_purpose(Gtk::INPUT_PURPOSE_PHONE);
  phone->signal_changed().connect([fields, phone] { fields->phone = phone->get_text(); });

  tags_ = column(0);
  col->pack_start(*tags_, false, false);

  auto* floorRow = row(12);
  auto* floorCol = column(4);
  auto* floor = addressField(*floorCol, "楼层(选填)", "如 6", "address-floor");
  floor->set_input_purpose(Gtk::INPUT_PURPOSE_NUMBER);
  floor->signal_changed().connect([fields, floor] { fields->floor = floor->get_text(); });
  floorRow->pack_start(*floorCol, true, true);
  auto* liftCol = column(4);
  liftCol->pack_start(*text("电梯(选填)", 12, KvRole::secondary, 500, 1), false, false);
  auto* lift = make<Gtk::ComboBoxText>();
  lift->append("unset", "不填");
  lift->append("yes", "有电梯");
  lift->append("no", "无电梯");
  // Set before the handler is connected, so it does not run for the initial value. The field
  // already starts without a value, which is what "unset" means.
  lift->set_active_id("unset");
  lift->get_style_context()->add_class("address-elevator");
  lift->signal_changed().connect([fields, lift] {
    const Glib::ustring id = lift->get_active_id();
    // Three answers are kept apart: yes is true, no is false, and unset stays without a value, so
    // an unanswered question is not sent as "no lift".
    fields->elevator = id == "yes" ? std::optional<bool>(true) : id == "no" ? std::optional<bool>(false) : std::nullopt;
  });
  liftCol->pack_start(*lift, false, false);
  floorRow->pack_start(*liftCol, true, true);
  col->pack_start(*floorRow, false, false);
  col->pack_start(*text("填了楼层,预计送达会更准;无电梯的高楼层下单时可以选「送上门」,那笔钱全额归骑手,也可以选送到楼下不加钱。",
                        12, KvRole::secondary),
                  false, false);

  // Returns the switch so that redraw() can set it from the state, which holds the actual value.
  auto switchRow = [col](const std::string& title, const std::string& subtitle, std::function<void(bool)> onChanged,
                         const std::string& cls) {
    auto* r = row(12);
    auto* words = column(2);
    words->pack_start(*text(title, 14.5, KvRole::ink, 500, 1), false, false);
    if (!subtitle.empty()) words->pack_start(*text(subtitle, 12, KvRole::secondary), false, false);
    r->pack_start(*words, true, true);
    auto* sw = make<KvSwitch>(false, std::move(onChanged), false, title);
    sw->set_valign(Gtk::ALIGN_CENTER);
    sw->get_style_context()->add_class(cls);
    r->pack_end(*sw, false, false);
    col->pack_start(*r, false, false);
    return sw;
  };
  default_ = switchRow("设为默认地址", "", [s = state_](bool on) { s->setDefault(on); }, "address-default");
  protect_ = switchRow("地址保护(深夜更安心)", "骑手只看到小区/楼栋,门牌号送达前不下发;骑手到楼下后可下楼取,或一键临时放行",
                       [s = state_](bool on) { s->setProtect(on); }, "address-protect");

  auto* salutationCol = column(4);
  auto* salutation = addressField(*salutationCol, "对骑手显示的称呼(留空显示「顾客」)", "如:王先生 / 顾客", "address-salutation");
  salutation->setLimit(12, false);
  salutation->signal_changed().connect([fields, salutation] { fields->salutation = salutation->get_text(); });
  salutation_ = salutationCol;
  // The order matters: the caption and field are shown first, because show_all does nothing on a
  // widget already marked no-show-all. After that, redraw() needs to switch just the column, and
  // the text typed in it survives being hidden.
  salutationCol->show_all();
  salutation_->set_no_show_all(true);
  col->pack_start(*salutation_, false, false);

  saveButton_ = kvButton("保存", "filled", [this] { detach(save()); });
  saveButton_->get_style_context()->add_class("address-save");
  col->pack_start(*saveButton_, false, false);

  static_cast<Gtk::Box&>(body()).pack_start(*scroller(*col), true, true);
  body().show_all();
  // redraw() removes the suggestion, 重选 and tag widgets whose own taps emit `changed`, so the
  // signal schedules it and does not call it directly.
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->snack.connect([ctx = ctx_](const std::string& m, int ms) { ctx.snack(m, ms); });
  // Runs after show_all, so the widgets that depend on the state get their proper visibility
  // before the city lookup starts.
  redraw();
  detach(state_->start());
}

// After this a running save returns none, and a city or suggestion reply that still arrives is
// dropped without emitting.
AddressEditPage::~AddressEditPage() { state_->unmount(); }

Gtk::Widget* AddressEditPage::suggestionRow(const models::PoiTip& tip) {
  auto* r = row(10);
  r->pack_start(*make<KvIcon>("place", 20, KvRole::secondary, true), false, false);
  auto* words = column(2);
  words->pack_start(*text(tip.name, 14, KvRole::ink, 500, 1), false, false);
  if (!tip.district.empty()) words->pack_start(*text(tip.district, 12, KvRole::secondary, 400, 1), false, false);
  r->pack_start(*words, true, true);
  padded(*r, 4, 8);
  return kit_bits::tap(*r, [this, tip] {
    // The field is set quietly because an ordinary change would reach searchChanged and start a
    // search for the name just taken. The tip is a copy, since choosing it clears the list it came
    // from.
    search_->setTextQuietly(tip.name);
    state_->chooseTip(tip);
  }, "address-suggestion");
}

// Brings the widgets in line with the state. The place area and the tags are rebuilt each time,
// while the entries are left alone, so text being typed is not disturbed.
void AddressEditPage::redraw() {
  const auto& s = *state_;
  // The city can change without the chip, through start() or the map picker, and is copied over
  // only when it differs.
  if (chip_->city() != s.city()) chip_->setCity(s.city());
  searchNote_->set_visible(!s.chosen());
  kvClear(*places_);
  // A chosen place hides the suggestions. Typing on after a choice can still fill them, but they
  // are not drawn until 重选 clears the choice.
  if (const auto& c = s.chosen()) {
    auto* r = row(10);
    r->pack_start(*make<KvIcon>("check_circle", 20, KvRole::accent), false, false);
    auto* words = column(2);
    words->pack_start(*text(c->name, 14, KvRole::ink, 600, 1), false, false);
    if (!c->district.empty()) words->pack_start(*text(c->district, 12, KvRole::secondary, 400, 1), false, false);
    r->pack_start(*words, true, true);
    auto* again = kvButton("重选", "text", [st = state_] { st->clearChoice(); });
    again->get_style_context()->add_class("address-rechoose");
    again->set_valign(Gtk::ALIGN_CENTER);
    r->pack_end(*again, false, false);
    places_->pack_start(*padded(*r, 4, 8), false, false);
  } else {
    for (const auto& tip : s.suggestions()) places_->pack_start(*suggestionRow(tip), false, false);
  }
  places_->show_all();
  kvClear(*tags_);
  tags_->pack_start(*make<_TagPicker>(s.fields().tag, [st = state_](const std::string& t) { st->setTag(t); }), false,
                    false);
  tags_->show_all();
  default_->setValue(s.fields().isDefault);
  protect_->setValue(s.fields().protect);
  salutation_->set_visible(s.fields().protect);
  saveButton_->set_label(s.saving() ? "保存中…" : "保存");
  // Disabled during a save so that a second click does nothing; save() in the state refuses a
  // second run as well.
  saveButton_->set_sensitive(!s.saving());
}

// Opens the map picker and takes its answer into the form. The state is held by a shared pointer,
// which also keeps the client pointer inside the picker's parameters valid during the wait; the
// page is only watched, through the guard.
Task<void> AddressEditPage::pickOnMap() {
  auto s = state_;
  WeakGuard alive = life_.guard();
  PageContext ctx = ctx_;
  PlaceSearchField* field = search_;
  MapPickerParams params = s->mapParams();
  Task<std::optional<PickedPlace>> picking = map_picker::open(ctx, std::move(params));
  const std::optional<PickedPlace> picked = co_await std::move(picking);
  // No pick leaves the form as it was. The guard covers the page's search field, a bare pointer
  // that must not be used once the page is gone.
  if (!picked || !s->mounted() || !alive) co_return;
  s->takePick(*picked);
  // Read after takePick, which sets the search text, so a pick without a name puts its coordinate
  // text in the field. Set quietly, so no search follows.
  field->setTextQuietly(s->searchText());
}

// Runs the state's save and closes the page with the stored address. A refusal or failure yields
// none and has already been reported through `snack`, so the form stays open with its contents for
// another try.
Task<void> AddressEditPage::save() {
  auto s = state_;
  WeakGuard alive = life_.guard();
  Returns<models::Address> result = result_;
  Task<std::optional<models::Address>> saving = s->save();
  const std::optional<models::Address> stored = co_await std::move(saving);
  if (stored && alive) result.close(*stored);
}

namespace address_pages {

// The page and the push are given the same result, so closing the page with an address completes
// the task returned here.
Task<std::optional<models::Address>> pickAddress(const PageContext& ctx) {
  Returns<models::Address> result;
  auto* page = make<AddressBookPage>(ctx, true, result);
  return ctx.navigator().push(page, result);
}

// No result is passed, because outside picking mode neither the rows nor addNew() close the book
// with an address.
void openAddressBook(const PageContext& ctx) { detach(ctx.push(make<AddressBookPage>(ctx, false))); }

}  // namespace address_pages
