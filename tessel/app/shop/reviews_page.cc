/*
 * Shows a shop's reviews as one lazily built column: a rating summary, filter chips, one row per
 * review, and a footer. The shared state holds the overview, the loaded items and the paging
 * flags. Its change signal schedules a redraw, which shows an error, a spinner, an empty notice or
 * the list, and patches an existing list where it can. Rows are built on demand from the state's
 * current data, so the list's row count has to stay at the number of items plus three.
 */
#include "app/shop/reviews_page.h"

#include <cmath>

#include "shared/kit/photo_dialog.h"
#include "app/shop/shop_texts.h"
#include "app/shop/shop_ui.h"
#include "runtime/lazy_list.h"
#include "runtime/num_format.h"
#include "runtime/overlay.h"
#include "shared/client/api_client.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/motion.h"

using namespace shop_ui;

namespace {

// One histogram bar: the fill covers the fraction of the track.
Gtk::Widget* bar(double fraction, KvRole color) {
  // Keeps the fill inside the track. The drawing uses the width it is given, not the requested
  // 120: a fraction of 0.25 on a 240 wide bar fills 60.
  fraction = std::clamp(fraction, 0.0, 1.0);
  auto* c = make<KvCanvas>(120, 6, [fraction, color](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h,
                                                     const KvColors& p) {
    cairo_t* c = cr->cobj();
    brand_paint::roundedRect(c, 0, 0, w, h, h / 2.0);
    brand_paint::setColor(c, p.hairline);
    cairo_fill(c);
    if (fraction > 0) {
      brand_paint::roundedRect(c, 0, 0, w * fraction, h, h / 2.0);
      brand_paint::setColor(c, brand::roleColor(color, p), color == KvRole::tertiary ? 0.5 : 1);
      cairo_fill(c);
    }
  });
  c->set_hexpand(true);
  c->set_valign(Gtk::ALIGN_CENTER);
  return c;
}

}  // namespace

namespace reviews_page {

Gtk::Widget* photos(ApiClient& api, const std::vector<std::string>& urls) {
  auto* strip = row(6);
  for (const auto& u : urls) {
    const std::string url = api.resolveUrl(u);
    auto* img = make<KvImage>(url, "", 72);
    // The overlay host is looked up at tap time, because the image is not yet in a window while
    // the strip is built. Without a host the tap does nothing.
    auto* t = tap(*img, [img, url] {
      if (auto* host = overlay::of(*img)) photo_dialog::show(*host, url);
    }, "review-photo");
    strip->pack_start(*t, false, false);
  }
  auto* scroll = make<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  scroll->add(*strip);
  scroll->set_propagate_natural_height(true);
  return scroll;
}

}  // namespace reviews_page

ReviewsList::ReviewsList(ApiClient& api, int64_t merchantId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), api_(api), state_(std::make_shared<ReviewsState>(api, merchantId)) {
  get_style_context()->add_class("shop-reviews");
  // A filter chip changes the state from its own tap handler, so the redraw is scheduled rather
  // than run inside it. Connecting before reload() lets the first load's changes be seen.
  state_->changed.connect([this] { redraw_.schedule(); });
  redraw();
  detach(state_->reload());
}

ReviewsList::~ReviewsList() { state_->unmount(); }

void ReviewsList::redraw() {
  const auto& s = *state_;
  int mode;
  // An error takes precedence over data already loaded, so it replaces a visible list as well.
  if (s.error()) {
    mode = 0;
  } else if (!s.overview().data()) {
    mode = 1;
  } else if (s.overview().data()->count == 0) {
    // This tests the shop's total, not the loaded items. A filter that matches nothing therefore
    // stays in mode 3, where the chips remain for choosing another.
    mode = 2;
  } else {
    mode = 3;
  }
  const size_t n = s.items().size();
  const size_t firstPages = s.reviews().firstPages();
  if (mode == 3 && mode_ == 3 && list_) {
    // The same list: a next page adds rows after the shown ones, whose widgets, heights
    // and place in the view stay; a new first page (a reload, another filter) starts the
    // rows over; otherwise only the footer (spinner, retry, end) may have changed.
    const bool same = firstPages == shownFirstPages_;
    if (same && n > shownCount_) {
      // Reviews start at row 2, after the summary and the chips. Going from 20 to 40 items inserts
      // 20 rows at row 22, which pushes the footer from row 22 to row 42.
      list_->insertRows(shownCount_ + 2, n - shownCount_);
    } else if (!same || n != shownCount_) {
      list_->setRowCount(n + 3);
    }
    // The index uses the new count, so this has to follow the insertion or reset above.
    list_->updateRow(n + 2);
    shownFirstPages_ = firstPages;
    shownCount_ = n;
    return;
  }
  mode_ = mode;
  shownFirstPages_ = firstPages;
  shownCount_ = n;
  kvClear(*this);
  // The old list goes with the cleared children. Only mode 3 sets the pointer again, and the patch
  // branch above relies on it being null otherwise.
  list_ = nullptr;
  if (mode == 0) {
    pack_start(*make<KvError>(*s.error(), [this] { detach(state_->reload()); }), true, true);
  } else if (mode == 1) {
    pack_start(*spinner(), true, true);
  } else if (mode == 2) {
    pack_start(*make<KvEmpty>("还没有评价,下单后来做第一个评价的人", BrandArt::bowl), true, true);
  } else {
    list_ = make<lazy_list::LazyList>(n + 3, [this](size_t i) { return buildRow(i); }, 120);
    list_->set_vexpand(true);
    // The end in view asks for the next page; a failed one is asked again by the next scroll.
    list_->moreMayCome = [this] { return state_->reviews().canAskMore(); };
    list_->reachedEnd.connect([this] { detach(state_->loadMore()); });
    // The final false connects this ahead of the list's own scroll handling, so returning true
    // keeps the list from moving.
    list_->signal_scroll_event().connect(
        [this](GdkEventScroll* e) {
          // A wheel notch counts as 50, positive downwards; smooth scrolling is scaled to match,
          // so a delta of 0.5 gives 25.
          double dy = e->direction == GDK_SCROLL_UP ? -50 : e->direction == GDK_SCROLL_DOWN ? 50 : e->delta_y * 50;
          // The callback also learns whether the list is at its top. If none is set, the result is
          // false and the list scrolls as usual.
          return scrollFirst && scrollFirst(dy, list_->scrollOffset() <= 0);
        },
        false);
    pack_start(*list_, true, true);
  }
  show_all();
}

// With 3 items, rows 2 to 4 are reviews 0 to 2 and row 5 is the footer. The unsigned i - 2 cannot
// wrap, because rows 0 and 1 are handled first.
Gtk::Widget* ReviewsList::buildRow(size_t i) {
  const size_t n = state_->items().size();
  Gtk::Widget* w;
  if (i == 0) {
    w = overviewBlock();
  } else if (i == 1) {
    w = filters();
  } else if (i - 2 < n) {
    w = make<KvEnter>(static_cast<int>(i - 2), *tile(i - 2));
  } else {
    w = footer();
  }
  // Rows are created after the page's own show_all() has run, so each one has to be shown here.
  w->show_all();
  return w;
}

// Needs a loaded overview, which it dereferences unchecked; redraw() creates the list only once
// there is one.
Gtk::Widget* ReviewsList::overviewBlock() {
  const auto& o = *state_->overview().data();
  auto* r = row(16);
  padded(*r, 16, 14);
  auto* left = column(4);
  const double avg = o.avg.value_or(0);
  left->pack_start(*money(num_format::fixed(avg, 1), 30), false, false);
  // The stars round to whole numbers while the figure above keeps one decimal: 4.5 shows five
  // stars, 4.4 shows four.
  left->pack_start(*text(shop_texts::stars(std::llround(avg)), 13, KvRole::amber, 400, 1), false, false);
  left->pack_start(*text(std::to_string(o.count) + " 条 · " + std::to_string(shop_texts::goodRate(o.good, o.count)) +
                             "% 好评",
                         12, KvRole::secondary, 400, 1),
                   false, false);
  r->pack_start(*left, false, false);
  auto* right = column(4);
  for (int s = 5; s >= 1; --s) {
    auto* line = row(8);
    line->pack_start(*text(std::to_string(s) + "★", 11.5, KvRole::secondary, 400, 1), false, false);
    const int64_t count = o.stars.count(s) ? o.stars.at(s) : 0;
    // Each bar is that level's share of all reviews, so 30 of 120 fills a quarter. The cast avoids
    // integer division, and a zero total gives an empty bar.
    line->pack_start(*bar(o.count > 0 ? static_cast<double>(count) / o.count : 0, s >= 4 ? KvRole::amber : KvRole::tertiary),
                     true, true);
    auto* c = text(std::to_string(count), 11.5, KvRole::secondary, 400, 1);
    // A common minimum width lets the bars end at the same place for short and longer counts.
    c->set_size_request(28, -1);
    c->align(1);
    line->pack_start(*c, false, false);
    right->pack_start(*line, false, false);
  }
  r->pack_start(*right, true, true);
  return r;
}

Gtk::Widget* ReviewsList::filters() {
  auto* wrap = make<Gtk::FlowBox>();
  wrap->set_selection_mode(Gtk::SELECTION_NONE);
  wrap->set_max_children_per_line(5);
  wrap->set_homogeneous(false);
  padded(*wrap, 12, 4);
  const auto& o = *state_->overview().data();
  for (ReviewFilter f : review_filter::all()) {
    KvChipOpts opts;
    opts.selected = f == state_->filter();
    opts.onTap = [this, f] { state_->setFilter(f); };
    // The counts come from the overview, so they do not depend on how many pages are loaded.
    auto* chip = make<KvChip>(review_filter::label(f) + " " + std::to_string(review_filter::countOf(f, o)), opts);
    chip->get_style_context()->add_class("review-filter");
    wrap->add(*chip);
  }
  return wrap;
}

Gtk::Widget* ReviewsList::tile(size_t i) {
  const auto& r = state_->items()[i];
  auto* col = column(6);
  padded(*col, 16, 12);
  col->get_style_context()->add_class("review-tile");
  auto* head = row(8);
  head->pack_start(*text(r.customerName, 13, KvRole::ink, 600, 1), false, false);
  head->pack_end(*text(shop_texts::reviewDate(r.createdAt), 11.5, KvRole::tertiary, 400, 1), false, false);
  col->pack_start(*head, false, false);
  col->pack_start(*text(shop_texts::stars(r.merchantRating), 12, KvRole::amber, 400, 1), false, false);
  if (!r.tags.empty()) {
    auto* tags = row(6);
    for (const auto& t : r.tags) tags->pack_start(*tag(t, KvRole::accent, true), false, false);
    col->pack_start(*tags, false, false);
  }
  if (!r.comment.empty()) col->pack_start(*text(r.comment, 13.5), false, false);
  if (!r.imageUrls.empty()) col->pack_start(*reviews_page::photos(api_, r.imageUrls), false, false);
  // The shop's reply to a follow-up is nested here, so it appears only when the follow-up has text
  // or photos.
  if (!r.appendContent.empty() || !r.appendImages.empty()) {
    if (!r.appendContent.empty()) col->pack_start(*text("【追评】" + r.appendContent, 13, KvRole::secondary), false, false);
    if (!r.appendImages.empty()) col->pack_start(*reviews_page::photos(api_, r.appendImages), false, false);
    if (!r.appendReply.empty())
      col->pack_start(*text("商家回复追评:" + r.appendReply, 12.5, KvRole::secondary), false, false);
  }
  if (!r.reply.empty()) {
    auto* reply = text("商家回复:" + r.reply, 12.5, KvRole::secondary);
    padded(*reply, 10, 8);
    auto* box = make<Gtk::Box>();
    box->pack_start(*reply, true, true);
    // The palette is read from the list because the new box has no parent yet. The colour is fixed
    // until the tile is built again.
    box->override_background_color(Gdk::RGBA(kv_style::paletteOf(*this).raised.css()));
    col->pack_start(*box, false, false);
  }
  // The divider sits outside the padded column, so it is not inset with the text.
  auto* outer = column(0);
  outer->pack_start(*kvDivider(), false, false);
  outer->pack_start(*col, false, false);
  return outer;
}

Gtk::Widget* ReviewsList::footer() {
  const auto& s = *state_;
  const auto& reviews = s.reviews();
  // While a retry is running this test fails, and the button gives way to the spinner below.
  if (reviews.moreFailed() && !reviews.loadingMore()) {
    auto* b = kvButton("没加载出来,点这里重试", "text", [this] { detach(state_->loadMore()); });
    b->get_style_context()->add_class("reviews-retry");
    return padded(*b, 16, 12);
  }
  // The spinner also stands while nothing is loading, as long as more pages remain.
  if (!reviews.end() || reviews.loading()) return spinner();
  if (!s.items().empty()) return kvGap(24);
  // Reached when loading has ended with no items, for example under a filter that no review
  // matches.
  auto* l = text("还没有" + review_filter::label(s.filter()) + "的评价", 13, KvRole::secondary, 400, 1);
  l->align(0.5);
  l->get_style_context()->add_class("reviews-none");
  return padded(*l, 16, 24);
}
