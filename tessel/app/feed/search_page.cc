/*
 * Draws the search page as a view of feed::SearchState: typing, Enter, tapped suggestions and
 * chips go to the state, whose changed signal schedules a redraw that rebuilds the body from
 * scratch. The body shows suggestions, the idle view or results, chosen afresh each time from what
 * the state holds. The filter sheet writes straight into the same state, and the search reruns
 * after it closes. Page and sheet share the state by shared_ptr, so it can outlive the page;
 * deferred work that touches the page itself is tied to life_.
 */
#include "app/feed/search_page.h"

#include "app/destinations.h"
#include "app/feed/feed_chips.h"
#include "app/feed/merchant_card.h"
#include "runtime/overlay.h"
#include "runtime/prefs.h"
#include "shared/client/api_client.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/motion.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/responsive.h"
#include "shared/kit/ui_bits.h"
#include "shared/service/kitchen_cam.h"
#include "shared/kit/wrap_box.h"

namespace {

Gtk::Box* vbox(int spacing) { return Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, spacing); }
Gtk::Box* hbox(int spacing) { return Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, spacing); }

Gtk::ScrolledWindow* scroller(Gtk::Widget& child) {
  auto* s = Gtk::make_managed<Gtk::ScrolledWindow>();
  s->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  s->add(child);
  s->set_vexpand(true);
  return s;
}

Gtk::Widget* heading(const std::string& text) {
  auto* l = Gtk::make_managed<KvLabel>(text, brand::kvSans(15, {KvRole::ink, 700}));
  l->set_xalign(0);
  return l;
}

// The search filter sheet; each choice applies at once and the sheet redraws itself.
class SearchFilterSheet : public Gtk::Box {
 public:
  explicit SearchFilterSheet(std::shared_ptr<feed::SearchState> s) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), s_(std::move(s)) {
    body_ = feed_chips::sheetBody(*this, "kv-search-filter-sheet", 14);
    redraw();
  }

 private:
  void redraw() {
    kvClear(*body_);
    feed::SearchState& s = *s_;
    // changed runs inside the handler of a control that kvClear() would remove, so the rebuild
    // waits for idle. It is still needed, as the chips and the switch show what the state held
    // when they were built.
    auto changed = [this] { later_.schedule(); };
    body_->pack_start(*heading("筛选"), false, false);
    auto* promo = hbox(8);
    auto* pl = Gtk::make_managed<KvLabel>("只看有优惠(满减/满赠)", brand::kvSans(14, {KvRole::ink}));
    pl->set_xalign(0);
    promo->pack_start(*pl, true, true);
    std::shared_ptr<feed::SearchState> keep = s_;
    promo->pack_end(*Gtk::make_managed<KvSwitch>(s.promoOnly, [keep, changed](bool v) {
      keep->promoOnly = v;
      changed();
    }), false, false);
    body_->pack_start(*promo, false, false);
    body_->pack_start(*Gtk::make_managed<KvSectionTitle>("最低评分"), false, false);
    body_->pack_start(*feed_chips::choices<double>(s.minRating, {{{}, "不限"}, {3.0, "3.0 星+"}, {4.0, "4.0 星+"}, {4.5, "4.5 星+"}},
                                         changed), false, false);
    body_->pack_start(*Gtk::make_managed<KvSectionTitle>("距离"), false, false);
    body_->pack_start(*feed_chips::choices<int64_t>(s.maxDistanceM, {{{}, "不限"}, {1000, "1km 内"}, {2000, "2km 内"}, {3000, "3km 内"}},
                                          changed), false, false);
    auto* actions = hbox(12);
    actions->pack_start(*kvButton("重置", "text", [keep, changed] {
      keep->resetFilters();
      changed();
    }), false, false);
    // Created without a handler because the handler needs the button itself: Host::close takes a
    // widget from the sheet, and done has no value until kvButton returns.
    auto* done = kvButton("查看结果", "filled", nullptr);
    done->signal_clicked().connect([done] { overlay::Host::close(*done); });
    actions->pack_end(*done, false, false);
    body_->pack_start(*actions, false, false);
    body_->show_all();
  }
  std::shared_ptr<feed::SearchState> s_;
  Gtk::Box* body_;
  IdleRedraw later_{[this] { redraw(); }};
};

}  // namespace

SearchPage::SearchPage(std::shared_ptr<feed::SearchState> state, PageContext ctx)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), state_(std::move(state)), ctx_(std::move(ctx)) {
  get_style_context()->add_class("kv-search-page");
  field_ = Gtk::make_managed<KvField>("搜店铺或菜品,如「牛肉面」");
  field_->set_has_frame(false);
  field_->set_hexpand(true);
  field_->set_input_purpose(Gtk::INPUT_PURPOSE_FREE_FORM);
  // settingText_ keeps text set by search() from being treated as typing. Enter, below, passes
  // true as search() does and needs no such check.
  field_->signal_changed().connect([this] {
    if (!settingText_) state_->onChanged(field_->get_text());
  });
  field_->signal_activate().connect([this] { state_->onChanged(field_->get_text(), true); });
  spinner_ = Gtk::make_managed<Gtk::Spinner>();
  // show_all() would otherwise reveal the spinner here and in create(); redraw() alone shows and
  // hides it, following loading().
  spinner_->set_no_show_all(true);
  auto* bar = hbox(8);
  bar->pack_start(*page_kit::backBar(""), false, false);
  bar->pack_start(*field_, true, true);
  spinner_->set_margin_end(16);
  bar->pack_end(*spinner_, false, false);
  bar->get_style_context()->add_class("kv-appbar");
  bar->set_size_request(-1, 56);
  field_->set_valign(Gtk::ALIGN_CENTER);
  field_->set_margin_end(12);
  bar_ = bar;
  body_ = vbox(0);
  pack_start(*body_, true, true);
  state_->fieldText = [this] { return std::string(field_->get_text()); };
  changed_ = state_->changed.connect([this] { redraw_.schedule(); });
  redraw();
  show_all();
  idle::once(life_.guard(), [this] { field_->grab_focus(); });
}

// Cuts the links from state to page first, then closes the state: a signal raised during close()
// can no longer schedule a redraw on a page being destroyed, and fieldText, which captures the
// page, is gone. The state object may live on in an open filter sheet.
SearchPage::~SearchPage() {
  changed_.disconnect();
  state_->fieldText = nullptr;
  state_->close();
}

// set_text() emits the changed signal before it returns, so the flag must be up around it;
// otherwise one tap could reach onChanged() twice, first as typing and then as a submitted search.
// Position -1 puts the cursor after the last character.
void SearchPage::search(const std::string& text) {
  settingText_ = true;
  field_->set_text(text);
  field_->set_position(-1);
  settingText_ = false;
  state_->onChanged(text, true);
}

// The order of the tests decides what wins: suggestions cover results already found, missing
// results mean the idle view, and an empty result list is a search without hits. For example, no
// suggestions and zero shops gives the sort bar plus the empty state; the bar stays so that
// filters can be loosened from there.
void SearchPage::redraw() {
  if (state_->loading()) {
    spinner_->show();
    spinner_->start();
  } else {
    spinner_->stop();
    spinner_->hide();
  }
  kvClear(*body_);
  Gtk::Widget* w = nullptr;
  if (!state_->suggestions().empty()) {
    w = suggestList();
  } else if (!state_->results()) {
    w = idleView();
  } else {
    auto* col = vbox(0);
    col->pack_start(*sortFilterBar(), false, false);
    if (state_->results()->empty()) {
      auto* empty = Gtk::make_managed<EmptyState>("search_off", "没有找到相关的店铺或菜品\n换个关键词或放宽筛选");
      empty->get_style_context()->add_class("kv-search-empty");
      col->pack_start(*empty, true, true);
    } else {
      col->pack_start(*results(), true, true);
    }
    w = col;
  }
  body_->pack_start(*w, true, true);
  body_->show_all();
}

Gtk::Widget* SearchPage::suggestList() {
  auto* list = vbox(0);
  list->get_style_context()->add_class("kv-suggestions");
  for (const auto& s : state_->suggestions()) {
    KvListTileOpts o;
    o.icon = "search";
    const std::string text = s;
    // The text is copied into the handler, since both the tile and the suggestion list may be
    // replaced before it runs. Searching waits for idle, after the tap's handler has returned, and
    // is tied to the page's life.
    o.onTap = [this, text] { idle::once(life_.guard(), [this, text] { search(text); }); };
    list->pack_start(*Gtk::make_managed<KvListTile>(s, o), false, false);
  }
  return scroller(*list);
}

Gtk::Widget* SearchPage::chipWrap(const std::vector<std::string>& texts) {
  // Chips at their own widths, wrapping (GTK's flow box spreads them over even columns).
  auto* flow = Gtk::make_managed<KvWrapBox>(8);
  for (const auto& t : texts) {
    KvChipOpts o;
    o.dense = true;
    const std::string text = t;
    o.onTap = [this, text] { idle::once(life_.guard(), [this, text] { search(text); }); };
    auto* chip = Gtk::make_managed<KvChip>(t, o);
    flow->pack_start(*chip, false, false);
  }
  return flow;
}

// History and hot keywords are independent sections: either may be missing, and the prompt appears
// when both are.
Gtk::Widget* SearchPage::idleView() {
  auto* col = vbox(12);
  col->get_style_context()->add_class("kv-search-idle");
  col->set_margin_start(16);
  col->set_margin_end(16);
  col->set_margin_top(12);
  const auto& history = state_->history();
  const auto& hot = state_->hotKeywords();
  if (!history.empty()) {
    auto* row = hbox(8);
    row->pack_start(*heading("搜索历史"), true, true);
    KvIconButtonOpts o;
    o.tooltip = "清空历史";
    row->pack_end(*Gtk::make_managed<KvIconButton>("delete_outline", [this] { state_->clearHistory(); }, o), false, false);
    col->pack_start(*row, false, false);
    col->pack_start(*chipWrap(history), false, false);
  }
  if (!hot.empty()) {
    auto* row = hbox(6);
    row->pack_start(*Gtk::make_managed<KvIcon>("local_fire_department", 18, KvRole::accent), false, false);
    row->pack_start(*heading("大家都在点"), false, false);
    col->pack_start(*row, false, false);
    col->pack_start(*chipWrap(hot), false, false);
  }
  if (history.empty() && hot.empty()) {
    auto* l = Gtk::make_managed<KvLabel>("输入关键词开始搜索", brand::kvSans(14, {KvRole::secondary}));
    l->set_margin_top(48);
    col->pack_start(*l, false, false);
  }
  return scroller(*col);
}

Gtk::Widget* SearchPage::sortFilterBar() {
  auto* row = hbox(8);
  row->get_style_context()->add_class("kv-search-sort");
  row->set_margin_start(16);
  row->set_margin_end(16);
  row->set_margin_top(8);
  row->set_margin_bottom(8);
  for (const auto& k : feed::kSearchSorts) {
    KvChipOpts o;
    o.selected = state_->sort() == k.key;
    const std::string key = k.key;
    o.onTap = [this, key] { idle::once(life_.guard(), [this, key] { state_->setSort(key); }); };
    row->pack_start(*Gtk::make_managed<KvChip>(k.label, o), false, false);
  }
  auto* tap = Gtk::make_managed<KvTap>([this] { detach(openFilterSheet()); });
  tap->get_style_context()->add_class("kv-search-filter");
  auto* inner = hbox(4);
  inner->pack_start(*Gtk::make_managed<KvIcon>("tune", 16, state_->filterActive() ? KvRole::accent : KvRole::secondary),
                    false, false);
  inner->pack_start(*Gtk::make_managed<KvLabel>(state_->filterLabel(), brand::kvSans(13, {KvRole::ink})), false, false);
  inner->set_margin_start(8);
  inner->set_margin_end(8);
  tap->add(*inner);
  row->pack_start(*tap, false, false);
  // The row scrolls sideways in a window of its own, so chips wider than a narrow page stay
  // reachable instead of forcing the page wider.
  auto* s = Gtk::make_managed<Gtk::ScrolledWindow>();
  s->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  s->add(*row);
  return s;
}

Gtk::Widget* SearchPage::results() {
  auto* list = vbox(0);
  list->get_style_context()->add_class("kv-search-results");
  int i = 0;
  for (const auto& m : *state_->results()) {
    // The tap handler owns a copy of the shop: a later search can replace the result list while
    // this row is still on screen.
    const models::Merchant shop = m;
    ApiClient& client = state_->client();
    auto* tap = Gtk::make_managed<KvTap>([this, shop] { ctx_.dest().shop.open(ctx_, shop); });
    auto* row = hbox(12);
    row->set_margin_start(16);
    row->set_margin_end(16);
    row->set_margin_top(10);
    row->set_margin_bottom(10);
    row->pack_start(*merchant_card::shopLogo(m, client, 48, 8), false, false);
    auto* col = vbox(3);
    auto* title = Gtk::make_managed<KvLabel>(m.name, brand::kvSans(15, {KvRole::ink, 600}));
    title->oneLine();
    title->set_xalign(0);
    col->pack_start(*title, false, false);
    auto* sub = Gtk::make_managed<KvLabel>(m.ratingLabel() + " · " + m.address, brand::kvSans(12, {KvRole::secondary}));
    sub->oneLine();
    sub->set_xalign(0);
    col->pack_start(*sub, false, false);
    auto* cam = Gtk::make_managed<KvKitchenCamChip>(m.kitchenCam, m.kitchenCamLabel, true);
    cam->set_halign(Gtk::ALIGN_START);
    col->pack_start(*cam, false, false);
    row->pack_start(*col, true, true);
    tap->add(*row);
    list->pack_start(*Gtk::make_managed<KvEnter>(i++, *tap), false, false);
  }
  return scroller(*list);
}

// Guard and state are copied into the coroutine frame before the wait, as the page may be
// destroyed while the sheet is open. After it, alive is tested before any member is touched. The
// sheet returns nothing because its choices are already in the state; redraw() updates the filter
// label and icon even when rerunIfSearched() has no search to repeat.
Task<void> SearchPage::openFilterSheet() {
  const WeakGuard alive = life_.guard();
  std::shared_ptr<feed::SearchState> keep = state_;
  auto shown = responsive::kvShowSheet(*this, [keep] { return Gtk::make_managed<SearchFilterSheet>(keep); });
  co_await std::move(shown);
  if (!alive || !keep->mounted()) co_return;
  redraw();
  keep->rerunIfSearched();
}

namespace search_page {

// start() comes last: by then the page has connected to changed and set fieldText, so whatever
// start() announces is seen. The page keeps the state alive after the local pointer goes.
Gtk::Widget* create(const PageContext& ctx, double lat, double lng) {
  auto state = std::make_shared<feed::SearchState>(ctx.api(), ctx.prefs(), lat, lng);
  auto* body = Gtk::make_managed<SearchPage>(state, ctx);
  KvPageOpts o;
  o.appBar = body->appBar();
  auto* page = Gtk::make_managed<KvPageScaffold>(*body, o);
  page->show_all();
  state->start();
  return page;
}

}  // namespace search_page
