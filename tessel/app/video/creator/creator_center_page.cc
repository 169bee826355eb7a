/*
 * Shows the viewer's own uploads in tabs, with a card of totals above the first tab and a menu on
 * each row. The state holds the data, and its `changed` signal schedules redraw(), which shows
 * either the login gate or the built page, remakes the tab bar when a label differs and rebuilds
 * the lists made so far. build() makes the frame and showTab() makes a tab's list on its first
 * visit. A tap, the long-press sheet and the row's button lead to the same few actions, and
 * returning from the detail or upload page refreshes the data. Those coroutines hold their own
 * reference to the state and ask mounted() before going on, since the page may have closed.
 */
#include "app/video/creator/creator_center_page.h"

#include <cmath>

#include "app/session.h"
#include "app/video/creator/creator_video_page.h"
#include "app/video/creator/creator_video_state.h"
#include "app/video/creator/upload_page.h"
#include "app/video/me/me_pages.h"
#include "app/video/nav.h"
#include "app/video/video_cards.h"
#include "runtime/result_slot.h"
#include "shared/client/api_client.h"
#include "shared/common/common.h"
#include "shared/common/paged_list_view.h"
#include "shared/kit/brand.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/gestures.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/wrap_box.h"

namespace creator_center_page {

using creator_center::Menu;
using creator_center::Tone;
using kit_bits::text;
using page_kit::make;

// The word a sheet row closes with. menuOf() below turns it back, so the two must change together:
// `remove` becomes "delete" here and `remove` again there.
std::string valueOf(Menu m) {
  switch (m) {
    case Menu::edit:
      return "edit";
    case Menu::watch:
      return "watch";
    case Menu::remove:
      return "delete";
    default:
      return "open";
  }
}

// A word it does not know becomes `open`, the entry that only shows the video's details.
Menu menuOf(const std::string& value) {
  if (value == "edit") return Menu::edit;
  if (value == "watch") return Menu::watch;
  if (value == "delete") return Menu::remove;
  return Menu::open;
}

// The default is the text for `open`, matching the default in valueOf().
std::string labelOf(Menu m) {
  switch (m) {
    case Menu::edit:
      return "编辑";
    case Menu::watch:
      return "去看看";
    case Menu::remove:
      return "删除";
    default:
      return "详情和数据";
  }
}

std::string iconOf(Menu m) {
  switch (m) {
    case Menu::edit:
      return "edit";
    case Menu::watch:
      return "play_arrow";
    case Menu::remove:
      return "delete";
    default:
      return "insights";
  }
}

// "粉丝 12" in one label: a 12 px secondary label and a 14 px semibold figure share one
// baseline only inside one layout (gtkmm's size wrappers drop baselines).
// The brand figure style's families and features, as markup attributes.
std::string figureFaces() {
  std::string out;
  // Joins the families with commas, the form a Pango `face` attribute takes for a list with
  // fallbacks.
  for (const std::string& f : brand::kvFigure(14).families()) out += (out.empty() ? "" : ",") + f;
  return Glib::Markup::escape_text(out).raw();
}
std::string figureFeatures() {
  std::string out;
  for (const std::string& f : brand::kvFigure(14).features) out += (out.empty() ? "" : ",") + f;
  // The leading space lets figureLink() append this straight after the `face` attribute. Without
  // features the attribute is left out altogether.
  return out.empty() ? "" : " font_features=\"" + out + "\"";
}

// Sizes in the markup count in units of 1/PANGO_SCALE, so 12 is written as 12288. The space after
// the label belongs to the smaller span. The colours are written into the text from `c`, so the
// label keeps them until it is made again.
Gtk::Label* figureLink(const std::string& label, int64_t count, const KvColors& c) {
  auto* l = make<Gtk::Label>();
  const std::string markup = "<span size=\"" + std::to_string(12 * PANGO_SCALE) + "\" foreground=\"" + c.secondary.css() + "\">" +
                             Glib::Markup::escape_text(label + " ").raw() + "</span><span size=\"" +
                             std::to_string(14 * PANGO_SCALE) + "\" weight=\"600\" foreground=\"" + c.ink.css() + "\" face=\"" + figureFaces() + "\"" +
                             figureFeatures() + ">" +
                             Glib::Markup::escape_text(models::vCount(count)).raw() + "</span>";
  l->set_markup(markup);
  return l;
}

}  // namespace creator_center_page

using namespace creator_center_page;

namespace {
Gtk::Box* newActions() { return page_kit::row(0); }
// The app bar is given the same box the page keeps as `actions_`, which is how build() and
// redraw() can fill and empty it later.
KvPageOpts centerOpts(Gtk::Box* actions) {
  KvPageOpts o;
  o.appBar = page_kit::backBar("创作中心", {actions});
  o.maxWidth = 720;
  return o;
}
}  // namespace

// Delegates so that both boxes exist before the base class is constructed: the scaffold needs them
// as arguments, and the page keeps references to the same two.
CreatorCenterPage::CreatorCenterPage(const PageContext& ctx) : CreatorCenterPage(ctx, page_kit::column(0), newActions()) {}

CreatorCenterPage::CreatorCenterPage(const PageContext& ctx, Gtk::Box* body, Gtk::Box* actions)
    : KvPageScaffold(*body, centerOpts(actions)), ctx_(ctx), body_(*body), actions_(*actions) {
  get_style_context()->add_class("creator-center-page");
  creator_center::CreatorCenterUi u;
  const WeakGuard alive = life_.guard();
  u.toast = [this, alive](const std::string& t) {
    // A coroutine may keep the state alive after the page is gone, so the toast tests the guard
    // before using the page.
    if (alive) common::vToast(*this, t);
  };
  u.confirm = [this](creator_center::ConfirmAsk ask) {
    common::ConfirmOpts o;
    o.body = ask.body;
    o.danger = true;
    o.ok = ask.ok;
    return common::vConfirm(*this, ask.title, o);
  };
  state_ = std::make_shared<creator_center::CreatorCenterState>(ctx.api(), u);
  state_->changed.connect([this] { redraw_.schedule(); });
  // Opened after `changed` is connected, so a change raised by opening is not missed. The direct
  // redraw() then fills the page without waiting for the scheduled one.
  state_->open();
  redraw();
}

// Coroutines such as openRow() may still hold the state after this, so it is closed here rather
// than left to its last owner.
CreatorCenterPage::~CreatorCenterPage() { state_->close(); }

void CreatorCenterPage::redraw() {
  if (!state_->signedIn()) {
    // The gate replaces the body, so the frame counts as not built and the next signed-in redraw
    // makes it again.
    built_ = false;
    kvClear(actions_);
    page_kit::replace(body_, make<VideoLoginGate>("登录后管理你的投稿", [ctx = ctx_] { return session::ensureLoggedIn(ctx); },
                                                  [this] {
                                                    state_->start();
                                                    redraw();
                                                  }));
    body_.show_all();
    return;
  }
  if (!built_) build();
  // The bar is made again only when a count changed; the tab stays.
  std::vector<std::string> labels;
  std::string joined;
  for (const auto& t : creator_center::tabs()) {
    labels.push_back(creator_center::tabLabel(t, state_->overview()));
    joined += labels.back() + "|";
  }
  // The joined labels serve as a fingerprint: "A 3|B 1|" differs from "A 4|B 1|", and only then is
  // the bar remade. build() clears the stored one, so a new frame gets its bar on the same redraw.
  if (joined != labels_) {
    labels_ = joined;
    kvClear(*tabSlot_);
    KvTabBarOpts o;
    o.fill = false;
    // The current index is handed over, so a remade bar starts on the tab the old one showed.
    bar_ = make<KvTabBar>(labels, static_cast<int>(tab_), [this](int i) { showTab(static_cast<size_t>(i)); }, o);
    bar_->get_style_context()->add_class("creator-tabs");
    tabSlot_->pack_start(*bar_, false, false);
    tabSlot_->show_all();
  }
  // The card arriving above the first row must not push the list down from its top.
  const bool atTop = views_[0] && views_[0]->list().scrollOffset() <= 0.5;
  for (auto* v : views_)
    if (v) v->rebuild();
  if (atTop) views_[0]->list().scrollToOffset(0);
}

void CreatorCenterPage::build() {
  built_ = true;
  labels_.clear();
  kvClear(actions_);
  auto* add = kvButton("", "text", [this] { detach(newUpload()); });
  auto* inner = page_kit::row(4);
  inner->pack_start(*make<KvIcon>("add", 18, KvRole::accent), false, false);
  inner->pack_start(*text("投稿", 14, KvRole::accent), false, false);
  // The button is made with an empty label; its child is taken out so that the icon and text row
  // can be its single child.
  add->remove();
  add->add(*inner);
  add->get_style_context()->add_class("center-new-upload");
  actions_.pack_start(*add, false, false);
  actions_.show_all();
  auto* col = page_kit::column(0);
  tabSlot_ = page_kit::row(0);
  auto* tabScroller = make<Gtk::ScrolledWindow>();
  // Scrolls sideways only, so the tabs stay reachable when they are wider than the window.
  tabScroller->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  tabScroller->add(*tabSlot_);
  col->pack_start(*tabScroller, false, false);
  stack_ = make<Gtk::Stack>();
  col->pack_start(*stack_, true, true);
  // The new stack has no children, so the pointers to the earlier lists are dropped and showTab()
  // makes each list anew when its tab is shown.
  views_ = {};
  page_kit::replace(body_, col);
  body_.show_all();
  showTab(tab_);
}

void CreatorCenterPage::showTab(size_t index) {
  // Ignores an index beyond the tabs, and a call made before build() has created the stack.
  if (index >= creator_center::tabs().size() || !stack_) return;
  tab_ = index;
  if (bar_ && bar_->selected() != static_cast<int>(index)) bar_->setSelected(static_cast<int>(index));
  const auto& tab = creator_center::tabs()[index];
  // A list is made on the first visit and kept in the stack, so coming back to a tab finds it as
  // it was left.
  if (!views_[index]) {
    PagedListOpts o;
    const auto pager = state_->pager(tab.key);
    if (index == 0)
      // Always a row, so the card's arrival changes a row in place and the list stays at its top.
      o.header.push_back([this]() -> Gtk::Widget* { return state_->overview() ? overviewCard() : kvGap(1); });
    o.itemBuilder = [this, pager](size_t i) { return row(pager->items().at(i)); };
    o.itemKey = [pager](size_t i) {
      const auto& v = pager->items().at(i);
      // The id tells which video a row is, and the version tells whether its content changed.
      return lazy_list::RowKey{v.card().vid, creator_center::rowVersion(v)};
    };
    o.dividers = true;
    o.cachedScrolling = true;
    o.emptyText = tab.empty;
    views_[index] = make<PagedListView>(pager, o);
    views_[index]->get_style_context()->add_class("creator-tab-" + tab.key);
    // Filed under the tab's key, the name set_visible_child() uses below.
    stack_->add(*views_[index], tab.key);
    views_[index]->show_all();
  }
  stack_->set_visible_child(tab.key);
  state_->onTab(index);
}

Gtk::Widget* CreatorCenterPage::overviewCard() {
  auto* box = page_kit::column(0);
  box->get_style_context()->add_class("kv-card");
  box->get_style_context()->add_class("creator-overview");
  box->set_margin_start(12);
  box->set_margin_end(12);
  box->set_margin_top(12);
  box->set_margin_bottom(8);
  auto* inner = page_kit::column(8);
  inner->set_margin_start(12);
  inner->set_margin_end(12);
  inner->set_margin_top(10);
  inner->set_margin_bottom(12);
  auto* top = page_kit::row(8);
  const KvColors& palette = kv_style::paletteOf(*this);
  auto* fans = kit_bits::tap(*figureLink("粉丝", state_->overviewInt("fans"), palette), [this] { openFans(); }, "overview-fans");
  auto* coins = kit_bits::tap(*figureLink("硬币", state_->overviewInt("coins"), palette),
                              [this] { detach(ctx_.push(make<video_me::CoinsPage>(ctx_))); }, "overview-coins");
  top->pack_start(*fans, false, false);
  top->pack_start(*coins, false, false);
  auto* chips = page_kit::row(4);
  for (const auto& r : creator_center::ranges()) {
    KvChipOpts o;
    o.selected = r.key == state_->range();
    o.dense = true;
    // Copied, because the tap comes long after the loop.
    const std::string key = r.key;
    o.onTap = [this, key] { state_->selectRange(key); };
    auto* chip = make<KvChip>(r.label, o);
    chip->get_style_context()->add_class("range-" + r.key);
    chips->pack_start(*chip, false, false);
  }
  top->pack_end(*chips, false, false);
  inner->pack_start(*top, false, false);
  auto* figures = make<Gtk::Grid>();
  figures->set_column_homogeneous(true);
  const auto values = state_->figures();
  const auto& metrics = creator_video::metrics();
  // Figures and metrics are paired by position, so figures() must return at least as many values
  // as there are metrics, in the same order.
  for (size_t i = 0; i < metrics.size(); ++i) {
    auto* cell = page_kit::column(2);
    auto* n = make<KvLabel>(models::vCount(values[i]), brand::kvFigure(14, {KvRole::ink, 600, {}}));
    n->set_ellipsize(Pango::ELLIPSIZE_END);
    n->align(0.5);
    cell->pack_start(*n, false, false);
    cell->pack_start(text(metrics[i].label, 11, KvRole::secondary)->align(0.5), false, false);
    figures->attach(*cell, static_cast<int>(i), 0);
  }
  inner->pack_start(*figures, false, false);
  box->pack_start(*inner, false, false);
  return box;
}

// Builds a row from two sources: the video itself for the cover and actions, and rowOf()'s view
// for the title, tags, reason and meta line. The callbacks capture copies, since the list may be
// refreshed while the row is on screen.
Gtk::Widget* CreatorCenterPage::row(const creator_center::CreatorVideo& v) {
  const creator_center::RowView view = creator_center::rowOf(v);
  auto* line = page_kit::row(10);
  line->set_margin_start(14);
  line->set_margin_end(6);
  line->set_margin_top(10);
  line->set_margin_bottom(10);
  auto* cover = make<Gtk::Overlay>();
  cover->set_size_request(128, 80);
  cover->set_hexpand(false);
  cover->set_vexpand(false);  // the cover inside asks to expand; the row's cover stays 128 wide
  cover->set_valign(Gtk::ALIGN_START);
  cover->add(*make<video::VideoCover>(v.card(), 8, v.card().durationMs > 0));
  if (view.progress) {
    auto* bar = make<KvCanvas>(128, 80, [p = *view.progress](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h,
                                                              const KvColors& c) {
      // Clipped to the cover's rounded bottom corners.
      brand_paint::roundedRect(cr->cobj(), 0, 0, w, h, 8);
      cr->clip();
      brand_paint::setColor(cr->cobj(), KvColor::hex(0x000000), 0.45);
      // A dark track 3 pixels high along the bottom edge: on a cover 80 high it covers 77 to 80.
      // The accent part is drawn over it from the left, so a progress of 0.25 on a width of 128
      // fills 32.
      cr->rectangle(0, h - 3, w, 3);
      cr->fill();
      brand_paint::setColor(cr->cobj(), c.accent);
      // Clamped, so a value above 1 fills the whole width and a negative one draws nothing.
      cr->rectangle(0, h - 3, w * std::clamp(p, 0.0, 1.0), 3);
      cr->fill();
    });
    bar->get_style_context()->add_class("row-progress");
    cover->add_overlay(*bar);
    // The canvas covers the whole picture, so without this it would take the pointer events meant
    // for what lies beneath.
    cover->set_overlay_pass_through(*bar, true);
  }
  line->pack_start(*cover, false, false);
  auto* texts = page_kit::column(0);
  TextStyle titleStyle = brand::ui(13, {view.titled ? KvRole::ink : KvRole::secondary});
  titleStyle.height = 1.3;
  auto* title = make<KvLabel>(view.title, titleStyle);
  title->lines(2).align(0);
  texts->pack_start(*title, false, false);
  std::vector<Gtk::Widget*> tags;
  for (const auto& t : view.tags) tags.push_back(make<VTag>(t.text, creator_video_page::inkOf(t.tone)));
  auto* wrap = kv_wrap::flow(tags, 4);
  wrap->set_margin_top(4);
  texts->pack_start(*wrap, false, false);
  // An empty reason or meta line adds no label, so it leaves no gap in the row.
  if (!view.reason.empty()) texts->pack_start(*text(view.reason, 11, KvRole::red, 400, 1), false, false);
  if (!view.meta.empty()) texts->pack_start(*text(view.meta, 11, KvRole::secondary, 400, 1), false, false);
  line->pack_start(*texts, true, true);
  line->pack_start(*menuButton(v), false, false);
  const std::string vid = v.card().vid;
  // The release that ends a long press comes while its sheet is up: no tap on the row.
  auto* tap = kit_bits::rowTap(*line, [this, vid] {
    if (!sheetUp_) detach(openRow(vid));
  }, "creator-row");
  // The whole video goes along, because the sheet picks its entries from it and deletion needs
  // more than the id.
  gestures::onLongPress(*tap, [this, v] { detach(menu(v)); });
  return tap;
}

Gtk::Widget* CreatorCenterPage::menuButton(const creator_center::CreatorVideo& v) {
  auto* b = make<KvTap>();
  b->add(*make<KvIcon>("more_vert", 20, KvRole::secondary));
  b->set_tooltip_text("更多");
  b->set_valign(Gtk::ALIGN_CENTER);
  b->get_style_context()->add_class("row-more");
  // The menu is made at each press, from the copy of the video this row was built with.
  b->setOnTap([this, b, v] {
    auto* m = Gtk::make_managed<Gtk::Menu>();
    for (Menu entry : creator_center::menuOf(v)) {
      auto* item = Gtk::make_managed<Gtk::MenuItem>(labelOf(entry));
      item->signal_activate().connect([this, v, entry] { choose(v, entry); });
      m->append(*item);
    }
    // The button becomes the menu's attach widget, which ties the menu's life to that of the row.
    m->attach_to_widget(*b);
    m->show_all();
    // The menu's top right corner meets the button's bottom right corner, so it opens below and
    // extends to the left, away from the page's edge.
    m->popup_at_widget(b, Gdk::GRAVITY_SOUTH_EAST, Gdk::GRAVITY_NORTH_EAST, nullptr);
  });
  return b;
}

// Where the button's menu and the long-press sheet meet. Deleting hands over the whole video, the
// other entries just its id, and `open` falls to the default.
void CreatorCenterPage::choose(const creator_center::CreatorVideo& v, Menu entry) {
  const std::string vid = v.card().vid;
  switch (entry) {
    case Menu::edit:
      detach(editItem(vid));
      break;
    case Menu::watch:
      detach(nav::openVideo(ctx_, vid));
      break;
    case Menu::remove:
      detach(state_->remove(v));
      break;
    default:
      detach(openRow(vid));
  }
}

// Takes the video by value, so it outlasts both the wait and the row that was pressed.
Task<void> CreatorCenterPage::menu(creator_center::CreatorVideo v) {
  // The slot is shared by the sheet and its rows: a tap closes it with the entry's word, and
  // dismissing the sheet leaves no value.
  Returns<std::string> chosen;
  const auto entries = creator_center::menuOf(v);
  auto build = [entries, chosen]() -> Gtk::Widget* {
    auto* col = page_kit::column(0);
    col->get_style_context()->add_class("creator-row-sheet");
    for (Menu entry : entries) {
      const bool red = entry == Menu::remove;
      auto* line = page_kit::row(14);
      line->set_margin_start(20);
      line->set_margin_end(20);
      line->set_margin_top(12);
      line->set_margin_bottom(12);
      line->pack_start(*make<KvIcon>(iconOf(entry), 22, red ? KvRole::red : KvRole::ink), false, false);
      line->pack_start(*text(labelOf(entry), 15, red ? KvRole::red : KvRole::ink), false, false);
      const std::string value = valueOf(entry);
      col->pack_start(*kit_bits::tap(*line, [chosen, value] { chosen.close(value); }, "sheet-" + value), false, false);
    }
    col->set_size_request(320, -1);
    col->show_all();
    return col;
  };
  const WeakGuard alive = life_.guard();
  // Set before the sheet opens, so the release ending the long press already finds it and the
  // row's tap does nothing.
  sheetUp_ = true;
  Task<std::optional<std::string>> shown = responsive::kvShowSheet<std::string>(*this, chosen, build);
  const std::optional<std::string> value = co_await std::move(shown);
  // The flag lives in the page, so it is cleared only if the page is still there. The next line
  // also stops when nothing was chosen or the state has closed.
  if (alive) sheetUp_ = false;
  if (!alive || !value || !state_->mounted()) co_return;
  choose(v, menuOf(*value));
}

Task<void> CreatorCenterPage::openRow(std::string vid) {
  // A copy of its own: after the wait the page may be gone, and `state_` with it. The same holds
  // in editItem() and newUpload().
  auto state = state_;
  Task<bool> shown = creator_video_page::openCreatorVideo(ctx_, vid);
  co_await std::move(shown);
  // The result of the detail page is ignored; the row is refreshed however it closed, unless the
  // state was closed meanwhile.
  if (!state->mounted()) co_return;
  Task<void> refresh = state->refreshOne(vid);
  co_await std::move(refresh);
}

Task<void> CreatorCenterPage::editItem(std::string vid) {
  auto state = state_;
  Task<bool> shown = upload_page::openUploadPage(ctx_, vid);
  co_await std::move(shown);
  if (!state->mounted()) co_return;
  // Refreshes just the edited video, whether or not the upload page reported a change.
  Task<void> refresh = state->refreshOne(vid);
  co_await std::move(refresh);
}

Task<void> CreatorCenterPage::newUpload() {
  auto state = state_;
  // Copied as well, because the context is needed again after the sign-in wait, when the page
  // itself may no longer exist.
  const PageContext ctx = ctx_;
  Task<bool> signing = session::ensureLoggedIn(ctx);
  const bool in = co_await std::move(signing);
  if (!in || !state->mounted()) co_return;
  Task<bool> shown = upload_page::openUploadPage(ctx, std::nullopt);
  co_await std::move(shown);
  if (!state->mounted()) co_return;
  // There is no id to refresh for a new upload, so everything is refreshed.
  Task<void> refresh = state->refreshAll();
  co_await std::move(refresh);
}

void CreatorCenterPage::openFans() {
  const std::optional<int64_t> me = ctx_.api().userId();
  // The viewer may have signed out since the card was drawn, and without an id there is no list to
  // open.
  if (!me) return;
  detach(ctx_.push(make<video_me::FollowListPage>(ctx_, *me, true)));
}
