/*
 * Assembles merchant rows from nested boxes and single-line labels, with the texts prepared by
 * feed_format::cardTexts so the layout code adds little more than the " 分" suffix. RoundBox paints
 * the coloured grounds and outlines that the tags and the skeleton share, and shopLogo() supplies
 * the image. A finished card sits inside one KvTap, which runs the caller's callback. Building a
 * card also reports the impression.
 */
#include "app/feed/merchant_card.h"

#include "app/feed/feed_format.h"
#include "runtime/url_launcher.h"
#include "shared/client/api_client.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/models/merchant_models.h"
#include "shared/start/analytics.h"
#include "shared/start/merchant_categories.h"
#include "shared/start/remote_copy.h"

namespace {

constexpr int kLogo = 76;

KvLabel* text(const std::string& s, TextStyle style) {
  auto* l = Gtk::make_managed<KvLabel>(s, style);
  l->oneLine();
  l->set_xalign(0);
  return l;
}

}  // namespace

RoundBox::RoundBox(Gtk::Orientation o, int spacing, KvRole fill, double radius, double fillOpacity)
    : Gtk::Box(o, spacing), fill_(fill), radius_(radius), opacity_(fillOpacity) {
  set_app_paintable(true);
}

// The half-pixel inset puts the one-pixel outline on whole pixels: at width 40 the path runs from
// 0.5 to 39.5 and the stroke covers 0 to 40, neither blurred nor cut off. cairo_fill_preserve
// keeps the path for the stroke, where cairo_fill would drop it. The base class draws last so that
// the children land on top of the fill.
bool RoundBox::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const KvColors& p = kv_style::paletteOf(*this);
  const double w = get_allocated_width(), h = get_allocated_height();
  cairo_t* c = cr->cobj();
  brand_paint::roundedRect(c, 0.5, 0.5, w - 1, h - 1, radius_);
  brand_paint::setColor(c, brand::roleColor(fill_, p), opacity_);
  if (outline_) {
    cairo_fill_preserve(c);
    brand_paint::setColor(c, brand::roleColor(*outline_, p));
    cairo_set_line_width(c, 1);
    cairo_stroke(c);
  } else {
    cairo_fill(c);
  }
  return Gtk::Box::on_draw(cr);
}

namespace merchant_card {

// The id is part of the once-key, so shop 42 is counted under "impression_shop:42" however often
// its row is rebuilt, without blocking other shops.
void trackImpression(int64_t merchantId) {
  Analytics::trackOnce("impression_shop:" + std::to_string(merchantId), {{"merchant_id", merchantId}});
}

namespace {

Gtk::Widget* tag(const std::string& s, RoundBox* box, KvRole textColor, int weight) {
  auto* l = Gtk::make_managed<KvLabel>(s, brand::kvSans(11, {textColor, weight}));
  l->set_margin_start(5);
  l->set_margin_end(5);
  l->set_margin_top(1);
  l->set_margin_bottom(1);
  box->pack_start(*l, false, false);
  box->get_style_context()->add_class("kv-feed-tag");
  return box;
}

}  // namespace

Gtk::Widget* solidChip(const std::string& s) {
  return tag(s, Gtk::make_managed<RoundBox>(Gtk::ORIENTATION_HORIZONTAL, 0, KvRole::amber, 4, 0.14), KvRole::amber, 600);
}

Gtk::Widget* outlineChip(const std::string& s, KvRole color) {
  // Opacity 0 makes the surface fill invisible; the outline set next is what shows, in the same
  // role as the text.
  auto* box = Gtk::make_managed<RoundBox>(Gtk::ORIENTATION_HORIZONTAL, 0, KvRole::surface, 4, 0);
  box->setOutline(color);
  return tag(s, box, color, 500);
}

Gtk::Widget* shopLogo(const models::Merchant& m, ApiClient& client, double size, double radius) {
  KvImageOpts io;
  io.radius = radius;
  io.icon = merchant_categories::merchantCategoryIcon(m.category).name;
  const std::string logo = m.logoUrl.empty() ? "" : client.resolveUrl(m.logoUrl);
  return Gtk::make_managed<KvImage>(logo, m.name, size, io);
}

Gtk::Widget* bigMerchantCard(const models::Merchant& m, ApiClient& client, double originLat, double originLng,
                             std::function<void()> onTap) {
  trackImpression(m.id);
  const feed_format::CardTexts t = feed_format::cardTexts(m, originLat, originLng);
  auto* tap = Gtk::make_managed<KvTap>(std::move(onTap));
  tap->get_style_context()->add_class("kv-merchant-card");
  auto* outer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->set_margin_start(16);
  row->set_margin_end(16);
  row->set_margin_top(12);
  row->set_margin_bottom(12);
  auto* image = shopLogo(m, client, kLogo, 10);
  image->set_valign(Gtk::ALIGN_START);
  row->pack_start(*image, false, false);

  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // Four equal lines share at least the logo's height: 76 / 4 gives 19 pixels each. Homogeneous
  // packing sizes them by the tallest, so a line needing 22 makes the column 88 high, and the logo
  // stays at the top through its ALIGN_START.
  col->set_size_request(-1, kLogo);
  col->set_homogeneous(true);
  // 1: the name.
  col->pack_start(*text(t.name, brand::kvSans(16, {KvRole::ink, 600})), true, true);
  // 2: rating, sales, spend.
  auto* line2 = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  if (t.rated) {
    // A box of its own with no spacing keeps the figure and its unit together; line2 would put 6
    // pixels between them.
    auto* figure = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    figure->pack_start(*text(t.rating, brand::kvFigure(14, {KvRole::amber, 700})), false, false);
    figure->pack_start(*text(" 分", brand::kvSans(12, {KvRole::amber})), false, false);
    line2->pack_start(*figure, false, false);
  } else {
    line2->pack_start(*text(t.rating, brand::kvSans(12, {KvRole::secondary})), false, false);
  }
  if (!t.sales.empty()) line2->pack_start(*text(t.sales, brand::kvSans(12, {KvRole::secondary})), false, false);
  line2->pack_start(*text(t.spend, brand::kvSans(12, {KvRole::secondary})), true, true);
  col->pack_start(*line2, true, true);
  // 3: minimum order; distance and time.
  auto* line3 = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  line3->pack_start(*text(t.minOrder, brand::kvSans(12, {KvRole::secondary})), true, true);
  auto* dist = text(t.distance, brand::kvSans(12, {KvRole::secondary}));
  dist->set_xalign(1);
  line3->pack_end(*dist, false, false);
  col->pack_start(*line3, true, true);
  // 4: tags.
  auto* line4 = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  for (const auto& p : t.promos) line4->pack_start(*solidChip(p), false, false);
  if (t.busy) line4->pack_start(*outlineChip("出餐较慢", KvRole::amber), false, false);
  if (t.sealed) line4->pack_start(*outlineChip("封签", KvRole::green), false, false);
  line4->pack_start(*text(t.dineIn, brand::kvSans(11, {KvRole::tertiary})), true, true);
  // Boxes stretch their children vertically by default, and RoundBox paints its whole allocation,
  // so without centring the tags would grow as tall as the line.
  for (auto* c : line4->get_children()) c->set_valign(Gtk::ALIGN_CENTER);
  col->pack_start(*line4, true, true);

  row->pack_start(*col, true, true);
  outer->pack_start(*row, false, false);
  auto* rule = kvDivider();
  rule->set_margin_start(16);
  outer->pack_start(*rule, false, false);
  tap->add(*outer);
  tap->show_all();
  return tap;
}

// Repeats the card's margins and logo size so that the list shifts little when real cards arrive:
// 12 + 76 + 12 is 100 pixels before the divider. The bars take 3 × 12 plus two gaps of 12, 60 in
// all, centred beside the logo.
Gtk::Widget* bigCardSkeleton() {
  auto* outer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  outer->get_style_context()->add_class("kv-card-skeleton");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->set_margin_start(16);
  row->set_margin_end(16);
  row->set_margin_top(12);
  row->set_margin_bottom(12);
  auto* logo = Gtk::make_managed<RoundBox>(Gtk::ORIENTATION_HORIZONTAL, 0, KvRole::raised, 10);
  logo->set_size_request(kLogo, kLogo);
  row->pack_start(*logo, false, false);
  auto* bars = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  bars->set_valign(Gtk::ALIGN_CENTER);
  for (int w : {160, 220, 120}) {
    auto* bar = Gtk::make_managed<RoundBox>(Gtk::ORIENTATION_HORIZONTAL, 0, KvRole::raised, 4);
    bar->set_size_request(w, 12);
    bar->set_halign(Gtk::ALIGN_START);
    bars->pack_start(*bar, false, false);
  }
  row->pack_start(*bars, true, true);
  outer->pack_start(*row, false, false);
  outer->pack_start(*kvDivider(), false, false);
  outer->show_all();
  return outer;
}

Gtk::Widget* categoryVacancy(Gtk::Widget* /*context*/, ApiClient& client) {
  const std::string message = RemoteCopy::text("home.category_vacancy", "该品类商家入驻中\n总负担 5% 封顶 · 入驻免费 · 没有竞价排名");
  const std::string url = client.baseUrl() + "/join/merchant";
  auto* empty = Gtk::make_managed<KvEmpty>(message, BrandArt::bowl, std::string("我有店,去入驻"), [url] {
    // The URL goes in as a parameter because a coroutine copies its parameters into its frame,
    // while captures stay in the lambda object. That object is a temporary here and is gone at the
    // end of the statement, possibly before the launch has finished.
    detach([](std::string u) -> Task<void> {
      co_await url_launcher::launch(u, url_launcher::LaunchMode::externalApplication);
    }(url));
  });
  empty->get_style_context()->add_class("kv-category-vacancy");
  empty->show_all();
  return empty;
}

}  // namespace merchant_card
