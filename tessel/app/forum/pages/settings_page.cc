/*
 * Draws the viewer's forum settings and, on a second page, the published ranking formula. Each
 * page loads in a coroutine that keeps the result or the error in a member and then calls redraw,
 * which clears the page and builds it again. The personalisation switch adds a save path, where
 * _set shows the new value first and settles it once the server answers. The coroutines take a
 * guard before they wait and check it before touching the page again, as the page may be gone by
 * then.
 */
#include "app/forum/pages/settings_page.h"

#include "app/forum/api.h"
#include "app/forum/common.h"
#include "app/forum/nav.h"
#include "app/forum/pages/settings_state.h"
#include "shared/client/api_client.h"
#include "shared/common/common.h"
#include "shared/kit/brand.h"
#include "shared/kit/entry_tile.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"

namespace forum {

namespace {

KvPageOpts titled(const std::string& title) {
  KvPageOpts o;
  o.appBar = page_kit::backBar(title);
  return o;
}

Gtk::Widget* entry(const std::string& icon, const std::string& title, const std::string& subtitle,
                   std::function<void()> onTap, const std::string& cls) {
  KvEntryTileOpts o;
  o.icon = icon;
  o.subtitle = subtitle;
  o.onTap = std::move(onTap);
  auto* tile = Gtk::make_managed<KvEntryTile>(title, std::move(o));
  tile->get_style_context()->add_class(cls);
  return tile;
}

// Needs no sign-in, so both the signed-in and the signed-out list use it. The tap keeps its own
// copy of ctx, which is only a reference here.
Gtk::Widget* formulaRow(const PageContext& ctx) {
  return entry("functions", "推荐是怎么排的", "公式和每个参数全部公开",
               [ctx] { nav::unawaitedOpen(nav::openForumFormula(ctx)); }, "f-formula-row");
}

}  // namespace

ForumSettingsPage::ForumSettingsPage(PageContext ctx)
    : KvPageScaffold(*page_kit::column(), titled("论坛设置")), ctx_(std::move(ctx)) {
  get_style_context()->add_class("forum-settings");
  list_ = page_kit::column(8);
  list_->set_margin_top(12);
  static_cast<Gtk::Box&>(body()).pack_start(*page_kit::scroller(*list_), Gtk::PACK_EXPAND_WIDGET);
  // Signed out there is nothing to load and redraw shows a hint instead. list_ is in place before
  // this, because _load ends in redraw.
  if (ctx_.api().signedIn()) detach(_load());
  redraw();
  show_all();
}

Task<void> ForumSettingsPage::_load() {
  const WeakGuard alive = life_.guard();
  Task<Json> loading = nav::forumApi().settings();
  try {
    const Json got = co_await std::move(loading);
    if (!alive) co_return;
    value_ = fPersonalizeOf(got);
    error_ = nullptr;
  } catch (...) {
    if (!alive) co_return;
    error_ = std::current_exception();
  }
  redraw();
}

Task<void> ForumSettingsPage::_set(bool value) {
  // Dropped until a value has loaded and while a save runs, so saves started here do not overlap
  // and an older answer cannot replace a newer choice.
  if (!value_ || busy_) co_return;
  const WeakGuard alive = life_.guard();
  busy_ = true;
  value_ = value;
  redraw();
  std::exception_ptr other;
  try {
    Task<Json> saving = nav::forumApi().putSettings(value);
    const Json saved = co_await std::move(saving);
    // The server's answer wins over what was asked: if true was sent and the reply says
    // personalize is false, the switch goes back to off.
    if (alive) value_ = fPersonalizeOf(saved);
  } catch (const ApiException& e) {
    if (alive) {
      // The old value is not stored but taken as the opposite of the new one, so a refused change
      // to false shows true again.
      value_ = !value;
      common::fToast(*this, e.message);
    }
  } catch (...) {
    // Held until busy_ is cleared and the page redrawn, then thrown on; leaving from here would
    // keep the switch insensitive.
    other = std::current_exception();
  }
  if (alive) {
    busy_ = false;
    redraw();
  }
  if (other) std::rethrow_exception(other);
}

void ForumSettingsPage::redraw() {
  kvClear(*list_);
  // kvClear has taken the old switch off the page, so toggle() must not go on returning it when a
  // branch below draws none.
  switch_ = nullptr;
  if (!ctx_.api().signedIn()) {
    auto* hint = kit_bits::text("登录后能关掉个性化推荐、设屏蔽词。", 13, KvRole::secondary);
    hint->set_margin_start(16);
    hint->set_margin_end(16);
    hint->set_xalign(0);
    list_->pack_start(*hint, Gtk::PACK_SHRINK);
    list_->pack_start(*formulaRow(ctx_), Gtk::PACK_SHRINK);
    list_->show_all();
    return;
  }
  // The error view needs both an error and no value. If value_ is false and a later load fails,
  // the switch is still drawn, in the off position.
  if (value_ || !error_) {
    // On while nothing is loaded; changeable once loaded and idle.
    switch_ = Gtk::make_managed<KvSwitch>(value_.value_or(true), [this](bool v) { detach(_set(v)); }, false,
                                          "按我的兴趣推荐");
    switch_->get_style_context()->add_class("f-personalize");
    switch_->set_sensitive(value_.has_value() && !busy_);
    KvEntryTileOpts o;
    o.subtitle = "关掉之后,推荐只按帖子本身的互动和新旧排,不看我关注了谁、点过什么话题。排法是公开的,点下面那条看得到。";
    o.trailing = switch_;
    list_->pack_start(*Gtk::make_managed<KvEntryTile>("按我的兴趣推荐", std::move(o)), Gtk::PACK_SHRINK);
  } else {
    list_->pack_start(*common::videoErrorView(error_, [this] {
      // Cleared first, so that redraw takes the switch branch and shows it insensitive while the
      // new load runs.
      error_ = nullptr;
      redraw();
      detach(_load());
    }),
                      Gtk::PACK_SHRINK);
  }
  PageContext ctx = ctx_;
  list_->pack_start(*entry("block", "屏蔽词", "带这些词的帖子不进你的推荐", [ctx] { nav::unawaitedOpen(nav::openMuteWords(ctx)); },
                           "f-mute-row"),
                    Gtk::PACK_SHRINK);
  list_->pack_start(*entry("bookmark_border", "书签", "只有你看得到", [ctx] { nav::unawaitedOpen(nav::openBookmarks(ctx)); },
                           "f-bookmarks-row"),
                    Gtk::PACK_SHRINK);
  list_->pack_start(*formulaRow(ctx_), Gtk::PACK_SHRINK);
  list_->show_all();
}

ForumFormulaPage::ForumFormulaPage(PageContext ctx)
    : KvPageScaffold(*page_kit::column(), titled("怎么排的")), ctx_(std::move(ctx)), body_(static_cast<Gtk::Box&>(body())) {
  get_style_context()->add_class("forum-formula");
  detach(_load());
  redraw();
  show_all();
}

Task<void> ForumFormulaPage::_load() {
  const WeakGuard alive = life_.guard();
  Task<Json> loading = nav::forumApi().formula();
  try {
    Json got = co_await std::move(loading);
    if (!alive) co_return;
    formula_ = std::move(got);
  } catch (...) {
    if (!alive) co_return;
    error_ = std::current_exception();
  }
  redraw();
}

void ForumFormulaPage::redraw() {
  kvClear(body_);
  // error_ stays null until a load fails, so FPending gets either no error or the one to show. A
  // formula once loaded stays on the page even if a later load fails.
  if (!formula_) {
    body_.pack_start(*FPending(error_, [this] {
      redraw();
      detach(_load());
    }),
                   Gtk::PACK_EXPAND_WIDGET);
    body_.show_all();
    return;
  }
  // The member keeps the raw reply and the texts are read from it at each redraw. A reply of {}
  // gives an empty formula and no parameters, and the parameter heading below is then left out.
  const FFormula f = FFormula::of(*formula_);
  auto* list = page_kit::column(12);
  list->set_margin_start(16);
  list->set_margin_end(16);
  list->set_margin_top(16);
  list->set_margin_bottom(16);
  auto* intro = kit_bits::text("推荐和热门话题按下面这个式子排,每条推荐还会带算分的中间量。", 13, KvRole::secondary);
  intro->set_xalign(0);
  intro->set_line_wrap(true);
  list->pack_start(*intro, Gtk::PACK_SHRINK);
  auto* text = Gtk::make_managed<KvLabel>(f.formula, brand::kvTabular({.color = KvRole::ink, .fontSize = 14, .height = 1.7}));
  text->set_selectable(true);
  text->set_line_wrap(true);
  // Allows a break inside a word, as a formula can hold long runs without spaces.
  text->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  text->set_xalign(0);
  text->get_style_context()->add_class("f-formula-text");
  kit_bits::Framed::Look box;
  box.fill = KvRole::raised;
  box.radius = 12;
  list->pack_start(*Gtk::make_managed<kit_bits::Framed>(*page_kit::padded(*text, 14, 12), box),
                   Gtk::PACK_SHRINK);
  if (!f.params.empty()) {
    list->pack_start(*kit_bits::text("参数", 15, KvRole::ink, 600), Gtk::PACK_SHRINK);
    for (const auto& [name, value] : f.params) {
      auto* row = page_kit::row(12);
      row->get_style_context()->add_class("f-formula-param");
      auto* n = kit_bits::text(name, 14, KvRole::ink);
      n->set_xalign(0);
      row->pack_start(*n, Gtk::PACK_EXPAND_WIDGET);
      row->pack_start(*Gtk::make_managed<KvLabel>(value, brand::kvTabular({.color = KvRole::ink, .fontSize = 14})),
                      Gtk::PACK_SHRINK);
      list->pack_start(*row, Gtk::PACK_SHRINK);
    }
  }
  body_.pack_start(*page_kit::scroller(*list), Gtk::PACK_EXPAND_WIDGET);
  body_.show_all();
}

}  // namespace forum
