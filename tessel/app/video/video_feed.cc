/*
 * Shows a feed's cards as a grid whose rows are built on demand. Changes of the state, the width
 * or the text scale schedule redraw(), which turns the items into slots and row keys; the list
 * then calls build() with an index into those slots. Scrolling closes the loop: near the end the
 * list's movement asks the state for another page, and the state's change signal brings the next
 * redraw. Coroutines here keep the state alive with their own shared_ptr and check a life guard
 * before they touch the feed again after a wait.
 */
#include "app/video/video_feed.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/session.h"
#include "app/video/api.h"
#include "app/video/nav.h"
#include "app/video/video_cards.h"
#include "runtime/lazy_list.h"
#include "runtime/text_scale.h"
#include "shared/common/share_sheet.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/gestures.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/responsive.h"

namespace video {

namespace {

constexpr int kSide = 10;  // the grid's inset left and right
// kGapX is written out again as 8.0 in feed::cardWidth. If the two differ, the computed card
// width, and the cell height taken from it, no longer fit the real cells.
constexpr int kGapX = 8, kGapY = 10;

// The title and uploader styles serve both the card and textBlockHeight, so a change here moves
// the measured cell height along with the drawn text.
TextStyle titleStyle() { return brand::kvSans(13, {KvRole::ink, std::nullopt, 1.3}); }
TextStyle uploaderStyle() { return brand::kvSans(11, {KvRole::secondary}); }
TextStyle smallLine() { return brand::kvSans(12, {KvRole::secondary}); }

// A widget's natural height at a width, before it is shown anywhere.
int naturalHeight(Gtk::Widget& w, int width) {
  int min = 0, nat = 0;
  w.get_preferred_height_for_width(width, min, nat);
  return nat;
}

// Cards per row and their width, over a row of cells.
class GridRow : public Gtk::Box {
 public:
  GridRow(int columns, int height, bool first) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, kGapX) {
    get_style_context()->add_class("video-grid-row");
    set_homogeneous(true);
    property_margin_start() = kSide;
    property_margin_end() = kSide;
    // Margins lie outside the requested height: a row of height 228 takes 238 with its bottom gap,
    // and the first one 250.
    property_margin_top() = first ? 12 : 0;
    property_margin_bottom() = kGapY;
    set_size_request(-1, height);
    columns_ = columns;
  }
  // Call it after the cards are packed, because it counts the children. With 3 columns and 7 cards
  // the last row holds one card and gets two blank boxes; the row being homogeneous, that card
  // keeps a third of the width instead of taking all of it.
  void fill() {
    // A short last row keeps the cells of a full one.
    for (int i = static_cast<int>(get_children().size()); i < columns_; ++i)
      pack_start(*Gtk::make_managed<Gtk::Box>(), true, true);
  }

 private:
  int columns_;
};

// Folds the vids of the half-open range from..to into one number; the multiplication after each
// vid makes their order count, and unsigned overflow simply wraps. Only vids go in, so other
// fields of a card do not alter the result. The caller keeps `to` within the list.
uint64_t versionOf(const std::vector<VideoCard>& items, size_t from, size_t to) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = from; i < to; ++i) h = (h ^ std::hash<std::string>()(items[i].vid)) * 1099511628211ull;
  return h;
}

}  // namespace

// ---------------------------------------------------------------- grid card

VideoGridCard::VideoGridCard(const PageContext& ctx, const VideoCard& card, std::function<void()> onLongPress) {
  get_style_context()->add_class("video-grid-card");
  kv_style::setLocalCss(*this, "border-radius: 12px;");
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  // The cover gets radius 0 because on_draw clips the whole card. The ratio 1 / 1.6 is the one
  // feed::cellHeight reckons with, so both have to change together.
  auto* cover = Gtk::make_managed<KvRatio>(*Gtk::make_managed<VideoCover>(card, 0, true), 1 / 1.6);
  // The cover's own expansion would make the box share a one-line title's spare height with
  // it and centre it there, leaving a strip of the card above the picture.
  cover->set_vexpand(false);
  col->pack_start(*cover, false, false);
  auto* title = Gtk::make_managed<KvLabel>(card.invalid ? "视频已失效" : card.title, titleStyle());
  title->lines(2).align(0);
  title->set_valign(Gtk::ALIGN_START);
  title->property_margin_start() = 8;
  title->property_margin_end() = 8;
  // This 6, the 2 below it and the uploader row's bottom 8 are added by hand in textBlockHeight;
  // change them there too or the cells get the wrong height.
  title->property_margin_top() = 6;
  title->property_margin_bottom() = 2;
  // The title takes the spare height and the uploader row is packed from the end, so under a
  // one-line title the gap falls between the two and uploaders line up across a row.
  col->pack_start(*title, true, true);
  auto* up = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 3);
  up->property_margin_start() = 8;
  up->property_margin_end() = 8;
  up->property_margin_bottom() = 8;
  up->pack_start(*Gtk::make_managed<KvIcon>("person", 13, KvRole::tertiary, true), false, false);
  // Without an uploader the label is empty but still there, and the row keeps its place.
  up->pack_start(Gtk::make_managed<KvLabel>(card.uploader ? card.uploader->name : "", uploaderStyle())->oneLine().align(0),
                 true, true);
  col->pack_end(*up, false, false);
  add(*col);
  // The handler copies the context and the vid: `card` refers into the feed's list, which can
  // change while this widget lives.
  setOnTap([ctx, vid = card.vid] { detach(nav::openVideo(ctx, vid)); });
  if (onLongPress) gestures::onLongPress(*this, std::move(onLongPress));
  show_all();
}

// Fills the rounded shape with the surface colour, then lets KvTap draw inside the same clip. The
// radius matches the 12px of the card's CSS, and restore() keeps the clip from reaching whatever
// is drawn next on this context.
bool VideoGridCard::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // GTK 3 CSS does not clip children: the card's corners clip its cover here.
  const double w = get_allocated_width(), h = get_allocated_height();
  cr->save();
  brand_paint::roundedRect(cr->cobj(), 0, 0, w, h, 12);
  cr->clip();
  brand_paint::setColor(cr->cobj(), kv_style::paletteOf(*this).surface);
  cr->paint();
  KvTap::on_draw(cr);
  cr->restore();
  return true;
}

// Adds up the text part of a card: two title lines, the margins and the uploader row, which is
// never lower than its 13 px icon. With 34 for the title and 15 for the uploader it gives 34 + 6 +
// 2 + 15 + 8 = 65; an uploader line of 11 would count as 13 and give 63.
double VideoGridCard::textBlockHeight(Gtk::Widget& context) {
  // Measured on labels of the card's own styles, so the theme's fonts and the text scale count.
  KvLabel two("国Ag9😀\n国Ag9😀", titleStyle());
  KvLabel one("国Ag9😀", uploaderStyle());
  two.set_direction(context.get_direction());
  two.show();  // a hidden widget asks for no room
  one.show();
  // At 1000 px these short samples do not wrap, so the title sample is two lines high through its
  // written line break alone.
  const double h1 = naturalHeight(two, 1000), h2 = naturalHeight(one, 1000);
  return h1 + 6 + 2 + std::max(h2, 13.0) + 8;
}

// ---------------------------------------------------------------- feed

VideoFeed::VideoFeed(PageContext ctx, VideoApi api, VideoFeedOpts o)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), ctx_(std::move(ctx)), o_(std::move(o)) {
  get_style_context()->add_class("video-feed");
  state_ = VideoFeedState::create(api, o_.loader, o_.recommendActions);
  list_ = Gtk::make_managed<lazy_list::LazyList>(0, [this](size_t i) { return build(i); }, 240);
  list_->set_vexpand(true);
  pull_ = Gtk::make_managed<KvPullRefresh>(*list_, [this] { detach(pullRefresh()); });
  pack_start(*pull_, false, false);
  pack_start(*list_, true, true);

  connections_.push_back(state_->changed.connect([this] { redraw_.schedule(); }));
  // The next page once the end is within 600 px, after every scroll and every change of
  // the rows. After a failed page only the user's own scroll (or a pull) asks again: the
  // rows settling after the failure must not start a request loop.
  connections_.push_back(list_->moved.connect([this] {
    // With a redraw pending the list still shows the old rows, so its distance to the end says
    // nothing about the new ones.
    if (redraw_.pending() || list_->remainingBeyond() >= 600) return;
    const bool automatic = !userScrolled_;
    if (!state_->canAskMore(automatic)) return;
    // The flag is cleared only when a request really goes out. A scroll made while no page may be
    // asked for still counts at the next movement.
    userScrolled_ = false;
    detach(state_->loadMore(automatic));
  }));
  connections_.push_back(list_->signal_scroll_event().connect(
      [this](GdkEventScroll*) {
        // Runs before the list's own handler, so the flag is set by the time the scroll moves the
        // rows. Returning false passes the event on to the list.
        userScrolled_ = true;
        return false;
      },
      false));
  // A new width or text scale lays the grid out again, on a later turn (not inside the
  // list's own allocation).
  connections_.push_back(list_->signal_size_allocate().connect([this](Gtk::Allocation& a) {
    // redraw() stores the width it laid out for, so an allocation of the same width, such as a
    // change of height alone, schedules nothing and no loop arises.
    if (a.get_width() != width_) redraw_.schedule();
  }));
  connections_.push_back(text_scale::factor().listen([this] {
    // No real width equals -1, so the next redraw lays out again even though the width stayed the
    // same. It also counts as a first layout there, which sends the list back to the top.
    width_ = -1;
    redraw_.schedule();
  }));
  show_all();
  // The list has no allocated width yet, so this puts up the header and the status row without a
  // layout; the refresh then asks for the first page.
  redraw();
  detach(state_->refresh());
}

// The state can outlive the widget, since running coroutines hold it. Disconnecting stops its
// signal, and the text scale's, from calling into a destroyed feed, and unmount() lets an act()
// still under way see that the feed is gone.
VideoFeed::~VideoFeed() {
  for (auto& c : connections_) c.disconnect();
  state_->unmount();
}

// Works from the width inside the side margins, at least 1. For a list 820 wide that is 800, which
// gives 3 columns of about 261.3 and, with a text block of 65, cells about 228.3 high.
void VideoFeed::relayout(int width) {
  width_ = width;
  const double inner = std::max(1, width - 2 * kSide);
  columns_ = feed::columnsFor(inner);
  // Once per layout: every cell is as high as a card whose title fills two lines.
  textBlock_ = VideoGridCard::textBlockHeight(*this);
  cellHeight_ = feed::cellHeight(feed::cardWidth(inner), textBlock_);
}

// The order matters: the anchor is read from the old slots, the layout sets columns_ for the new
// ones, slots_ is replaced before the list hears of its rows because build() reads it, and
// scrolling comes last, when the new rows exist.
void VideoFeed::redraw() {
  const int width = list_->get_allocated_width();
  // A new layout keeps the first card in view at the top.
  std::optional<size_t> anchor;
  if (width > 1 && width != width_) {
    if (width_ > 0) {
      const size_t top = list_->visibleRange().first;
      // If the header, footer or status row is at the top there is no anchor, and the scroll
      // position is not set here.
      if (top < slots_.size() && slots_[top].kind == Row::grid) anchor = slots_[top].first;
    } else {
      anchor = 0;
    }
    relayout(width);
  }
  const VideoFeedState& s = *state_;
  const auto& items = s.items();
  std::vector<Slot> slots;
  std::vector<lazy_list::RowKey> keys;
  if (o_.header) {
    slots.push_back({Row::header});
    keys.push_back({"header", 0});
  }
  if (!items.empty()) {
    // columns_ starts at 1 and columnsFor never returns less, so the divisions by it are sound
    // even before the first layout.
    const size_t n = static_cast<size_t>(columns_);
    for (size_t first = 0; first < items.size(); first += n) {
      slots.push_back({Row::grid, first});
      // The key holds the row number and the column count, for example "row:2:3" for the third row
      // of a three-column grid, so rows of another column count never match it. The version covers
      // the row's vids and the cell height cut to whole pixels.
      keys.push_back({"row:" + std::to_string(first / n) + ":" + std::to_string(n),
                      versionOf(items, first, std::min(items.size(), first + n)) + static_cast<uint64_t>(cellHeight_)});
    }
    slots.push_back({Row::footer});
    keys.push_back({"footer", (s.loading() ? 1u : 0u) | (s.hasMore() ? 2u : 0u)});
  } else {
    slots.push_back({Row::status});
    // Tests in the same order as status(), so the number follows the widget shown. The kind stands
    // in the thousands and a remainder of the error message's hash below it: an empty feed gives
    // 3000, a failure other than 503 gives 4000 to 4999.
    const uint64_t code = s.loading() ? 1 : s.unavailable() ? 2 : !s.error() ? 3 : 4;
    keys.push_back({"status", code * 1000 + (s.error() ? std::hash<std::string>()(s.error()->message) % 1000 : 0)});
  }
  slots_ = std::move(slots);
  list_->setKeyedRows(std::move(keys));
  if (anchor) {
    // Finds the row that now holds the anchor card. With a header and card 12 at the top, going
    // from 4 to 5 columns gives 1 + 12 / 5 = 3, the row of cards 10 to 14. Card 0 scrolls to
    // offset 0 instead, which brings the header into view too.
    const size_t rowOf = (o_.header ? 1 : 0) + *anchor / static_cast<size_t>(columns_);
    if (*anchor == 0 || rowOf >= slots_.size()) list_->scrollToOffset(0);
    else list_->scrollToIndex(rowOf);
  }
}

// Gives the list a widget for any index, an empty box for one past the slots. The header function
// is called without a check because redraw() adds that slot only when it is set, and it is called
// anew each time the row is built.
Gtk::Widget* VideoFeed::build(size_t index) {
  if (index >= slots_.size()) return Gtk::make_managed<Gtk::Box>();
  const Slot& slot = slots_[index];
  switch (slot.kind) {
    case Row::header: {
      Gtk::Widget* w = o_.header();
      w->show_all();
      return w;
    }
    case Row::grid:
      return gridRow(slot.first);
    case Row::footer:
      return footer();
    case Row::status:
      return status();
  }
  return Gtk::make_managed<Gtk::Box>();
}

Gtk::Widget* VideoFeed::gridRow(size_t first) {
  const auto& items = state_->items();
  auto* row = Gtk::make_managed<GridRow>(columns_, static_cast<int>(std::lround(cellHeight_)), first == 0);
  const WeakGuard alive = life_.guard();
  // A removal only schedules a redraw, so the list may be shorter than when the slots were made.
  // The loop then adds fewer cards or none, and fill() makes up the rest of the row.
  for (size_t i = first; i < items.size() && i < first + static_cast<size_t>(columns_); ++i) {
    const VideoCard& card = items[i];
    // The long press holds its own copy of the card, since `card` refers into a list that act()
    // can erase from, and the guard covers a feed that is already gone.
    row->pack_start(*Gtk::make_managed<VideoGridCard>(ctx_, card,
                                                      [this, alive, card] {
                                                        if (alive) detach(openSheet(card));
                                                      }),
                    true, true);
  }
  row->fill();
  row->show_all();
  return row;
}

Gtk::Widget* VideoFeed::footer() {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  box->get_style_context()->add_class("video-feed-footer");
  box->property_margin_bottom() = 24;
  if (state_->loading()) {
    auto* spin = Gtk::make_managed<Gtk::Spinner>();
    spin->set_size_request(20, 20);
    spin->set_halign(Gtk::ALIGN_CENTER);
    spin->start();
    box->pack_start(*spin, false, false);
  } else {
    // With more pages to come but none loading the label is empty, so the end text appears only
    // once paging has really ended.
    auto* end = Gtk::make_managed<KvLabel>(state_->hasMore() ? "" : "没有更多了", brand::kvSans(12, {KvRole::tertiary}));
    end->set_halign(Gtk::ALIGN_CENTER);
    box->pack_start(*end, false, false);
  }
  box->show_all();
  return box;
}

Gtk::Widget* VideoFeed::status() {
  const VideoFeedState& s = *state_;
  auto* area = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  area->get_style_context()->add_class("video-feed-status");
  area->set_size_request(-1, 360);
  Gtk::Widget* inner;
  // Loading is tested first so that a retry shows the spinner whatever error is left. The 503 case
  // has to precede the general error because it is an error as well.
  if (s.loading()) {
    inner = page_kit::spinner();
  } else if (s.unavailable()) {
    inner = Gtk::make_managed<KvEmpty>("视频功能暂未开放\n等拿到网络视听许可之后就会上线");
  } else if (!s.error()) {
    inner = Gtk::make_managed<KvEmpty>(o_.emptyText);
  } else {
    const WeakGuard alive = life_.guard();
    inner = Gtk::make_managed<KvError>(s.error()->message, [this, alive] {
      if (alive) detach(state_->refresh());
    });
  }
  inner->set_valign(Gtk::ALIGN_CENTER);
  inner->set_halign(Gtk::ALIGN_CENTER);
  area->pack_start(*inner, true, true);
  area->show_all();
  return area;
}

Task<void> VideoFeed::pullRefresh() {
  const WeakGuard alive = life_.guard();
  auto state = state_;
  // Both tasks are created before either is awaited, and the feed's options are not read after the
  // first wait. The pull indicator goes away only when both have finished.
  Task<void> own = state->refresh();
  std::optional<Task<void>> other;
  if (o_.onRefresh) other.emplace(o_.onRefresh());
  co_await std::move(own);
  if (other) co_await std::move(*other);
  if (alive) pull_->setRefreshing(false);
}

// ---------------------------------------------------------------- sheets

namespace {

// The first field must match the strings of sheetChoices() and act(). The order here is the order
// on the sheet, whatever order the choices come in.
const common::SheetChoice kSheetRows[] = {
    {"why", "help_outline", "为什么推荐给我"},
    {"later", "watch_later", "稍后再看"},
    {"no", "not_interested", "不感兴趣"},
};

}  // namespace

Task<void> VideoFeed::openSheet(VideoCard card) {
  const WeakGuard alive = life_.guard();
  auto state = state_;
  const PageContext ctx = ctx_;
  const std::vector<std::string> choices = state->sheetChoices(card);
  std::vector<common::SheetChoice> rows;
  for (const auto& row : kSheetRows)
    if (std::find(choices.begin(), choices.end(), row.value) != choices.end()) rows.push_back(row);
  Task<std::optional<std::string>> sheet = common::kvShowSheetForShare(*this, card.title, std::move(rows));
  const std::optional<std::string> choice = co_await std::move(sheet);
  // No choice means there is nothing to do; the feed may also have closed while the sheet was up.
  if (!choice || !alive || !state->mounted()) co_return;
  // The reasons need no account, so this branch ends before the login step that the other two
  // choices go through.
  if (*choice == "why") {
    co_await feed::showWhySheet(ctx, *this, card);
    co_return;
  }
  const bool in = co_await session::ensureLoggedIn(ctx);
  if (!in || !alive) co_return;
  Task<std::optional<std::string>> acting = state->act(*choice, card.vid);
  // The local shared_ptr keeps the state through this wait, so the write is not cut short when the
  // feed closes; only the notice is dropped.
  const std::optional<std::string> notice = co_await std::move(acting);
  if (notice && alive) ctx.snack(*notice);
}

namespace feed {

Task<void> showWhySheet(PageContext, Gtk::Widget& context, VideoCard card) {
  const WhyLines lines = whyLines(card);
  // The builder owns a copy of the lines and so does not depend on this coroutine's locals.
  Task<void> sheet = responsive::kvShowSheet(context, [lines]() -> Gtk::Widget* {
    auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    col->get_style_context()->add_class("video-why-sheet");
    col->property_margin_start() = 18;
    col->property_margin_end() = 18;
    col->property_margin_top() = 18;
    col->property_margin_bottom() = 18;
    col->pack_start(Gtk::make_managed<KvLabel>("为什么推荐给你", brand::kvSans(16, {KvRole::ink, 600}))->align(0),
                    false, false);
    col->pack_start(*kvGap(10), false, false);
    for (const std::string& reason : lines.reasons) {
      auto* l = Gtk::make_managed<KvLabel>("· " + reason, brand::kvSans(14, {KvRole::ink}));
      l->align(0).set_line_wrap(true);
      l->property_margin_bottom() = 4;
      col->pack_start(*l, false, false);
    }
    const auto small = [&](const std::string& text) {
      auto* l = Gtk::make_managed<KvLabel>(text, smallLine());
      l->align(0).set_line_wrap(true);
      // Caps the label's natural width, so a long text wraps instead of asking for one very wide
      // line.
      l->set_max_width_chars(60);
      col->pack_start(*l, false, false);
    };
    // whyLines() sets counts and scores together, so testing counts is enough to read both.
    if (lines.counts) {
      col->pack_start(*kvGap(10), false, false);
      small(*lines.counts);
      col->pack_start(*kvGap(4), false, false);
      small(*lines.scores);
    }
    col->pack_start(*kvGap(12), false, false);
    small(kWhyFormula);
    col->show_all();
    return col;
  });
  co_await std::move(sheet);
}

}  // namespace feed

}  // namespace video
