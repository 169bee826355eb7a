/*
 * Draws a video's shop in two forms, a light card and a dark chip, and leads a tap on either to
 * the shop page. Both keep the shop's id, and their taps go through openVideoShop, which loads the
 * merchant before the page opens. The card fills its line at once and rewrites it when the
 * viewer's position arrives, so building it never waits for a lookup.
 */
#include "app/video/widgets/shop_card.h"

#include "app/destinations.h"
#include "app/video/nav.h"
#include "app/video/video_cards.h"
#include "app/video/widgets/shop_place.h"
#include "runtime/widget_watch.h"
#include "shared/client/api_client.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/kv_parts.h"
#include "shared/maps/coord_utils.h"
#include "shared/models/merchant_models.h"
#include "shared/start/channels.h"

namespace video {

namespace {

const KvColor kWhite = KvColor::hex(0xFFFFFF);

// Anything but a string reads as empty, so a malformed shop still gets its card or chip.
std::string text(const Json& shop, const char* key) {
  const Json& v = chat::lenient::at(shop, key);
  return v.is_string() ? v.get<std::string>() : std::string();
}

// Taps on a box that has no button of its own.
void onTap(Gtk::EventBox& box, std::function<void()> fn) {
  box.add_events(Gdk::BUTTON_RELEASE_MASK);
  box.signal_button_release_event().connect([fn = std::move(fn)](GdkEventButton* e) {
    if (e->button == 1) fn();
    // A left release is consumed here; other buttons travel on to the enclosing widgets.
    return e->button == 1;
  });
}

}  // namespace

// shopId reads shop_ and not the moved-from parameter. This relies on shop_ being declared before
// id_ in the class, since members are initialised in that order.
VideoShopCard::VideoShopCard(PageContext ctx, Json shop, bool collab)
    : ctx_(std::move(ctx)), shop_(std::move(shop)), id_(shop_card::shopId(shop_)) {
  get_style_context()->add_class("video-shop-card");
  // With no visible window the box has no background of its own, so the corners outside the
  // rounded shape of on_draw show what lies behind.
  set_visible_window(false);
  const std::string name = text(shop_, "name");
  const std::string logo = text(shop_, "logo");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  row->property_margin_start() = 14;
  row->property_margin_end() = 12;
  // 3 for the stripe that on_draw paints along the top plus 12 of room, 15 in all. A change of the
  // stripe's height belongs here too.
  row->property_margin_top() = 3 + 12;
  row->property_margin_bottom() = 12;
  KvImageOpts io;
  io.radius = 8;
  row->pack_start(*Gtk::make_managed<KvImage>(logo.empty() ? "" : nav::videoResolve(logo), name, 40, io), false, false);

  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  col->set_valign(Gtk::ALIGN_CENTER);
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  top->pack_start(Gtk::make_managed<KvLabel>(name, brand::kvSans(14, {KvRole::ink, 600}))->oneLine().align(0), false, true);
  if (collab) top->pack_start(*Gtk::make_managed<CollabTag>(), false, false);
  col->pack_start(*top, false, false);
  line_ = Gtk::make_managed<KvLabel>("", brand::kvSans(12, {KvRole::secondary}));
  line_->oneLine().align(0);
  col->pack_start(*line_, false, false);
  row->pack_start(*col, true, true);

  // Open or not, the button leads to the shop.
  const bool open = !chat::lenient::at(shop_, "is_open").is_boolean() || chat::lenient::at(shop_, "is_open").get<bool>();
  // Only a boolean false in "is_open" makes the shop closed; a missing value or one of another
  // type counts as open.
  Gtk::Button* button = kvButton(open ? "去点单" : "休息中", open ? "filled" : "outlined", [this] { tap(); });
  button->get_style_context()->add_class(open ? "video-shop-order" : "video-shop-closed");
  button->set_valign(Gtk::ALIGN_CENTER);
  button->set_size_request(-1, 32);
  // Id 0 stands for no usable id: the button is greyed out and the card below gets no tap handler.
  button->set_sensitive(id_ != 0);
  if (!open) {
    // Says less than the open shop's: secondary colour, 13 medium (over the button's own ink).
    button->remove();
    auto* text = Gtk::make_managed<KvLabel>("休息中", brand::kvSans(13, {KvInk(kv_style::paletteOf(*this).secondary), 500}));
    text->align(0.5);
    button->add(*text);
  }
  row->pack_end(*button, false, false);
  add(*row);
  if (id_ != 0) onTap(*this, [this] { tap(); });
  // Fills the line now, without a distance; locate calls sync again once it has one.
  sync();
  // The distance, looked up once, when the shop says where it is.
  if (auto place = shop_card::shopPlace(shop_)) detach(locate(*place));
  show_all();
}

// The task is detached and the card may be destroyed while it waits. The guard is therefore taken
// before the wait and tested before a member is touched. Without a position the line stays as the
// constructor left it.
Task<void> VideoShopCard::locate(std::pair<double, double> shop) {
  const WeakGuard alive = life_.guard();
  const auto me = co_await shop_card::knownLocation();
  if (!alive || !me) co_return;
  distance_ = coord_utils::distanceMeters(me->first, me->second, shop.first, shop.second);
  sync();
}

// Builds the line anew each time, so repeated calls do not pile up text. A part that is unknown is
// left out with its separator: no distance and a rate of 0.035 give "视频里这家 · 只被抽 3.5%".
void VideoShopCard::sync() {
  std::string out = "视频里这家";
  if (distance_) out += " · " + coord_utils::distanceLabel(*distance_);
  if (auto rate = shop_card::shopRate(shop_)) out += " · 只被抽 " + shop_card::ratePct(*rate) + "%";
  line_->set_text(out);
}

std::string VideoShopCard::line() const { return line_->get_text(); }

void VideoShopCard::tap() {
  // Repeats the id check because tap is public and can be called without a pointer.
  if (id_ != 0) detach(shop_card::openVideoShop(ctx_, *this, id_));
}

bool VideoShopCard::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const KvColors& p = kv_style::paletteOf(*this);
  cairo_t* c = cr->cobj();
  const double w = get_allocated_width(), h = get_allocated_height();
  cr->save();
  brand_paint::roundedRect(c, 0, 0, w, h, 12);
  // The clip cuts the square stripe to the rounded corners, and preserving the path lets the fill
  // below reuse it.
  cr->clip_preserve();
  brand_paint::setColor(c, p.surface);
  cr->fill();
  // The stripe in the tone of the shop's business.
  const KvChannel* ch = channels::channelOfBizType(text(shop_, "biz_type"));
  // An unknown business type gets the accent colour.
  brand_paint::setColor(c, ch ? p.tone(ch->tone) : p.accent);
  cr->rectangle(0, 0, w, 3);
  cr->fill();
  // Drops the clip before the outline is stroked.
  cr->restore();
  brand_paint::setColor(c, p.hairline);
  cr->set_line_width(1);
  // A line of width 1 is centred on its path, so an inset of 0.5 makes it cover the pixels from 0
  // to 1. The radius shrinks by the same half, from 12 to 11.5.
  brand_paint::roundedRect(c, 0.5, 0.5, w - 1, h - 1, 11.5);
  cr->stroke();
  // The children are drawn last, on top of the painted surface.
  return Gtk::EventBox::on_draw(cr);
}

// Only the id outlives the constructor; the name is read from the shop here and never refreshed.
VideoShopChip::VideoShopChip(PageContext ctx, Json shop, bool collab)
    : ctx_(std::move(ctx)), id_(shop_card::shopId(shop)) {
  get_style_context()->add_class("video-shop-chip");
  set_visible_window(false);
  set_halign(Gtk::ALIGN_START);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  row->property_margin_start() = 8;
  row->property_margin_end() = 8;
  row->property_margin_top() = 4;
  row->property_margin_bottom() = 4;
  row->pack_start(*Gtk::make_managed<KvIcon>("storefront", 14, kWhite), false, false);
  auto* name = Gtk::make_managed<KvLabel>(text(shop, "name"), brand::kvSans(12, {kWhite, 600}));
  name->oneLine();
  row->pack_start(*name, false, true);
  if (collab) {
    auto* tag = Gtk::make_managed<CollabTag>();
    tag->property_margin_start() = 2;
    row->pack_start(*tag, false, false);
  }
  row->pack_start(*Gtk::make_managed<KvIcon>("chevron_right", 14, kWhite.withAlpha(0.7)), false, false);
  add(*row);
  if (id_ != 0) onTap(*this, [this] { tap(); });
  show_all();
}

void VideoShopChip::tap() {
  if (id_ != 0) detach(shop_card::openVideoShop(ctx_, *this, id_));
}

bool VideoShopChip::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  brand_paint::roundedRect(cr->cobj(), 0, 0, get_allocated_width(), get_allocated_height(), 8);
  // Black at 0.38 lets the picture show through while the white text stays readable.
  brand_paint::setColor(cr->cobj(), KvColor::hex(0x000000), 0.38);
  cr->fill();
  return Gtk::EventBox::on_draw(cr);
}

}  // namespace video

namespace shop_card {

// Either flag is enough: a detail flag that is absent or false does not cancel a true one on the
// card.
bool collabOf(const video::VideoDetail& d) { return d.shopCollab.value_or(false) || d.card.collab; }

Task<void> openVideoShop(PageContext ctx, Gtk::Widget& context, int64_t id) {
  const WidgetWatch watch(context);
  try {
    Task<models::Merchant> loading = ctx.api().merchantDetail(id);
    const models::Merchant merchant = co_await std::move(loading);
    // The viewer may have left during the load, and the shop page must not open over another page
    // then.
    if (!watch.shown()) co_return;
    ctx.dest().shop.open(ctx, merchant);
  } catch (const ApiException& e) {
    if (watch.shown()) ctx.snack(e.message);
  }
}

}  // namespace shop_card
