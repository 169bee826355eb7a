/*
 * Lets a guest search hotels near a position, narrow them by text, dates, sort order, tier and
 * nightly price, and open one. HotelListPage and its sheets share one HotelListState: handlers
 * write the filters into it and start a search, its changed signal schedules redraw(), and
 * redraw() builds the result area again from the state. pickStayRange() runs the date dialog and
 * hands a range back, leaving it to the caller to store it. The coroutines keep the state alive by
 * shared pointer and have to check mounted() after a wait, because the page may have been
 * destroyed meanwhile.
 */
#include "app/stays/hotel_pages.h"

#include "app/stays/hotel_detail_page.h"
#include "runtime/lazy_list.h"
#include "runtime/navigator.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/kit/kv_parts.h"
#include "shared/models/stay_models.h"

using namespace page_kit;
using namespace stays_widgets;
using std::chrono::days;

namespace hotel_pages {

namespace {

// Gtk::Calendar counts months from 0 while std::chrono counts from 1, so a calendar month of 0
// becomes month 1, January.
Day dayOf(const Gtk::Calendar& c) {
  guint y = 0, m = 0, d = 0;
  c.get_date(y, m, d);
  return Day{std::chrono::year_month_day{std::chrono::year{int(y)}, std::chrono::month{m + 1}, std::chrono::day{d}}};
}

// Marks the picked days of the shown month.
void markRange(Gtk::Calendar& c, const RangeTaps& taps) {
  // Marks belong to day numbers, not to dates, so those left from another month or an earlier pick
  // would stay visible on the wrong days.
  c.clear_marks();
  if (!taps.start) return;
  guint y = 0, m = 0, d = 0;
  c.get_date(y, m, d);
  // With only the check-in picked, the range shrinks to that single day.
  const Day last = taps.end.value_or(*taps.start);
  for (Day x = *taps.start; x <= last; x += days{1}) {
    const std::chrono::year_month_day ymd{x};
    // The loop walks the whole stay but marks just the part in the month on view. For 30 January
    // to 2 February with February shown, days 1 and 2 are marked; m + 1 again bridges the two
    // month numberings.
    if (int(ymd.year()) == int(y) && unsigned(ymd.month()) == m + 1) c.mark_day(unsigned(ymd.day()));
  }
}

std::string tapsText(const RangeTaps& t) {
  if (!t.start) return "请选择入住日期";
  if (!t.end) return "入住 " + fmtDate(*t.start) + ",请选择离店日期";
  return "入住 " + fmtDate(*t.start) + " → 离店 " + fmtDate(*t.end);
}

}  // namespace

// Resolves to a range only when the guest confirms two dates that judge() accepts. The tap state
// sits behind a shared pointer because the calendar handlers and this coroutine both use it, and
// the coroutine reads the final picks after the dialog has closed.
Task<std::optional<StayRange>> pickStayRange(PageContext ctx, StayRange current, std::weak_ptr<ScreenState> owner) {
  // Must be read before the wait. An owner that is already empty here means the caller gave none,
  // whereas one that expires later means its screen has gone, and the two are treated differently
  // when the refusal message is due.
  const bool anyOwner = owner.expired();
  auto taps = std::make_shared<RangeTaps>();
  taps->first = stay_range::today();
  taps->last = taps->first + days{stay_range::kSelectableDays};
  // Both ends start filled in, so confirming without a tap returns the current range, provided it
  // still passes judge().
  taps->start = current.checkin();
  taps->end = current.checkout();

  Returns<bool> result;
  auto* content = column(10);
  content->get_style_context()->add_class("stay-range-picker");
  content->pack_start(*small("选择入住和离店日期", 14, KvRole::secondary), false, false);
  auto* cal = make<Gtk::Calendar>();
  const std::chrono::year_month_day first{current.checkin()};
  // The calendar is moved to the current check-in before the handlers are connected; otherwise
  // this selection would itself count as a tap and change the prefilled range.
  cal->select_month(unsigned(first.month()) - 1, int(first.year()));
  cal->select_day(unsigned(first.day()));
  content->pack_start(*cal, false, false);
  auto* status = small(tapsText(*taps), 13, KvRole::ink);
  content->pack_start(*status, false, false);
  markRange(*cal, *taps);
  // A tap updates the shared picks first, then the text and marks that are derived from them.
  cal->signal_day_selected().connect([cal, taps, status] {
    taps->tap(dayOf(*cal));
    status->set_text(tapsText(*taps));
    markRange(*cal, *taps);
  });
  // Turning to another month changes which days of the range are on view, so the marks are worked
  // out again.
  cal->signal_month_changed().connect([cal, taps] { markRange(*cal, *taps); });
  auto* buttons = row(8);
  buttons->set_halign(Gtk::ALIGN_END);
  buttons->pack_start(*kvButton("取消", "text", [result] { result.close(false); }), false, false);
  buttons->pack_start(*kvButton("确定", "filled", [result] { result.close(true); }), false, false);
  content->pack_start(*buttons, false, false);
  padded(*content, 20, 16);
  content->show_all();
  const overlay::DialogOptions o;
  auto shown = ctx.overlay().showDialog(content, result, o);
  const std::optional<bool> ok = co_await std::move(shown);
  // A dialog closed without an answer, a cancel, and a confirm with just one date picked all end
  // as no range.
  if (!ok || !*ok || !taps->start || !taps->end) co_return std::nullopt;
  switch (stay_range::judge(*taps->start, *taps->end)) {
    case stay_range::Pick::ok:
      co_return StayRange(*taps->start, *taps->end);
    case stay_range::Pick::empty:
      co_return std::nullopt;
    case stay_range::Pick::tooLong:
      // The message needs either no owner at all or an owner that is both alive and mounted. A
      // state can outlive its page through other shared pointers, so being alive is not enough.
      if (anyOwner || !owner.expired()) {
        auto s = owner.lock();
        if (anyOwner || (s && s->mounted())) ctx.snack("最多连住 28 晚", 4000);
      }
      co_return std::nullopt;
  }
  co_return std::nullopt;
}

}  // namespace hotel_pages

namespace {

// Here and in kTiers, the first text is the key kept in the state and the second is the chip
// label. rebuildChips() compares keys to decide which chip is selected.
const std::pair<const char*, const char*> kSorts[] = {
    {"comprehensive", "综合"}, {"distance", "距离"}, {"price", "低价优先"}, {"rating", "高分优先"}};
const std::pair<const char*, const char*> kTiers[] = {
    {"economy", "经济型"}, {"comfort", "舒适型"}, {"premium", "高档型"}, {"luxury", "豪华型"}};

KvPageOpts listOpts() {
  KvPageOpts o;
  o.appBar = channelBar("住宿", "stay");
  return o;
}

// A whole number of yuan as cents; anything else is 0 yuan, and an empty field no bound.
std::optional<int64_t> boundOf(const std::string& text) {
  const std::string t = stays_text::trim(text);
  if (t.empty()) return std::nullopt;
  // One leading sign is allowed and skipped by the digit check, so "-5" gives -500 cents.
  size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  // A lone sign has no digits for stoll to read. The cap of 15 characters keeps both the parse and
  // the multiplication in range: at most 15 nines times 100 stays below 10^17, well inside
  // int64_t.
  if (i == t.size() || t.size() > 15) return 0;
  for (size_t k = i; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') return 0;
  // "120" becomes 12000 cents.
  return std::stoll(t) * 100;
}

// The inverse of boundOf() for whole yuan: 12000 becomes "120", and a missing bound becomes an
// empty field, which boundOf() reads back as no bound.
std::string prefill(const std::optional<int64_t>& cents) { return cents ? std::to_string(*cents / 100) : ""; }

}  // namespace

HotelListPage::HotelListPage(const PageContext& ctx, double lat, double lng)
    : KvPageScaffold(*column(), listOpts()),
      ctx_(ctx),
      state_(std::make_shared<HotelListState>(ctx.api(), lat, lng)),
      column_(static_cast<Gtk::Box&>(body())) {
  get_style_context()->add_class("hotel-list");
  auto* searchBlock = column(8);
  padded(*searchBlock, 16, 8);
  field_ = make<Gtk::Entry>();
  field_->set_placeholder_text("搜酒店名 / 地标");
  field_->set_icon_from_icon_name("edit-find-symbolic");
  field_->set_input_purpose(Gtk::INPUT_PURPOSE_FREE_FORM);
  // Typing only records the query; a search starts on Enter or with the search button.
  field_->signal_changed().connect([this] { state_->query = field_->get_text(); });
  field_->signal_activate().connect([this] { search(); });
  searchBlock->pack_start(*field_, false, false);
  auto* dates = row(8);
  auto* dateButton = make<KvTap>();
  auto* dateInner = row(6);
  dateInner->pack_start(*make<KvIcon>("calendar_today", 18, KvRole::accent), false, false);
  dateLabel_ = small(state_->range.label(), 14, KvRole::ink, 500);
  dateInner->pack_start(*dateLabel_, false, false);
  dateButton->add(*dateInner);
  dateButton->get_style_context()->add_class("hotel-date-button");
  dateButton->setOnTap([this] {
    // The state and context are passed as parameters because a coroutine copies its parameters
    // into its frame. Captures would live in this temporary lambda, which is gone by the time the
    // dialog answers.
    detach([](PageContext ctx, std::shared_ptr<HotelListState> s) -> Task<void> {
      const StayRange current = s->range;
      // The state doubles as the owner, so a refused range is reported only while this list is
      // still open.
      auto picked = co_await hotel_pages::pickStayRange(ctx, current, s);
      // Without a new range the old one and its results stay as they are, and no search is sent.
      if (!picked || !s->mounted()) co_return;
      s->range = *picked;
      co_await s->search();
    }(ctx_, state_));
  });
  dates->pack_start(*dateButton, true, true);
  dates->pack_start(*kvButton("搜索", "filled", [this] { search(); }), false, false);
  searchBlock->pack_start(*dates, false, false);
  column_.pack_start(*searchBlock, false, false);

  chips_ = row(8);
  padded(*chips_, 16, 4);
  auto* chipScroll = make<Gtk::ScrolledWindow>();
  chipScroll->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  chipScroll->add(*chips_);
  column_.pack_start(*chipScroll, false, false);

  results_ = column();
  column_.pack_start(*results_, true, true);
  state_->changed.connect([this] { redraw_.schedule(); });
  // The chips and the result area are filled once from the initial state before the first search
  // starts, so redraw() already has its label and container in place when changes arrive.
  rebuildChips();
  redraw();
  column_.show_all();
  search();
}

// Unmounting tells coroutines that still hold the state that the page is gone; they check this
// before they use the page again.
HotelListPage::~HotelListPage() { state_->unmount(); }

// Builds the whole chip row anew, since the selected flags and the price label are fixed when a
// chip is made. Code that changes the sort, tier or price bounds has to call this itself, because
// redraw() leaves the chips alone.
void HotelListPage::rebuildChips() {
  kvClear(*chips_);
  for (const auto& [key, text] : kSorts) {
    KvChipOpts o;
    o.selected = state_->sort == key;
    o.onTap = [this, k = std::string(key)] {
      // The sort is a plain assignment, so tapping the selected order keeps it selected. The tier
      // below goes through toggleTier() instead.
      state_->sort = k;
      rebuildChips();
      search();
    };
    chips_->pack_start(*make<KvChip>(text, o), false, false);
  }
  chips_->pack_start(*kvDivider(false), false, false);
  for (const auto& [key, text] : kTiers) {
    KvChipOpts o;
    o.selected = state_->tier == key;
    o.onTap = [this, k = std::string(key)] {
      state_->toggleTier(k);
      rebuildChips();
      search();
    };
    chips_->pack_start(*make<KvChip>(text, o), false, false);
  }
  KvChipOpts price;
  price.onTap = [this] { detach(priceSheet()); };
  // Tests whether a bound is present, not how large it is, so a bound of 0 still shows the price
  // filter as active.
  price.selected = state_->minPriceCents || state_->maxPriceCents;
  auto* priceChip = make<KvChip>(price.selected ? "价格已筛" : "价格", price);
  priceChip->get_style_context()->add_class("hotel-price-chip");
  chips_->pack_start(*priceChip, false, false);
  chips_->show_all();
}

// Edits copies of the bounds as text and writes them to the state only after a confirm, so closing
// the sheet leaves the filter unchanged.
Task<void> HotelListPage::priceSheet() {
  auto s = state_;
  // The texts are shared with the entry handlers, so they can still be read here once the sheet
  // and its entries are gone.
  auto minText = std::make_shared<std::string>(prefill(s->minPriceCents));
  auto maxText = std::make_shared<std::string>(prefill(s->maxPriceCents));
  Returns<bool> result;
  auto build = [result, minText, maxText]() -> Gtk::Widget* {
    auto* content = column(14);
    content->get_style_context()->add_class("hotel-price-sheet");
    padded(*content, 20, 18);
    content->pack_start(*text("每晚价格区间(元)", brand::kvSans(17, {KvRole::ink, 600, {}})), false, false);
    auto* fields = row(10);
    auto field = [](const char* label, std::shared_ptr<std::string> value, const char* cls) {
      auto* box = column(4);
      box->pack_start(*small(label, 12), false, false);
      auto* e = make<Gtk::Entry>();
      e->set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
      e->set_text(*value);
      e->get_style_context()->add_class(cls);
      // Connected after the prefill, and it keeps the shared text in step with each edit; the
      // entry itself is never read at confirm time.
      e->signal_changed().connect([e, value] { *value = e->get_text(); });
      box->pack_start(*e, false, false);
      return box;
    };
    fields->pack_start(*field("最低", minText, "price-min"), true, true);
    auto* dash = small("—", 16, KvRole::secondary);
    dash->set_valign(Gtk::ALIGN_END);
    dash->set_margin_bottom(8);
    fields->pack_start(*dash, false, false);
    fields->pack_start(*field("最高", maxText, "price-max"), true, true);
    content->pack_start(*fields, false, false);
    content->pack_start(*kvButton("确定", "filled", [result] { result.close(true); }), false, false);
    content->show_all();
    return content;
  };
  const std::function<Gtk::Widget*()> builder = build;
  auto shown = responsive::kvShowSheet<bool>(*this, result, builder);
  const std::optional<bool> ok = co_await std::move(shown);
  // Has to come before rebuildChips(), which uses the page itself and not just the state held in
  // s.
  if (!ok || !*ok || !s->mounted()) co_return;
  // Clearing a field removes that bound, because boundOf() returns no value for empty text.
  s->minPriceCents = boundOf(*minText);
  s->maxPriceCents = boundOf(*maxText);
  rebuildChips();
  co_await s->search();
}

// Refreshes what can change with the state outside the chips: the date label, which follows a
// newly picked range, and the result area.
void HotelListPage::redraw() {
  dateLabel_->set_text(state_->range.label());
  replace(*results_, results());
}

// Picks one view in a fixed order: spinner while loading, then the failure with a retry, then the
// empty notice, then the list. The empty notice therefore appears only after a search that neither
// is running nor has failed.
Gtk::Widget* HotelListPage::results() {
  const auto& s = *state_;
  if (s.loading()) return spinner();
  if (s.error()) return failure(*s.error(), [this] { search(); });
  // The refresh handlers hold the state weakly, so a leftover pull does nothing once the state is
  // gone.
  std::weak_ptr<HotelListState> weak = state_;
  auto refresh = [weak]() -> Task<void> {
    if (auto st = weak.lock()) co_await st->search();
  };
  if (s.hotels().empty()) {
    auto* empty = small("这个日期附近还没有可订的酒店\n换个日期或关键词试试", 14);
    empty->set_justify(Gtk::JUSTIFY_CENTER);
    empty->set_xalign(0.5);
    empty->set_valign(Gtk::ALIGN_CENTER);
    empty->get_style_context()->add_class("hotel-empty");
    return make<KvRefreshableEmpty>(refresh, *empty);
  }
  // Only the cards in view are built: a long reply draws as fast as a short one.
  const bool demo = s.demo();
  // The demo note takes a row of its own, so 20 hotels make 21 rows in demo mode. The flag is
  // captured by value to keep the row numbering in line with this count.
  auto* list = make<lazy_list::LazyList>(
      s.hotels().size() + (demo ? 1 : 0),
      [this, demo](size_t i) -> Gtk::Widget* {
        Gtk::Widget* w = nullptr;
        if (demo && i == 0) {
          w = small("您所在区域暂未开通,正在展示演示城市酒店", 12, KvRole::secondary);
          w->get_style_context()->add_class("hotel-demo-note");
        } else {
          const auto& hotels = state_->hotels();
          // Row 0 is the note in demo mode, so row 3 shows hotels[2] there and hotels[3]
          // otherwise.
          const size_t at = i - (demo ? 1 : 0);
          // Rows are built on demand from the live state, which may hold fewer hotels than when
          // the list was counted. An empty box stands in for such a row until the list is
          // replaced.
          if (at >= hotels.size()) return make<Gtk::Box>();
          w = card(hotels[at]);
        }
        w->set_margin_start(16);
        w->set_margin_end(16);
        // Neighbouring cards are 10 apart, 5 below one and 5 above the next; the first row gets 8
        // above it.
        w->set_margin_top(i == 0 ? 8 : 5);
        w->set_margin_bottom(5);
        return w;
      },
      108);
  list->get_style_context()->add_class("hotel-results");
  auto* box = column(0);
  box->pack_start(*make<KvPullRefresh>(*list,
                                       [weak] {
                                         if (auto st = weak.lock()) detach(st->search());
                                       }),
                  false, false);
  box->pack_start(*list, true, true);
  return box;
}

Gtk::Widget* HotelListPage::card(const models::HotelCard& h) {
  auto* r = row(12);
  const std::string pic = stays_text::hotelPicture(h);
  if (pic.empty()) {
    auto* block = make<Gtk::Box>();
    // The same 88 as the picture in the other branch, so the text column starts at the same place
    // with or without a photo.
    block->set_size_request(88, 88);
    block->get_style_context()->add_class("kv-bg-raised");
    block->get_style_context()->add_class("hotel-no-picture");
    auto* icon = make<KvIcon>("hotel", 30, KvRole::tertiary);
    icon->set_hexpand(true);
    icon->set_vexpand(true);
    block->pack_start(*icon, true, true);
    r->pack_start(*block, false, false);
  } else {
    KvImageOpts o;
    o.radius = 10;
    o.icon = "hotel";
    r->pack_start(*make<KvImage>(ctx_.api().resolveUrl(pic), h.name, 88, o), false, false);
  }
  auto* info = column(4);
  info->pack_start(text(h.name, brand::kvSans(15.5, {KvRole::ink, 600, {}}))->oneLine(), false, false);
  info->pack_start(*small(stays_text::hotelInfoLine(h), 12, KvRole::secondary), false, false);
  info->pack_start(small(h.address, 12, KvRole::secondary)->oneLine(), false, false);
  // A full hotel shows a notice in place of the price and is dimmed further down, but its card
  // still opens the detail page.
  if (h.full) {
    info->pack_start(*small("该日期已满房", 13, KvRole::secondary), false, false);
  } else {
    auto* price = row(0);
    price->pack_start(*text("¥" + std::to_string(stays_text::wholeYuan(h.minNightPriceCents.value_or(0))),
                             brand::kvMoney(17, {KvRole::accent, 700, {}})),
                      false, false);
    auto* per = small(" 起/晚", 11);
    per->set_valign(Gtk::ALIGN_END);
    price->pack_start(*per, false, false);
    info->pack_start(*price, false, false);
  }
  r->pack_start(*info, true, true);
  // The id is copied because h refers into the state's list, which a later search can replace. The
  // range is read at the tap instead, so the detail page opens with the dates then in force.
  const int64_t id = h.id;
  auto* c = make<KvCard>(*r, [this, id] {
    detach(ctx_.push(make<HotelDetailPage>(ctx_, id, state_->range)));
  });
  c->get_style_context()->add_class("hotel-card");
  if (h.full) c->set_opacity(0.55);
  return c;
}
