/*
 * Shows a channel's category grid above a merchant feed for the selected category. A tap on a
 * category goes through select, which rebuilds both the grid and the feed, while the toggle cell
 * rebuilds only the grid. Both builders read their input from the page's fields, so a field has to
 * change before its builder runs. Taps reach these methods through an idle callback, not directly.
 */
#include "app/feed/category_page.h"

#include "app/feed/category_entries.h"
#include "app/feed/feed_view.h"
#include "app/feed/merchant_card.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/responsive.h"
#include "shared/start/channel_grid.h"

namespace {

constexpr int kColumns = 5;

Gtk::Widget* cell(const category_entries::Entry& e, bool selected, std::function<void()> onTap) {
  auto* tap = Gtk::make_managed<KvTap>(std::move(onTap));
  tap->get_style_context()->add_class("kv-category-cell");
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  col->set_margin_top(6);
  col->set_margin_bottom(6);
  auto* circle = Gtk::make_managed<RoundBox>(Gtk::ORIENTATION_HORIZONTAL, 0, selected ? KvRole::accent : KvRole::raised, 22,
                                             selected ? 0.18 : 1);
  circle->set_size_request(44, 44);
  circle->set_halign(Gtk::ALIGN_CENTER);
  Gtk::Widget* glyph = nullptr;
  // The flag decides how the glyph string is read: as an icon name for KvIcon, or as text to draw.
  if (e.icon) {
    glyph = Gtk::make_managed<KvIcon>(e.glyph, 22, selected ? KvRole::accent : KvRole::ink, true);
  } else {
    glyph = Gtk::make_managed<KvLabel>(e.glyph, brand::kvSans(20));
  }
  glyph->set_halign(Gtk::ALIGN_CENTER);
  glyph->set_valign(Gtk::ALIGN_CENTER);
  circle->pack_start(*glyph, true, true);
  col->pack_start(*circle, false, false);
  auto* label = Gtk::make_managed<KvLabel>(e.label, brand::kvSans(12, {selected ? KvRole::accent : KvRole::ink,
                                                                        selected ? 700 : 400}));
  label->oneLine();
  label->set_xalign(0.5);
  col->pack_start(*label, false, false);
  tap->add(*col);
  return tap;
}

}  // namespace

// The arguments are moved into the fields, so the body reads channel_ and not channel. An empty
// selected_ matches the key of 推荐, which makes it the first selection. The grid and the feed slot
// must exist before the two builders fill them.
CategoryPage::CategoryPage(PageContext ctx, std::optional<models::Address> address, std::string channel)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      ctx_(std::move(ctx)),
      address_(std::move(address)),
      channel_(std::move(channel)) {
  get_style_context()->add_class("kv-category-page");
  pack_start(*Gtk::make_managed<KvChannelBar>(channel_), false, false);
  grid_ = Gtk::make_managed<Gtk::Grid>();
  grid_->set_column_homogeneous(true);
  grid_->set_margin_start(12);
  grid_->set_margin_end(12);
  grid_->set_margin_top(8);
  grid_->set_margin_bottom(8);
  pack_start(*grid_, false, false);
  pack_start(*kvDivider(), false, false);
  feedSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  pack_start(*feedSlot_, true, true);
  buildGrid();
  buildFeed();
  show_all();
}

void CategoryPage::select(const std::string& key) {
  // The feed is keyed by its category: the same key keeps its sort, filters and place.
  if (key == selected_) return;
  // Set before the rebuilds: the grid takes its highlight from it and the feed its category.
  selected_ = key;
  buildGrid();
  buildFeed();
}

// The feed is left alone, so it keeps its state. Collapsing may hide the selected cell, but
// selected_ and the feed stay on that category.
void CategoryPage::toggleExpanded() {
  expanded_ = !expanded_;
  buildGrid();
}

void CategoryPage::buildGrid() {
  kvClear(*grid_);
  // Refilled in step with the cells, so labels_ matches the grid's order.
  labels_.clear();
  int i = 0;
  auto place = [&](Gtk::Widget* w) {
    // Fills row by row: cell 7 lands in column 2 of row 1, both counted from zero.
    grid_->attach(*w, i % kColumns, i / kColumns);
    ++i;
  };
  for (const auto& e : category_entries::shownEntries(channel_, expanded_)) {
    // Copied because the tap handler outlives the temporary list that e refers to.
    const std::string key = e.key;
    labels_.push_back(e.label);
    place(cell(e, selected_ == key, [this, key] {
      // Deferred because select clears the grid, including the cell whose tap handler is still
      // running.
      idle::once(life_.guard(), [this, key] { select(key); });
    }));
  }
  // Its empty key equals that of 推荐, so it is placed outside the loop with selection fixed to
  // false and never takes the highlight.
  const category_entries::Entry toggle{"", expanded_ ? "收起" : "展开全部", expanded_ ? "🔼" : "🔽", false};
  labels_.push_back(toggle.label);
  place(cell(toggle, false, [this] { idle::once(life_.guard(), [this] { toggleExpanded(); }); }));
  grid_->show_all();
}

// Replaces feed_, so a pointer taken from feedView() must be fetched again after the selection
// changes.
void CategoryPage::buildFeed() {
  // A fresh feed state per category ("cat-<channel>-<key>"): new origin, sort and filters.
  kvClear(*feedSlot_);
  std::optional<models::Address> address = address_;
  feed::FeedState::Host host;
  // Captures a copy of the address instead of the page, so the callback doesn't depend on the
  // page's lifetime.
  host.address = [address] { return address; };
  auto state = std::make_shared<feed::FeedState>(ctx_.api(), ctx_.prefs(), channel_, selected_, host);
  feed_ = Gtk::make_managed<feed::MerchantListView>(state, ctx_);
  feed_->set_name("cat-" + channel_ + "-" + selected_);
  feedSlot_->pack_start(*feed_, true, true);
  feed_->show_all();
  // Started last, when the view already has the state and sits in the page.
  state->start();
}

namespace category_page {

Gtk::Widget* create(const PageContext& ctx, std::optional<models::Address> address, const std::string& channel) {
  auto* body = Gtk::make_managed<CategoryPage>(ctx, std::move(address), channel);
  KvPageOpts o;
  o.appBar = page_kit::backBar(category_entries::pageTitle(channel));
  auto* page = Gtk::make_managed<KvPageScaffold>(*body, o);
  page->show_all();
  return page;
}

}  // namespace category_page
