/*
 * Draws share cards for a shop and for an order, and shows them in a sheet that can save the card
 * as a PNG. The two card functions lay out their widgets in a CardShell with fixed colours, ending
 * in a footer with a QR code. The two show functions pass the sheet a way to get its card, an
 * event name and its properties. In ShareSheet, buildCard places the card in capture_, _run
 * renders it through _png, and _save stores the bytes. mask_ decides whether amounts are hidden,
 * busy_ admits one save at a time, and life_ guards the code that runs after a wait.
 */
#include "app/profile/share_card.h"

#include <cmath>

#include "app/profile/share_image_save_io.h"
#include "runtime/channel.h"
#include "runtime/kv_clock.h"
#include "runtime/num_format.h"
#include "runtime/overlay.h"
#include "shared/client/api_config.h"
#include "shared/client/api_errors.h"
#include "shared/kit/brand_art.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_format.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/responsive.h"
#include "shared/start/analytics.h"
#include "shared/start/qr_code.h"

using namespace page_kit;
using kit_bits::text;

namespace share_card {

namespace {

// The card's own colours: the light palette whatever the theme.
const KvColor kWhite{255, 255, 255, 255}, kInk{0x14, 0x14, 0x13, 255}, kSecondary{0x6B, 0x68, 0x62, 255},
    kTertiary{0x9A, 0x96, 0x8C, 255}, kDivider{0xE2, 0xDE, 0xD2, 255}, kAccent{0xC1, 0x5F, 0x3C, 255},
    kGreen{0x4E, 0x6B, 0x4F, 255}, kAmber{0xA6, 0x76, 0x3E, 255}, kBorder{0x14, 0x00, 0x00, 0x14};

void source(const Cairo::RefPtr<Cairo::Context>& cr, KvColor c) {
  cr->set_source_rgba(c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

// Only lays down the path, clockwise from the top right corner; the caller fills, strokes or clips
// it. Cairo joins the four arcs with straight lines by itself. The new sub-path keeps it from also
// drawing a line from wherever the pen was before.
void roundedRect(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h, double r) {
  cr->begin_new_sub_path();
  cr->arc(x + w - r, y + r, r, -M_PI / 2, 0);
  cr->arc(x + w - r, y + h - r, r, 0, M_PI / 2);
  cr->arc(x + r, y + h - r, r, M_PI / 2, M_PI);
  cr->arc(x + r, y + r, r, M_PI, 1.5 * M_PI);
  cr->close_path();
}

// 320 wide, white, the 8 % border, 16 rounded, 16 padding.
class CardShell : public Gtk::Box {
 public:
  CardShell() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
    set_app_paintable(true);
    set_size_request(320, -1);
    set_halign(Gtk::ALIGN_CENTER);
    set_valign(Gtk::ALIGN_START);
    get_style_context()->add_class("share-card");
    // The padding inside the white: the card's own margins would fall outside it.
    padded(body_, 16, 16);
    pack_start(body_, true, true);
  }
  Gtk::Box* body() { return &body_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double w = get_allocated_width(), h = get_allocated_height();
    // The half pixel inset puts the middle of the 1 px border at 0.5, so the stroke covers exactly
    // the outermost pixel and isn't cut off by the edge.
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 16);
    source(cr, kWhite);
    // Keeps the path, so the border below follows the same outline as the white.
    cr->fill_preserve();
    source(cr, kBorder);
    cr->set_line_width(1);
    cr->stroke();
    // The children come last, on top of the white.
    return Gtk::Box::on_draw(cr);
  }

 private:
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL};
};

KvLabel* label(const std::string& s, double size, KvColor c, int weight = 400, int lines = 0) {
  KvLabel* l = text(s, size, c, weight, lines);
  l->set_xalign(0);
  return l;
}

KvLabel* heightLabel(const std::string& s, double size, KvColor c, double height, int weight = 400) {
  TextStyle st = brand::kvSans(size, {c, weight});
  st.height = height;
  auto* l = make<KvLabel>(s, st);
  l->set_xalign(0);
  l->set_line_wrap(true);
  // Also breaks inside a word, so a long name or host without spaces wraps within the card and
  // doesn't push it wider.
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  l->set_max_width_chars(24);
  return l;
}

Gtk::Widget* _divider() {
  // 288 is the card's 320 less the 16 padding on both sides; the split bar uses the same width.
  auto* line = make<KvCanvas>(288, 1, [](const auto& cr, int, int, const KvColors&) {
    source(cr, kDivider);
    cr->paint();
  });
  line->set_margin_top(16);
  line->set_margin_bottom(16);
  return line;
}

std::string webHost() {
  std::string origin = api_config::webOrigin();
  // Cuts everything through "://"; an origin without it is returned unchanged.
  if (auto p = origin.find("://"); p != std::string::npos) origin = origin.substr(p + 3);
  return origin;
}

Gtk::Widget* _footer(const std::string& note) {
  auto* r = row(12);
  auto* left = column(4);
  left->set_valign(Gtk::ALIGN_END);
  auto* brandLine = row(6);
  brandLine->pack_start(*make<BrandLogo>(18), false, false);
  brandLine->pack_start(*text("Corvane外卖", 16, kAccent, 600, 1), false, false);
  left->pack_start(*brandLine, false, false);
  auto* n = heightLabel(note + "\n" + webHost(), 10, kSecondary, 1.5);
  n->get_style_context()->add_class("share-card-note");
  left->pack_start(*n, false, false);
  r->pack_start(*left, true, true);
  // Shared with the draw handler, which runs long after this function has returned. If encoding
  // gives an empty matrix, the footer is built without a code.
  const auto code = std::make_shared<qr_code::Matrix>(qr_code::encode(downloadLink(), qr_code::Level::L));
  if (!code->empty()) {
    auto* qr = make<KvCanvas>(56, 56, [code](const auto& cr, int w, int h, const KvColors&) {
      // Modules on whole device pixels: the ×3 picture gets even modules a scanner reads.
      double ox = 0, oy = 0, scale = 1, skew = 0;
      // Origin and scale are read in device pixels before the matrix is reset, then the code is
      // painted at that place and size. At the ×3 scale of the saved picture, 56 units become 168
      // pixels. The save and restore give the rest of the card its own matrix back.
      cairo_user_to_device(cr->cobj(), &ox, &oy);
      cairo_user_to_device_distance(cr->cobj(), &scale, &skew);
      cairo_save(cr->cobj());
      cairo_identity_matrix(cr->cobj());
      qr_code::paint(cr->cobj(), *code, ox, oy, std::min(w, h) * scale);
      cairo_restore(cr->cobj());
    });
    qr->set_valign(Gtk::ALIGN_END);
    qr->get_style_context()->add_class("share-card-qr");
    r->pack_end(*qr, false, false);
  }
  return r;
}

KvColor partColor(const money_flow_page::SplitPart& p) {
  // The platform flag is tested before the party name, so a platform part is amber whatever it is
  // called. Parties not named here share the grey.
  if (p.isPlatform) return kAmber;
  if (p.party == "商家") return kAccent;
  if (p.party == "骑手") return kGreen;
  return kTertiary;
}

// 8 high, round ends, each part as wide as its share.
class SplitBar : public Gtk::DrawingArea {
 public:
  explicit SplitBar(std::vector<money_flow_page::SplitPart> parts) : parts_(std::move(parts)) {
    set_size_request(288, 8);
    get_style_context()->add_class("share-card-bar");
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double w = get_allocated_width(), h = 8;
    int64_t total = 0;
    for (const auto& p : parts_) total += p.cents;
    // With no parts, or a total of zero, nothing is drawn; this also keeps the division below from
    // a zero total.
    if (total <= 0) return true;
    roundedRect(cr, 0, 0, w, h, 4);
    cr->clip();
    double x = 0;
    for (const auto& p : parts_) {
      // Parts of 700, 200 and 100 cents on a 288 wide bar come out at 201.6, 57.6 and 28.8.
      const double pw = w * static_cast<double>(p.cents) / static_cast<double>(total);
      source(cr, partColor(p));
      // The extra half unit runs under the next part and hides the seam where two edges share a
      // pixel. x moves on by the exact width, so the overlap doesn't add up, and the clip trims
      // the last part.
      cr->rectangle(x, 0, pw + 0.5, h);
      cr->fill();
      x += pw;
    }
    return true;
  }

 private:
  std::vector<money_flow_page::SplitPart> parts_;
};

std::string escaped(const std::string& s) { return Glib::Markup::escape_text(s); }

}  // namespace

// Percentage with at most one decimal, worked out in whole tenths: 123 of 2345 is 52.45 per mille,
// rounded to 52, giving "5.2", while 150 of 3000 gives 50 and so a plain "5". The whole must not
// be zero; orderNote checks that before calling.
std::string _pct(int64_t part, int64_t whole) {
  const double perMille = std::round(static_cast<double>(part) * 1000.0 / static_cast<double>(whole));
  const auto pm = static_cast<int64_t>(perMille);
  if (pm % 10 == 0) return std::to_string(pm / 10);
  return std::to_string(pm / 10) + "." + std::to_string(std::llabs(pm % 10));
}

// Extra words after a party's amount in the legend. The rider's depend on whether there was a tip,
// and errands get none. The merchant's appear only when the shop delivers itself. Any other case
// is an empty string, which adds nothing to the legend.
std::string noteOf(const models::Order& o, const money_flow_page::SplitPart& p) {
  if (p.party == "骑手" && !o.isErrand()) return o.tipCents < 1 ? "(配送费全额)" : "(配送费+小费全额)";
  if (p.party == "商家" && o.selfDelivery) return "(含配送费,商家自己送)";
  return "";
}

std::string orderNote(const models::Order& o) {
  if (o.isErrand()) {
    // Without a delivery fee there is nothing to take a percentage of, so the line leaves the rate
    // out.
    if (o.deliveryFeeCents < 1) return "账目公开";
    return "跑腿费平台只收 " + _pct(o.commissionCents, o.deliveryFeeCents) + "% · 账目公开";
  }
  // The rate is measured against food plus packing less discount: 3000 + 200 - 200 gives 3000, and
  // a commission of 150 is then "5%". A base below 1 can't be divided by, so the text falls back
  // to a fixed 5.
  const int64_t base = o.foodCents + o.packingFeeCents - o.discountCents;
  return "商家只抽 " + (base < 1 ? std::string("5") : _pct(o.commissionCents, base)) + "%" +
         (o.selfDelivery ? "" : " · 配送费全归骑手") + " · 账目公开";
}

// Parts of zero or less are dropped, so the legend lists no party that has no stretch in the bar.
std::vector<money_flow_page::SplitPart> shownParts(const models::Order& o) {
  std::vector<money_flow_page::SplitPart> parts;
  for (auto& p : money_flow_page::orderSplit(o).parts)
    if (p.cents > 0) parts.push_back(std::move(p));
  return parts;
}

std::string downloadLink() { return api_config::webOrigin() + "/download?utm_source=share"; }

Gtk::Widget* shopShareCard(const models::Merchant& m, const std::vector<Dish>& dishes) {
  auto* card = make<CardShell>();
  Gtk::Box* body = card->body();
  card->get_style_context()->add_class("share-card-shop");
  TextStyle nameStyle = brand::kvSans(20, {kInk, 600});
  nameStyle.letterSpacing = -0.2;
  auto* name = make<KvLabel>(m.name, nameStyle);
  name->set_xalign(0);
  body->pack_start(*name, false, false);
  auto* facts = row(6);
  // A rating shows only with at least one vote and an average present, and sales only above zero,
  // so a new shop isn't shown with noughts.
  if (m.ratingCount > 0 && m.ratingAvg) {
    facts->pack_start(*make<KvIcon>("star", 14, kAccent), false, false);
    facts->pack_start(*make<KvLabel>(num_format::shortest(*m.ratingAvg), brand::kvMoney(14, {kInk})), false, false);
  }
  if (m.monthlySales > 0) facts->pack_start(*label("月售 " + std::to_string(m.monthlySales), 12, kSecondary), false, false);
  body->pack_start(*facts, false, false);
  if (!dishes.empty()) {
    auto* lines = column(4);
    lines->set_margin_top(10);
    lines->get_style_context()->add_class("share-card-dishes");
    // Three dishes at most, so the card stays short; the caller's order decides which ones.
    for (size_t i = 0; i < dishes.size() && i < 3; ++i) {
      auto* r = row(8);
      r->pack_start(*label("· " + dishes[i].name, 13, kInk, 400, 1), true, true);
      r->pack_end(*make<KvLabel>(kv_widgets::yuanOf(dishes[i].priceCents) + (dishes[i].from ? " 起" : ""),
                                 brand::kvMoney(13, {kInk, 400})),
                  false, false);
      lines->pack_start(*r, false, false);
    }
    body->pack_start(*lines, false, false);
  }
  body->pack_start(*_divider(), false, false);
  body->pack_start(*_footer("商家只抽 " + m.commissionPct() + "%" + (m.selfDelivery ? "" : " · 配送费全归骑手") +
                            " · 账目公开"),
                   false, false);
  card->show_all();
  return card;
}

// Masking replaces the amounts in the legend with "¥**" and nothing else: the bar keeps its true
// proportions, and merchant name and order summary stay readable.
Gtk::Widget* orderShareCard(const models::Order& o, bool masked) {
  const auto parts = shownParts(o);
  auto* card = make<CardShell>();
  Gtk::Box* body = card->body();
  card->get_style_context()->add_class("share-card-order");
  body->pack_start(*heightLabel(o.merchantName.empty() ? "我在Corvane下了一单" : "我在「" + o.merchantName + "」点了一单",
                                16, kInk, 1.4, 600),
                   false, false);
  KvLabel* summary = label(o.summary(), 13, kSecondary, 400, 2);
  summary->set_max_width_chars(24);
  body->pack_start(*summary, false, false);
  auto* caption = label("这单的钱去哪了(平台公开账目)", 12, kInk, 600);
  caption->set_margin_top(12);
  caption->set_margin_bottom(8);
  body->pack_start(*caption, false, false);
  body->pack_start(*make<SplitBar>(parts), false, false);
  // The legend: one text, the amounts in the money face.
  std::string markup;
  const TextStyle money = brand::kvMoney(11);
  for (const auto& p : parts) {
    if (!markup.empty()) markup += " · ";
    // set_markup parses this string, so each inserted piece is escaped; a stray "&" or "<" in a
    // name would otherwise break the whole legend.
    markup += escaped(p.party) + " <span font_family=\"" + escaped(money.families().front()) +
              "\" weight=\"600\">" + escaped(masked ? "¥**" : kv_widgets::yuanOf(p.cents)) + "</span>" +
              escaped(noteOf(o, p));
  }
  auto* legend = heightLabel("", 11, kInk, 1.6);
  legend->set_markup(markup);
  legend->set_margin_top(8);
  legend->get_style_context()->add_class("share-card-legend");
  body->pack_start(*legend, false, false);
  body->pack_start(*_divider(), false, false);
  body->pack_start(*_footer(orderNote(o)), false, false);
  card->show_all();
  return card;
}

Task<void> showShareCard(PageContext ctx, Gtk::Widget* card, Json props) {
  // The card already exists, so the builder ignores the mask and hands back the same widget. No
  // initial mask means no switch, and so the sheet asks for the card only once.
  auto* sheet = make<ShareSheet>(ctx, [card](bool) { return card; }, "share_shop", std::move(props), std::nullopt);
  Task<void> shown = responsive::kvShowSheet(ctx.overlay(), [sheet] { return sheet; });
  co_await shown;
}

Task<void> showOrderShareCard(PageContext ctx, models::Order order) {
  Json props{{"order_no", order.orderNo}};
  // The builder keeps its own copy of the order, because each turn of the switch makes a new card
  // from it. The sheet opens with amounts hidden, so showing them takes a deliberate tap.
  auto* sheet = make<ShareSheet>(ctx, [order](bool masked) { return orderShareCard(order, masked); }, "share_order",
                                 std::move(props), true);
  Task<void> shown = responsive::kvShowSheet(ctx.overlay(), [sheet] { return sheet; });
  co_await shown;
}

}  // namespace share_card

ShareSheet::ShareSheet(PageContext ctx, std::function<Gtk::Widget*(bool)> card, std::string event,
                       share_card::Json props, std::optional<bool> initialMask)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), ctx_(std::move(ctx)), builder_(std::move(card)), event_(std::move(event)),
      props_(std::move(props)), mask_(initialMask.value_or(false)) {
  get_style_context()->add_class("share-sheet");
  set_margin_start(16);
  set_margin_end(16);
  set_margin_bottom(22);
  set_margin_top(responsive::isSheetBottom(ctx_.overlay()) ? 0 : 20);
  capture_.set_halign(Gtk::ALIGN_CENTER);
  pack_start(capture_, false, false);
  buildCard();
  // Tests whether a mask was given, not its value: passing false would still show the switch, just
  // turned off.
  if (initialMask) {
    auto* box = row(8);
    box->set_size_request(320, -1);
    auto* texts = column(2);
    texts->pack_start(*text("金额打码", 13, KvRole::ink, 600), false, false);
    auto* hint = text("打码后只留比例条,金额显示 ¥**", 11, KvRole::secondary);
    hint->set_xalign(0);
    texts->pack_start(*hint, false, false);
    box->pack_start(*texts, true, true);
    // The handler reaches the switch through maskSwitch_, since the local pointer doesn't exist
    // yet when the lambda is made. mask_ has to change before buildCard, which reads it.
    auto* sw = make<KvSwitch>(mask_, [this](bool on) {
      mask_ = on;
      maskSwitch_->setValue(on);
      buildCard();
    }, true, "金额打码");
    maskSwitch_ = sw;
    sw->get_style_context()->add_class("share-mask-switch");
    sw->set_valign(Gtk::ALIGN_CENTER);
    box->pack_start(*sw, false, false);
    padded(*box, 12, 10);
    kit_bits::Framed::Look look;
    look.radius = 10;
    look.fill = KvRole::raised;
    auto* framed = make<kit_bits::Framed>(*box, look);
    framed->set_halign(Gtk::ALIGN_CENTER);
    framed->set_margin_top(12);
    pack_start(*framed, false, false);
  }
  auto* buttons = row(10);
  buttons->set_size_request(320, -1);
  buttons->set_halign(Gtk::ALIGN_CENTER);
  buttons->set_margin_top(14);
  save_ = kvButton("存图", "outlined", [this] { _run([this](std::string png) { return _save(std::move(png)); }); });
  save_->set_image(*make<KvIcon>("download", 18, KvRole::accent));
  save_->set_always_show_image(true);
  save_->set_size_request(-1, 46);
  save_->get_style_context()->add_class("share-save");
  buttons->pack_start(*save_, true, true);
  pack_start(*buttons, false, false);
  auto* note = text("图里不带你的手机号、地址和订单号", 11, KvRole::secondary);
  note->set_halign(Gtk::ALIGN_CENTER);  // under the centred card and buttons
  note->get_style_context()->add_class("share-note");
  note->set_margin_top(10);
  pack_start(*note, false, false);
  show_all();
}

// Replaces the card in capture_ with one for the current mask, and card_ then points at what _png
// will render.
void ShareSheet::buildCard() {
  kvClear(capture_);
  card_ = builder_(mask_);
  // A GTK widget can have only one parent, so a card that still sits in another container is taken
  // out before it is packed here.
  if (card_->get_parent()) card_->get_parent()->remove(*card_);
  capture_.pack_start(*card_, false, false);
  capture_.show_all();
}

std::string ShareSheet::_png() {
  const int w = card_->get_allocated_width(), h = card_->get_allocated_height();
  // A widget that hasn't been laid out yet reports a size of 1 × 1. Throwing turns that into a
  // message through _run instead of a saved speck.
  if (w < 2 || h < 2) throw std::runtime_error("卡片还没画出来");
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w * 3, h * 3);
  auto cr = Cairo::Context::create(surface);
  // The widget is drawn again at three times the size, not enlarged from screen pixels, so text
  // stays sharp: a 320 wide card gives 960 pixels.
  cr->scale(3, 3);
  gtk_widget_draw(card_->gobj(), cr->cobj());
  surface->flush();
  std::string png;
  // Cairo delivers the file in several pieces, so each one is appended.
  surface->write_to_png_stream([&png](const unsigned char* data, unsigned int length) {
    png.append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  });
  return png;
}

// Renders the card, gives the bytes to the action and shows any error as a snack. Further taps are
// ignored until the action has ended, whether it succeeded or failed.
void ShareSheet::_run(std::function<Task<void>(std::string)> action) {
  if (busy_) return;
  busy_ = true;
  save_->set_sensitive(false);
  // Everything the coroutine needs comes in as parameters, which are kept in its frame. Captures
  // would be lost with the temporary lambda at the end of this statement.
  detach([](ShareSheet* self, std::function<Task<void>(std::string)> action, WeakGuard alive) -> Task<void> {
    std::optional<std::string> error;
    try {
      std::string png = self->_png();
      Task<void> run = action(std::move(png));
      co_await run;
    } catch (const channel::PlatformError& e) {
      error = e.message;
    } catch (...) {
      // Everything but a platform error ends up here, including the exception from _png; the text
      // is the fallback.
      error = api_errors::messageOf(std::current_exception(), "没存成,请再试一次");
    }
    // If the sheet was closed during the save, self is dangling, so neither the error nor the
    // button may be touched.
    if (!alive) co_return;
    if (error) self->ctx_.snack(*error);
    self->busy_ = false;
    self->save_->set_sensitive(true);
  }(this, std::move(action), life_.guard()));
}

Task<void> ShareSheet::_save(std::string png) {
  // Sent before the save starts, so the event counts attempts, not finished saves. The name comes
  // from the sheet's own event, such as "share_order_save".
  Analytics::track(event_ + "_save", props_);
  // The clock in milliseconds keeps the names of successive saves apart.
  const std::string base = "corvane_share_" + std::to_string(kv_clock::nowMs());
  const WeakGuard alive = life_.guard();
  Task<std::optional<std::string>> save = share_image_save_io::saveShareImage(std::move(png), base);
  const auto saved = co_await save;
  // The message comes from the save itself, and without one nothing is shown. A failure throws
  // instead and is reported by _run.
  if (saved && alive) ctx_.snack(*saved);
}
