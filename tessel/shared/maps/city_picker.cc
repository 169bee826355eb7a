/*
 * Lets the user choose the city that place search looks in. A tap on the chip starts a coroutine
 * that opens one of the two sheets and waits on a result handle; a tap on a city closes that
 * handle with the city's full name, and a name that differs from the chip's goes to onChanged.
 * Each sheet redraws from a shared state object whenever its changed signal fires, and starts the
 * load at the end of its constructor, once it is connected and drawn. The catalogue sheet keeps
 * two lists in one scroller: the rows for the empty query, built once in batches, and a second
 * list refilled on each redraw with an error, a spinner or search results.
 */
#include "shared/maps/city_picker.h"

#include <algorithm>

#include "runtime/easing.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/responsive.h"
#include "shared/maps/map_ui.h"
#include "shared/maps/place_search_field.h"

using map_ui::centred;
using map_ui::make;

namespace {

// Every kind of row of the catalogue list is this high, unless a chip wrap needs lines more.
constexpr int kRowHeight = 44;
// Serves both as the sheets' heading and as the chip's text while no city is chosen.
constexpr const char* kTitle = "选择城市";

// The title with its close button, and the note under it.
Gtk::Widget* sheetHeader(Gtk::Widget& sheet) {
  auto* col = make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  col->set_margin_start(20);
  col->set_margin_end(8);
  col->set_margin_top(12);
  col->set_margin_bottom(8);
  auto* top = make<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  top->pack_start(*make<KvLabel>(kTitle, brand::kvSans(17, {KvRole::ink, 700, {}})), false, false);
  // The reference to the sheet holds because the button sits inside it. Unlike a city's tap, this
  // one names no city.
  auto* close = make<KvTap>([&sheet] { overlay::Host::close(sheet); });
  close->get_style_context()->add_class("city-sheet-close");
  close->set_size_request(44, 44);
  close->add(*make<KvIcon>("close", 20, KvRole::secondary));
  top->pack_end(*close, false, false);
  col->pack_start(*top, false, false);
  auto* note = make<KvLabel>("搜地址时只在选中的城市里找 —— 选错了会搜不到自己家", brand::kvSans(12.5, {KvRole::secondary}));
  note->lines(2).align(0);
  note->set_margin_end(12);
  col->pack_start(*note, false, false);
  return col;
}

// "暂无商家" in amber below one shop, else the count and " 家店".
Gtk::Widget* shopCount(int64_t merchants) {
  if (merchants < 1) return make<KvLabel>("暂无商家", brand::kvSans(12.5, {KvRole::amber}));
  return make<KvLabel>(std::to_string(merchants) + " 家店", brand::kvSans(12.5, {KvRole::secondary}));
}

// A city's row of either sheet: the shop count at its end, and a tap that closes the
// sheet with the city's name.
Gtk::Widget* cityTap(Gtk::Box& row, int64_t merchants, Returns<std::string> result, const std::string& name) {
  // The caller has already packed the name; pack_end keeps the count at the far edge whatever the
  // name's width.
  Gtk::Widget* count = shopCount(merchants);
  count->set_valign(Gtk::ALIGN_CENTER);
  row.pack_end(*count, false, false);
  // The name is captured by value because the tap outlives this call and the city that `name`
  // refers to may not.
  auto* tap = make<KvTap>([result, name] { result.close(name); });
  tap->get_style_context()->add_class("city-row");
  tap->add(row);
  return tap;
}

}  // namespace

// ---- the chip ----

KvCityChip::KvCityChip(KvCityChipOpts o) : o_(std::move(o)) {
  // The guard is taken at the tap, since the coroutine can outlive the chip while a sheet is open.
  auto* tap = make<KvTap>([this] { detach(pick(this, life_.guard())); });
  tap->get_style_context()->add_class("city-chip");
  kv_style::setLocalCss(*tap, "border-radius: 8px; padding: 4px 6px;");
  auto* row = make<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
  // Created empty; restyle() below gives it both its text and its style, so label_ must be set
  // before that call.
  label_ = make<KvLabel>("", brand::kvSans(14.5));
  label_->oneLine();
  row->pack_start(*label_, false, false);
  auto* more = make<KvIcon>("expand_more", 18, KvRole::secondary);
  more->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*more, false, false);
  tap->add(*row);
  add(*tap);
  restyle();
  show_all_children();
}

// Does not call onChanged, so an owner can call it from inside that callback without a loop.
void KvCityChip::setCity(const std::string& city) {
  o_.city = city;
  restyle();
}

// Text and style change together: without a city the title appears in the accent colour as a
// prompt, otherwise the city's name in bolder ink.
void KvCityChip::restyle() {
  if (o_.city.empty()) {
    label_->setText(kTitle);
    label_->setStyle(brand::kvSans(14.5, {KvRole::accent}));
  } else {
    label_->setText(o_.city);
    label_->setStyle(brand::kvSans(14.5, {KvRole::ink, 600, {}}));
  }
}

// Static, with the chip and its guard passed in, because the chip may be destroyed during the
// await. What is needed afterwards comes from the copy `o`, so `self` is not touched again.
Task<void> KvCityChip::pick(KvCityChip* self, WeakGuard alive) {
  Returns<std::string> result;
  const KvCityChipOpts o = self->o_;
  std::function<Gtk::Widget*()> build = [o, result]() -> Gtk::Widget* {
    // CityPref binds a reference to the store, so the null test has to come first and the store
    // must outlive the sheet's state.
    if (o.catalog && o.store != nullptr) {
      auto state = std::make_shared<CityCatalogSheetState>(o.catalog, CityPref(*o.store), o.city, o.located);
      return make<CityCatalogSheet>(state, result);
    }
    return make<CitySheet>(std::make_shared<CitySheetState>(o.cities, o.city), result);
  };
  const std::optional<std::string> chosen = co_await responsive::kvShowSheet(*self, result, build);
  // The optional is tested before it is read. Choosing the city that was current when the sheet
  // opened is no change: with "成都" current, "成都" ends here and "重庆" goes on to onChanged.
  if (!alive || !chosen || *chosen == o.city) co_return;
  if (o.onChanged) o.onChanged(*chosen);
}

// ---- the simple sheet ----

CitySheet::CitySheet(std::shared_ptr<CitySheetState> state, Returns<std::string> result)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), state_(std::move(state)), result_(result) {
  get_style_context()->add_class("city-sheet");
  set_size_request(360, -1);
  pack_start(*sheetHeader(*this), false, false);
  pack_start(body_, true, true);
  body_.set_margin_bottom(12);
  // Connected before load(), so that a load which finishes without suspending still reaches
  // redraw(). The mem_fun connection ends with the widget, which sigc tracks.
  state_->changed.connect(sigc::mem_fun(*this, &CitySheet::redraw));
  redraw();
  show_all();
  detach(state_->load());
}

// A load may still be running. It checks mounted() after its await and then leaves without
// emitting.
CitySheet::~CitySheet() { state_->unmount(); }

// Rebuilds the body from the state. The error is tested first: a failed load leaves the list
// unset, which would otherwise look like a load in progress and show the spinner for good.
void CitySheet::redraw() {
  kvClear(body_);
  const auto& cities = state_->cities();
  if (state_->error()) {
    auto* e = make<KvLabel>(*state_->error(), brand::kvSans(14, {KvRole::secondary}));
    e->lines(3).align(0.5);
    body_.pack_start(*centred(e), false, false);
  } else if (!cities) {
    body_.pack_start(*map_ui::spinner(), false, false);
  } else if (cities->empty()) {
    body_.pack_start(*centred(make<KvLabel>("还没有开通的城市", brand::kvSans(14, {KvRole::secondary}))), false, false);
  } else {
    for (const auto& c : *cities) {
      // Compared by name, so a current city that is missing from the list leaves each radio off.
      const bool current = c.name == state_->current();
      auto* row = make<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
      row->set_margin_start(20);
      row->set_margin_end(20);
      row->set_size_request(-1, 48);
      row->pack_start(*map_ui::radio(current), false, false);
      auto* name = make<KvLabel>(c.name, brand::kvSans(15, {current ? KvRole::accent : KvRole::ink}));
      name->set_valign(Gtk::ALIGN_CENTER);
      row->pack_start(*name, false, false);
      body_.pack_start(*cityTap(*row, c.merchants, result_, c.name), false, false);
    }
  }
  // GTK 3 widgets start hidden, and the constructor's show_all does not cover rows made by a later
  // redraw.
  body_.show_all();
}

// ---- the catalogue sheet ----

CityCatalogSheet::CityCatalogSheet(std::shared_ptr<CityCatalogSheetState> state, Returns<std::string> result)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), state_(std::move(state)), result_(result) {
  get_style_context()->add_class("city-catalog-sheet");
  set_size_request(420, -1);
  pack_start(*sheetHeader(*this), false, false);
  auto* field = make<PlaceSearchField>("城市名或拼音,如 成都 / chengdu", false);
  field->set_margin_start(16);
  field->set_margin_end(16);
  field->set_margin_bottom(8);
  // Captures the state rather than the sheet; setQuery emits changed, and that brings redraw()
  // about.
  field->onChanged([s = state_](const std::string& text) { s->setQuery(text); });
  pack_start(*field, false, false);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // As tall as its rows up to what the sheet is given; never so tall that the sheet
  // clips its bottom off.
  scroller_.set_propagate_natural_height(true);
  // 4 × 44 = 176 px at least, so a search with one hit does not shrink the list to a single row.
  scroller_.set_min_content_height(4 * kRowHeight);
  scroller_.add(list_);
  list_.set_valign(Gtk::ALIGN_START);
  // Both lists sit in the same scrolled box, and redraw() makes one of them visible at a time.
  list_.pack_start(whole_, false, false);
  list_.pack_start(found_, false, false);
  content_.pack_start(scroller_, true, true);
  index_.set_size_request(22, -1);
  // The letters share the height of the strip equally, however many there are.
  index_.set_homogeneous(true);
  index_.set_margin_top(8);
  index_.set_margin_bottom(8);
  content_.pack_start(index_, false, false);
  pack_start(content_, true, true);
  state_->changed.connect(sigc::mem_fun(*this, &CityCatalogSheet::redraw));
  show_all();
  redraw();  // after show_all: it decides which of the two lists shows
  detach(state_->load());
}

// The idle callbacks are plain lambdas over `this`, which sigc cannot track, so they must be
// disconnected here or they would run on a destroyed sheet.
CityCatalogSheet::~CityCatalogSheet() {
  more_.disconnect();
  jumpLater_.disconnect();
  scroll_.stop();
  state_->unmount();
}

// Null also for a known letter whose row fillRows() has not reached yet.
Gtk::Widget* CityCatalogSheet::heading(const std::string& letter) const {
  const auto it = headings_.find(letter);
  return it == headings_.end() ? nullptr : it->second;
}

// Runs after the load and after each change of the query. A running scroll is stopped first
// because its target was measured on the list as it stood. found_ is emptied each time, while
// whole_ keeps its rows.
void CityCatalogSheet::redraw() {
  scroll_.stop();
  kvClear(found_);
  // Must stay false while loading: the state's body is empty then, and the branch that builds the
  // whole list would mark that empty body as built and never fill in the catalogue.
  const bool whole = !state_->error() && !state_->loading() && state_->query().empty();
  if (state_->error()) {
    auto* e = make<KvLabel>(*state_->error(), brand::kvSans(14, {KvRole::secondary}));
    e->lines(3).align(0.5);
    found_.pack_start(*centred(e), false, false);
  } else if (state_->loading()) {
    found_.pack_start(*map_ui::spinner(), false, false);
  } else if (!whole) {
    const city_catalog::Body body = state_->body();
    // Search results are built in one go, without the batches of the whole list.
    fillRows(found_, body, 0, body.rows.size());
  } else if (!wholeBuilt_) {
    // Catalogue, located and recent cities stay as loaded while the sheet is open, so the
    // list for the empty query is built once and shown again after every search.
    wholeBody_ = state_->body();
    wholeNext_ = 0;
    constexpr size_t kFirstRows = 24, kRowsPerTurn = 60;
    // buildMore's result doubles as the idle handler's answer, so the handler removes itself after
    // the last batch. With 200 rows, 24 are built now and the idle turns reach 84, 144 and 200.
    if (buildMore(kFirstRows))
      more_ = Glib::signal_idle().connect([this] { return buildMore(kRowsPerTurn); });
    // The whole index is built at once, even for letters whose headings are still to come;
    // jumpTo() deals with those. The map's order puts a "#" before "A".
    for (const auto& [letter, row] : wholeBody_.letterIndex) {
      const std::string l = letter;
      auto* tap = make<KvTap>([this, l] { jumpTo(l); });
      tap->get_style_context()->add_class("city-index-" + l);
      tap->add(*make<KvLabel>(l, brand::kvSans(11, {KvRole::accent, 600, {}})));
      index_.pack_start(*tap, true, true);
    }
    index_.show_all();
    wholeBuilt_ = true;
  }
  // show_all makes found_ itself visible too, so the visibility of the lists has to be set after
  // it.
  found_.show_all();
  found_.set_visible(!whole);
  whole_.set_visible(whole);
  index_.set_visible(whole && !index_.get_children().empty());
}

// Appends the next rows and moves wholeNext_ past them. The end is capped, so any large `n` means
// the rest: with 30 rows and 24 built, a request for 60 stops at 30 and returns false.
bool CityCatalogSheet::buildMore(size_t n) {
  const size_t to = std::min(wholeBody_.rows.size(), wholeNext_ + n);
  fillRows(whole_, wholeBody_, wholeNext_, to);
  wholeNext_ = to;
  // The new rows show; the list itself stays hidden while a search shows.
  const bool shown = whole_.get_visible();
  whole_.show_all();
  whole_.set_visible(shown);
  return wholeNext_ < wholeBody_.rows.size();
}

// Appends rows `from` up to but not including `to`, which must not exceed the row count. Nothing
// is cleared here: buildMore() relies on appending, and redraw() empties found_ beforehand.
void CityCatalogSheet::fillRows(Gtk::Box& into, const city_catalog::Body& body, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    const city_catalog::Row& r = body.rows[i];
    Gtk::Widget* w = nullptr;
    switch (r.kind) {
      case city_catalog::Row::Kind::section: {
        auto* title = make<KvLabel>(r.text, brand::kvSans(13, {KvRole::secondary, 600, {}}));
        title->align(0);
        title->set_valign(Gtk::ALIGN_END);
        title->set_margin_bottom(6);
        w = title;
        break;
      }
      case city_catalog::Row::Kind::letter: {
        auto* letter = make<KvLabel>(r.text, brand::kvSans(14, {KvRole::secondary, 700, {}}));
        letter->align(0);
        letter->get_style_context()->add_class("city-letter");
        w = letter;
        // Recorded so that jumpTo() can find the widget by the letter tapped in the index.
        headings_[r.text] = letter;
        break;
      }
      case city_catalog::Row::Kind::city:
        // front() needs the one city that a city row is defined to carry.
        w = cityRow(r.cities.front());
        break;
      case city_catalog::Row::Kind::chips:
        w = chipWrap(r.cities);
        break;
      case city_catalog::Row::Kind::noMatch:
        w = make<KvLabel>(r.text, brand::kvSans(14, {KvRole::secondary}));
        break;
    }
    // The request leaves out margins: the row takes kRowHeight with them.
    w->set_size_request(-1, kRowHeight - w->get_margin_top() - w->get_margin_bottom());
    // A city row has these margins on the box inside its tap, so the tap area spans the full
    // width.
    if (r.kind != city_catalog::Row::Kind::city) {
      w->set_margin_start(20);
      w->set_margin_end(12);
    }
    into.pack_start(*w, false, false);
  }
}

// Shows the short name, but marks the current city and reports the choice by the full name, the
// form pick() compares.
Gtk::Widget* CityCatalogSheet::cityRow(const models::KvCity& city) {
  const bool current = city.name == state_->current();
  auto* row = make<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_margin_start(20);
  row->set_margin_end(12);
  auto* col = make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  col->set_valign(Gtk::ALIGN_CENTER);
  auto* name = make<KvLabel>(city.shortName, brand::kvSans(14.5, {current ? KvRole::accent : KvRole::ink}));
  name->align(0);
  col->pack_start(*name, false, false);
  // Without a province the name is alone in the column and stays centred in the row.
  if (!city.province.empty()) {
    auto* province = make<KvLabel>(city.province, brand::kvSans(11, {KvRole::tertiary}));
    province->align(0);
    col->pack_start(*province, false, false);
  }
  row->pack_start(*col, true, true);
  return cityTap(*row, city.merchants, result_, city.name);
}

// Lays the cities out as chips that wrap onto further lines. The flow box's own selection is off
// because each chip handles its tap.
Gtk::Widget* CityCatalogSheet::chipWrap(const std::vector<models::KvCity>& cities) {
  auto* wrap = make<Gtk::FlowBox>();
  wrap->set_selection_mode(Gtk::SELECTION_NONE);
  wrap->set_row_spacing(8);
  wrap->set_column_spacing(8);
  wrap->set_homogeneous(false);
  wrap->set_min_children_per_line(1);
  // GTK's default limit of 7 would break the line early where more short names fit.
  wrap->set_max_children_per_line(30);
  wrap->set_valign(Gtk::ALIGN_CENTER);
  const KvColors& p = kv_style::paletteOf(*this);
  for (const auto& city : cities) {
    const bool current = city.name == state_->current();
    auto* label = make<KvLabel>(city.shortName, current ? brand::kvSans(13.5, {KvRole::accent, 600, {}})
                                                        : brand::kvSans(13.5, {KvRole::ink}));
    // Copied because the cities of a search belong to a Body local to redraw(), gone by the time
    // of a tap.
    const std::string chosen = city.name;
    auto* chip = make<KvTap>([r = result_, chosen] { r.close(chosen); });
    chip->get_style_context()->add_class("city-chip-item");
    // Colours outside the palette: the accent at 10 % behind the current city.
    kv_style::setLocalCss(*chip, current ? "border-radius: 8px; padding: 6px 12px; background-color: " +
                                               p.accent.withAlpha(0.10).css() + "; border: 1px solid " +
                                               p.accent.css() + ";"
                                         : "border-radius: 8px; padding: 6px 12px; background-color: " +
                                               p.raised.css() + "; border: 1px solid transparent;");
    chip->add(*label);
    auto* child = make<Gtk::FlowBoxChild>();
    child->add(*chip);
    wrap->add(*child);
  }
  return wrap;
}

void CityCatalogSheet::jumpTo(const std::string& letter) {
  // An unknown letter does not force the remaining rows to be built; it falls through and ends at
  // the null check.
  if (wholeNext_ < wholeBody_.rows.size() && wholeBody_.letterIndex.count(letter) != 0) {
    // A letter not built yet: the rest now, and the jump once they are laid out.
    more_.disconnect();
    // Moves wholeNext_ to the end, so the repeated call skips this branch instead of queueing
    // itself again.
    buildMore(wholeBody_.rows.size());
    // A jump still waiting is dropped, so the last letter tapped wins.
    jumpLater_.disconnect();
    // Low priority lets pending layout and drawing go first; the new headings have no position
    // until they are allocated.
    jumpLater_ = Glib::signal_idle().connect(
        [this, letter] {
          jumpTo(letter);
          return false;
        },
        Glib::PRIORITY_LOW);
    return;
  }
  Gtk::Widget* h = heading(letter);
  // GTK reports a height of 1 for a widget without an allocation. The headings are unmapped while
  // a search hides the whole list.
  if (h == nullptr || !h->get_mapped() || h->get_allocated_height() <= 1) return;
  int x = 0, y = 0;
  // Measured against the scrolled box and not the viewport, so y is a scroll value whatever the
  // current position.
  if (!h->translate_coordinates(list_, 0, 0, x, y)) return;
  // The heading's laid-out place, whatever the heights of the rows above it.
  auto adj = scroller_.get_vadjustment();
  // With 3000 px of rows and a page of 500 the limit is 2500, so a heading at 2800 stops there.
  // The 0.0 keeps clamp's bounds in order when the list is shorter than the page.
  const double max = std::max(0.0, adj->get_upper() - adj->get_page_size());
  const double to = std::clamp(double(y), 0.0, max);
  const double from = adj->get_value();
  static const Cubic kEaseOut{0.0, 0.0, 0.58, 1.0};
  // Interpolates from the position at the start: from 400 to 1000, an eased progress of 0.5 gives
  // 700.
  scroll_.start(
      scroller_, tween::Ms(200), [adj, from, to](double t) { adj->set_value(from + (to - from) * kEaseOut.at(t)); },
      nullptr);
}
