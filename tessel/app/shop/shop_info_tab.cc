/*
 * Builds the shop's facts as one scrolling column from the merchant record and keeps no state of
 * its own. The description, announcement and photo sections are left out when the record has
 * nothing for them. Taps on the licences row and the photos go through the page context, while the
 * reviews row runs the caller's callback. The handlers hold copies of what they need, because the
 * record is passed by reference and may be gone by the time of a tap.
 */
#include "app/shop/shop_info_tab.h"

#include "app/destinations.h"
#include "app/shop/shop_texts.h"
#include "app/shop/shop_ui.h"
#include "runtime/navigator.h"
#include "shared/client/api_client.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_context.h"
#include "shared/kit/photo_dialog.h"
#include "shared/start/merchant_categories.h"

using namespace shop_ui;

namespace shop_info_tab {

namespace {

Gtk::Widget* infoRow(const std::string& icon, const std::string& s) {
  auto* r = row(10);
  padded(*r, 16, 8);
  auto* i = make<KvIcon>(icon, 18, KvRole::accent);
  // Keeps the icon level with the first line when a long address or description wraps.
  i->set_valign(Gtk::ALIGN_START);
  r->pack_start(*i, false, false);
  r->pack_start(*text(s, 13.5), true, true);
  return r;
}

}  // namespace

Gtk::ScrolledWindow* build(const PageContext& ctx, const models::Merchant& m, std::optional<double> distanceM,
                           std::function<void()> onReviews) {
  auto* col = column(0);
  col->get_style_context()->add_class("shop-info");
  auto* head = row(12);
  padded(*head, 16, 14);
  KvImageOpts o;
  o.icon = merchant_categories::merchantCategoryIcon(m.category).name;
  // An empty logo URL is handed on empty and does not go through resolveUrl; the category's icon
  // travels along in the options.
  head->pack_start(*make<KvImage>(m.logoUrl.empty() ? "" : ctx.api().resolveUrl(m.logoUrl), m.name, 56, o), false, false);
  auto* names = column(4);
  names->set_valign(Gtk::ALIGN_CENTER);
  names->pack_start(*text(m.name, 17, KvRole::ink, 700, 1), false, false);
  names->pack_start(*text(shop_texts::infoFacts(m), 12.5, KvRole::secondary, 400, 1), false, false);
  head->pack_start(*names, true, true);
  col->pack_start(*head, false, false);
  col->pack_start(*kvDivider(), false, false);
  col->pack_start(*infoRow("place", shop_texts::infoAddress(m, distanceM)), false, false);
  col->pack_start(*infoRow("schedule", shop_texts::infoHours(m)), false, false);
  if (!m.description.empty()) col->pack_start(*infoRow("storefront", m.description), false, false);
  if (!m.announcement.empty()) col->pack_start(*infoRow("campaign", "公告:" + m.announcement), false, false);
  col->pack_start(*kvDivider(), false, false);
  auto* lic = row(10);
  padded(*lic, 16, 12);
  lic->pack_start(*make<KvIcon>("shield", 18, KvRole::accent), false, false);
  lic->pack_start(*text("证照信息(平台人工审核)", 13.5, KvRole::ink, 400, 1), true, true);
  lic->pack_start(*make<KvIcon>("chevron_right", 18, KvRole::secondary), false, false);
  // Only the id and the name are copied for the handler, not the whole record.
  const int64_t id = m.id;
  const std::string name = m.name;
  KvTap* licTap = tap(*lic, nullptr, "shop-licenses");
  licTap->setOnTap([ctx, id, name] { ctx.dest().profile.licences(ctx, id, name); });
  col->pack_start(*licTap, false, false);
  col->pack_start(*kvDivider(), false, false);
  if (!m.photoUrls.empty()) {
    auto* h = text("门店实拍(" + std::to_string(m.photoUrls.size()) + ")", 14, KvRole::ink, 600, 1);
    padded(*h, 16, 10);
    col->pack_start(*h, false, false);
    auto* grid = make<Gtk::Grid>();
    grid->set_column_spacing(8);
    grid->set_row_spacing(8);
    grid->set_column_homogeneous(true);
    padded(*grid, 16, 0);
    // Resolved once for the whole grid. Each photo's handler then captures the full list with its
    // own index, so the viewer gets every picture and knows which one was tapped.
    std::vector<std::string> urls;
    for (const auto& u : m.photoUrls) urls.push_back(ctx.api().resolveUrl(u));
    for (size_t i = 0; i < urls.size(); ++i) {
      KvImageOpts po;
      po.radius = 8;
      po.icon = "broken_image";
      po.brokenMark = true;
      auto* img = make<KvImage>(urls[i], "", 96, po);
      // Each cell 4:3 at the grid's column width, the picture cropped to fill it.
      img->set_size_request(-1, -1);
      img->set_halign(Gtk::ALIGN_FILL);
      img->set_valign(Gtk::ALIGN_FILL);
      // The ratio is height over width: a cell 120 wide becomes 90 tall.
      KvTap* t = tap(*make<KvRatio>(*img, 0.75), nullptr, "shop-photo");
      t->setOnTap([ctx, urls, i] { detach(ctx.push(make<photo_dialog::PhotoViewer>(urls, i))); });
      // Fills three columns row by row: the fifth photo has i = 4 and lands in column 4 % 3 = 1,
      // row 4 / 3 = 1.
      grid->attach(*t, static_cast<int>(i % 3), static_cast<int>(i / 3));
    }
    col->pack_start(*grid, false, false);
  }
  auto* pledge = make<PledgeCard>("Corvane平台承诺", shop_texts::infoPledge(m));
  padded(*pledge, 16, 12);
  col->pack_start(*pledge, false, false);
  auto* rv = row(4);
  padded(*rv, 16, 12);
  rv->pack_start(*text("用户评价 ", 13.5, KvRole::ink, 400, 1), false, false);
  const auto [figure, rest] = shop_texts::infoReviews(m);
  // The figure can be empty; the row then shows only the rest of the text.
  if (!figure.empty()) rv->pack_start(*make<KvLabel>(figure, brand::kvFigure(16, {KvRole::ink, 700, {}})), false, false);
  rv->pack_start(*text(rest, 13.5, KvRole::secondary, 400, 1), false, false);
  rv->pack_end(*make<KvIcon>("chevron_right", 18, KvRole::secondary), false, false);
  // The callback is moved into the tap, so onReviews must not be used after this line.
  col->pack_start(*tap(*rv, std::move(onReviews), "shop-info-reviews"), false, false);
  col->pack_start(*kvGap(80), false, false);
  auto* scroll = make<Gtk::ScrolledWindow>();
  // With no horizontal scrolling, the column's own minimum width counts towards the window's, so a
  // wide child widens the page instead of being panned sideways.
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->add(*col);
  return scroll;
}

}  // namespace shop_info_tab
