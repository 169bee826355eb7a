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

void HeightReveal::get_preferred_height_vfunc(int& minimum, int& natural) const {
  Gtk::Viewport::get_preferred_height_vfunc(minimum, natural);
  minimum = natural = static_cast<int>(std::lround(natural * share_));
}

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
  queue_draw();
}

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
  scroller_->add_events(Gdk::SMOOTH_SCROLL_MASK | Gdk::SCROLL_MASK);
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
  state_->changed.connect([this] { redraw_.schedule(); });
  show_all();
}

PanelPage::~PanelPage() { state_->unmount(); }

void PanelPage::on_realize() {
  Gtk::EventBox::on_realize();
  if (started_) return;
  started_ = true;
  redraw();
  detach(state_->loadMine());
}

void PanelPage::on_size_allocate(Gtk::Allocation& a) {
  Gtk::EventBox::on_size_allocate(a);
  // The block above moves with the panel: it is drawn past the top edge.
  Gtk::Allocation clip = a;
  clip.set_y(a.get_y() - kBlockAbove);
  clip.set_height(a.get_height() + kBlockAbove);
  set_clip(clip);
  if (a.get_width() != width_) {
    width_ = a.get_width();
    const int c = miniAppPanelColumns(contentWidth(width_));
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

bool PanelPage::onScroll(GdkEventScroll* e) {
  if (e->direction != GDK_SCROLL_SMOOTH) return false;
  if (gdk_event_is_scroll_stop_event(reinterpret_cast<GdkEvent*>(e))) {
    state_->scrollEdge();
    return false;
  }
  auto adj = scroller_->get_vadjustment();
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
    auto* tap = make<KvTap>([this, card, st = state_] {
      container::openMiniApp(ctx_, card.appid, card);
      detach(st->loadMine());
    });
    tap->add(*cell);
    tap->get_style_context()->add_class("miniapp-panel-cell");
    auto* in = make<KvDelayedIn>(cellDelay(g.offset, static_cast<int>(i)), *tap, 8);
    grid->attach(*in, static_cast<int>(i) % columns_, static_cast<int>(i) / columns_);
  }
  // Short rows keep the full rows' column width.
  for (int c = static_cast<int>(g.cards.size()); c < columns_; ++c) grid->attach(*make<Gtk::Box>(), c, 0);
  return grid;
}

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
  tap->get_accessible()->set_name(s.starredExpanded() ? "我的小程序,已展开" : "我的小程序,已收起");
  return tap;
}

void PanelPage::setReveal(double share) {
  reveal_ = share;
  if (starredBox_ != nullptr) starredBox_->setShare(share);
  if (chevron_ != nullptr) chevron_->setTurns(share / 2);
}

void PanelPage::redraw() {
  const auto& s = *state_;
  kvClear(*sections_);
  starredBox_ = nullptr;
  chevron_ = nullptr;
  const PanelState::Sections sec = s.sections(columns_);
  const bool toggled = s.starredExpanded() != expandedShown_;
  expandedShown_ = s.starredExpanded();
  if (!sec.recent.cards.empty()) {
    sections_->pack_start(*sectionTitle("最近使用"), false, false);
    sections_->pack_start(*grid(sec.recent), false, false);
  }
  if (!sec.frequent.cards.empty()) {
    sections_->pack_start(*sectionTitle("常用"), false, false);
    sections_->pack_start(*grid(sec.frequent), false, false);
  }
  if (!s.starred().empty()) {
    sections_->pack_start(*starredHeader(), false, false);
    // While closing, the grid stays in its shrinking box.
    if (expandedShown_ || reveal_ > 0) {
      PanelState::Grid starred{s.starred(), static_cast<int>(sec.recent.cards.size() + sec.frequent.cards.size())};
      starredBox_ = make<HeightReveal>(*grid(expandedShown_ ? sec.starred : starred), reveal_);
      starredBox_->get_style_context()->add_class("miniapp-starred-box");
      sections_->pack_start(*starredBox_, false, false);
    }
  }
  auto* heading = page_kit::row(8);
  heading->set_margin_start(18);
  heading->set_margin_end(18);
  heading->set_margin_top(12);
  heading->pack_start(*panelText("全部小程序", 13, KvRole::secondary, 600), false, false);
  heading->pack_end(*panelText("查看全部 ›", 12, KvRole::secondary), false, false);
  auto* all = make<KvTap>([ctx = ctx_] { detach(ctx.push(make<MiniAppCatalogPage>(ctx))); });
  all->add(*heading);
  all->get_style_context()->add_class("miniapp-panel-all");
  sections_->pack_start(*all, false, false);
  sections_->pack_start(*grid(sec.opener), false, false);
  sections_->show_all();
  if (toggled) {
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
    cr->move_to(x0, h - 0.5);
    cr->line_to(x1, h - 0.5);
  }
  cr->stroke();
  cr->restore();
  return true;
}

}  // namespace mini_apps_panel
