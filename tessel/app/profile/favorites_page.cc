/*
 * Shows the favourite shops as a lazily built list, or else a skeleton, an error view with a
 * retry, or an empty view. Realizing the page starts the first load; the state's changed signal
 * schedules redraw(), which picks one of the four views from the state. Building the last row asks
 * the state for the next page, whose rows redraw() then adds to the same list. list_ is set only
 * while the list is the chosen view.
 */
#include "app/profile/favorites_page.h"

#include "app/destinations.h"
#include "runtime/lazy_list.h"
#include "shared/client/api_client.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/ui_bits.h"
#include "shared/service/kitchen_cam.h"
#include "shared/start/merchant_categories.h"

namespace profile {

using page_kit::make;

FavoritesPage::FavoritesPage(const PageContext& ctx)
    : KvPageScaffold(*page_kit::column(), [] {
        KvPageOpts o;
        o.appBar = page_kit::backBar("我的收藏");
        return o;
      }()),
      ctx_(ctx),
      state_(std::make_shared<FavoritesState>(ctx.api())),
      body_(static_cast<Gtk::Box&>(body())) {
  get_style_context()->add_class("favorites-page");
  state_->changed.connect([this] { redraw_.schedule(); });
}

// A running load holds its own pointer to the state and can outlast the page, so the state is told
// here that the page is gone.
FavoritesPage::~FavoritesPage() { state_->unmount(); }

void FavoritesPage::on_realize() {
  KvPageScaffold::on_realize();
  // The first request goes with the first build, not with the page's making.
  if (started_) return;
  started_ = true;
  // Draws the skeleton at once, since the signal from reload() only schedules a redraw.
  redraw();
  detach(state_->reload());
}

void FavoritesPage::redraw() {
  const FavoritesState& s = *state_;
  if (s.error()) {
    // Forgetting the old list makes the next loaded state build a new one rather than add rows to
    // it.
    list_ = nullptr;
    page_kit::replace(body_, make<KvError>(*s.error(), [st = state_] { detach(st->reload()); }));
    return;
  }
  if (s.pending()) {
    list_ = nullptr;
    page_kit::replace(body_, make<SkeletonList>(4));
    return;
  }
  if (s.rowCount() == 0) {
    list_ = nullptr;
    page_kit::replace(body_, make<EmptyState>("favorite", "还没有收藏的店铺\n在店铺页点❤️收藏常点的店"));
    return;
  }
  // changed also fires when a later page came back empty or failed, so rows go in only on real
  // growth: from 20 to 35 adds 15 at index 20.
  if (list_ != nullptr) {
    // Later pages only add rows: the rows shown stay where they are.
    if (const size_t before = list_->rowCount(); s.rowCount() > before) list_->insertRows(before, s.rowCount() - before);
    return;
  }
  list_ = make<lazy_list::LazyList>(s.rowCount(), [this](size_t i) { return row(i); }, 76);
  list_->get_style_context()->add_class("favorites-list");
  page_kit::replace(body_, list_);
  body_.show_all();
}

Gtk::Widget* FavoritesPage::row(size_t i) {
  const models::Merchant& m = state_->row(i);
  // The offset is the number of rows held: with 20 rows, building index 19 asks for offset 20.
  if (state_->wantsMoreAt(i)) {
    // After the frame that builds the last row; the state lets one load through.
    idle::once(life_.guard(), [st = state_, offset = state_->rowCount()] { detach(st->loadMore(offset)); });
  }
  KvImageOpts io;
  io.radius = 8;
  io.icon = merchant_categories::merchantCategoryIcon(m.category).name;
  const std::string logo = m.logoUrl.empty() ? "" : ctx_.api().resolveUrl(m.logoUrl);
  auto* image = make<KvImage>(logo, m.name, 44, io);
  image->set_size_request(44, 44);
  image->set_valign(Gtk::ALIGN_CENTER);
  auto* words = page_kit::column(3);
  words->set_valign(Gtk::ALIGN_CENTER);
  auto* title = kit_bits::text(m.name, 15, KvRole::ink, 500, 1);
  title->set_xalign(0);
  words->pack_start(*title, false, false);
  auto* rating = kit_bits::text(m.ratingLabel() + (m.isOpen ? "" : " · 休息中"), 12, KvRole::secondary);
  rating->set_xalign(0);
  rating->get_style_context()->add_class("favorite-rating");
  words->pack_start(*rating, false, false);
  auto* cam = make<KvKitchenCamChip>(m.kitchenCam, m.kitchenCamLabel, true);
  cam->set_halign(Gtk::ALIGN_START);
  words->pack_start(*cam, false, false);
  auto* r = page_kit::row(12);
  r->set_margin_start(16);
  r->set_margin_end(12);
  r->set_margin_top(10);
  r->set_margin_bottom(10);
  r->pack_start(*image, false, false);
  r->pack_start(*words, true, true);
  r->pack_end(*make<KvIcon>("chevron_right", 20, KvRole::tertiary), false, false);
  // The tap keeps its own copy of the shop, because m refers into the state's vectors, which later
  // loads grow or clear.
  auto* tap = kit_bits::tap(*r, [ctx = ctx_, m] { ctx.dest().shop.open(ctx, m); }, "favorite-row");
  tap->show_all();
  return tap;
}

}  // namespace profile
