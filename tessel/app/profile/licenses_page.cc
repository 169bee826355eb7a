/*
 * Shows a merchant's licences as a column of cards, with a spinner before the first reply and an
 * error view with a retry button after a failure. The page holds no list of its own: the shared
 * state loads, its changed signal schedules a redraw, and redraw() rebuilds the whole column from
 * that state. Each card with a picture starts its own download, which fills a slot in the card
 * later. life_ ties those downloads to the cards of the current redraw, so a late picture never
 * touches a removed slot.
 */
#include "app/profile/licenses_page.h"

#include <algorithm>

#include "shared/kit/brand_paint.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/net_image.h"
#include "shared/kit/page_kit.h"

using namespace page_kit;
using kit_bits::text;

namespace {

// A picture at the full width it is given, scaled to fit without cropping, corners 8.
class LicencePicture : public Gtk::DrawingArea {
 public:
  // The sizes are read from p_, since p has been moved from by then; this relies on p_ being
  // declared before w_ and h_. The floor of 1 keeps the later divisions by w_ and h_ away from
  // zero.
  explicit LicencePicture(KvPixbuf p)
      : p_(std::move(p)), w_(std::max(1, gdk_pixbuf_get_width(p_.get()))), h_(std::max(1, gdk_pixbuf_get_height(p_.get()))) {
    get_style_context()->add_class("licence-picture");
  }

 protected:
  // Makes GTK ask for the height that fits the allotted width, so the picture keeps its
  // proportions when the page is resized.
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  void get_preferred_width_vfunc(int& min, int& nat) const override {
    // A minimum of 1 lets the picture shrink with a narrow window instead of forcing the page
    // wider.
    min = 1;
    nat = w_;
  }
  void get_preferred_height_vfunc(int& min, int& nat) const override { min = nat = h_; }
  void get_preferred_height_for_width_vfunc(int width, int& min, int& nat) const override {
    // Multiplies before dividing to keep integer precision: a 600 by 400 picture given 300 wide
    // asks for 300 * 400 / 600 = 200. Very flat pictures still get 1 pixel.
    min = nat = std::max(1, width * h_ / w_);
  }
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double aw = get_allocated_width(), ah = get_allocated_height();
    // The smaller ratio wins so that both sides fit. A 600 by 400 picture in a 300 by 300 area
    // scales by 0.5 to 300 by 200 and is centred with y at 50.
    const double scale = std::min(aw / w_, ah / h_);
    const double dw = w_ * scale, dh = h_ * scale, x = (aw - dw) / 2, y = (ah - dh) / 2;
    brand_paint::roundedRect(cr->cobj(), x, y, dw, dh, 8);
    // The clip is set before translate and scale, so the corner radius stays 8 in widget units
    // whatever the picture's size.
    cr->clip();
    cr->translate(x, y);
    cr->scale(scale, scale);
    gdk_cairo_set_source_pixbuf(cr->cobj(), p_.get(), 0, 0);
    cr->paint();
    return true;
  }

 private:
  KvPixbuf p_;
  int w_, h_;
};

// Fills `slot` with the picture, or with the failure line.
Task<void> loadLicencePicture(std::string url, Gtk::Box* slot, WeakGuard alive) {
  Task<KvPixbuf> loading = net_image::load(net_image::kvNetImage(url));
  KvPixbuf p = co_await std::move(loading);
  // The redraw may have destroyed the slot during the download, so the guard is tested before the
  // raw pointer is used.
  if (!alive) co_return;
  kvClear(*slot);
  if (p) {
    slot->pack_start(*make<LicencePicture>(p), false, false);
  } else {
    auto* failed = text("证照图暂时加载不出来", 12, KvRole::secondary, 400, 1);
    failed->get_style_context()->add_class("licence-picture-failed");
    slot->pack_start(*failed, false, false);
  }
  slot->show_all();
}

}  // namespace

// The first redraw() runs before load() starts, so the page opens on the spinner instead of an
// empty column. Later changes go through redraw_.
ShopLicensesPage::ShopLicensesPage(const PageContext& ctx, int64_t merchantId, std::string shopName)
    : KvPageScaffold(*column(), KvPageOpts{.appBar = backBar("证照信息")}),
      ctx_(ctx),
      state_(licenses_state::LicensesState::create(ctx.api(), merchantId, std::move(shopName))) {
  get_style_context()->add_class("licences-page");
  content_ = column(12);
  padded(*content_, 16, 16);
  static_cast<Gtk::Box&>(body()).pack_start(*scroller(*content_), true, true);
  body().show_all();
  state_->changed.connect([this] { redraw_.schedule(); });
  redraw();
  detach(state_->load());
}

// Tells the state that its screen is gone; a load still waiting keeps the state alive by itself
// but then stops at its mounted() check.
ShopLicensesPage::~ShopLicensesPage() { state_->unmount(); }

Gtk::Widget* ShopLicensesPage::card(const licenses_state::LicenceCard& c) {
  auto* col = column(6);
  col->pack_start(*text(c.label, 15, KvRole::ink, 600), false, false);
  if (!c.number.empty()) col->pack_start(*text("证号:" + c.number, 13, KvRole::secondary), false, false);
  if (!c.subject.empty()) col->pack_start(*text("主体:" + c.subject, 13, KvRole::secondary), false, false);
  if (!c.imageUrl.empty()) {
    auto* slot = column(0);
    slot->set_margin_top(4);
    // Reserves a height of 24 while the picture loads; the width is left to the layout.
    slot->set_size_request(-1, 24);
    col->pack_start(*slot, false, false);
    detach(loadLicencePicture(c.imageUrl, slot, life_.guard()));
  }
  auto* out = make<KvCard>(*col);
  out->get_style_context()->add_class("licence-card");
  return out;
}

void ShopLicensesPage::redraw() {
  const auto& s = *state_;
  // Must come before the slots are destroyed and before card() hands out new guards: guards from
  // the previous redraw end here, those taken below stay valid.
  life_.renew();  // pictures of the cards this redraw replaces
  kvClear(*content_);
  if (const auto& e = s.error()) {
    auto* box = column(12);
    box->set_valign(Gtk::ALIGN_CENTER);
    auto* msg = text(*e, 14, KvRole::secondary);
    msg->set_justify(Gtk::JUSTIFY_CENTER);
    msg->align(0.5);
    box->pack_start(*msg, false, false);
    // Captures the shared state and not the page, so the handler does not depend on the page's
    // lifetime.
    auto* retry = kvButton("重试", "filled", [st = state_] { detach(st->load()); });
    retry->set_halign(Gtk::ALIGN_CENTER);
    retry->get_style_context()->add_class("licences-retry");
    box->pack_start(*retry, false, false);
    content_->pack_start(*box, true, true);
  } else if (!s.cards()) {
    content_->pack_start(*spinner(), true, true);
  } else {
    content_->pack_start(*text(s.shopName(), 18, KvRole::ink, 600), false, false);
    content_->pack_start(*text("以下证照已由平台人工审核;公示图带水印,仅供查验", 12, KvRole::secondary), false, false);
    // An empty list is a successful reply: the shop name and the note stay, with a line saying the
    // information is being prepared.
    if (s.cards()->empty()) {
      auto* none = text("证照信息整理中", 14, KvRole::secondary, 400, 1);
      none->set_halign(Gtk::ALIGN_CENTER);
      none->set_margin_top(24);
      content_->pack_start(*none, false, false);
    }
    for (const auto& c : *s.cards()) content_->pack_start(*card(c), false, false);
  }
  content_->show_all();
}

namespace licenses_page {
void open(const PageContext& ctx, int64_t merchantId, std::string shopName) {
  detach(ctx.push(page_kit::make<ShopLicensesPage>(ctx, merchantId, std::move(shopName))));
}
}  // namespace licenses_page
