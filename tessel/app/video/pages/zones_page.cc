/*
 * Builds the widgets for the zones grid, one zone's two feeds, the ranking and the formula sheet.
 * The grid and the ranking page each own a state object: its changed signal schedules a redraw,
 * which rebuilds the content from the state. Their constructors connect that signal and draw once
 * before they start the load, and their destructors unmount the state, because a running load can
 * outlive the page. Taps start new loads or push another page through the page context. The sheet
 * is a free coroutine that fetches its text first and opens afterwards.
 */
#include "app/video/pages/zones_page.h"

#include <array>

#include "app/video/api.h"
#include "app/video/nav.h"
#include "app/video/pages/zones_state.h"
#include "app/video/video_cards.h"
#include "app/video/video_feed.h"
#include "runtime/widget_watch.h"
#include "shared/common/common.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/kit/page_kit.h"
#include "shared/models/lenient.h"

namespace video {

namespace {

using page_kit::make;

// The ranking entry at the top of the zones list.
Gtk::Widget* rankEntry(std::function<void()> onTap) {
  auto* row = page_kit::row(12);
  row->set_margin_start(16);
  row->set_margin_end(12);
  row->set_margin_top(10);
  row->set_margin_bottom(10);
  auto* icon = make<KvIcon>("leaderboard", 22, KvRole::accent, true);
  icon->set_size_request(40, 40);
  kit_bits::Framed::Look look;
  look.fill = KvRole::accentSoft;
  look.radius = 20;
  row->pack_start(*make<kit_bits::Framed>(*icon, look), false, false);
  auto* text = page_kit::column(2);
  text->set_valign(Gtk::ALIGN_CENTER);
  auto* title = kit_bits::text("排行榜", 15, KvRole::ink, 600);
  title->align(0);
  auto* sub = kit_bits::text("按公开的互动分排,1 / 3 / 7 天", 12, KvRole::secondary);
  sub->align(0);
  text->pack_start(*title, false, false);
  text->pack_start(*sub, false, false);
  row->pack_start(*text, true, true);
  row->pack_start(*make<KvIcon>("chevron_right", 22, KvRole::tertiary), false, false);
  return kit_bits::tap(*row, std::move(onTap), "video-rank-entry");
}

Gtk::Widget* zoneTile(const Json& zone, std::function<void()> onTap) {
  auto* col = page_kit::column(4);
  col->set_margin_top(10);
  col->set_margin_bottom(10);
  col->pack_start(*make<KvIcon>(zones_page::zoneIcon(lenient::textOr(zone, "zone")), 26, KvRole::accent, true), false, false);
  col->pack_start(kit_bits::text(lenient::textOr(zone, "name"), 13, KvRole::ink, 400, 1)->align(0.5), false, false);
  auto* count = kit_bits::text(zones_page::countText(zone), 11, KvRole::tertiary);
  count->align(0.5);
  count->get_style_context()->add_class("video-zone-count");
  col->pack_start(*count, false, false);
  auto* tap = kit_bits::tap(*col, std::move(onTap), "video-zone-tile");
  tap->set_hexpand(true);
  return tap;
}

}  // namespace

// ---------------------------------------------------------------- zones

ZonesPage::ZonesPage(PageContext ctx) : ZonesPage(std::move(ctx), *page_kit::column()) {}

// The public constructor makes the column and passes it here, because the same box must reach the
// base class, which is built first, and be kept in body_ for later redraws.
ZonesPage::ZonesPage(PageContext ctx, Gtk::Box& body)
    : KvPageScaffold(body, KvPageOpts{.appBar = page_kit::backBar("分区")}),
      ctx_(std::move(ctx)),
      body_(body),
      state_(_ZonesPageState::create(nav::videoApi())) {
  get_style_context()->add_class("video-zones-page");
  state_->changed.connect([this] { redraw_.schedule(); });
  redraw();
  show_all();
  detach(state_->_load());
}

// A load that is still waiting holds its own reference to the state, so it can finish after the
// page is gone. Unmounting makes it return before it emits changed, whose handler captures this
// page.
ZonesPage::~ZonesPage() { state_->unmount(); }

void ZonesPage::redraw() {
  const auto& s = *state_;
  // A list that has arrived takes precedence over an error. Without one, an error gives the error
  // view, whose retry runs the same load again, and no error means that the first reply is still
  // awaited.
  if (!s.zones()) {
    page_kit::replace(body_, s.error() ? common::videoErrorView(std::make_exception_ptr(*s.error()), [this] { detach(state_->_load()); }) : page_kit::spinner());
    return;
  }
  auto* col = page_kit::column(8);
  col->pack_start(*rankEntry([ctx = ctx_] { detach(ctx.push(make<RankPage>(ctx))); }), false, false);
  auto* grid = make<Gtk::Grid>();
  grid->set_column_spacing(8);
  grid->set_row_spacing(8);
  grid->set_column_homogeneous(true);
  grid->set_margin_start(12);
  grid->set_margin_end(12);
  grid->set_margin_bottom(16);
  int i = 0;
  for (const Json& z : *s.zones()) {
    const std::string key = lenient::textOr(z, "zone"), name = lenient::textOr(z, "name");
    // Four tiles to a row, filled from the left: the sixth zone has i = 5 and lands in column 1,
    // row 1.
    grid->attach(*zoneTile(z, [ctx = ctx_, key, name] { detach(ctx.push(make<ZonePage>(ctx, key, name))); }), i % 4, i / 4);
    ++i;
  }
  col->pack_start(*grid, false, false);
  page_kit::replace(body_, page_kit::scroller(*col));
}

// ---------------------------------------------------------------- one zone

ZonePage::ZonePage(PageContext ctx, std::string z, std::string n)
    : ZonePage(std::move(ctx), std::move(z), std::move(n), *page_kit::column()) {}

// The base class is built before the members, so the bar takes its copies of z, n and ctx while
// they still hold their values; z and n are moved into zone and name after that. The body must
// therefore read the members, as the loader does with zone.
ZonePage::ZonePage(PageContext ctx, std::string z, std::string n, Gtk::Box& body)
    : KvPageScaffold(body, KvPageOpts{.appBar = page_kit::backBar(
                                          n, {make<KvIconButton>(
                                                 "leaderboard", [ctx, z, n] { detach(ctx.push(make<RankPage>(ctx, z, n))); },
                                                 KvIconButtonOpts{n + "排行榜"})})}),
      zone(std::move(z)),
      name(std::move(n)) {
  get_style_context()->add_class("video-zone-page");
  bar_ = make<KvTabBar>(std::vector<std::string>{"热门", "最新"}, 0, [this](int i) { selectTab(i); });
  body.pack_start(*bar_, false, false);
  stack_ = make<Gtk::Stack>();
  body.pack_start(*stack_, true, true);
  VideoApi api = nav::videoApi();
  // Both feeds are made up front, so switching tabs just changes which one is visible. The child
  // names must match those in selectTab(), and hot comes first to agree with the tab bar's initial
  // index 0.
  for (const char* order : {"hot", "new"}) {
    VideoFeedOpts o;
    // The loader owns copies of the API, key and order, because it is called for pages after this
    // constructor has returned. Paging goes by number alone, so the second argument is ignored.
    o.loader = [api, key = zone, order = std::string(order)](int64_t page, std::optional<std::string>) mutable {
      return api.zone(key, order, page);
    };
    o.emptyText = "这个分区还没有视频";
    stack_->add(*make<VideoFeed>(ctx, api, o), order);
  }
  show_all();
}

// Moves the bar's mark and the stack together, so a call from outside the bar leaves them in step.
// Index 0 shows hot and any other index shows new.
void ZonePage::selectTab(int index) {
  bar_->setSelected(index);
  stack_->set_visible_child(index == 0 ? "hot" : "new");
}

// ---------------------------------------------------------------- the ranking

RankPage::RankPage(PageContext ctx, std::optional<std::string> z, std::optional<std::string> n)
    : RankPage(std::move(ctx), std::move(z), std::move(n), *page_kit::column()) {}

// The state is given the member zone, since z has been moved from by then; this relies on zone
// being declared before state_ in the class. The title reads n earlier still, while the base class
// is built.
RankPage::RankPage(PageContext ctx, std::optional<std::string> z, std::optional<std::string> n, Gtk::Box& body)
    : KvPageScaffold(body, KvPageOpts{.appBar = page_kit::backBar(n ? *n + "排行榜" : "全站排行榜")}),
      zone(std::move(z)),
      zoneName(std::move(n)),
      ctx_(std::move(ctx)),
      body_(body),
      state_(_RankPageState::create(nav::videoApi(), zone)) {
  get_style_context()->add_class("video-rank-page");
  // Has to stay the first child of body_, because redraw() finds the chips by that position.
  body_.pack_start(*dayChips(), false, false);
  content_ = page_kit::column();
  body_.pack_start(*content_, true, true);
  state_->changed.connect([this] { redraw_.schedule(); });
  redraw();
  show_all();
  detach(state_->_load());
}

RankPage::~RankPage() { state_->unmount(); }

Gtk::Widget* RankPage::dayChips() {
  auto* row = page_kit::row(8);
  row->set_margin_start(16);
  row->set_margin_end(8);
  row->set_margin_top(8);
  row->set_margin_bottom(4);
  // The mark set here is just the starting one; redraw() moves it later. The order 1, 3, 7 must
  // match the array there, which pairs chips with days by position.
  for (int64_t days : {1, 3, 7}) {
    KvChipOpts o;
    o.selected = days == state_->days();
    o.onTap = [this, days] { detach(state_->setDays(days)); };
    auto* chip = make<KvChip>(std::to_string(days) + " 天", o);
    chip->get_style_context()->add_class("video-rank-days");
    row->pack_start(*chip, false, false);
  }
  auto* how = kvButton("怎么排的", "text", [this] { detach(zones_page::showFormula(*this)); });
  how->get_style_context()->add_class("video-rank-how");
  row->pack_end(*how, false, false);
  return row;
}

void RankPage::redraw() {
  // The chips follow `days`.
  auto* chips = dynamic_cast<Gtk::Box*>(body_.get_children().front());
  size_t i = 0;
  // i moves on only for a KvChip, so a child of another type doesn't shift the pairing. The row
  // must hold no more than three chips, because a fourth would index past the array.
  for (auto* w : chips->get_children())
    if (auto* chip = dynamic_cast<KvChip*>(w)) chip->setSelected(std::array<int64_t, 3>{1, 3, 7}[i++] == state_->days());
  const auto& s = *state_;
  auto refresh = [state = state_] { return state->_load(); };
  // Each load clears the items before it asks, so a change of days or a pull shows the spinner
  // again until the reply or an error arrives.
  if (!s.items()) {
    page_kit::replace(*content_, s.error() ? common::videoErrorView(std::make_exception_ptr(*s.error()), [this] { detach(state_->_load()); }) : page_kit::spinner());
    return;
  }
  if (s.items()->empty()) {
    page_kit::replace(*content_, make<KvRefreshableEmpty>(refresh, *make<KvEmpty>("这个时间段还没有上榜的视频")));
    return;
  }
  auto* col = page_kit::column();
  col->set_valign(Gtk::ALIGN_START);
  const auto& items = *s.items();
  for (size_t k = 0; k < items.size(); ++k) {
    const auto n = zones_page::rankNumber(items[k], k);
    auto* num = kit_bits::text(std::to_string(n.value), 16, n.accent ? KvRole::accent : KvRole::secondary, 700);
    num->set_size_request(30, -1);
    num->set_valign(Gtk::ALIGN_CENTER);
    num->get_style_context()->add_class(n.accent ? "video-rank-accent" : "video-rank-plain");
    VideoRowTileOpts o;
    o.subtitle = zones_page::rankSubtitle(items[k]);
    o.trailing = num;
    auto* tile = make<VideoRowTile>(ctx_, items[k], o);
    tile->get_style_context()->add_class("video-rank-row");
    col->pack_start(*tile, false, false);
  }
  if (const auto footer = zones_page::windowFooter(s.windowStart())) {
    auto* f = kit_bits::text(*footer, 11, KvRole::tertiary);
    f->get_style_context()->add_class("video-rank-footer");
    f->set_margin_top(10);
    f->set_margin_bottom(16);
    f->set_margin_start(18);
    f->align(0);
    col->pack_start(*f, false, false);
  }
  auto* scroller = page_kit::scroller(*col);
  auto* box = page_kit::column();
  box->pack_start(*make<KvPullRefresh>(*scroller, [this] { detach(state_->_load()); }), false, false);
  box->pack_start(*scroller, true, true);
  page_kit::replace(*content_, box);
}

}  // namespace video

namespace zones_page {

// The watch is set up before the first wait because context may be destroyed while the request
// runs; after the wait the code uses what watch.shown() returns, not context. A null there ends
// the call without a sheet.
Task<void> showFormula(Gtk::Widget& context) {
  WidgetWatch watch(context);
  std::optional<video::Json> reply;
  try {
    Task<video::Json> call = nav::videoApi().formula();
    reply = co_await std::move(call);
  } catch (...) {
    // The sheet opens anyway, with the fallback line.
  }
  Gtk::Widget* shown = watch.shown();
  if (shown == nullptr) co_return;
  // Both texts are computed here and captured by value, so the builder doesn't depend on the
  // reply.
  const std::string formula = formulaText(reply), explanation = explanationText(reply);
  Task<void> sheet = responsive::kvShowSheet(*shown, [formula, explanation]() -> Gtk::Widget* {
    auto* col = page_kit::column(12);
    col->set_margin_start(20);
    col->set_margin_end(20);
    col->set_margin_top(16);
    col->set_margin_bottom(20);
    auto* title = kit_bits::text("推荐、热门、排行榜怎么排", 16, KvRole::ink, 600);
    title->align(0);
    col->pack_start(*title, false, false);
    auto* f = page_kit::make<KvLabel>(formula, brand::kvSans(12, {KvRole::ink, 400, 1.5}));
    f->align(0);
    f->set_line_wrap(true);
    f->set_selectable(true);
    f->set_can_focus(false);  // a focused selectable label would open with all of it selected
    kv_style::setLocalCss(*f, "font-family: monospace;");
    f->get_style_context()->add_class("video-formula-text");
    col->pack_start(*f, false, false);
    auto* why = kit_bits::text(explanation, 12, KvRole::secondary);
    why->align(0);
    why->set_line_wrap(true);
    why->set_size_request(360, -1);
    why->get_style_context()->add_class("video-formula-why");
    col->pack_start(*why, false, false);
    col->get_style_context()->add_class("video-formula-sheet");
    col->show_all();
    return col;
  });
  co_await std::move(sheet);
}

}  // namespace zones_page
