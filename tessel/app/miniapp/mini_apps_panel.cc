/*
 * Draws the mini-app panel and the strip that peeks out while it is being pulled. PanelState
 * decides what the sections hold and when the panel closes; redraw() turns those sections into
 * keyed parts, each with a print of what it shows, and has only the parts with a new print built.
 * State changes pass through redrawWhenStill(), which holds them back until the navigator's
 * transition is over. Opening and closing the starred box is animated in place through
 * setReveal(), without rebuilding its grid.
 */
#include "app/miniapp/mini_apps_panel.h"

#include <cmath>
#include <utility>

#include "app/miniapp/miniapp_container.h"
#include "app/miniapp/miniapp_icon.h"
#include "app/miniapp/miniapp_pages.h"
#include "runtime/navigator.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/motion.h"
#include "shared/kit/page_kit.h"

using page_kit::make;

namespace mini_apps_panel {

namespace {

constexpr int kBlockAbove = 120;  // the page-colour block over the panel's top edge

KvLabel* panelText(const std::string& s, double size, KvInk color, int weight = 400) {
  auto* l = kit_bits::text(s, size, color, weight, 1);
  l->set_xalign(0);
  return l;
}

KvLabel* sectionTitle(const std::string& s) {
  auto* l = panelText(s, 13, KvRole::secondary, 600);
  l->set_margin_start(18);
  l->set_margin_top(12);
  l->get_style_context()->add_class("miniapp-panel-title");
  return l;
}

// What a grid shows: its columns and cards. Its cells' entrances run once, when built.
std::string gridPrint(const PanelState::Grid& g, int columns) {
  // The column count belongs to the print because cell positions are worked out from it. The cards
  // go in as whole JSON, so a change in a field or in their order gives a new print and a rebuild.
  keyed::Print p;
  p << columns;
  for (const auto& c : g.cards) p << c.toJson().dump();
  return p.str();
}

}  // namespace

navigator::RouteOptions panelRoute(const Gtk::Widget& w) {
  navigator::RouteOptions o;
  o.opaque = false;
  o.transition = motion::of(w, KvMotion::ms(320));
  o.slide = navigator::RouteOptions::Slide{curves::overshoot, curves::accelerate, motion::of(w, KvMotion::ms(220))};
  return o;
}

Task<void> showMiniAppsPanel(const PageContext& ctx, std::vector<models::MiniAppCard> cards) {
  auto* page = make<PanelPage>(ctx, std::move(cards));
  // panelRoute() takes its durations from the widget, so the page has to be made before its route
  // options.
  const navigator::RouteOptions o = panelRoute(*page);
  auto shown = ctx.navigator().push(page, o);
  co_await shown;
}

// ---- the starred box's parts

HeightReveal::HeightReveal(Gtk::Widget& child, double share)
    : Gtk::Viewport(Gtk::Adjustment::create(0, 0, 0), Gtk::Adjustment::create(0, 0, 0)), share_(share) {
  set_shadow_type(Gtk::SHADOW_NONE);
  add(child);
}

void HeightReveal::setShare(double share) {
  if (share == share_) return;
  share_ = share;
  queue_resize();
}

// Minimum and natural become the same scaled value, so the parent has no reason to give more: a
// child of natural height 240 at share 0.25 asks for 60. The viewport cuts off what does not fit,
// so the child is not squeezed below its own minimum.
void HeightReveal::get_preferred_height_vfunc(int& minimum, int& natural) const {
  Gtk::Viewport::get_preferred_height_vfunc(minimum, natural);
  minimum = natural = static_cast<int>(std::lround(natural * share_));
}

// GTK asks through this one when height depends on width; without the same scaling the box would
// claim its full height there.
void HeightReveal::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  Gtk::Viewport::get_preferred_height_for_width_vfunc(width, minimum, natural);
  minimum = natural = static_cast<int>(std::lround(natural * share_));
}

TurnBox::TurnBox(Gtk::Widget& child, double turns) : turns_(turns) {
  pack_start(child, false, false);
}

void TurnBox::setTurns(double turns) {
  if (turns == turns_) return;
  turns_ = turns;
  // A redraw is enough, since turning does not change the size the box asks for.
  queue_draw();
}

// Turns about the centre: the last transform set is the first applied to a point, so the centre
// moves to the origin, the turn happens, and it moves back. In a 20 by 20 box at 0.5 turns, the
// corner (0, 0) lands on (20, 20).
bool TurnBox::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double cx = get_allocated_width() / 2.0, cy = get_allocated_height() / 2.0;
  cr->save();
  cr->translate(cx, cy);
  cr->rotate(turns_ * 2 * M_PI);
  cr->translate(-cx, -cy);
  Gtk::Box::on_draw(cr);
  cr->restore();
  return true;
}

// ---- panel

PanelPage::PanelPage(const PageContext& ctx, std::vector<models::MiniAppCard> cards) : ctx_(ctx) {
  get_style_context()->add_class("miniapp-panel");
  set_app_paintable(true);
  // The state is shared with the tap and swipe callbacks and with running loads, so it may ask to
  // close after the panel has died; the guard catches that. The contains() check makes a second
  // close harmless once the route is off the navigator.
  state_ = std::make_shared<PanelState>(ctx.api(), std::move(cards), [this, guard = life_.guard()] {
    if (!guard) return;
    navigator::Navigator* nav = navigator::of(*this);
    if (nav != nullptr && nav->canPop() && nav->contains(*this)) nav->removeRoute(*this);
  });
  auto* outer = page_kit::column();
  auto* header = page_kit::row(8);
  header->set_margin_start(18);
  header->set_margin_end(18);
  header->set_margin_top(14);
  header->set_margin_bottom(6);
  header->pack_start(*panelText("小程序", 16, KvRole::ink, 600), false, false);
  header->pack_end(*panelText("网页应用 · 不装包", 11, KvRole::tertiary), false, false);
  outer->pack_start(*header, false, false);
  sections_ = page_kit::column();
  sections_->set_margin_bottom(8);
  scroller_ = page_kit::scroller(*sections_);
  // Without the smooth mask GDK sends only whole wheel steps, and onScroll() would have no travel
  // to measure.
  scroller_->add_events(Gdk::SMOOTH_SCROLL_MASK | Gdk::SCROLL_MASK);
  // Connected to run before the scroller's own handler. onScroll() returns false on every path, so
  // normal scrolling still follows.
  scroller_->signal_scroll_event().connect([this](GdkEventScroll* e) { return onScroll(e); }, false);
  outer->pack_start(*scroller_, true, true);
  auto* note = kit_bits::text("精选由平台人工挑选、理由公示;其余按上架时间 · 不做推荐,也不卖位置", 11, KvRole::tertiary);
  note->set_justify(Gtk::JUSTIFY_CENTER);
  note->set_line_wrap(true);
  note->set_max_width_chars(1);  // wraps to the panel's width, never widens it
  note->set_margin_start(18);
  note->set_margin_end(18);
  note->set_margin_top(6);
  outer->pack_start(*note, false, false);
  auto* chevron = make<KvIcon>("keyboard_arrow_up", 22, KvRole::tertiary);
  chevron->set_margin_bottom(6);
  outer->pack_start(*chevron, false, false);
  auto* limited = make<KvContentWidth>(*outer, 720);
  add(*limited);
  // Taps no control inside takes close the panel.
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  // In the bubble phase: a control inside claims its own clicks first.
  tap_ = Gtk::GestureMultiPress::create(*this);
  tap_->set_propagation_phase(Gtk::PHASE_BUBBLE);
  tap_->set_button(GDK_BUTTON_PRIMARY);
  tap_->signal_released().connect([st = state_](int, double, double) { st->close(); });
  swipe_ = Gtk::GestureSwipe::create(*this);
  swipe_->set_propagation_phase(Gtk::PHASE_BUBBLE);
  swipe_->signal_swipe().connect([st = state_](double, double vy) { st->dragEnded(vy); });
  state_->changed.connect([this] { redrawWhenStill(); });
  // Built at the width the navigator gives its pages, before the page is shown: the
  // slide's frames then neither build nor lay out the grids.
  parts_.attach(*sections_);
  // GTK reports a width of 1 for a widget that has not been laid out. The default column count
  // then stands until on_size_allocate() brings a real width.
  width_ = ctx.navigator().get_allocated_width();
  if (width_ > 1) columns_ = miniAppPanelColumns(contentWidth(width_));
  redraw();
  show_all();
}

PanelPage::~PanelPage() { state_->unmount(); }

void PanelPage::on_realize() {
  Gtk::EventBox::on_realize();
  if (started_) return;
  started_ = true;
  detach(state_->loadMine());
}

// Schedules a redraw, at once or after a wait. An unmapped panel gets no frame ticks, so it
// schedules directly, as does a still one unless nextFrame is set. Otherwise a tick callback looks
// at each frame whether the transition is over, and schedules the redraw on the first one where it
// is.
void PanelPage::redrawWhenStill(bool nextFrame) {
  const auto moving = [this] {
    const navigator::Navigator* nav = navigator::of(*this);
    return nav != nullptr && nav->transitioning();
  };
  if (!get_mapped() || (!nextFrame && !moving())) {
    redraw_.schedule();
    return;
  }
  // One waiting tick serves the calls made meanwhile, because redraw() reads the state as it is
  // when it runs.
  if (stillTick_ != 0) return;
  stillTick_ = add_tick_callback([this, moving](const Glib::RefPtr<Gdk::FrameClock>&) {
    if (moving()) return true;
    // Returning false removes the callback, so its id is cleared first and a later call can add a
    // new one.
    stillTick_ = 0;
    redraw_.schedule();
    return false;
  });
}

void PanelPage::on_size_allocate(Gtk::Allocation& a) {
  Gtk::EventBox::on_size_allocate(a);
  // The block above moves with the panel: it is drawn past the top edge.
  Gtk::Allocation clip = a;
  // Set after the base call, which computes a clip of its own. With the panel at y 0 and 600 high,
  // the clip starts at -120 and is 720 high; without it GTK would cut the block off.
  clip.set_y(a.get_y() - kBlockAbove);
  clip.set_height(a.get_height() + kBlockAbove);
  set_clip(clip);
  if (a.get_width() != width_) {
    width_ = a.get_width();
    const int c = miniAppPanelColumns(contentWidth(width_));
    // A new width with the same column count needs no rebuild, as the homogeneous grid stretches
    // by itself. A new count is only scheduled here, because children must not be replaced in the
    // middle of an allocation.
    if (c != columns_) {
      columns_ = c;
      redraw_.schedule();
    }
  }
}

bool PanelPage::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const auto& p = kv_style::paletteOf(*this);
  brand_paint::setColor(cr->cobj(), p.page);
  cr->rectangle(0, -kBlockAbove, get_allocated_width(), get_allocated_height() + kBlockAbove);
  cr->fill();
  return Gtk::EventBox::on_draw(cr);
}

// Watches touchpad travel for the pull that closes the panel; wheel steps are left alone. The stop
// event, sent when the fingers lift, ends the gesture and is handled before the deltas are looked
// at. A delta is turned into pixels by the page size to the power 2/3: a page of 512 gives 64 a
// unit, so a delta of 0.5 adds 32.
bool PanelPage::onScroll(GdkEventScroll* e) {
  if (e->direction != GDK_SCROLL_SMOOTH) return false;
  if (gdk_event_is_scroll_stop_event(reinterpret_cast<GdkEvent*>(e))) {
    state_->scrollEdge();
    return false;
  }
  auto adj = scroller_->get_vadjustment();
  // Half a pixel of slack absorbs rounding. Content that fits without scrolling counts as being at
  // its end.
  const bool atEnd = adj->get_value() + adj->get_page_size() >= adj->get_upper() - 0.5;
  // A touchpad's travel past the end, in the pixels the scroller would have moved.
  if (atEnd && e->delta_y > 0) state_->overscrolled(e->delta_y * std::pow(std::max(adj->get_page_size(), 1.0), 2.0 / 3), true);
  return false;
}

Gtk::Widget* PanelPage::grid(const PanelState::Grid& g) {
  auto* grid = make<Gtk::Grid>();
  // Equal columns share the content width: each cell is cellWidth() wide; the cells ask
  // for no more than their icon so a narrower window can still take the panel.
  grid->set_column_homogeneous(true);
  grid->get_style_context()->add_class("miniapp-panel-grid");
  grid->set_column_spacing(4);
  grid->set_row_spacing(6);
  grid->set_margin_start(18);
  grid->set_margin_end(18);
  grid->set_margin_top(4);
  grid->set_margin_bottom(2);
  for (size_t i = 0; i < g.cards.size(); ++i) {
    const models::MiniAppCard& card = g.cards[i];
    auto* cell = page_kit::column(4);
    cell->set_margin_top(4);
    cell->set_margin_bottom(4);
    cell->pack_start(*make<MiniAppIcon>(card, ctx_.api(), 44), false, false);
    auto* name = kit_bits::text(card.name, 12, KvRole::ink, 400, 1);
    name->set_xalign(0.5);
    cell->pack_start(*name, false, false);
    // The card is copied into the callback, since the grid data passed in does not live as long as
    // the cell.
    auto* tap = make<KvTap>([this, card, st = state_] {
      container::openMiniApp(ctx_, card.appid, card);
      detach(st->loadMine());
    });
    tap->add(*cell);
    tap->get_style_context()->add_class("miniapp-panel-cell");
    // g.offset is the number of cells in the sections before this one, so the entrances run on
    // from section to section.
    auto* in = make<KvDelayedIn>(cellDelay(g.offset, static_cast<int>(i)), *tap, 8);
    // Fills row by row: with 4 columns, cell 5 goes to column 1 of row 1. columns_ must be at
    // least 1.
    grid->attach(*in, static_cast<int>(i) % columns_, static_cast<int>(i) / columns_);
  }
  // Short rows keep the full rows' column width.
  for (int c = static_cast<int>(g.cards.size()); c < columns_; ++c) grid->attach(*make<Gtk::Box>(), c, 0);
  return grid;
}

// Leaves chevron_ and starredTap_ pointing into the widgets it builds; redraw() sets both to null
// when the part goes. A header rebuilt in the middle of the animation starts at the current
// reveal_, so the chevron does not jump.
Gtk::Widget* PanelPage::starredHeader() {
  const auto& s = *state_;
  auto* row = page_kit::row(6);
  row->set_margin_start(18);
  row->set_margin_end(18);
  row->set_margin_top(12);
  row->pack_start(*panelText("我的小程序", 13, KvRole::secondary, 600), false, false);
  row->pack_start(*panelText(std::to_string(s.starred().size()), 12, KvRole::tertiary), false, false);
  // The chevron turns half a turn while expanded.
  chevron_ = make<TurnBox>(*make<KvIcon>("expand_more", 20, KvRole::tertiary), reveal_ / 2);
  chevron_->get_style_context()->add_class("miniapp-starred-chevron");
  row->pack_end(*chevron_, false, false);
  auto* tap = make<KvTap>([st = state_] { st->toggleStarred(); });
  tap->add(*row);
  tap->get_style_context()->add_class("miniapp-starred-header");
  starredTap_ = tap;
  return tap;
}

// The one place where the share reaches both widgets, so box and chevron move together. Either may
// not be built at the time, hence the null checks; reveal_ is kept so that a later build picks it
// up.
void PanelPage::setReveal(double share) {
  reveal_ = share;
  if (starredBox_ != nullptr) starredBox_->setShare(share);
  if (chevron_ != nullptr) chevron_->setTurns(share / 2);
}

Gtk::Widget* PanelPage::catalogueHeading() {
  auto* heading = page_kit::row(8);
  heading->set_margin_start(18);
  heading->set_margin_end(18);
  heading->set_margin_top(12);
  heading->pack_start(*panelText("全部小程序", 13, KvRole::secondary, 600), false, false);
  heading->pack_end(*panelText("查看全部 ›", 12, KvRole::secondary), false, false);
  auto* all = make<KvTap>([ctx = ctx_] { detach(ctx.push(make<MiniAppCatalogPage>(ctx))); });
  all->add(*heading);
  all->get_style_context()->add_class("miniapp-panel-all");
  return all;
}

// Lists the wanted parts from top to bottom, then decides which of them may be built in this turn,
// and last starts the starred animation if the state was toggled. Their order in `wanted` is both
// the order on screen and the order in which costly parts get their turn.
void PanelPage::redraw() {
  using Part = keyed::Parts::Part;
  const auto& s = *state_;
  const PanelState::Sections sec = s.sections(columns_);
  // The costly parts (grids, the starred header with its icon): `heavy` marks them.
  std::vector<std::pair<Part, bool>> wanted;
  auto titled = [&](const std::string& key, const char* title, const PanelState::Grid& g) {
    if (g.cards.empty()) return;
    wanted.push_back({{key, gridPrint(g, columns_), [this, title, g] {
                         auto* box = page_kit::column();
                         box->pack_start(*sectionTitle(title), false, false);
                         box->pack_start(*grid(g), false, false);
                         return box;
                       }},
                      true});
  };
  titled("recent", "最近使用", sec.recent);
  titled("frequent", "常用", sec.frequent);
  // Compared before expandedShown_ is overwritten on the next line, or a toggle would go
  // unnoticed.
  const bool toggled = s.starredExpanded() != expandedShown_;
  expandedShown_ = s.starredExpanded();
  const bool starredShown = !s.starred().empty();
  // While closing, the grid stays in its shrinking box.
  const bool boxShown = starredShown && (expandedShown_ || reveal_ > 0);
  if (starredShown) {
    // Its expanded state is told in place below: a toggle builds only the box.
    wanted.push_back({{"starred-header", std::to_string(s.starred().size()), [this] { return starredHeader(); }}, true});
  }
  if (boxShown) {
    const int offset = static_cast<int>(sec.recent.cards.size() + sec.frequent.cards.size());
    // Once collapsed, the grid is taken from the full starred list. With the same cards its print
    // is unchanged, so the box keeps its widgets while it shrinks.
    const PanelState::Grid g = expandedShown_ ? sec.starred : PanelState::Grid{s.starred(), offset};
    wanted.push_back({{"starred", gridPrint(g, columns_), [this, g] {
                         // Built at the current reveal_: a first opening starts at no height and
                         // the animation below makes it grow.
                         starredBox_ = make<HeightReveal>(*grid(g), reveal_);
                         starredBox_->get_style_context()->add_class("miniapp-starred-box");
                         return starredBox_;
                       }},
                      true});
  }
  wanted.push_back({{"all", "", [this] { return catalogueHeading(); }}, false});
  wanted.push_back({{"opener", gridPrint(sec.opener, columns_), [this, g = sec.opener] { return grid(g); }}, true});

  // One costly part is built a turn, the next at the next frame: a reply that brings
  // several sections spreads its cost. A part waiting its turn keeps what it shows.
  std::vector<Part> parts;
  // If recent, frequent and opener are all new, this turn builds recent and the light heading, the
  // next one frequent, and the third opener.
  bool builtOne = false, later = false;
  for (auto& [part, heavy] : wanted) {
    auto shown = shownPrints_.find(part.key);
    const bool same = shown != shownPrints_.end() && shown->second == part.print;
    if (!same && heavy && builtOne) {
      later = true;
      // A part that is not on screen yet is left out for this turn. One that is there goes in
      // under its old print, so parts_ finds it unchanged and does not build it.
      if (shown == shownPrints_.end()) continue;
      part.print = shown->second;  // kept as it is for now
    }
    if (!same && heavy) builtOne = true;
    parts.push_back(std::move(part));
  }
  // Records what is really shown, not what was wanted, so a postponed part differs again at the
  // next turn and gets built then.
  shownPrints_.clear();
  for (const auto& p : parts) shownPrints_[p.key] = p.print;
  // The parts that go take these widgets with them.
  if (!shownPrints_.count("starred-header")) {
    chevron_ = nullptr;
    starredTap_ = nullptr;
  }
  if (!shownPrints_.count("starred")) starredBox_ = nullptr;
  // The builders run in here and set the header and box pointers, so those are read only below.
  // `parts` is moved away, which is why its prints were copied before.
  parts_.show(std::move(parts));
  if (starredTap_ != nullptr)
    starredTap_->get_accessible()->set_name(expandedShown_ ? "我的小程序,已展开" : "我的小程序,已收起");
  if (later) redrawWhenStill(true);
  if (toggled) {
    // Starts from where the box stands now: a toggle at a share of 0.4 while opening closes from
    // 0.4, without a jump to 1. The tween's t runs from 0 to 1, and times kStarredMs it is the
    // elapsed time that starredRevealAt() takes.
    const double from = reveal_, to = expandedShown_ ? 1 : 0;
    starredTween_.start(
        *this, motion::of(*this, KvMotion::ms(kStarredMs)),
        [this, from, to](double t) { setReveal(starredRevealAt(from, to, t * kStarredMs)); },
        [this] {
          if (!expandedShown_) redraw_.schedule();  // closed: the grid goes
        });
  }
}

// ---- peek strip

MiniAppsPeek::MiniAppsPeek(const PageContext& ctx, double pull, const std::string& text,
                           const std::vector<models::MiniAppCard>& cards)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), peek_(peekAt(pull)) {
  get_style_context()->add_class("kv-miniapps-peek");
  set_app_paintable(true);
  // The height is fixed whatever the pull is; the strip's movement is done in drawing, so it
  // causes no new layout.
  set_size_request(-1, kPeekHeight);
  auto* content = page_kit::row();
  content->set_halign(Gtk::ALIGN_CENTER);
  content->set_valign(Gtk::ALIGN_CENTER);
  for (size_t i = 0; i < cards.size() && i < kPeekIcons; ++i) {
    auto* icon = make<MiniAppIcon>(cards[i], ctx.api(), 22);
    icon->set_margin_end(6);
    content->pack_start(*icon, false, false);
  }
  auto* label = kit_bits::text(text, 12, KvRole::secondary);
  label->set_margin_start(2);
  label->get_style_context()->add_class("miniapp-peek-text");
  content->pack_start(*label, false, false);
  pack_start(*content, true, true);
  set_opacity(peek_.opacity);
  show_all();
}

bool MiniAppsPeek::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const auto& p = kv_style::paletteOf(*this);
  const double w = get_allocated_width(), h = get_allocated_height();
  // Moved up by what is left of the pull: fully above its place at none.
  cr->save();
  cr->translate(0, peek_.offset);
  brand_paint::setColor(cr->cobj(), p.page);
  cr->rectangle(0, 0, w, h);
  cr->fill();
  Gtk::Box::on_draw(cr);
  brand_paint::setColor(cr->cobj(), p.hairline);
  cr->set_line_width(1);
  for (const auto& [x0, x1] : dashesAcross(w)) {
    // Half a pixel up from the edge, a line of width 1 covers exactly the last pixel row: at a
    // height of 40 it is centred on 39.5 and fills 39 to 40.
    cr->move_to(x0, h - 0.5);
    cr->line_to(x1, h - 0.5);
  }
  cr->stroke();
  cr->restore();
  return true;
}

}  // namespace mini_apps_panel
