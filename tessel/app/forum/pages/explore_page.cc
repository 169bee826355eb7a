/*
 * Builds a scrolling column with a search entry, a ranked list of tags and a link to the ranking
 * formula. Loading and drawing are separate: the load stores its result or its exception, and
 * drawing rebuilds the whole column from what is stored. The first load, a pull and a retry all go
 * through the same load. The pull control sits above the scroller, outside the rebuilt column, so
 * it survives each redraw.
 */
#include "app/forum/pages/explore_page.h"

#include "app/forum/api.h"
#include "app/forum/common.h"
#include "app/forum/nav.h"
#include "shared/common/common.h"
#include "shared/kit/brand.h"
#include "shared/kit/entry_tile.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/kit/page_kit.h"

namespace forum {

namespace {

KvPageOpts exploreOpts() {
  KvPageOpts o;
  o.appBar = page_kit::backBar("探索");
  return o;
}

}  // namespace

ExplorePage::ExplorePage(PageContext ctx) : KvPageScaffold(*page_kit::column(), exploreOpts()), ctx_(std::move(ctx)) {
  get_style_context()->add_class("forum-explore");
  list_ = page_kit::column(8);
  list_->set_margin_bottom(16);
  Gtk::ScrolledWindow* scroller = page_kit::scroller(*list_);
  // pull_ has to be set before the first _load, which ends by calling setRefreshing on it.
  pull_ = Gtk::make_managed<KvPullRefresh>(*scroller, [this] { detach(_load()); });
  auto& b = static_cast<Gtk::Box&>(body());
  b.pack_start(*pull_, Gtk::PACK_SHRINK);
  b.pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  detach(_load());
  redraw();
  show_all();
}

// Success replaces tags and time together and clears the old error. Failure stores just the error,
// leaving the earlier tags and time in place. Both paths then meet at the end, so the pull
// indicator stops either way.
Task<void> ExplorePage::_load() {
  const WeakGuard alive = life_.guard();
  Task<FTrending> loading = nav::forumApi().trending();
  try {
    FTrending got = co_await std::move(loading);
    if (!alive) co_return;
    tags_ = std::move(got.items);
    updatedAt_ = got.updatedAt;
    error_ = nullptr;
  } catch (...) {
    if (!alive) co_return;
    error_ = std::current_exception();
  }
  pull_->setRefreshing(false);
  redraw();
}

// Needs tags_ to be set and i to be inside it; redraw calls it from a loop that ensures both. The
// rank is the position in the list plus one, so i = 0 shows "1".
Gtk::Widget* ExplorePage::tagRow(size_t i) {
  const FTrendingTag& t = tags_->at(i);
  auto* row = page_kit::row(14);
  row->get_style_context()->add_class("f-trending-tag");
  auto* n = Gtk::make_managed<KvLabel>(std::to_string(i + 1),
                                       brand::kvTabular({.color = KvRole::secondary, .fontSize = 16, .fontWeight = 700}));
  // A fixed minimum width, with tabular digits, keeps the titles aligned when ranks go from "9" to
  // "10".
  n->set_size_request(24, -1);
  row->pack_start(*n, Gtk::PACK_SHRINK);
  auto* words = page_kit::column(2);
  auto* title = kit_bits::text("#" + t.display, 15, KvRole::ink, 600, 1);
  title->set_xalign(0);
  words->pack_start(*title, Gtk::PACK_SHRINK);
  auto* sub = kit_bits::text("近 24 小时 " + std::to_string(t.authors24h) + " 人用过,近 3 小时 " + std::to_string(t.authors3h) + " 人",
                             12, KvRole::secondary, 400, 1);
  sub->set_xalign(0);
  words->pack_start(*sub, Gtk::PACK_SHRINK);
  row->pack_start(*words, Gtk::PACK_EXPAND_WIDGET);
  PageContext ctx = ctx_;
  // The tap handler gets its own copies, so it doesn't depend on tags_, which a later load
  // replaces.
  const std::string tag = t.tag, display = t.display;
  return kit_bits::rowTap(*page_kit::padded(*row, 16, 8), [ctx, tag, display] {
    nav::unawaitedOpen(nav::openTag(ctx, tag, display));
  });
}

// Clears list_ and fills it from the top, so widgets from an earlier draw must not be kept
// anywhere.
void ExplorePage::redraw() {
  kvClear(*list_);
  PageContext ctx = ctx_;
  // The search entry, drawn as a field.
  auto* field = page_kit::row(8);
  field->pack_start(*Gtk::make_managed<KvIcon>("search", 18, KvRole::secondary), Gtk::PACK_SHRINK);
  field->pack_start(*kit_bits::text("搜帖子、人、话题", 14, KvRole::tertiary), Gtk::PACK_SHRINK);
  kit_bits::Framed::Look look;
  look.fill = KvRole::raised;
  look.radius = 20;
  auto* framed = Gtk::make_managed<kit_bits::Framed>(*page_kit::padded(*field, 14, 10), look);
  auto* entry = kit_bits::rowTap(*framed, [ctx] { nav::unawaitedOpen(nav::openForumSearch(ctx)); }, "f-explore-search");
  list_->pack_start(*page_kit::padded(*entry, 16, 12), Gtk::PACK_SHRINK);
  // 热门话题 and when it was worked out.
  Gtk::Widget* when = nullptr;
  // Without a time from the server, `when` stays null and the section heading is given no time
  // label.
  if (updatedAt_) when = kit_bits::text(common::vDateTime(*updatedAt_) + " 更新", 11.5, KvRole::tertiary);
  list_->pack_start(*FSection("热门话题", when), Gtk::PACK_SHRINK);
  // The pending or error view is shown just while no list has ever arrived. After that a failed
  // reload still draws the tags; an empty list is a real answer and gets its own text.
  if (!tags_) {
    list_->pack_start(*FPending(error_, [this] {
      redraw();
      detach(_load());
    }),
                   Gtk::PACK_SHRINK);
  } else if (tags_->empty()) {
    list_->pack_start(*Gtk::make_managed<KvEmpty>("这会儿还没有热起来的话题"), Gtk::PACK_SHRINK);
  } else {
    for (size_t i = 0; i < tags_->size(); ++i) list_->pack_start(*tagRow(i), Gtk::PACK_SHRINK);
  }
  KvEntryTileOpts o;
  o.icon = "functions";
  o.subtitle = "公式和参数全部公开";
  o.onTap = [ctx] { nav::unawaitedOpen(nav::openForumFormula(ctx)); };
  auto* formula = Gtk::make_managed<KvEntryTile>("推荐和热门话题是怎么排的", std::move(o));
  formula->get_style_context()->add_class("f-explore-formula");
  list_->pack_start(*formula, Gtk::PACK_SHRINK);
  list_->show_all();
}

}  // namespace forum
