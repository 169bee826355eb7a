/*
 * Shows one hotel with its photos, facts, map and rooms for a range of dates. redraw() replaces
 * the whole body when HotelDetailState reports a change, so the builders keep no widget pointers;
 * only the title label is kept and renamed. Taps start detached coroutines for choosing dates,
 * booking a room and reading reviews. These can outlast the widgets that started them, so they
 * take what they need by value, or test mounted() before touching the page.
 */
#include "app/stays/hotel_detail_page.h"

#include "app/stays/hotel_pages.h"
#include "app/stays/stay_checkout_page.h"
#include "app/destinations.h"
#include "runtime/navigator.h"
#include "shared/kit/kv_format.h"
#include "shared/kit/kv_parts.h"
#include "shared/maps/delivery_map.h"
#include "shared/maps/nav_launcher.h"
#include "shared/models/stay_models.h"

using namespace page_kit;
using namespace stays_widgets;

namespace {

// A free function because the options are needed for the base class, before any member exists.
KvPageOpts detailOpts() {
  KvPageOpts o;
  o.appBar = backBar("酒店详情");
  return o;
}

// The style class ends in the icon name, so "phone" gives "hotel-action-phone".
Gtk::Widget* iconButton(const std::string& icon, const std::string& tip, std::function<void()> onTap) {
  KvIconButtonOpts o;
  o.tooltip = tip;
  o.color = KvRole::accent;
  auto* b = make<KvIconButton>(icon, std::move(onTap), o);
  b->get_style_context()->add_class("hotel-action-" + icon);
  return b;
}

}  // namespace

HotelDetailPage::HotelDetailPage(const PageContext& ctx, int64_t hotelId, StayRange range)
    : KvPageScaffold(*column(), detailOpts()),
      ctx_(ctx),
      state_(std::make_shared<HotelDetailState>(ctx.api(), hotelId, range)),
      column_(static_cast<Gtk::Box&>(body())) {
  get_style_context()->add_class("hotel-detail");
  title_ = titleOf(*appBar_);
  state_->changed.connect([this] { redraw_.schedule(); });
  // Drawn before the load is started, so the page is not blank while it waits.
  redraw();
  detach(state_->load());
}

HotelDetailPage::~HotelDetailPage() { state_->unmount(); }

// The detail is tested before the error, so a failed reload leaves the hotel on screen as long as
// the state keeps its detail. The retry handler holds the state rather than the page.
void HotelDetailPage::redraw() {
  const auto& d = state_->detail();
  title_->set_text(d ? d->name : "酒店详情");
  if (d) {
    replace(column_, scroller(*content(*d)));
  } else if (state_->error()) {
    replace(column_, failure(*state_->error(), [s = state_] { detach(s->load()); }));
  } else {
    replace(column_, spinner());
  }
}

// Builds a strip that scrolls sideways, or returns null when the hotel has neither photos nor a
// logo; content() then packs nothing. The logo is used only when there are no photos.
Gtk::Widget* HotelDetailPage::photos(const models::HotelDetail& d) {
  std::vector<std::string> urls = d.photoUrls;
  if (urls.empty() && !d.logoUrl.empty()) urls.push_back(d.logoUrl);
  if (urls.empty()) return nullptr;
  auto* strip = row(0);
  strip->get_style_context()->add_class("hotel-photos");
  for (const auto& u : urls) {
    auto* cover = make<KvCover>(ctx_.api().resolveUrl(u), d.name, 220);
    // Each cover asks for at least 560 pixels, so three need 1680 and scroll in a narrower window,
    // while a single one expands to the full width.
    cover->set_size_request(560, 220);
    strip->pack_start(*cover, true, true);
  }
  auto* s = make<Gtk::ScrolledWindow>();
  s->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  s->set_size_request(-1, 220);
  s->add(*strip);
  return s;
}

// Builds everything below the app bar in reading order. `d` refers to the detail inside the state,
// which a later load may replace, so the tap handlers copy the name, id, phone and coordinates
// instead of holding on to `d`.
Gtk::Widget* HotelDetailPage::content(const models::HotelDetail& d) {
  auto* col = column(10);
  if (auto* p = photos(d)) col->pack_start(*p, false, false);
  auto* info = column(10);
  padded(*info, 16, 4);
  col->pack_start(*info, false, false);

  auto* nameRow = row(8);
  nameRow->pack_start(*text(d.name, brand::kvSans(21, {KvRole::ink, 600, {}})), true, true);
  KvChipOpts dense;
  dense.dense = true;
  nameRow->pack_start(*make<KvChip>(d.tierLabel(), dense), false, false);
  info->pack_start(*nameRow, false, false);

  auto* ratingRow = row(4);
  ratingRow->pack_start(*small(stays_text::hotelRatingLine(d), 14, KvRole::amber, 600), false, false);
  ratingRow->pack_start(*make<KvIcon>("chevron_right", 18, KvRole::tertiary), false, false);
  auto* rating = make<KvTap>([this] { detach(reviewsSheet()); });
  rating->add(*ratingRow);
  rating->get_style_context()->add_class("hotel-rating");
  info->pack_start(*rating, false, false);

  // Latitude and longitude both 0 count as no position, and then the navigation button and the map
  // are left out. One nonzero value is enough: 0 and 103.8 is still placed.
  const bool placed = d.lat != 0 || d.lng != 0;
  auto* addr = row(6);
  addr->pack_start(*make<KvIcon>("place", 18, KvRole::secondary), false, false);
  addr->pack_start(*small(d.address, 13, KvRole::ink), true, true);
  if (placed)
    addr->pack_start(*iconButton("navigation", "导航过去",
                                 [this, n = d.name, lat = d.lat, lng = d.lng] {
                                   detach(nav_launcher::navigateTo(*this, n, lat, lng, nav_launcher::NavMode::drive));
                                 }),
                     false, false);
  if (!d.frontDeskPhone.empty())
    addr->pack_start(*iconButton("phone", "联系前台",
                                 [this, p = d.frontDeskPhone] { detach(dial(ctx_, p)); }),
                     false, false);
  info->pack_start(*addr, false, false);

  if (placed) {
    const KvColors& pal = kv_style::paletteOf(*this);
    MapPoint point{d.lat, d.lng, d.name, IconGlyph{0xE53A}, pal.accent};  // "hotel"
    auto* map = make<DeliveryMapView>(std::vector<MapPoint>{point});
    map->set_size_request(-1, 180);
    map->get_style_context()->add_class("hotel-map");
    info->pack_start(*map, false, false);
  }
  info->pack_start(*small(d.checkinFrom + " 后入住 · " + d.checkoutUntil + " 前退房", 12), false, false);

  auto* licRow = row(6);
  licRow->pack_start(*make<KvIcon>("verified", 18, KvRole::green), false, false);
  licRow->pack_start(*small("证照信息", 13, KvRole::ink), true, true);
  licRow->pack_start(*make<KvIcon>("chevron_right", 18, KvRole::tertiary), false, false);
  auto* lic = make<KvTap>([this, id = d.id, n = d.name] { ctx_.dest().profile.licences(ctx_, id, n); });
  lic->add(*licRow);
  info->pack_start(*lic, false, false);

  if (!d.facilities.empty()) {
    auto* flow = make<Gtk::FlowBox>();
    flow->set_selection_mode(Gtk::SELECTION_NONE);
    flow->set_column_spacing(6);
    flow->set_row_spacing(6);
    for (const auto& f : d.facilities) flow->add(*make<KvChip>(stays_text::facilityLabel(f), dense));
    info->pack_start(*flow, false, false);
  }
  if (!d.description.empty()) info->pack_start(*small(d.description, 14, KvRole::ink), false, false);
  info->pack_start(*kvDivider(), false, false);

  auto* dateInner = row(6);
  dateInner->pack_start(*make<KvIcon>("calendar_today", 18, KvRole::accent), false, false);
  dateInner->pack_start(*small(state_->range().label(), 14, KvRole::ink, 500), false, false);
  auto* dateButton = make<KvTap>([this] {
    // The lambda captures nothing; context and state are parameters and so live in the coroutine's
    // frame, even if a redraw destroys this button while the picker is open.
    detach([](PageContext ctx, std::shared_ptr<HotelDetailState> s) -> Task<void> {
      const StayRange current = s->range();
      auto picked = co_await hotel_pages::pickStayRange(ctx, current, s);
      // Without a choice, or once the page has closed, the range stays as it was.
      if (picked && s->mounted()) s->changeRange(*picked);
    }(ctx_, state_));
  });
  dateButton->add(*dateInner);
  dateButton->get_style_context()->add_class("hotel-date-button");
  info->pack_start(*dateButton, false, false);

  if (d.rooms.empty()) {
    auto* none = small("该酒店暂未开放房型", 14);
    none->set_xalign(0.5);
    info->pack_start(*none, false, false);
  }
  for (const auto& q : d.rooms) info->pack_start(*roomCard(d, q), false, false);
  info->set_margin_bottom(24);
  return col;
}

// Price and button are decided separately: the price comes from roomPrice() for the nights of the
// current range, the button from q.bookable. A room that cannot be booked keeps its card, faded
// and with a disabled button.
Gtk::Widget* HotelDetailPage::roomCard(const models::HotelDetail& d, const models::RoomQuote& q) {
  auto* r = row(12);
  KvImageOpts io;
  io.icon = "bed";
  const std::string pic = q.roomType.imageUrls.empty() ? "" : ctx_.api().resolveUrl(q.roomType.imageUrls.front());
  r->pack_start(*make<KvImage>(pic, q.roomType.name, 76, io), false, false);
  auto* info = column(3);
  info->pack_start(*text(q.roomType.name, brand::kvSans(15, {KvRole::ink, 600, {}})), false, false);
  info->pack_start(*small(stays_text::roomFacts(q), 12), false, false);
  info->pack_start(*small(q.cancelPolicyText, 12, stays_text::policyRole(q.roomType.cancelPolicy), 500), false, false);
  // Shown only when the quote carries a count.
  if (q.leftQty) info->pack_start(*small("仅剩 " + std::to_string(*q.leftQty) + " 间", 12, KvRole::amber, 700), false, false);
  auto* bottom = row(0);
  if (auto price = stays_text::roomPrice(q, state_->range().nights())) {
    bottom->pack_start(*text(price->first, brand::kvMoney(16, {KvRole::accent, 700, {}})), false, false);
    auto* per = small(price->second, 11);
    per->set_valign(Gtk::ALIGN_END);
    bottom->pack_start(*per, false, false);
  } else {
    bottom->pack_start(*small("该日期订不了", 13, KvRole::secondary), false, false);
  }
  // The empty box takes the spare width and pushes the button to the right end of the row.
  auto* spacer = make<Gtk::Box>();
  bottom->pack_start(*spacer, true, true);
  Gtk::Button* book = nullptr;
  if (!q.bookable) {
    book = kvButton("满房", "filled", [] {});
    book->set_sensitive(false);
  } else {
    // The handler copies the hotel and the quote and passes them on by value, because a redraw may
    // replace both while the user signs in. Only a completed sign-in with the page still mounted
    // opens the checkout.
    book = kvButton("订", "filled", [this, d, q] {
      detach([](PageContext ctx, std::shared_ptr<HotelDetailState> s, models::HotelDetail d,
                models::RoomQuote q) -> Task<void> {
        auto signIn = ctx.dest().account.ensureSignedIn(ctx);
        const bool in = co_await std::move(signIn);
        if (!in || !s->mounted()) co_return;
        auto* checkout = make<StayCheckoutPage>(ctx, d, q, s->range());
        auto pushed = ctx.push(checkout);
        co_await std::move(pushed);
      }(ctx_, state_, d, q));
    });
  }
  book->get_style_context()->add_class("room-book");
  bottom->pack_start(*book, false, false);
  info->pack_start(*bottom, false, false);
  r->pack_start(*info, true, true);
  auto* c = make<KvCard>(*r);
  c->get_style_context()->add_class("room-card");
  if (!q.bookable) c->set_opacity(0.55);
  return c;
}

// Fetches the reviews first, so the sheet is built from a finished list. The page is needed again
// after the wait, to place the sheet; the mounted() test in between guards that use, since the
// destructor unmounts the state.
Task<void> HotelDetailPage::reviewsSheet() {
  auto s = state_;
  auto list = co_await s->reviews();
  if (!s->mounted()) co_return;
  // Owns a copy of the list, so it does not depend on this coroutine's locals. It serves two
  // cases: given a scroller, it fills and returns that; given null, it returns the bare column.
  auto build = [list](Gtk::ScrolledWindow* scroller) -> Gtk::Widget* {
    auto* col = column(12);
    col->get_style_context()->add_class("hotel-reviews");
    padded(*col, 20, 16);
    col->pack_start(*text("住客点评(" + std::to_string(list.size()) + ")", brand::kvSans(17, {KvRole::ink, 600, {}})),
                    false, false);
    if (list.empty()) col->pack_start(*small("离店的住客还没有留下点评", 14), false, false);
    for (const auto& r : list) {
      auto* card = column(4);
      auto* head = row(8);
      head->pack_start(*small(r.reviewerName, 14, KvRole::ink, 700), true, true);
      head->pack_start(*stars(r.rating, 16), false, false);
      card->pack_start(*head, false, false);
      if (!r.tags.empty()) {
        std::string tags;
        // The first tag gets no separator: "quiet" and "clean" give "quiet · clean".
        for (const auto& t : r.tags) tags += (tags.empty() ? "" : " · ") + t;
        card->pack_start(*small(tags, 12), false, false);
      }
      if (!r.comment.empty()) card->pack_start(*small(r.comment, 14, KvRole::ink), false, false);
      if (!r.appendContent.empty()) card->pack_start(*small("追评:" + r.appendContent, 12), false, false);
      if (!r.reply.empty()) card->pack_start(*small("酒店回复:" + r.reply, 12, KvRole::accent), false, false);
      col->pack_start(*make<KvCard>(*card), false, false);
    }
    col->show_all();
    if (scroller) {
      scroller->add(*col);
      return scroller;
    }
    return col;
  };
  auto* content = this;
  // The page height is measured when the sheet's body is built, not when the reviews were
  // requested, so a resize during the wait is taken into account.
  std::function<Gtk::Widget*()> sheetBody = [build, content]() -> Gtk::Widget* {
    Gtk::Allocation a = content->get_allocation();
    auto* sheet = make<KvSheetScrollable>(build, 0.6, 0.4, 0.95, responsive::isSheetBottom(*content), a.get_height());
    sheet->show_all();
    return sheet;
  };
  auto shown = responsive::kvShowSheet(*content, sheetBody);
  co_await std::move(shown);
}
