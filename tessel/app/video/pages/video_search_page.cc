/*
 * Builds the search page and its results view from widgets over the state objects. Input goes one
 * way round: a submit or a filter choice calls a state method, the state emits `changed`, and a
 * scheduled redraw reads the state back into widgets. `VideoSearchPage` swaps its body between the
 * start view and a `_Results` made for one term. `_Results` loads videos as soon as it is made and
 * people when their tab is first selected, and asks for further video pages as the list nears its
 * end.
 */
#include "app/video/pages/video_search_page.h"

#include "app/video/api.h"
#include "app/video/nav.h"
#include "app/video/pages/video_search_state.h"
#include "app/video/video_cards.h"
#include "app/video/widgets/follow_button.h"
#include "runtime/overlay.h"
#include "shared/common/common.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/wrap_box.h"

namespace video {

namespace {

using page_kit::make;
using video_search::Option;

constexpr int kEndDistance = 400;  // the next page loads within this of the end

KvLabel* label(const std::string& s, double size, KvInk ink = KvRole::ink, int weight = 400) {
  auto* l = kit_bits::text(s, size, ink, weight);
  l->align(0);
  return l;
}

// The menu of a filter chip: the options in order, the current one checked.
Task<std::optional<std::string>> pickOption(Gtk::Widget& context, std::vector<Option> options, std::string current) {
  // Each tile ends the sheet through its own copy of `pick`; the value passed to `close` becomes
  // the result. The callers below take an empty result as no choice made.
  Returns<std::string> pick;
  Task<std::optional<std::string>> sheet =
      responsive::kvShowSheet<std::string>(context, pick, [pick, options, current]() -> Gtk::Widget* {
        auto* col = page_kit::column();
        for (const Option& o : options) {
          KvListTileOpts t;
          t.onTap = [pick, value = o.value] { pick.close(value); };
          // When `current` matches no option, no tile gets the check mark.
          if (o.value == current) t.trailing = make<KvIcon>("check", 20, KvRole::accent);
          auto* tile = make<KvListTile>(o.text, t);
          tile->get_style_context()->add_class("video-search-option");
          col->pack_start(*tile, false, false);
        }
        col->get_style_context()->add_class("video-search-menu");
        col->show_all();
        return col;
      });
  co_return co_await std::move(sheet);
}

// A filter chip: the current value's text and a drop-down arrow, outlined.
Gtk::Widget* filterChip(const std::string& text, const std::string& cls, std::function<void()> onTap) {
  auto* row = page_kit::row(2);
  row->pack_start(*kit_bits::text(text, 13, KvRole::ink), false, false);
  row->pack_start(*make<KvIcon>("arrow_drop_down", 18, KvRole::secondary), false, false);
  row->set_margin_start(12);
  row->set_margin_end(6);
  row->set_margin_top(4);
  row->set_margin_bottom(4);
  kit_bits::Framed::Look look;
  look.line = KvRole::hairline;
  look.radius = 16;
  auto* framed = make<kit_bits::Framed>(*row, look);
  auto* tap = kit_bits::tap(*framed, std::move(onTap), cls);
  // Centred, so the outline keeps the chip's own height instead of stretching to the full height
  // of the strip.
  tap->set_valign(Gtk::ALIGN_CENTER);
  return tap;
}

}  // namespace

// ---------------------------------------------------------------- results

_Results::_Results(PageContext ctx, std::string query)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      ctx_(std::move(ctx)),
      state_(_ResultsState::create(nav::videoApi(), std::move(query))) {
  get_style_context()->add_class("video-search-results");
  bar_ = make<KvTabBar>(std::vector<std::string>{"视频", "用户"}, 0, [this](int i) { selectTab(i); });
  pack_start(*bar_, false, false);
  stack_ = make<Gtk::Stack>();
  pack_start(*stack_, true, true);

  auto* videosTab = page_kit::column();
  auto* chipScroll = make<Gtk::ScrolledWindow>();
  chipScroll->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  chipScroll->set_size_request(-1, 48);
  chips_ = page_kit::row(8);
  chips_->set_margin_start(12);
  chips_->set_margin_end(12);
  chipScroll->add(*chips_);
  videosTab->pack_start(*chipScroll, false, false);
  videos_ = make<Gtk::Stack>();
  videosTab->pack_start(*videos_, true, true);
  rows_ = page_kit::column();
  rows_->set_valign(Gtk::ALIGN_START);  // rows keep their height in a short list
  scroller_ = page_kit::scroller(*rows_);
  status_ = page_kit::column();
  videos_->add(*scroller_, "list");
  videos_->add(*status_, "status");
  scroller_->get_style_context()->add_class("video-search-list");
  // The end test runs on scrolling and also once a page is laid out (the extent grew);
  // only a scroll retries a failed page, so an offline list does not ask in a loop.
  scroller_->get_vadjustment()->signal_value_changed().connect([this] { checkEnd(true); });
  scroller_->get_vadjustment()->signal_changed().connect([this] { checkEnd(false); });
  stack_->add(*videosTab, "videos");
  usersBox_ = page_kit::column();
  stack_->add(*usersBox_, "users");

  // Connected before `start()` runs below, so the changes it emits reach the view.
  state_->changed.connect([this] { redraw_.schedule(); });
  redrawChips();
  redrawVideos();
  show_all();
  detach(state_->start());
}

_Results::~_Results() {
  // The state's coroutines hold it through `shared_from_this`, so it can outlive this widget;
  // unmounting tells it that its view is gone. `users_` is null when the users tab was never
  // opened.
  state_->unmount();
  if (users_) users_->unmount();
}

void _Results::selectTab(int index) {
  bar_->setSelected(index);
  stack_->set_visible_child(index == 0 ? "videos" : "users");
  // The people are asked for once, on the first visit; later visits show what is already there.
  // `redrawUsers()` before the load puts up the spinner, as neither users nor an error exist yet.
  if (index == 1 && !users_) {
    users_ = _UserResultsState::create(nav::videoApi(), state_->query());
    users_->changed.connect([this] { redrawUsers_.schedule(); });
    redrawUsers();
    detach(users_->_load());
  }
}

// The sheet can stay open longer than this widget lives, so the guard is taken before the wait and
// tested before `state_` is touched. Choosing the value already set still reloads, because
// `setOrder` does not compare.
Task<void> _Results::pickOrder() {
  const WeakGuard alive = life_.guard();
  Task<std::optional<std::string>> picking = pickOption(*this, video_search::orderOptions(), state_->order());
  const auto v = co_await std::move(picking);
  if (!v || !alive) co_return;
  co_await state_->setOrder(*v);
}

Task<void> _Results::pickDuration() {
  const WeakGuard alive = life_.guard();
  // The menu works on texts while the state keeps a number: 2 goes in as "2", which checks "10–30
  // 分钟", and the chosen text comes back through `stoll`. Every duration option must therefore have
  // a numeric value.
  Task<std::optional<std::string>> picking =
      pickOption(*this, video_search::durationOptions(), std::to_string(state_->duration()));
  const auto v = co_await std::move(picking);
  if (!v || !alive) co_return;
  co_await state_->setDuration(std::stoll(*v));
}

Task<void> _Results::pickZone() {
  const WeakGuard alive = life_.guard();
  // The options are built from the zones known at the tap; before the list has arrived the menu
  // holds only "全部分区", whose value is the empty text.
  Task<std::optional<std::string>> picking = pickOption(*this, video_search::zoneOptions(state_->zones()), state_->zone());
  const auto v = co_await std::move(picking);
  if (!v || !alive) co_return;
  co_await state_->setZone(*v);
}

// Chips are rebuilt whole, since their text is the current choice. The last argument of `chipText`
// shows only when the value matches no option, as with a zone missing from the list.
void _Results::redrawChips() {
  kvClear(*chips_);
  const auto& s = *state_;
  chips_->pack_start(*filterChip(video_search::chipText(video_search::orderOptions(), s.order(), "排序"),
                                 "video-search-order", [this] { detach(pickOrder()); }),
                     false, false);
  chips_->pack_start(*filterChip(video_search::chipText(video_search::durationOptions(), std::to_string(s.duration()), "时长"),
                                 "video-search-duration", [this] { detach(pickDuration()); }),
                     false, false);
  chips_->pack_start(*filterChip(video_search::chipText(video_search::zoneOptions(s.zones()), s.zone(), "分区"),
                                 "video-search-zone", [this] { detach(pickZone()); }),
                     false, false);
  chips_->show_all();
}

Gtk::Widget* _Results::tail() {
  if (state_->loading()) return page_kit::spinner();
  // An empty box stands in when more pages may follow, so `redrawVideos` has a tail widget to pack
  // and later delete in every case.
  if (state_->hasMore()) return make<Gtk::Box>();
  auto* end = kit_bits::text("没有更多了", 12, KvRole::tertiary);
  end->align(0.5);
  end->set_margin_top(12);
  end->set_margin_bottom(16);
  end->get_style_context()->add_class("video-search-end");
  return end;
}

// Brings the list in line with the state without rebuilding rows that are already there. The chips
// go first because this one redraw also serves a changed filter and newly arrived zones.
void _Results::redrawVideos() {
  redrawChips();
  const auto& s = *state_;
  const auto& items = s.items();
  if (items.empty()) {
    // The tail sits in `rows_` and goes with the rows, so the pointer is reset too; otherwise the
    // `delete` further down would meet a widget that is already gone.
    built_ = 0;
    tail_ = nullptr;
    kvClear(*rows_);
    Gtk::Widget* w;
    // Loading is tested before the error because a reload leaves the old error in place until a
    // page succeeds; the other way round, a retry would keep showing the failure.
    if (s.loading()) w = page_kit::spinner();
    else if (s.error()) w = common::videoErrorView(std::make_exception_ptr(*s.error()), [this] { detach(state_->_reload()); });
    else w = make<KvEmpty>("没有找到「" + s.query() + "」相关的视频");
    page_kit::replace(*status_, w);
    videos_->set_visible_child(*status_);
    return;
  }
  videos_->set_visible_child(*scroller_);
  // More rows than items means the list was started anew, so the old rows cannot be extended.
  if (built_ > items.size()) {
    kvClear(*rows_);
    built_ = 0;
    tail_ = nullptr;
  }
  delete tail_;  // a managed child leaves its box when deleted
  tail_ = nullptr;
  // Only the new items get a tile: with 20 rows built and 40 items, tiles are made for indexes 20
  // to 39. The old tail had to leave first, or the new rows would land below it.
  for (; built_ < items.size(); ++built_) {
    VideoRowTileOpts o;
    o.subtitle = video_search::resultSubtitle(items[built_]);
    auto* tile = make<VideoRowTile>(ctx_, items[built_], o);
    tile->get_style_context()->add_class("video-search-row");
    rows_->pack_start(*tile, false, false);
  }
  tail_ = tail();
  rows_->pack_start(*tail_, false, false);
  rows_->show_all();
  // Calling this while a page is on its way does no harm, as `_loadMore` returns at once when
  // loading or when nothing more is to come.
  checkEnd(false);
}

void _Results::checkEnd(bool scrolled) {
  const auto adj = scroller_->get_vadjustment();
  // An unmapped list, such as one behind the users tab, asks for nothing. An empty list is left to
  // `_reload` and its error view.
  if (state_->items().empty() || !scroller_->get_mapped() || (!scrolled && state_->error())) return;
  // With an extent of 2000 and a visible height of 600, the next page is asked for from a scroll
  // value of 1000 on. A list shorter than the view passes at once, so pages are added until it
  // fills.
  if (adj->get_value() + adj->get_page_size() >= adj->get_upper() - kEndDistance) detach(state_->_loadMore());
}

// Rebuilds the whole tab on each change, including a single changed person.
void _Results::redrawUsers() {
  if (!users_) return;
  const auto& u = *users_;
  Gtk::Widget* w;
  if (!u.users()) {
    // `_load` neither clears the error nor emits at its start, so the error view stays up during a
    // retry until the reply arrives.
    w = u.error() ? common::videoErrorView(std::make_exception_ptr(*u.error()), [this] { detach(users_->_load()); }) : page_kit::spinner();
  } else if (u.users()->empty()) {
    w = make<KvEmpty>("没有找到叫「" + u.query() + "」的人");
  } else {
    auto* col = page_kit::column();
    col->set_valign(Gtk::ALIGN_START);
    for (const VPerson& p : *u.users()) {
      auto* row = page_kit::row(12);
      row->set_margin_start(16);
      row->set_margin_end(16);
      row->set_margin_top(8);
      row->set_margin_bottom(8);
      row->pack_start(*make<chat::ChatAvatar>(p.name, p.avatar, 44), false, false);
      auto* text = page_kit::column(2);
      text->set_valign(Gtk::ALIGN_CENTER);
      text->pack_start(label(p.name, 15)->oneLine(), false, false);
      auto* sub = label(video_search::personSubtitle(p), 12, KvRole::secondary);
      sub->get_style_context()->add_class("video-search-person-sub");
      text->pack_start(sub->oneLine(), false, false);
      row->pack_start(*text, true, true);
      // The changed person goes into the state, and the rows are rebuilt by the scheduled redraw,
      // not inside this button's own callback.
      auto* follow = make<FollowButton>(ctx_, nav::videoApi(), p, [this](VPerson changed) { users_->replace(changed); }, false);
      follow->set_valign(Gtk::ALIGN_CENTER);
      row->pack_start(*follow, false, false);
      // The tap keeps copies of the context and the id, so it does not depend on the list entry,
      // which `replace` may overwrite.
      col->pack_start(*kit_bits::rowTap(*row, [ctx = ctx_, id = p.id] { nav::openUpSpace(ctx, id); }, "video-search-person"),
                      false, false);
    }
    w = page_kit::scroller(*col);
  }
  page_kit::replace(*usersBox_, w);
  usersBox_->show_all();
}

// ---------------------------------------------------------------- the page

namespace {

// Puts the entry into a back bar that has an empty title and the search button as its action.
Gtk::Widget& searchBar(Gtk::Entry& field, std::function<void()> onSearch) {
  auto* go = kvButton("搜索", "text", std::move(onSearch));
  go->get_style_context()->add_class("video-search-go");
  auto* bar = dynamic_cast<Gtk::Box*>(page_kit::backBar("", {go}));
  if (auto* title = page_kit::titleOf(*bar)) {
    // Hiding alone would not last: the page's `show_all()` would bring the empty title back and
    // take room from the field.
    title->set_no_show_all(true);
    title->hide();
  }
  field.set_has_frame(false);
  kv_style::setLocalCss(field, "border: none; box-shadow: none; background: transparent;");
  field.set_placeholder_text("搜索视频、UP 主");
  field.set_hexpand(true);
  field.set_valign(Gtk::ALIGN_CENTER);
  bar->pack_start(field, true, true);
  // `pack_start` appended the field after the existing children, so it is moved to the second
  // place.
  bar->reorder_child(field, 1);
  return *bar;
}

}  // namespace

// Delegates so that the body and the field exist before the base class is constructed, which needs
// both. The app bar's callback reads `field_` only when the button is pressed, after the members
// are set.
VideoSearchPage::VideoSearchPage(PageContext ctx) : VideoSearchPage(std::move(ctx), *page_kit::column(), *make<Gtk::Entry>()) {}

VideoSearchPage::VideoSearchPage(PageContext ctx, Gtk::Box& body, Gtk::Entry& field)
    : KvPageScaffold(body, KvPageOpts{.appBar = &searchBar(field, [this] { submit(field_.get_text()); })}),
      ctx_(std::move(ctx)),
      body_(body),
      field_(field),
      state_(_VideoSearchPageState::create(nav::videoApi(), ctx_.prefs())) {
  get_style_context()->add_class("video-search-page");
  field_.get_style_context()->add_class("video-search-field");
  field_.signal_activate().connect([this] { submit(field_.get_text()); });
  // Only emptying the field leaves the results; other edits change nothing until they are
  // submitted.
  field_.signal_changed().connect([this] {
    if (field_.get_text().empty()) state_->clearQuery();
  });
  state_->changed.connect([this] { redraw_.schedule(); });
  // Draws the start view once directly; the history and the hot words follow through `changed`
  // once `start()` has them.
  redraw();
  show_all();
  // Focused when the page first shows (a widget off screen cannot take the focus).
  focusOnMap_ = field_.signal_map().connect([this] {
    field_.grab_focus();
    // One time only, so showing the page again later does not pull the focus back into the field.
    focusOnMap_.disconnect();
  });
  detach(state_->start());
}

VideoSearchPage::~VideoSearchPage() { state_->unmount(); }

void VideoSearchPage::submit(const std::string& text) {
  // The view follows on the state's change, never inside the tap of a chip it replaces.
  if (!state_->_search(text)) return;
  // The field takes the term actually searched: "  cats " becomes "cats", and a tapped history or
  // hot word appears in it. Blank text was refused above and stays as typed.
  if (field_.get_text() != state_->query()) field_.set_text(state_->query());
}

// The page state also emits when hot words arrive or the same term is submitted again; the early
// return keeps the existing results then, with their filters and scroll position. The start view
// is rebuilt every time, as its history and hot words may have changed.
void VideoSearchPage::redraw() {
  const std::string& q = state_->query();
  if (!q.empty() && q == shown_ && results_) return;
  shown_ = q;
  // `results_` must be null whenever the start view shows, since the old results widget is
  // replaced in the body.
  results_ = q.empty() ? nullptr : make<_Results>(ctx_, q);
  page_kit::replace(body_, results_ ? results_ : startView());
  body_.show_all();
}

Gtk::Widget* VideoSearchPage::startView() {
  auto* col = page_kit::column(8);
  col->set_margin_start(16);
  col->set_margin_end(16);
  col->set_margin_top(12);
  col->set_margin_bottom(16);
  const auto& history = state_->history();
  // Without history the heading, the clear button and the chips are all left out, while the hot
  // section below keeps its headings even when empty.
  if (!history.empty()) {
    auto* head = page_kit::row();
    head->pack_start(*label("搜索历史", 15, KvRole::ink, 600), true, true);
    auto* clear = kvButton("清空", "text", [this] { state_->_clearHistory(); });
    clear->get_style_context()->add_class("video-search-clear");
    head->pack_start(*clear, false, false);
    col->pack_start(*head, false, false);
    auto* chips = make<KvWrapBox>(8);
    for (const auto& term : history) {
      KvChipOpts o;
      // The term is copied into the callback because `submit` rewrites the history list this loop
      // reads from.
      o.onTap = [this, term] { submit(term); };
      auto* chip = make<KvChip>(term, o);
      chip->get_style_context()->add_class("video-search-history");
      chips->pack_start(*chip, false, false);
    }
    col->pack_start(*chips, false, false);
    col->pack_start(*kvGap(8), false, false);
  }
  col->pack_start(*label("热搜", 15, KvRole::ink, 600), false, false);
  col->pack_start(*label("24 小时内至少 5 个不同的人搜过才上榜,刷不上去", 12, KvRole::secondary), false, false);
  const auto& hot = state_->hot();
  if (hot.empty()) col->pack_start(*label("暂时还没有热搜", 14, KvRole::tertiary), false, false);
  for (size_t i = 0; i < hot.size(); ++i) {
    const auto r = video_search::hotRow(hot[i], i);
    auto* row = page_kit::row(8);
    auto* pos = kit_bits::text(std::to_string(r.position), 14, r.accent ? KvRole::accent : KvRole::secondary, 700);
    // A shared minimum width, so the terms line up whatever digit the position has.
    pos->set_size_request(22, -1);
    pos->align(0);
    pos->get_style_context()->add_class(r.accent ? "video-hot-accent" : "video-hot-plain");
    row->pack_start(*pos, false, false);
    row->pack_start(label(r.term, 14)->oneLine(), true, true);
    row->pack_start(*kit_bits::text(r.users, 12, KvRole::tertiary), false, false);
    row->set_margin_top(6);
    row->set_margin_bottom(6);
    // `r` ends with this pass of the loop, so the tap takes its own copy of the term.
    col->pack_start(*kit_bits::tap(*row, [this, term = r.term] { submit(term); }, "video-hot-row"), false, false);
  }
  return page_kit::scroller(*col);
}

}  // namespace video
