/*
 * Shows the feed state as a lazily built list of rows under a pull-to-refresh, with a copy of the
 * sort row pinned on top once the list scrolls past it. Changes in the state schedule a redraw;
 * `sync` compares the rows wanted by `layout` with those on screen and inserts, updates or
 * rebuilds them, and `buildRow` makes the widget for one row. User actions go back to the state or
 * out through the page context's destinations. The state is shared and can outlive the view, so
 * work that finishes later uses a guard or a weak pointer.
 */
#include "app/feed/feed_view.h"

#include <algorithm>
#include <cmath>

#include "app/feed/category_page.h"
#include "app/feed/feed_format.h"
#include "app/destinations.h"
#include "app/feed/filter_sheet.h"
#include "app/feed/merchant_card.h"
#include "app/feed/search_page.h"
#include "shared/start/channel_config.h"
#include "runtime/lifecycle.h"
#include "shared/client/api_client.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/kit/page_context.h"
#include "shared/kit/motion.h"
#include "shared/kit/responsive.h"
#include "shared/maps/city_picker.h"
#include "shared/start/channel_grid.h"
#include "shared/start/remote_copy.h"

namespace feed {

namespace {

// Used for the list rows and for the pinned sort row, so that both line up on wide windows.
constexpr int kMaxWidth = 760;

Gtk::Box* hbox(int spacing) { return Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, spacing); }
Gtk::Box* vbox(int spacing) { return Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, spacing); }

KvLabel* label(const std::string& s, TextStyle style) {
  auto* l = Gtk::make_managed<KvLabel>(s, style);
  l->set_xalign(0);
  return l;
}

void margins(Gtk::Widget& w, int h, int v) {
  w.set_margin_start(h);
  w.set_margin_end(h);
  w.set_margin_top(v);
  w.set_margin_bottom(v);
}

}  // namespace

MerchantListView::MerchantListView(std::shared_ptr<FeedState> state, PageContext ctx)
    : state_(std::move(state)), ctx_(std::move(ctx)) {
  get_style_context()->add_class("kv-merchant-feed");
  set_can_focus(true);
  auto* column = vbox(0);
  // The list starts with no rows; the `sync` at the end of the constructor gives it the first
  // ones.
  list_ = Gtk::make_managed<lazy_list::LazyList>(0, [this](size_t i) { return buildRow(i); }, 100);
  list_->set_vexpand(true);
  pull_ = Gtk::make_managed<KvPullRefresh>(*list_, [this] { refresh(); });
  // The pull arrives as a positive distance while PullMachine expects negative overscroll, hence
  // the sign: 30 px down becomes -30 and adds 30 to the pull. False means the mini-app pull is off
  // and nothing was taken.
  pull_->pullHook = [this](double px) {
    if (!state_->pull().enabled()) return false;
    state_->pull().dragOverscroll(-px, list_->scrollOffset());
    updatePeek();
    return true;
  };
  pull_->releaseHook = [this] { return releaseToPanel(); };
  column->pack_start(*pull_, false, false);
  column->pack_start(*list_, true, true);
  add(*column);

  pinned_ = Gtk::make_managed<RoundBox>(Gtk::ORIENTATION_VERTICAL, 0, KvRole::page, 0, 0.9);
  pinned_->set_valign(Gtk::ALIGN_START);
  pinned_->get_style_context()->add_class("kv-sort-pinned");
  // A parent's show_all must not reveal the pinned row; `updatePinned` alone decides when it
  // shows.
  pinned_->set_no_show_all(true);
  add_overlay(*pinned_);

  connections_.push_back(state_->changed.connect([this] { redraw_.schedule(); }));
  // The next page when the end comes near; after a failed page, the next scroll asks again.
  // Not while a redraw is due: the rows in view are not yet the list the state holds.
  list_->moreMayCome = [this] { return !redraw_.pending() && state_->canAskMore(); };
  connections_.push_back(list_->reachedEnd.connect([this] { detach(state_->loadMore()); }));
  connections_.push_back(state_->snack.connect([this](std::string text, int ms) { showSnack(text, ms); }));
  connections_.push_back(list_->vadjustment()->signal_value_changed().connect([this] { updatePinned(); }));
  // The adjustment also changes without scrolling, when the content or the window changes size,
  // and the sort row may then have moved.
  connections_.push_back(list_->vadjustment()->signal_changed().connect([this] { updatePinned(); }));
  if (state_->homeMode()) {
    connections_.push_back(lifecycle::state().listen([this] {
      if (lifecycle::state().value() == lifecycle::State::resumed) detach(state_->recheckHere());
    }));
  }
  state_->pull().haptic = [] {};
  column->show_all();
  // Comes last because it uses the list, the pinned box and the pull widget made above.
  sync();
}

MerchantListView::~MerchantListView() {
  // The handlers capture `this`, and the state and the lifecycle source may live longer than the
  // view, so they are cut before the members go. Unmounting then tells the state's pending work to
  // stop reporting.
  for (auto& c : connections_) c.disconnect();
  state_->unmount();
}

// ---------------------------------------------------------------- rows

std::vector<MerchantListView::Slot> MerchantListView::layout() const {
  // Chooses the rows from the state alone. A failure wins over the loading rows, and cards appear
  // only with a result and no failure. Home mode with two shops and no notice gives header, sort,
  // card 0, card 1, footer.
  const FeedState& s = *state_;
  std::vector<Slot> out;
  if (s.homeMode()) out.push_back({Row::header});
  out.push_back({Row::sort});
  if (s.locationNotice()) out.push_back({Row::notice});
  if (s.error()) {
    out.push_back({Row::error});
  } else if (!s.hasResult()) {
    out.push_back({Row::loading, 0});
    out.push_back({Row::loading, 1});
  } else if (s.items().empty()) {
    out.push_back({Row::empty});
  }
  if (!s.error() && s.hasResult()) {
    for (size_t i = 0; i < s.count(); ++i) out.push_back({Row::card, i});
    if (!s.items().empty()) out.push_back({Row::footer});
  }
  return out;
}

void MerchantListView::sync() {
  std::vector<Slot> next = layout();
  std::vector<int64_t> ids;
  if (state_->hasResult() && !state_->error())
    for (const auto& m : state_->items()) ids.push_back(m.id);
  // The shops shown so far are still the first ones: a page was added after them.
  const bool sameFirst = hadResult_ == state_->hasResult() && ids.size() >= ids_.size() &&
                         std::equal(ids_.begin(), ids_.end(), ids.begin());
  // Replaced only after the comparison above, which needs the ids of the shops on screen.
  ids_ = std::move(ids);
  hadResult_ = state_->hasResult();
  // Rows before the cards and the cards already shown are unchanged: the new page goes
  // in before the footer; otherwise every row is rebuilt.
  auto cardsBegin = [](const std::vector<Slot>& v) {
    // Counts the rows before the first card or footer: header, sort, card gives 2. With neither
    // present it gives the full row count.
    size_t i = 0;
    while (i < v.size() && v[i].kind != Row::card && v[i].kind != Row::footer) ++i;
    return i;
  };
  const size_t oldCards = std::count_if(rows_.begin(), rows_.end(), [](const Slot& s) { return s.kind == Row::card; });
  const size_t newCards = std::count_if(next.begin(), next.end(), [](const Slot& s) { return s.kind == Row::card; });
  const size_t head = cardsBegin(next);
  // The lengths are compared first, so std::equal cannot read past the end of rows_.
  const bool sameHead = cardsBegin(rows_) == head && std::equal(next.begin(), next.begin() + head, rows_.begin());
  // What the rows before the cards take from the state.
  const FeedState& s = *state_;
  // The separator keeps neighbouring values apart, so two different states cannot join into the
  // same text just by shifting characters between fields.
  std::string headPrint = s.sort() + '\x1f' + std::to_string(s.filters().count()) + '\x1f' +
                          s.locationNotice().value_or("") + '\x1f' + s.farAddressText() + '\x1f' + s.hereName() +
                          '\x1f' + std::to_string(s.miniApps().size());
  headPrint += {'\x1f', char('0' + s.miniHintSeen()), char('0' + s.farFromHere()), char('0' + s.pledgeHidden())};
  const bool headUnchanged = headPrint == headPrint_;
  headPrint_ = std::move(headPrint);
  // Inserting is allowed only if the old shops still lead the list, the rows before them match and
  // the number of other rows is the same. For example, header, sort, 50 cards and a footer are 53
  // rows; with 50 more shops there are 103, and both have 3 rows that are not cards.
  if (sameFirst && sameHead && newCards >= oldCards && next.size() - newCards == rows_.size() - oldCards) {
    rows_ = std::move(next);
    // The new cards go where the footer stood: with 2 rows before the cards and 50 old cards, that
    // is row 52, and the footer moves down. rows_ is replaced first because the list builds rows
    // from it.
    if (newCards > oldCards) list_->insertRows(head + oldCards, newCards - oldCards);
    // A page on its way or added after the cards leaves the rows above them as built.
    const bool paging = newCards > oldCards || state_->loadingMore();
    // Outside paging the leading rows are refreshed even when the print is equal, since it does
    // not cover everything they show, such as the active order bar.
    if (!paging || !headUnchanged)
      for (size_t i = 0; i < head; ++i) list_->updateRow(i);
  } else {
    rows_ = std::move(next);
    list_->setRowCount(rows_.size());
  }
  // The pinned copy shows the sort and filters too, so it has to be built again after a sync.
  pinnedDirty_ = true;
  updatePinned();
  // Ends the refresh indicator once the first page has its answer, whether that was shops or a
  // failure.
  if (!state_->reloading()) pull_->setRefreshing(false);
}

Gtk::Widget* MerchantListView::buildRow(size_t i) {
  // An index past the rows gets an empty box instead of reading outside rows_.
  if (i >= rows_.size()) return Gtk::make_managed<Gtk::Box>();
  const Slot slot = rows_[i];
  Gtk::Widget* w = nullptr;
  switch (slot.kind) {
    case Row::header: w = header(); break;
    case Row::sort: w = sortRow(); break;
    case Row::notice: w = notice(); break;
    case Row::error:
      w = Gtk::make_managed<KvError>(*state_->error(), [this] { state_->reload(); });
      break;
    case Row::loading: w = merchant_card::bigCardSkeleton(); break;
    case Row::empty: w = emptyRow(); break;
    case Row::card: w = card(slot.index); break;
    case Row::footer: w = footer(); break;
  }
  // On wide windows the rows keep a readable width, centred.
  auto* limited = Gtk::make_managed<KvContentWidth>(*w, kMaxWidth);
  limited->show_all();
  return limited;
}

Gtk::Widget* MerchantListView::card(size_t i) {
  const models::Merchant& m = state_->merchantAt(i);
  // The tap handler owns a copy because a reload can replace the list's items while the card is
  // still on screen.
  models::Merchant copy = m;
  auto* c = merchant_card::bigMerchantCard(m, state_->client(), state_->originLat(), state_->originLng(),
                                           [this, copy] { ctx_.dest().shop.open(ctx_, copy); });
  return Gtk::make_managed<KvEnter>(static_cast<int>(i), *c);
}

Gtk::Widget* MerchantListView::header() {
  auto* box = vbox(10);
  box->get_style_context()->add_class("kv-feed-header");
  margins(*box, 16, 8);
  box->pack_start(*searchBar(), false, false);
  // A destination may return null for the bar or the banner; the header then leaves that part out.
  if (auto* bar = ctx_.dest().orders.activeBar(ctx_)) box->pack_start(*bar, false, false);
  if (!state_->miniHintSeen() && !state_->miniApps().empty()) box->pack_start(*miniHint(), false, false);
  if (auto* banner = ctx_.dest().feed.announcementBanner(ctx_, "user")) box->pack_start(*banner, false, false);
  if (state_->farFromHere()) box->pack_start(*farBanner(), false, false);
  auto* grid = Gtk::make_managed<KvChannelGrid>(ChannelConfig::visible(), [this](const KvChannel& c) { openChannel(c); });
  box->pack_start(*grid, false, false);
  if (!state_->pledgeHidden()) box->pack_start(*pledgeStrip(), false, false);
  return box;
}

Gtk::Widget* MerchantListView::searchBar() {
  auto* tap = Gtk::make_managed<KvTap>([this] {
    // The origin is read at the tap, not when the row is built, so the search starts from where
    // the feed stands then.
    detach(ctx_.push(search_page::create(ctx_, state_->originLat(), state_->originLng())));
  });
  tap->get_style_context()->add_class("kv-round");
  tap->get_style_context()->add_class("kv-feed-search");
  auto* pill = Gtk::make_managed<RoundBox>(Gtk::ORIENTATION_HORIZONTAL, 8, KvRole::raised, 20);
  pill->set_size_request(-1, 40);
  auto* icon = Gtk::make_managed<KvIcon>("search", 20, KvRole::secondary);
  icon->set_margin_start(14);
  pill->pack_start(*icon, false, false);
  pill->pack_start(*label("搜店铺、菜名", brand::kvSans(14, {KvRole::secondary})), true, true);
  tap->add(*pill);
  return tap;
}

Gtk::Widget* MerchantListView::miniHint() {
  auto* tap = Gtk::make_managed<KvTap>([this] {
    state_->markMiniHintSeen();
    // No `panelClosed` is needed afterwards: a tap does not go through `PullMachine::released`,
    // which is what marks the panel as open.
    detach(ctx_.dest().miniApps.panel(ctx_, state_->miniApps()));
  });
  auto* l = Gtk::make_managed<KvLabel>("↓ 下拉打开小程序", brand::kvSans(12, {KvRole::accent}));
  tap->add(*l);
  tap->set_halign(Gtk::ALIGN_CENTER);
  return tap;
}

Gtk::Widget* MerchantListView::farBanner() {
  auto* box = Gtk::make_managed<RoundBox>(Gtk::ORIENTATION_HORIZONTAL, 8, KvRole::accentSoft, 12);
  box->get_style_context()->add_class("kv-far-banner");
  auto* icon = Gtk::make_managed<KvIcon>("my_location", 18, KvRole::accent);
  icon->set_margin_start(12);
  box->pack_start(*icon, false, false);
  auto* text = label(feed_format::farBannerText(state_->farAddressText(), state_->hereName()), brand::kvSans(13, {KvRole::ink}));
  text->set_line_wrap(true);
  margins(*text, 0, 10);
  box->pack_start(*text, true, true);
  // The state only passes this on to the host. The list moves when the host reports the changed
  // address through `addressChanged`.
  auto* use = kvButton("切到当前位置", "text", [this] { state_->useHere(); });
  use->set_valign(Gtk::ALIGN_CENTER);
  box->pack_start(*use, false, false);
  KvIconButtonOpts o;
  o.tooltip = "不用";
  // Dismissing lasts as long as this state object; unlike hiding the pledge strip, it is not
  // written to the preferences.
  auto* close = Gtk::make_managed<KvIconButton>("close", [this] { state_->dismissFar(); }, o);
  box->pack_start(*close, false, false);
  return box;
}

Gtk::Widget* MerchantListView::pledgeStrip() {
  // The remote text is split into a large figure and the words beside it, with the built-in pledge
  // as the fallback.
  const feed_format::Pledge p = feed_format::pledgeOf(RemoteCopy::text("pledge.commission", kPledgeFallback));
  auto* tap = Gtk::make_managed<KvTap>([this] { ctx_.dest().trust.moneyFlow(ctx_); });
  tap->get_style_context()->add_class("kv-pledge-strip");
  auto* box = Gtk::make_managed<RoundBox>(Gtk::ORIENTATION_HORIZONTAL, 12, KvRole::accentSoft, 12);
  auto* figure = Gtk::make_managed<KvLabel>(p.figure, brand::kvFigure(30, {KvRole::accent, 700}));
  figure->set_margin_start(14);
  box->pack_start(*figure, false, false);
  auto* col = vbox(2);
  col->set_valign(Gtk::ALIGN_CENTER);
  margins(*col, 0, 10);
  auto* text = label(p.text, brand::kvSans(13, {KvRole::ink}));
  text->set_line_wrap(true);
  col->pack_start(*text, false, false);
  auto* how = label("怎么算的 →", brand::kvSans(12, {KvRole::accent}));
  auto attrs = how->get_attributes();
  auto underline = Pango::Attribute::create_attr_underline(Pango::UNDERLINE_SINGLE);
  attrs.insert(underline);
  // The underline is added to the attributes the label already has and set back, so its existing
  // ones are kept.
  how->set_attributes(attrs);
  col->pack_start(*how, false, false);
  box->pack_start(*col, true, true);
  KvIconButtonOpts o;
  o.tooltip = "不再显示这条承诺";
  o.size = 16;
  auto* close = Gtk::make_managed<KvIconButton>("close", [this] { state_->hidePledge(); }, o);
  close->set_valign(Gtk::ALIGN_START);
  box->pack_start(*close, false, false);
  tap->add(*box);
  return tap;
}

// Builds a new row on each call because the list and the pinned box both show one, and a GTK
// widget can have only one parent.
Gtk::Widget* MerchantListView::sortRow() {
  auto* row = hbox(8);
  row->get_style_context()->add_class("kv-sort-row");
  margins(*row, 16, 8);
  for (const SortKey& k : kSorts) {
    KvChipOpts o;
    // sort() is a std::string, so this compares the text of the key, not two pointers.
    o.selected = state_->sort() == k.key;
    const std::string key = k.key;
    o.onTap = [this, key] { state_->setSort(key); };
    row->pack_start(*Gtk::make_managed<KvChip>(k.label, o), false, false);
  }
  const int n = state_->filters().count();
  KvChipOpts f;
  f.selected = n > 0;
  f.onTap = [this] { detach(openFilterSheet()); };
  auto* filter = Gtk::make_managed<KvChip>(feed_format::filterChipLabel(n), f);
  filter->get_style_context()->add_class("kv-filter-chip");
  row->pack_end(*filter, false, false);
  return row;
}

Gtk::Widget* MerchantListView::notice() {
  auto* row = hbox(8);
  row->get_style_context()->add_class("kv-location-notice");
  margins(*row, 16, 6);
  auto* text = label(*state_->locationNotice(), brand::kvSans(12, {KvRole::secondary}));
  text->set_line_wrap(true);
  row->pack_start(*text, true, true);
  KvCityChipOpts o;
  o.city = state_->cityName();
  // The city callbacks hold the client itself rather than the view, so they do not depend on this
  // row, which a sync may rebuild.
  ApiClient* client = &state_->client();
  o.cities = [client] { return client->openCities(); };
  o.catalog = [client] { return client->cityCatalog(); };
  o.store = &state_->store();
  o.located = state_->hereName();
  // The chip may report a city after the feed has closed; the weak pointer then makes the choice
  // do nothing here.
  std::weak_ptr<ScreenState> weak = state_;
  o.onChanged = [weak](const std::string& city) {
    if (auto s = weak.lock()) detach(std::static_pointer_cast<FeedState>(s)->useCity(city));
  };
  auto* chip = Gtk::make_managed<KvCityChip>(o);
  chip->set_valign(Gtk::ALIGN_CENTER);
  row->pack_end(*chip, false, false);
  return row;
}

Gtk::Widget* MerchantListView::emptyRow() {
  Gtk::Widget* w = nullptr;
  // Filters are checked before the category: on a category page with one filter set, the user is
  // offered to clear it before the category is called vacant.
  if (state_->filters().count() >= 1) {
    w = Gtk::make_managed<KvEmpty>("当前筛选条件下附近没有商家", BrandArt::bowl, std::string("清空筛选"),
                                   [this] { state_->clearFilters(); });
    w->get_style_context()->add_class("kv-filtered-empty");
  } else if (state_->category() && !state_->category()->empty()) {
    w = merchant_card::categoryVacancy(this, state_->client());
  } else {
    w = Gtk::make_managed<KvEmpty>("附近暂时没有营业的商家\n下拉刷新试试");
    w->get_style_context()->add_class("kv-feed-empty");
  }
  w->set_margin_top(24);
  return w;
}

Gtk::Widget* MerchantListView::footer() {
  auto* box = vbox(0);
  auto* l = Gtk::make_managed<KvLabel>("没有竞价排名 · 排序只按你选的口径", brand::kvSans(12, {KvRole::secondary}));
  l->set_halign(Gtk::ALIGN_CENTER);
  l->get_style_context()->add_class("kv-feed-footer");
  box->pack_start(*l, false, false);
  margins(*box, 16, 16);
  // Set after `margins`, which would otherwise put the bottom back to 16.
  box->set_margin_bottom(48);
  return box;
}

// ---------------------------------------------------------------- pinned row, pull

bool MerchantListView::pinnedShown() const { return pinned_->get_visible(); }

void MerchantListView::updatePinned() {
  size_t sortIndex = 0;
  while (sortIndex < rows_.size() && rows_[sortIndex].kind != Row::sort) ++sortIndex;
  // The row pins only once its top has left the view: with the sort row at 300, an offset of 300
  // shows nothing and 301 shows the pinned copy.
  const bool show = sortIndex < rows_.size() && list_->scrollOffset() > list_->rowOffset(sortIndex);
  // Runs on every scroll step, so the row is rebuilt only when it is about to appear or a sync has
  // marked it stale. While it is hidden the mark simply waits.
  if (show && (pinnedDirty_ || !pinned_->get_visible())) {
    pinnedDirty_ = false;
    kvClear(*pinned_);
    auto* row = Gtk::make_managed<KvContentWidth>(*sortRow(), kMaxWidth);
    row->show_all();
    pinned_->pack_start(*row, false, false);
    pinned_->pack_start(*kvDivider(), false, false);
    pinned_->show();
    // show_all on the pinned box itself would do nothing because of its no-show-all flag, so the
    // box and its children are shown separately.
    for (auto* c : pinned_->get_children()) c->show_all();
  } else if (!show && pinned_->get_visible()) {
    pinned_->hide();
  }
}

void MerchantListView::updatePeek() {
  if (peek_ != nullptr) {
    // The strip is rebuilt for each new distance, so the old one goes first; with the pull back at
    // zero nothing replaces it.
    Gtk::Container::remove(*peek_);
    peek_ = nullptr;
  }
  if (state_->pull().pull() <= 0) return;
  Gtk::Widget* peek = ctx_.dest().miniApps.peek(ctx_, state_->pull().pull(),
                                                   feed::miniAppsPeekText(state_->pull().pull()), state_->miniApps());
  peek->set_valign(Gtk::ALIGN_START);
  add_overlay(*peek);
  // The strip only tells; the list under it keeps every click.
  set_overlay_pass_through(*peek, true);
  peek->show();
  peek_ = peek;
}

bool MerchantListView::releaseToPanel() {
  if (!state_->pull().enabled()) return false;
  const PullMachine::Release r = state_->pull().released();
  // Comes after `released`, which has set the pull to zero, so this call takes the strip away.
  updatePeek();
  if (r == PullMachine::Release::refresh) {
    pull_->refresh();
  } else if (r == PullMachine::Release::openPanel) {
    state_->markMiniHintSeen();
    std::weak_ptr<ScreenState> weak = state_;
    auto panel = ctx_.dest().miniApps.panel(ctx_, state_->miniApps());
    // When the panel closes, the machine must be told, or later pulls past kOpenAt would open
    // nothing. The weak pointer covers a feed that closes before its panel does. The lambda
    // captures nothing; its arguments live in the coroutine frame.
    detach([](Task<void> shown, std::weak_ptr<ScreenState> w) -> Task<void> {
      co_await shown;
      if (auto s = w.lock()) std::static_pointer_cast<FeedState>(s)->pull().panelClosed();
    }(std::move(panel), weak));
  }
  // True even when the pull was too short for an action, because the machine has dealt with the
  // release.
  return true;
}

void MerchantListView::pullBy(double px) { pull_->pullBy(px); }

void MerchantListView::releasePull() { pull_->release(); }

bool MerchantListView::refreshing() const { return pull_->refreshing(); }

void MerchantListView::refresh() {
  // A refresh starts at the top, where the new first page begins.
  list_->scrollToOffset(0);
  state_->loadMiniApps();
  state_->reload();
  // Follows the state instead of assuming a load is running; `sync` switches the indicator off
  // later.
  pull_->setRefreshing(state_->reloading());
}

bool MerchantListView::on_key_press_event(GdkEventKey* e) {
  // The pull widget gets each key first, and only keys it does not use go on to the overlay. The
  // view is focusable so that keys reach it.
  if (pull_->handleKey(e)) return true;
  return Gtk::Overlay::on_key_press_event(e);
}

void MerchantListView::showSnack(const std::string& text, int ms) { ctx_.snack(text, ms); }

// ---------------------------------------------------------------- filters, channels

Task<void> MerchantListView::openFilterSheet() {
  // The view may be destroyed while the sheet is open. The guard notices that, and the shared
  // pointer keeps the state valid for the checks after the wait.
  const WeakGuard alive = life_.guard();
  std::shared_ptr<FeedState> keep = state_;
  const Filters current = state_->filters();
  std::optional<Filters> chosen = co_await filter_sheet::show(*this, current);
  // Closing the sheet without a choice leaves the filters alone and causes no reload.
  if (!alive || !keep->mounted() || !chosen) co_return;
  keep->applyFilters(*chosen);
}

// Routes a channel by its key, for the header's grid and for the home, which reaches it through
// the hook set at installation. Food and retail pass on the delivery address, hotels the feed's
// current origin. An unknown key does nothing.
void MerchantListView::openChannel(const KvChannel& channel) {
  const std::string& key = channel.key;
  Destinations& dest = ctx_.dest();
  if (key == "food" || key == "retail") {
    detach(ctx_.push(category_page::create(ctx_, state_->currentAddress(), key)));
  } else if (key == "stay") {
    dest.stays.hotels(ctx_, state_->originLat(), state_->originLng());
  } else if (key == "voucher") {
    dest.stays.deals(ctx_);
  } else if (key == "errand") {
    openErrand();
  } else if (key == "music") {
    dest.music.openMusicHome(ctx_);
  } else if (key == "forum") {
    dest.forum.openForumHome(ctx_);
  }
}

void MerchantListView::openErrand() {
  // The errand form, then its payment, then the order: each step only while the feed is shown.
  detach([](PageContext ctx, WeakGuard alive) -> Task<void> {
    Task<std::optional<models::Order>> form = ctx.dest().stays.errand(ctx);
    std::optional<models::Order> order = co_await std::move(form);
    // Without an order from the form there is nothing to pay, so the chain ends here.
    if (!order || !alive) co_return;
    Task<std::optional<models::Order>> payment = ctx.dest().checkout.payPending(ctx, *order);
    std::optional<models::Order> paid = co_await std::move(payment);
    if (!alive) co_return;
    // An order left unpaid still opens: if the payment returns nothing, the number comes from the
    // form's order.
    const std::string no = paid ? paid->orderNo : order->orderNo;
    ctx.dest().orders.open(ctx, no);
  }(ctx_, life_.guard()));
}

}  // namespace feed
