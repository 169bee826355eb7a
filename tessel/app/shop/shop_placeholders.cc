/*
 * Builds a shop's share card from text and a QR code, and shows a card in a sheet whose button
 * saves it as a PNG. The picture is drawn from the live widget at its allocated size, so it can
 * only be taken once the sheet has been laid out. The card comes from the caller, and the sheet
 * takes it in as a child.
 */
#include "app/shop/shop_placeholders.h"

#include "app/shop/shop_state.h"
#include "app/shop/shop_ui.h"
#include "runtime/cancel_scope.h"
#include "runtime/overlay.h"
#include "shared/client/api_client.h"
#include "shared/client/api_errors.h"
#include "shared/client/api_config.h"
#include "shared/kit/kv_format.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"
#include "shared/start/analytics.h"
#include "shared/start/qr_code.h"

using namespace shop_ui;
using kv_widgets::yuanOf;

namespace shop_placeholders {

Gtk::Widget* shopShareCard(const models::Merchant& merchant, const std::vector<ShareLine>& lines) {
  auto* col = column(6);
  padded(*col, 20, 18);
  col->get_style_context()->add_class("shop-share-card");
  col->pack_start(*text(merchant.name, 18, KvRole::ink, 700), false, false);
  std::vector<std::string> facts;
  // Facts that would read as zero or unknown are left out; with none at all the line itself is
  // dropped.
  if (merchant.ratingCount > 0 && merchant.ratingAvg) facts.push_back(merchant.ratingLabel());
  if (merchant.monthlySales > 0) facts.push_back("月售 " + std::to_string(merchant.monthlySales));
  std::string f;
  for (const auto& x : facts) f += (f.empty() ? "" : "  ") + x;
  if (!f.empty()) col->pack_start(*text(f, 12.5, KvRole::secondary), false, false);
  for (const auto& l : lines) {
    auto* r = row(8);
    r->pack_start(*text("· " + l.name, 13.5), true, true);
    // The suffix marks a starting price. ShopState::shareDishes sets from for dishes with options.
    r->pack_end(*money(yuanOf(l.priceCents) + (l.from ? " 起" : ""), 13.5), false, false);
    col->pack_start(*r, false, false);
  }
  // A shop that delivers by itself has no rider to receive the fee, so that claim is dropped.
  const std::string rider = merchant.selfDelivery ? "" : " · 配送费全归骑手";
  auto* foot = text("商家只抽 " + merchant.commissionPct() + "%" + rider + " · 账目公开", 11.5, KvRole::secondary);
  foot->set_margin_top(8);
  col->pack_start(*foot, false, false);
  // The brand line beside a code of the download page, dark on the card's own colour.
  auto* brandRow = row(12);
  brandRow->set_margin_top(6);
  auto* brandLine = text("Corvane · 扫码下载", 11, KvRole::tertiary);
  brandLine->set_valign(Gtk::ALIGN_END);
  brandRow->pack_start(*brandLine, true, true);
  // Shared, so copies of the drawing closure use one matrix instead of each holding their own.
  const auto code = std::make_shared<qr_code::Matrix>(qr_code::encode(api_config::webOrigin() + "/download?utm_source=share"));
  if (!code->empty())
    brandRow->pack_end(*make<KvCanvas>(72, 72, [code](const auto& cr, int w, int h, const KvColors& p) {
      // Takes the largest centred square: in an area of 80 by 72 the side is 72 and the code
      // starts at x = 4, y = 0.
      const double side = std::min(w, h);
      qr_code::paint(cr->cobj(), *code, (w - side) / 2, (h - side) / 2, side, p.ink.red(), p.ink.green(), p.ink.blue());
    }), false, false);
  col->pack_start(*brandRow, false, false);
  return make<KvCard>(*col);
}

void showShareCard(const PageContext& ctx, Gtk::Widget& context, Gtk::Widget* card, Json props) {
  auto* sheet = column(12);
  padded(*sheet, 20, 16);
  sheet->get_style_context()->add_class("shop-share-sheet");
  sheet->pack_start(*card, false, false);
  // The handler keeps bare pointers to the sheet and the card; the button lives in that same
  // sheet, next to the card.
  auto* save = kvButton("保存图片", "filled", [ctx, sheet, card, props] {
    // The card as drawn, through the save dialog (there is no share sheet on this desktop).
    const int w = card->get_allocated_width(), h = card->get_allocated_height();
    if (w < 1 || h < 1) return;
    // An ARGB32 surface starts fully transparent, so whatever the card does not paint stays
    // transparent in the PNG.
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
    auto cr = Cairo::Context::create(surface);
    // Drawn before the dialog opens, so the file shows the card as it was at the tap.
    gtk_widget_draw(card->gobj(), cr->cobj());
    auto* top = dynamic_cast<Gtk::Window*>(sheet->get_toplevel());
    if (!top) return;
    auto chooser = Gtk::FileChooserNative::create("保存图片", *top, Gtk::FILE_CHOOSER_ACTION_SAVE, "保存", "取消");
    chooser->set_current_name("shop.png");
    chooser->set_do_overwrite_confirmation(true);
    // Cancelling returns before the close below, so the sheet stays open for another try.
    if (chooser->run() != Gtk::RESPONSE_ACCEPT) return;
    try {
      surface->write_to_png(chooser->get_filename());
      Analytics::track("share_shop_save", props);
      ctx.snack("已保存");
    } catch (const std::exception&) {
      ctx.snack(api_errors::messageOf(std::current_exception(), "保存失败,请换个位置再试"));
    }
    overlay::Host::close(*sheet);
  });
  sheet->pack_start(*save, false, false);
  // GTK 3 widgets start hidden, so the whole tree is shown before the sheet takes it.
  sheet->show_all();
  detach(responsive::kvShowSheet(context, [sheet] { return sheet; }));
}

}  // namespace shop_placeholders
