/*
 * Draws a shop's page: a header that scrolls away, three tabs and a cart bar over the body. The
 * data lives in ShopState; when it reports a change, a redraw compares a text print of what the
 * header, the cart bar and the dish rows show with the one kept from last time, and rebuilds only
 * what differs. Actions run as coroutines that wait for a sign-in, a sheet or a request, check
 * that the page still lives, and then go on. The header, the menu, the reviews and the shop tab
 * all move the same headerOffset_ through onScroll().
 */
#include "app/shop/menu_page.h"

#include <cmath>

#include "app/destinations.h"
#include "app/shop/dish_detail_page.h"
#include "app/shop/reviews_page.h"
#include "app/shop/shop_info_tab.h"
#include "app/shop/shop_texts.h"
#include "app/shop/shop_ui.h"
#include "runtime/lazy_list.h"
#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "shared/client/api_client.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_format.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/motion.h"
#include "shared/kit/page_context.h"
#include "shared/models/lenient.h"
#include "shared/service/kitchen_cam.h"
#include "shared/service/kitchen_cam_player.h"
#include "shared/start/appeal_prompt.h"

using namespace shop_ui;
using kv_widgets::yuanOf;
using Json = nlohmann::ordered_json;

// The parts made before the scaffold: the body slot, the app bar's actions and the cart bar.
struct MenuPage::Parts {
  // KvPageScaffold takes the body and the bars in its constructor, before any member of MenuPage
  // exists, so these widgets are made in an object of their own and handed to the base class by
  // reference.
  Gtk::Box* body = make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  Gtk::Box* bar = make<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  KvIconButton* group = nullptr;
  KvIconButton* share = nullptr;
  KvIconButton* heart = nullptr;
  Gtk::Widget* appBar = nullptr;
  KvTap* cart = nullptr;
  KvPopBadge* badge = nullptr;
  Gtk::Box* badgeSlot = nullptr;
  KvLabel* total = nullptr;
  KvLabel* note = nullptr;
  Gtk::Button* checkout = nullptr;

  explicit Parts(const std::string& title) {
    KvIconButtonOpts g;
    g.tooltip = "拼单(和朋友一起点)";
    // Made without a tap handler, as there is no page yet to act on. The page's constructor sets
    // the handlers of this button and of the ones below.
    group = make<KvIconButton>("person_add", nullptr, g);
    KvIconButtonOpts s;
    s.tooltip = "分享本店";
    share = make<KvIconButton>("share", nullptr, s);
    KvIconButtonOpts h;
    h.tooltip = "收藏本店";
    heart = make<KvIconButton>("favorite_border", nullptr, h);
    group->get_style_context()->add_class("shop-group");
    share->get_style_context()->add_class("shop-share");
    heart->get_style_context()->add_class("shop-favorite");
    appBar = backBar(title, {group, share, heart});

    bar->get_style_context()->add_class("shop-cart-bar");
    padded(*bar, 14, 8);
    // Translucent over the list that runs under it, with rounded corners; no blur in GTK 3.
    bar->set_app_paintable(true);
    Gtk::Box* self = bar;
    // Connected ahead of the default handler (the last argument is false), so the rounded ground
    // is painted first. Returning false lets GTK go on to draw the icon, the texts and the button
    // on top of it.
    bar->signal_draw().connect(
        [self](const Cairo::RefPtr<Cairo::Context>& cr) {
          const auto& p = kv_style::paletteOf(*self);
          cairo_t* c = cr->cobj();
          brand_paint::roundedRect(c, 6, 2, self->get_allocated_width() - 12, self->get_allocated_height() - 4, 16);
          brand_paint::setColor(c, p.surface, 0.92);
          cairo_fill_preserve(c);
          brand_paint::setColor(c, p.hairline);
          cairo_set_line_width(c, 1);
          cairo_stroke(c);
          return false;
        },
        false);
    auto* icon = make<KvIcon>("shopping_cart", 24, KvRole::ink);
    icon->set_size_request(44, 44);
    cart = make<KvTap>();
    cart->add(*icon);
    cart->set_tooltip_text("查看购物车");
    cart->get_style_context()->add_class("shop-cart-button");
    auto* over = make<Gtk::Overlay>();
    over->add(*cart);
    badgeSlot = make<Gtk::Box>();
    badge = make<KvPopBadge>(false, *badgeSlot);
    badge->set_halign(Gtk::ALIGN_END);
    badge->set_valign(Gtk::ALIGN_START);
    over->add_overlay(*badge);
    // The badge overlaps the cart button's corner. Pass-through lets a click on it reach the
    // button beneath.
    over->set_overlay_pass_through(*badge, true);
    bar->pack_start(*over, false, false);
    auto* col = column(2);
    col->set_valign(Gtk::ALIGN_CENTER);
    total = money("¥0.00", 18, KvRole::tertiary);
    total->get_style_context()->add_class("shop-cart-total");
    note = text("", 11.5, KvRole::tertiary, 400, 1);
    note->get_style_context()->add_class("shop-cart-note");
    col->pack_start(*total, false, false);
    col->pack_start(*note, false, false);
    bar->pack_start(*col, true, true);
    checkout = kvButton("去结算", "filled", nullptr);
    checkout->get_style_context()->add_class("shop-checkout");
    checkout->set_valign(Gtk::ALIGN_CENTER);
    bar->pack_start(*checkout, false, false);
  }
};

namespace {

KvPageOpts frameOpts(Gtk::Widget* appBar, Gtk::Widget* bar) {
  KvPageOpts o;
  o.appBar = appBar;
  o.bottomBar = bar;
  // The list runs under the translucent cart bar. redrawBody() ends the body with a gap so that
  // the last rows can still be seen.
  o.extendBody = true;
  return o;
}

// Turns a wheel event into a distance, positive for down. One wheel step counts as 50, and a
// smooth delta_y of 0.5 gives 25. Sideways events give 0, which onScroll() doesn't take.
double scrollDelta(GdkEventScroll* e) {
  switch (e->direction) {
    case GDK_SCROLL_UP: return -50;
    case GDK_SCROLL_DOWN: return 50;
    case GDK_SCROLL_SMOOTH: return e->delta_y * 50;
    default: return 0;
  }
}

}  // namespace

// The public constructor makes the state and the parts and delegates to the private one. The parts
// are created with new and kept as a reference, so the destructor has to delete them.
MenuPage::MenuPage(const PageContext& ctx, const models::Merchant& merchant, std::optional<ShopState::Reorder> reorder)
    : MenuPage(ctx, std::make_shared<ShopState>(ctx.api(), merchant, std::move(reorder)), *new Parts(merchant.name)) {}

MenuPage::MenuPage(const PageContext& ctx, std::shared_ptr<ShopState> state, Parts& parts)
    : KvPageScaffold(*parts.body, frameOpts(parts.appBar, parts.bar)), ctx_(ctx), api_(ctx.api()), state_(std::move(state)),
      parts_(parts) {
  get_style_context()->add_class("menu-page");
  parts_.group->setOnTap([this] { detach(groupCart()); });
  parts_.share->setOnTap([this] { shareShop(); });
  parts_.heart->setOnTap([this] { detach(toggleFavorite()); });
  parts_.cart->setOnTap([this] { openCartSheet(); });
  parts_.checkout->signal_clicked().connect([this] { detach(checkout()); });
  // The redraw is scheduled, not run in place: a row, a stepper or a sheet button often changes
  // the state from its own tap, and rebuilding it there would remove the widget whose handler is
  // still running.
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->snack.connect([this](const std::string& s) { ctx_.snack(s); });
  // The first draw gives the frame its body and cart bar at once. The state starts last, when both
  // signals are connected, so nothing it reports while starting is missed.
  redraw();
  state_->start();
}

MenuPage::~MenuPage() {
  // The state is held by a shared_ptr and can outlive the page, so it is told here that the page
  // is going.
  state_->close();
  // Frees the struct of pointers alone; the widgets they point to are not deleted by this.
  delete &parts_;
}

// ---------- frame ----------

void MenuPage::redraw() {
  const bool fav = state_->isFavorite();
  parts_.heart->icon().setIcon(fav ? "favorite" : "favorite_border");
  parts_.heart->icon().setColor(fav ? KvRole::red : KvRole::secondary);
  parts_.heart->set_tooltip_text(fav ? "取消收藏" : "收藏本店");
  redrawBody();
  redrawCartBar();
  // An open cart sheet is filled again with each redraw. Its buttons hold positions in the cart,
  // which a removed line would shift.
  if (cartSheet_) fillCartSheet(*cartSheet_);
}

void MenuPage::redrawBody() {
  // 0 is the spinner, 1 the error with its retry, 2 the full content. Loading is tested first, so
  // an error is shown only once the state counts as loaded. The widgets are built again only when
  // this number changes; an ordinary redraw in state 2 goes straight to the header and the menu
  // below.
  const int want = !state_->loaded() ? 0 : state_->error() ? 1 : 2;
  if (want != bodyState_) {
    bodyState_ = want;
    kvClear(*parts_.body);
    content_ = nullptr;
    headerClip_ = nullptr;
    // The glide's callbacks hold a raw pointer to the coupon clip that was just cleared, so it is
    // stopped before another of its frames can run.
    couponGlide_.stop();
    couponClip_ = nullptr;
    couponHeight_ = -1;
    dishList_ = nullptr;
    reviews_ = nullptr;
    info_ = nullptr;
    railBox_ = nullptr;
    // Forgetting the names makes redrawMenu() build the rail anew, and forgetting the category
    // below makes the dish list start at its top. The header's print is emptied for the same
    // reason: the old values describe widgets that are gone.
    railNames_.clear();
    railOn_ = -1;
    listCategory_.reset();
    header_ = nullptr;
    headerPrint_.clear();
    if (want == 0) {
      parts_.body->pack_start(*spinner(), true, true);
    } else if (want == 1) {
      parts_.body->pack_start(*make<KvError>(*state_->error(), [this] { state_->retry(); }), true, true);
    } else {
      content_ = column(0);
      headerBox_ = column(0);
      headerClip_ = clipOf(*headerBox_);
      // The offset holds once the header's new size has reached the adjustment.
      headerClip_->get_vadjustment()->signal_changed().connect([this] {
        if (headerClip_ && headerClip_->get_vadjustment()->get_value() != headerOffset_)
          headerClip_->get_vadjustment()->set_value(headerOffset_);
      });
      content_->pack_start(*headerClip_, false, false);
      tabBar_ = make<KvTabBar>(std::vector<std::string>{"点餐", "评价", "商家"}, tab_, [this](int i) { selectTab(i); });
      tabBar_->get_style_context()->add_class("shop-tabs");
      content_->pack_start(*tabBar_, false, false);
      content_->pack_start(*kvDivider(), false, false);
      tabs_ = make<Gtk::Stack>();
      tabs_->add(*buildMenuTab(), "menu");
      reviews_ = make<ReviewsList>(api_, state_->merchant().id);
      // Scrolling down moves the header away before the reviews move. Scrolling up brings it back
      // only when the reviews are already at their top; until then the list keeps the event.
      reviews_->scrollFirst = [this](double dy, bool atTop) { return (dy > 0 || atTop) && onScroll(dy); };
      tabs_->add(*reviews_, "reviews");
      tabs_->add(*infoTab(), "info");
      content_->pack_start(*tabs_, true, true);
      bodyHeight_ = 0;
      // The header's share depends on the body's height, so a new height asks for a refit. It is
      // scheduled because changing size requests in the middle of an allocation would start
      // another layout from inside this one. An allocation of the same height is ignored, which
      // keeps the refit from calling itself forth again.
      content_->signal_size_allocate().connect([this](Gtk::Allocation& a) {
        if (a.get_height() == bodyHeight_) return;
        bodyHeight_ = a.get_height();
        refit_.schedule();
      });
      parts_.body->pack_start(*content_, true, true);
      // Room for the cart bar that lies over the body.
      parts_.body->pack_start(*kvGap(68), false, false);
    }
    parts_.body->show_all();
    // A Gtk::Stack switches only to a child that is visible, so this comes after show_all(). tab_
    // outlives the rebuild, and the user returns to the tab they were on.
    if (tabs_ && want == 2) tabs_->set_visible_child(tab_ == 0 ? "menu" : tab_ == 1 ? "reviews" : "info");
  }
  // Runs on each redraw with content, not only after a rebuild. Both calls compare before they
  // touch their widgets.
  if (want == 2) {
    redrawHeader();
    redrawMenu();
  }
}

void MenuPage::selectTab(int i) {
  tab_ = i;
  // The tab bar itself calls this, and so do links such as the facts row. The comparison moves the
  // bar's mark in the second case and leaves it alone in the first.
  if (tabBar_ && tabBar_->selected() != i) tabBar_->setSelected(i);
  if (tabs_) tabs_->set_visible_child(i == 0 ? "menu" : i == 1 ? "reviews" : "info");
}

// Offers a scroll to the header and returns true when the header took it; the caller then keeps
// its own list still. With a natural height of 300 and an offset of 280, a step of 50 down ends at
// 300 and is used up whole. The next step down finds the header gone, returns false and moves the
// list.
bool MenuPage::onScroll(double dy) {
  if (!headerBox_) return false;
  int minH = 0, natH = 0;
  headerBox_->get_preferred_height(minH, natH);
  if (dy > 0 && headerOffset_ < natH) {
    scrollHeaderBy(dy);
    return true;
  }
  if (dy < 0 && headerOffset_ > 0) {
    scrollHeaderBy(dy);
    return true;
  }
  return false;
}

void MenuPage::scrollHeaderBy(double dy) {
  if (!headerBox_) return;
  int minH = 0, natH = 0;
  headerBox_->get_preferred_height(minH, natH);
  // The offset is how much of the header's top is scrolled away: 0 shows it whole, its natural
  // height hides it.
  headerOffset_ = std::clamp(headerOffset_ + dy, 0.0, static_cast<double>(natH));
  layoutHeader();
}

void MenuPage::layoutHeader() {
  if (!headerClip_ || !headerBox_) return;
  int minH = 0, natH = 0;
  headerBox_->get_preferred_height(minH, natH);
  // A header that was rebuilt shorter, for example after a notice went, may leave the offset
  // beyond its end.
  headerOffset_ = std::min(headerOffset_, static_cast<double>(natH));
  // The header opens whole (the money card and the notices are seen first) and the menu's
  // scroll takes it away. A header taller than the body leaves the tabs and a strip of the
  // menu in view instead of growing the window past its size.
  const int shown = std::max(0, natH - static_cast<int>(headerOffset_));
  // Example: a header of 600 with an offset of 100 has 500 to show. In a body of 700 with tabs of
  // 48, 700 - 48 - 120 = 532, so fit is clamped to 500 and the header gets its full share. In a
  // body of 500 the same sum gives 332, and that is the height held for it.
  int tabsH = 0, tabsNat = 0;
  if (tabBar_) tabBar_->get_preferred_height(tabsH, tabsNat);
  constexpr int kMenuStrip = 120;
  // Before the body's first allocation nothing is held: the refit follows it.
  const int fit = bodyHeight_ > 1 ? std::clamp(bodyHeight_ - tabsNat - kMenuStrip, 0, shown) : 0;
  // The minimum drops to 0 before the maximum changes, because GTK refuses a maximum below the
  // current minimum. Setting the new maximum first would fail whenever the header shrinks.
  headerClip_->set_min_content_height(0);
  headerClip_->set_max_content_height(shown);
  headerClip_->set_min_content_height(fit);
  headerClip_->set_propagate_natural_height(true);
  headerClip_->set_size_request(-1, shown == 0 ? 0 : -1);
  // The adjustment may still have its old range here and cut the value short. The handler
  // connected in redrawBody() sets it again when the range changes.
  headerClip_->get_vadjustment()->set_value(headerOffset_);
}

void MenuPage::redrawCartBar() {
  const bool lines = !state_->cart().empty();
  const int64_t total = state_->totalCents();
  const auto& m = state_->merchant();
  // Names what the bar depends on: total, count, whether there are lines, the minimum order and a
  // theme colour. 3 dishes for 5600 with a minimum of 2000 start as "5600/3/1/2000/". The colour
  // is part of it because the disabled button gets its colours as fixed CSS, which a theme change
  // would otherwise leave behind.
  const std::string print = std::to_string(total) + '/' + std::to_string(state_->totalCount()) + '/' +
                            std::to_string(lines) + '/' + std::to_string(m.minOrderCents) + '/' +
                            kv_style::paletteOf(*this).raised.css();
  if (print == cartBarPrint_) return;
  cartBarPrint_ = print;
  parts_.cart->set_sensitive(lines);
  // The count lives in a slot inside the badge, so the number can be replaced while the badge
  // itself stays and is merely shown or hidden.
  kvClear(*parts_.badgeSlot);
  parts_.badgeSlot->pack_start(*countBadge(state_->totalCount()), false, false);
  parts_.badgeSlot->show_all();
  parts_.badge->setVisible(state_->totalCount() > 0);
  parts_.total->setText(yuanOf(lines ? total : 0));
  parts_.total->setStyle(brand::kvMoney(18, {lines ? KvRole::ink : KvRole::tertiary}));
  parts_.note->setText(shop_texts::cartNote(m, total, lines));
  parts_.checkout->set_label(shop_texts::checkoutLabel(m.minOrderCents, total, lines));
  const bool enabled = shop_texts::checkoutEnabled(m.minOrderCents, total, lines);
  parts_.checkout->set_sensitive(enabled);
  // Disabled, it sits on the raised colour with grey text.
  const auto& p = kv_style::paletteOf(*this);
  kv_style::setLocalCss(*parts_.checkout, enabled ? "" : "background: " + p.raised.css() + "; color: " + p.tertiary.css() +
                                                             "; box-shadow: none; border-color: " + p.hairline.css() +
                                                             ";");
}

// ---------- header ----------

// A clip over `child`: it shows the child's top at whatever height it is given, and
// scrolls over it move the header.
Gtk::ScrolledWindow* MenuPage::clipOf(Gtk::Widget& child) {
  auto* clip = make<Gtk::ScrolledWindow>();
  // The external policy shows no scrollbar yet allows the clip to be lower than its child. With a
  // policy of never, the clip would have to be as tall as the whole child.
  clip->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_EXTERNAL);
  // Returns true even when the header didn't move, so the scrolled window never scrolls by itself.
  // Its position is set from headerOffset_ alone, and its own scrolling would part the two.
  clip->signal_scroll_event().connect([this](GdkEventScroll* e) { return onScroll(scrollDelta(e)) || true; }, false);
  // GTK puts a child that can't scroll itself into a Viewport, which the next cast finds.
  clip->add(child);
  // The child keeps its natural height however little of it shows.
  if (auto* port = dynamic_cast<Gtk::Viewport*>(clip->get_child())) port->set_vscroll_policy(Gtk::SCROLL_NATURAL);
  return clip;
}

void MenuPage::redrawHeader() {
  if (!headerBox_) return;
  // The header is rebuilt when what it shows moved (not on a cart change); the coupon
  // block glides from the height it shows now to its new one.
  std::string print = headerPrint();
  if (header_ && print == headerPrint_) return;
  headerPrint_ = std::move(print);
  // Width and height are read from the old coupon block before it is cleared, as the new one has
  // no allocation yet. couponHeight_ is 0 or more only during a glide, so a glide that is
  // interrupted goes on from the height it had reached; otherwise the allocated height is the
  // start.
  const int width = couponClip_ ? couponClip_->get_allocated_width() : 0;
  double from = couponHeight_;
  if (from < 0 && couponClip_ && couponClip_->get_mapped()) from = couponClip_->get_allocated_height();
  // Stopped before the header is cleared, since its callbacks use the clip that goes away with it.
  couponGlide_.stop();
  couponHeight_ = -1;
  kvClear(*headerBox_);
  couponClip_ = nullptr;
  header_ = buildHeader();
  headerBox_->pack_start(*header_, false, false);
  headerBox_->show_all();
  // On the first build there is no old block: from is -1, and the coupons appear at their full
  // height with no glide.
  if (from >= 0 && width > 1) glideCoupons(from, width);
  layoutHeader();
}

void MenuPage::glideCoupons(double from, int width) {
  // The target is the natural height of the new content at the old width.
  int minH = 0, to = 0;
  couponClip_->get_child()->get_preferred_height_for_width(width, minH, to);
  const auto duration = KvMotion::of(std::chrono::milliseconds(220));
  // A change of less than one pixel, or a duration of zero, leaves the block at its natural height
  // at once.
  if (std::abs(to - from) < 1 || duration.count() == 0) return;
  auto* clip = couponClip_;
  auto at = [this, clip, from, to](double t) {
    // From 48 to 148, t = 0.5 gives 98. layoutHeader() runs at each step because the header's
    // natural height changes with the block.
    couponHeight_ = from + (to - from) * t;
    clip->set_size_request(-1, static_cast<int>(std::lround(couponHeight_)));
    layoutHeader();
  };
  // During the glide the size request sets the height, so the natural height must not be passed
  // on. at(0) then puts the block at its old height before the first frame, which avoids a jump to
  // the full size.
  clip->set_propagate_natural_height(false);
  at(0);
  couponGlide_.start(*this, duration, at, [this, clip] {
    // -1 marks that no glide is running. The clip goes back to its natural height, so later
    // changes of the content are followed again.
    couponHeight_ = -1;
    clip->set_size_request(-1, -1);
    clip->set_propagate_natural_height(true);
    layoutHeader();
  });
}

std::string MenuPage::headerPrint() const {
  const auto& m = state_->merchant();
  // The separator keeps neighbouring fields apart: without it "ab" and "c" would read like "a" and
  // "bc". The hours notice is worked out from the clock, so a later redraw can differ with the
  // same merchant. Whatever buildHeader() shows has to be part of this text, or a change of it
  // won't reach the screen.
  std::string p = m.name + '\x1f' + shop_texts::factsLine(m) + '\x1f' + m.kitchenCamLabel + '\x1f' + m.dineInStatus +
                  '\x1f' + m.dineInLabel + '\x1f' + m.commissionPct() + '\x1f' + m.announcement + '\x1f' +
                  shop_texts::hoursNotice(m, kv_clock::now()).value_or("") + '\x1f' +
                  kv_style::paletteOf(*this).accent.css();
  // Each flag becomes the character '0' or '1' behind one separator.
  p += {'\x1f', char('0' + bool(m.kitchenCam)), char('0' + m.foodSeal), char('0' + m.busyActive),
        char('0' + state_->couponsExpanded())};
  if (const Json* q = state_->queue()) p += q->dump();
  if (const auto& t = state_->myTicket()) p += t->dump();
  for (const auto& c : state_->claimable()) p += c.dump();
  return p;
}

Gtk::Widget* MenuPage::buildHeader() {
  const auto& m = state_->merchant();
  auto* col = column(10);
  padded(*col, 16, 12);
  col->get_style_context()->add_class("shop-header");
  col->pack_start(*text(m.name, 20, KvRole::ink, 700, 1), false, false);
  auto* facts = row(4);
  facts->pack_start(*text(shop_texts::factsLine(m), 12.5, KvRole::secondary, 400, 1), true, true);
  facts->pack_start(*make<KvIcon>("chevron_right", 16, KvRole::secondary), false, false);
  col->pack_start(*tap(*facts, [this] { selectTab(1); }, "shop-facts"), false, false);
  col->pack_start(*make<KvKitchenCamChip>(m.kitchenCam, m.kitchenCamLabel, false,
                                                       [this] { openKitchenCam(); }),
                  false, false);
  auto* dine = row(6);
  const bool yes = m.dineInStatus == "yes";
  dine->pack_start(*make<KvIcon>(yes ? "restaurant" : "storefront", 16, yes ? KvRole::green : KvRole::secondary), false,
                   false);
  dine->pack_start(*text(m.dineInLabel, 12.5, yes ? KvRole::green : KvRole::secondary, 400, 1), false, false);
  col->pack_start(*dine, false, false);
  auto* pledge = make<KvLabel>("", brand::kvSans(13, {KvRole::ink}));
  // The accent colour is written into the markup as a value, so the label can't follow a theme
  // change. headerPrint() contains that colour and has the header rebuilt instead.
  pledge->set_markup("这家店在Corvane只被抽 <b><span foreground='" + kv_style::paletteOf(*this).accent.css() + "'>" +
                     m.commissionPct() + "%</span></b>,省下的抽成让在了菜价上——菜价里没有平台税。");
  pledge->set_line_wrap(true);
  pledge->align(0);
  col->pack_start(*make<KvCard>(*pledge), false, false);
  if (m.foodSeal) {
    auto* seal = row(6);
    seal->pack_start(*make<KvIcon>("verified_user", 16, KvRole::green), false, false);
    seal->pack_start(*text("商家声明:打包使用一次性食安封签,拆封即留痕(商家自述,非平台核验)", 12, KvRole::secondary), true, true);
    col->pack_start(*seal, false, false);
  }
  if (m.busyActive)
    col->pack_start(*noticeBar("schedule", "商家高峰忙碌中,出餐较慢,预计送达已相应放宽", KvRole::amber), false, false);
  if (auto hours = shop_texts::hoursNotice(m, kv_clock::now()))
    col->pack_start(*noticeBar("schedule", *hours, KvRole::amber), false, false);
  if (!m.announcement.empty())
    col->pack_start(*noticeBar("campaign", m.announcement, KvRole::secondary, KvRole::raised, KvRole::ink), false, false);
  // The card needs a queue that is enabled and has table types; queueCard() returns null without
  // the latter, and nothing is added.
  if (const Json* q = state_->queue(); q && lenient::flag(*q, "enabled"))
    if (auto* card = queueCard(*q)) col->pack_start(*card, false, false);
  col->pack_start(*couponSection(), false, false);
  return col;
}

Gtk::Widget* MenuPage::couponSection() {
  auto* col = column(6);
  col->get_style_context()->add_class("shop-coupons");
  const auto& list = state_->claimable();
  // Folded, one coupon is shown. With 3 in the list that is one row and the toggle, and unfolded
  // three rows and the toggle. With a single coupon there is nothing to unfold, so the toggle is
  // left out.
  const size_t shown = state_->couponsExpanded() ? list.size() : std::min<size_t>(1, list.size());
  for (size_t i = 0; i < shown; ++i) col->pack_start(*couponRow(list[i]), false, false);
  if (list.size() >= 2) {
    auto* t = row(4);
    t->pack_start(*text(shop_texts::moreCouponsText(list.size(), state_->couponsExpanded()), 12, KvRole::secondary, 400, 1),
                  false, false);
    t->pack_start(*make<KvIcon>(state_->couponsExpanded() ? "expand_less" : "expand_more", 16, KvRole::secondary), false,
                  false);
    auto* toggle = tap(*t, [this] { state_->toggleCoupons(); }, "shop-coupons-toggle");
    toggle->set_halign(Gtk::ALIGN_CENTER);
    col->pack_start(*toggle, false, false);
  }
  // The block is wrapped even when it has no coupons, as glideCoupons() needs a clip to work on
  // when the last coupon goes.
  couponClip_ = clipOf(*col);
  couponClip_->set_propagate_natural_height(true);
  return couponClip_;
}

Gtk::Widget* MenuPage::couponRow(const Json& batch) {
  auto* r = row(10);
  padded(*r, 12, 8);
  r->pack_start(*money(models::yuanShort(lenient::integerOr(batch, "off_cents", 0)), 18, KvRole::amber), false,
                false);
  r->pack_start(*text(shop_texts::couponRowText(batch), 12.5, KvRole::ink, 400, 1), true, true);
  r->pack_start(*tag("领取", KvRole::accent), false, false);
  auto* box = dashedBox(*r);
  // The batch is copied into the handler: the state's list may have been replaced by the time of
  // the tap.
  return tap(*box, [this, batch] { detach(state_->claimCoupon(batch)); }, "shop-coupon-row");
}

// ---------- queue ----------

Gtk::Widget* MenuPage::queueCard(const Json& q) {
  const Json& types = lenient::list(q, "table_types");
  if (types.empty()) return nullptr;
  auto* col = column(8);
  padded(*col, 0, 0);
  auto* title = row(6);
  title->pack_start(*make<KvIcon>("groups", 18, KvRole::ink), false, false);
  title->pack_start(*text("到店排队", 14, KvRole::ink, 700, 1), false, false);
  title->pack_end(*text("买券不能插队", 11, KvRole::tertiary, 400, 1), false, false);
  col->pack_start(*title, false, false);
  // A ticket already held takes the place of the table rows, so this card offers no second one.
  if (const auto& t = state_->myTicket()) {
    col->pack_start(*myTicketRow(*t), false, false);
  } else {
    for (const auto& type : types) col->pack_start(*typeRow(type), false, false);
  }
  auto* rules = kvButton("排队规则与我的位置怎么算", "text", [this] { showQueueRules(); });
  rules->set_halign(Gtk::ALIGN_START);
  col->pack_start(*rules, false, false);
  auto* card = make<KvCard>(*col);
  card->get_style_context()->add_class("shop-queue");
  return card;
}

Gtk::Widget* MenuPage::typeRow(const Json& type) {
  auto* r = row(8);
  auto* c = column(2);
  c->pack_start(*text(shop_texts::tableTypeTitle(type), 13.5, KvRole::ink, 500, 1), false, false);
  c->pack_start(*text(shop_texts::tableTypeWait(type), 12, KvRole::secondary, 400, 1), false, false);
  r->pack_start(*c, true, true);
  if (shop_texts::tableTypeFull(type)) {
    r->pack_end(*text("号已发完", 12.5, KvRole::tertiary, 400, 1), false, false);
  } else {
    // The button exists only for a table type that still gives out numbers. It copies the type, as
    // the queue's data may be replaced while the card is shown.
    auto* take = kvButton("取号", "filled", [this, type] { detach(takeTicket(type)); });
    take->set_valign(Gtk::ALIGN_CENTER);
    take->get_style_context()->add_class("queue-take");
    r->pack_end(*take, false, false);
  }
  return r;
}

Gtk::Widget* MenuPage::myTicketRow(const Json& ticket) {
  auto* col = column(6);
  col->get_style_context()->add_class("queue-my-ticket");
  auto* head = row(10);
  head->pack_start(*make<KvLabel>(shop_texts::ticketShortNumber(lenient::textOr(ticket, "ticket_no")),
                                  brand::kvFigure(28, {KvRole::ink, 800, {}})),
                   false, false);
  head->pack_start(*text(shop_texts::ticketStatusLine(ticket), 12.5, KvRole::ink), true, true);
  col->pack_start(*head, false, false);
  const int64_t passed = lenient::integerOr(ticket, "passed_count", 0);
  // The notice and the appeal appear once the ticket has been passed over at least once; a missing
  // count reads as 0.
  if (passed >= 1) {
    auto* p = row(6);
    p->pack_start(*text("被过号 " + std::to_string(passed) + " 次,已按规则顺延 —— 号还在", 12, KvRole::amber), true, true);
    p->pack_start(*kvButton("我要申诉", "text", [this, ticket] { detach(appealQueuePass(ticket)); }), false, false);
    col->pack_start(*p, false, false);
  }
  auto* actions = row(6);
  actions->pack_start(*kvButton("这个号的完整流水", "text", [this, ticket] { detach(showTicketEvents(ticket)); }), false,
                      false);
  actions->pack_end(*kvButton("不等了", "text", [this, ticket] { detach(cancelTicket(ticket)); }), false, false);
  col->pack_start(*actions, false, false);
  return col;
}

// The parameter is taken by value so that the coroutine's frame owns it. The tap's handler, which
// holds the original, may be gone with its widget before the first wait ends. The other coroutines
// that receive a ticket or a dish do the same.
Task<void> MenuPage::takeTicket(Json type) {
  const WeakGuard alive = life_.guard();
  Task<bool> signIn = ctx_.dest().account.ensureSignedIn(ctx_);
  const bool ok = co_await signIn;
  // The page can be destroyed while it waits. The guard lives in the frame, so it can be asked
  // without touching the page, and it has to be asked before any member is used again.
  if (!ok || !alive) co_return;
  // A type without seat limits is offered as 1 to 4.
  const int64_t lo = lenient::integerOr(type, "seats_min", 1);
  const int64_t hi = lenient::integerOr(type, "seats_max", 4);
  Returns<int64_t> result;
  // The chips and the button outlive this stretch of code, so the chosen size is shared between
  // them. It starts at the smallest party the table takes.
  auto n = std::make_shared<int64_t>(lo);
  auto* sheet = column(12);
  padded(*sheet, 20, 16);
  sheet->get_style_context()->add_class("party-size-sheet");
  // The sheet's content is drawn by a function that a chip can run again. That moves the selected
  // mark and the number on the button to the new size.
  auto build = std::make_shared<std::function<void()>>();
  *build = [sheet, n, lo, hi, result, build, alive, name = lenient::textOr(type, "name")] {
    kvClear(*sheet);
    sheet->pack_start(*text("几位用餐", 17, KvRole::ink, 700, 1), false, false);
    sheet->pack_start(*text("人数决定排哪条队 —— " + name + "坐 " + std::to_string(lo) + "-" + std::to_string(hi) + " 位",
                            12.5, KvRole::secondary),
                      false, false);
    auto* wrap = make<Gtk::FlowBox>();
    wrap->set_selection_mode(Gtk::SELECTION_NONE);
    for (int64_t k = lo; k <= hi; ++k) {
      KvChipOpts o;
      o.selected = k == *n;
      std::weak_ptr<std::function<void()>> again = build;
      o.onTap = [n, k, again, alive] {
        *n = k;
        // The chip is rebuilt with the sheet: not inside its own tap.
        idle::once(alive, [again] {
          if (auto b = again.lock()) (*b)();
        });
      };
      wrap->add(*make<KvChip>(std::to_string(k) + " 位", o));
    }
    sheet->pack_start(*wrap, false, false);
    // Reads the size when it is clicked and closes the sheet with it.
    auto* go = kvButton("取号(" + std::to_string(*n) + " 位)", "filled", [result, n] { result.close(*n); });
    go->get_style_context()->add_class("party-size-take");
    sheet->pack_start(*go, false, false);
    sheet->pack_start(*text("取号免费。买券、会员都不会让你排在前面。", 11, KvRole::tertiary), false, false);
    sheet->show_all();
  };
  (*build)();
  Task<std::optional<int64_t>> asked = responsive::kvShowSheet<int64_t>(*this, result, [sheet] { return sheet; });
  auto size = co_await asked;
  build.reset();
  // No size means the sheet was dismissed, and no number is taken.
  if (!size || !alive) co_return;
  Task<void> take = state_->takeTicket(*size);
  co_await take;
}

Task<void> MenuPage::cancelTicket(Json ticket) {
  const WeakGuard alive = life_.guard();
  Returns<bool> result;
  auto* body = text("取消之后这个号就作废了,重新取号要排到队尾。", 13.5, KvRole::ink);
  auto* dialog = make<KvDialog>(text("不等了?", 17, KvRole::ink, 700, 1), *body,
                                std::vector<Gtk::Widget*>{kvButton("再等等", "text", [result] { result.close(false); }),
                                                          kvButton("取消排队", "filled", [result] { result.close(true); })});
  auto* host = overlay::of(*this);
  if (!host) co_return;
  Task<std::optional<bool>> asked = host->showDialog(dialog, result);
  auto answer = co_await asked;
  // Three ways to stop: the dialog was dismissed, the user chose to go on waiting, or the page has
  // gone. The ticket is cancelled only after a plain yes.
  if (!answer || !*answer || !alive) co_return;
  Task<void> cancel = state_->cancelTicket(ticket);
  co_await cancel;
}

Task<void> MenuPage::showTicketEvents(Json ticket) {
  const WeakGuard alive = life_.guard();
  const std::string no = lenient::textOr(ticket, "ticket_no");
  Task<std::optional<std::vector<Json>>> call = state_->ticketEvents(no);
  // The events are fetched before anything opens, so the sheet appears complete. Without a result
  // the method ends and no sheet is shown.
  auto events = co_await call;
  if (!events || !alive) co_return;
  auto* sheet = column(10);
  padded(*sheet, 20, 16);
  sheet->get_style_context()->add_class("ticket-history");
  sheet->pack_start(*text(no + " 的完整流水", 17, KvRole::ink, 700, 1), false, false);
  sheet->pack_start(*text("这个号被谁、在什么时候动过,一条不落", 12.5, KvRole::secondary), false, false);
  for (const auto& e : *events) {
    auto* r = row(12);
    auto* time = text(shop_texts::queueEventTime(lenient::textOr(e, "at")), 12.5, KvRole::secondary, 400, 1);
    // A fixed width for the times lets the texts beside them start at the same edge.
    time->set_size_request(44, -1);
    time->set_valign(Gtk::ALIGN_START);
    r->pack_start(*time, false, false);
    auto* c = column(2);
    c->pack_start(*text(shop_texts::queueEventLabel(lenient::textOr(e, "action")), 13.5, KvRole::ink, 500, 1), false,
                  false);
    const std::string detail = lenient::textOr(e, "detail");
    if (!detail.empty()) c->pack_start(*text(detail, 12, KvRole::secondary), false, false);
    r->pack_start(*c, true, true);
    sheet->pack_start(*r, false, false);
  }
  sheet->show_all();
  Task<void> shown = responsive::kvShowSheet(*this, [sheet] { return sheet; });
  co_await shown;
}

Task<void> MenuPage::appealQueuePass(Json ticket) {
  const WeakGuard alive = life_.guard();
  Task<std::optional<std::string>> asked = appeal_prompt::askAppealReason(
      ctx_, "说说当时的情况:你在哪、有没有听到叫号、店员有没有联系你",
      "平台会查这个号的完整流水。判成立且这条队还在的话,位置会还给你;队已经散了就还不回来了,那时候这次判决会计入商家的排队记录。",
      "申诉这次过号");
  auto reason = co_await asked;
  // Without a reason nothing is sent.
  if (!reason || !alive) co_return;
  Task<void> appeal = state_->appealPass(ticket, *reason);
  co_await appeal;
}

void MenuPage::showQueueRules() {
  // A copy, so the sheet is filled from one state of the queue. With no queue an empty object
  // stands in, and each lookup below falls back to its default.
  const Json q = state_->queue() ? *state_->queue() : Json::object();
  auto* sheet = column(12);
  padded(*sheet, 20, 16);
  sheet->get_style_context()->add_class("queue-rules");
  sheet->pack_start(*text("排队规则", 17, KvRole::ink, 700, 1), false, false);
  auto rule = [&](const std::string& title, const std::string& body) {
    auto* c = column(4);
    c->pack_start(*text(title, 14, KvRole::ink, 700, 1), false, false);
    c->pack_start(*text(body, 12.5, KvRole::secondary), false, false);
    sheet->pack_start(*c, false, false);
  };
  rule("不卖插队权", lenient::textOr(q, "no_priority"));
  rule("过号怎么算", lenient::textOr(lenient::map(q, "rules"), "text"));
  rule("等待时间怎么估", lenient::textOr(q, "wait_basis"));
  sheet->pack_start(*text("完整口径公开在Corvane透明中心,任何人都能查。", 11, KvRole::tertiary), false, false);
  sheet->show_all();
  // Nothing depends on when this sheet closes, so its task is detached and the method returns at
  // once.
  detach(responsive::kvShowSheet(*this, [sheet] { return sheet; }));
}

// ---------- menu tab ----------

Gtk::Widget* MenuPage::buildMenuTab() {
  auto* r = row(0);
  auto* railScroll = make<Gtk::ScrolledWindow>();
  railScroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  railScroll->set_size_request(92, -1);
  railBox_ = column(0);
  railBox_->get_style_context()->add_class("shop-rail");
  railBox_->override_background_color(Gdk::RGBA(kv_style::paletteOf(*this).raised.css()));
  railScroll->add(*railBox_);
  r->pack_start(*railScroll, false, false);
  // Starts with no rows. redrawMenu() hands the list its keys, and the list calls dishRow() for
  // the rows it needs.
  dishList_ = make<lazy_list::LazyList>(0, [this](size_t i) { return dishRow(i); }, 96);
  dishList_->get_style_context()->add_class("shop-dishes");
  dishList_->set_hexpand(true);
  dishList_->signal_scroll_event().connect(
      [this](GdkEventScroll* e) {
        const double dy = scrollDelta(e);
        // Scrolling up goes to the list until it stands at its top. After that, and for scrolling
        // down, the header is asked first, and the list moves when onScroll() returns false.
        if (dy < 0 && dishList_->scrollOffset() > 0) return false;
        return onScroll(dy);
      },
      false);
  r->pack_start(*dishList_, true, true);
  return r;
}

void MenuPage::redrawMenu() {
  if (!railBox_ || !dishList_) return;
  const auto cats = state_->categories();
  const auto at = std::find(cats.begin(), cats.end(), state_->category());
  // -1 when the selected category isn't among the names; no cell is then marked.
  const int on = at == cats.end() ? -1 : static_cast<int>(at - cats.begin());
  if (cats != railNames_) {
    // Other categories: the rail anew.
    kvClear(*railBox_);
    // railCell() reads both the names and the selected index, so they are set before the first
    // cell is built.
    railNames_ = cats;
    railOn_ = on;
    // Each cell in a slot of its own: a cell built again leaves the rail's order alone.
    for (size_t i = 0; i < cats.size(); ++i) {
      auto* slot = make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
      slot->pack_start(*railCell(i), false, false);
      railBox_->pack_start(*slot, false, false);
    }
    railBox_->show_all();
  } else {
    // Another one selected: only the cell it leaves and the one it takes.
    const auto slots = railBox_->get_children();
    // The slots stay where they are and only their content is replaced. railCell() marks the cell
    // whose index equals railOn_.
    kvReselect(railOn_, on, cats.size(), [this, &slots](size_t i) {
      auto* slot = static_cast<Gtk::Box*>(slots.at(i));
      kvClear(*slot);
      auto* cell = railCell(i);
      slot->pack_start(*cell, false, false);
      cell->show_all();
    });
  }
  const auto dishes = state_->dishesOf(state_->category());
  const bool frequent = state_->showsFrequent();
  // Rows by dish: a row whose dish and count are unchanged keeps its widget.
  std::vector<lazy_list::RowKey> rows;
  rows.reserve(dishes.size() + 1);
  // The usual dishes form one row under a fixed key. Its hash covers what the tiles show, so a
  // changed price of one of them rebuilds the whole row.
  if (frequent) rows.push_back({"frequent", std::hash<std::string>{}(frequentPrint())});
  // The last dish has no divider below it, so being last is part of its print. When a dish is
  // added after it, the former last row is rebuilt too and gets its divider.
  for (size_t i = 0; i < dishes.size(); ++i)
    rows.push_back({std::to_string(dishes[i]->id), std::hash<std::string>{}(dishPrint(*dishes[i], i + 1 == dishes.size()))});
  if (listCategory_ != state_->category()) {
    // Another category starts at its top: the old rows go first, so the new ones are
    // built once, where they show.
    listCategory_ = state_->category();
    dishList_->setKeyedRows({});
    dishList_->scrollToOffset(0);
  }
  dishList_->setKeyedRows(std::move(rows));
}

Gtk::Widget* MenuPage::railCell(size_t i) {
  const std::string& name = railNames_.at(i);
  const bool on = static_cast<int>(i) == railOn_;
  auto* l = text(name, 13, on ? KvRole::ink : KvRole::secondary, on ? 700 : 400, 2);
  padded(*l, 12, 14);
  auto* cell = row(0);
  if (on) {
    auto* mark = make<KvCanvas>(3, 18, [](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h, const KvColors& p) {
      cairo_t* c = cr->cobj();
      brand_paint::setColor(c, p.accent);
      cairo_rectangle(c, 0, 0, w, h);
      cairo_fill(c);
    });
    mark->set_valign(Gtk::ALIGN_CENTER);
    cell->pack_start(*mark, false, false);
    cell->override_background_color(Gdk::RGBA(kv_style::paletteOf(*this).page.css()));
  }
  cell->pack_start(*l, true, true);
  // The handler holds its own copy of the name, because the reference above points into
  // railNames_, which a new set of categories replaces.
  return tap(*cell, [this, name] { state_->selectCategory(name); }, on ? "rail-on" : "rail-item");
}

// What a dish row shows, as text: a change of any of it rebuilds the row.
std::string MenuPage::dishPrint(const models::Dish& d, bool last) const {
  // The count is part of the print since the stepper and the badge show it: adding one portion
  // rebuilds this dish's row and leaves its neighbours.
  return dishFacts(d) + '\x1f' + std::to_string(state_->qtyOf(d)) + (last ? "\x1flast" : "");
}

// The dish as the menu shows it, its count in the cart aside.
std::string MenuPage::dishFacts(const models::Dish& d) {
  // Anything dishRow() or frequentRow() shows of a dish must appear in this text. A field left out
  // would change in the data while the row kept its old widget.
  std::string p = d.name + '\x1f' + d.imageUrl + '\x1f' + d.description + '\x1f' + shop_texts::comboLine(d);
  if (const auto off = shop_texts::offReason(d)) p += '\x1f' + off->first + '\x1f' + off->second;
  for (const auto& b : d.badges) p += '\x1f' + b;
  for (int64_t v : std::initializer_list<int64_t>{d.effectivePriceCents(), d.priceCents, d.comboOriginalCents,
                                                  d.comboSaveCents(), d.monthlySales, d.stock})
    p += '\x1f' + std::to_string(v);
  p += {'\x1f', char('0' + d.isAlcohol), char('0' + d.hasOptions()), char('0' + d.flashActive())};
  return p;
}

std::string MenuPage::frequentPrint() const {
  // The cart's counts are absent here because the tiles don't show them, so adding a portion
  // leaves the row as it is.
  std::string p;
  for (const auto& d : state_->frequent()) p += dishFacts(d) + '\x1e';
  return p;
}

Gtk::Widget* MenuPage::dishRow(size_t index) {
  // A row is built for the key at its place: the state may have moved on since the keys
  // were set (the list can build rows before the next redraw hands it new keys).
  const auto& keys = dishList_->keyedRows();
  // The list may ask for a place its current keys no longer have. It gets an empty box, and the
  // next set of keys sorts it out.
  if (index >= keys.size()) return make<Gtk::Box>();
  if (keys[index].key == "frequent") {
    auto* w = frequentRow();
    w->show_all();
    return w;
  }
  const auto dishes = state_->dishesOf(state_->category());
  // The dish is looked up by the id in the key, not by its position, since the usual dishes may
  // take the first row and shift the rest. A dish that has left the category gives an empty box.
  const auto found = std::find_if(dishes.begin(), dishes.end(),
                                  [&](const models::Dish* x) { return std::to_string(x->id) == keys[index].key; });
  if (found == dishes.end()) return make<Gtk::Box>();
  const bool lastRow = index + 1 == keys.size();
  // Copied because the handlers below keep the dish, while the pointer leads into data that a
  // reload can replace.
  const models::Dish d = **found;
  const auto off = shop_texts::offReason(d);
  auto* r = row(10);
  padded(*r, 12, 10);
  auto* img = make<KvImage>(d.imageUrl.empty() ? "" : api_.resolveUrl(d.imageUrl), d.name, 64);
  img->set_valign(Gtk::ALIGN_START);
  if (off) img->set_opacity(0.45);
  r->pack_start(*img, false, false);
  auto* col = column(4);
  auto* name = row(6);
  name->pack_start(*text(d.name, 14.5, off ? KvRole::secondary : KvRole::ink, 600, 1), false, false);
  if (d.isAlcohol) name->pack_start(*tag("酒", KvRole::amber), false, false);
  if (off) name->pack_start(*tag(off->first, KvRole::secondary, true), false, false);
  col->pack_start(*name, false, false);
  // The second line holds one text: the reason a dish is off, else what the combo contains, else
  // the description.
  std::string second = off ? off->second : shop_texts::comboLine(d);
  if (!off && second.empty()) second = d.description;
  if (!second.empty()) col->pack_start(*text(second, 12, KvRole::secondary, 400, 1), false, false);
  // A dish that is off has no price, chips or control, but its row still opens the dish's page.
  if (!off) {
    std::vector<std::pair<std::string, bool>> chips;
    for (const auto& b : d.badges) chips.emplace_back(b, shop_texts::allergenBadge(b));
    if (d.monthlySales > 0) chips.emplace_back("月售 " + std::to_string(d.monthlySales), false);
    if (!chips.empty()) {
      auto* wrap = row(4);
      for (const auto& [t, red] : chips) wrap->pack_start(*tag(t, red ? KvRole::red : KvRole::tertiary), false, false);
      col->pack_start(*wrap, false, false);
    }
    auto* price = row(6);
    price->pack_start(*money(yuanOf(d.effectivePriceCents()), 16, KvRole::ink), false, false);
    if (d.hasOptions()) price->pack_start(*text(" 起", 11, KvRole::secondary, 400, 1), false, false);
    // During a flash sale the price in front is already the lowered one, and the regular price
    // stands struck through beside it.
    if (d.flashActive()) {
      price->pack_start(*struck(yuanOf(d.priceCents), 11.5), false, false);
      price->pack_start(*tag("限时", KvRole::amber, true), false, false);
    }
    if (d.comboSaveCents() > 0) {
      price->pack_start(*struck(yuanOf(d.comboOriginalCents), 11.5), false, false);
      price->pack_start(*tag("省" + yuanOf(d.comboSaveCents()), KvRole::green, true), false, false);
    }
    auto* control = stepperOrSpec(d);
    // The row opens the dish on a release that reaches it: a tap on the control ends here.
    control->signal_button_release_event().connect([](GdkEventButton*) { return true; });
    price->pack_end(*control, false, false);
    col->pack_start(*price, false, false);
  }
  r->pack_start(*col, true, true);
  auto* cell = column(0);
  cell->pack_start(*rowTap(*r, [this, d] { detach(openDish(d)); }, "dish-row"), false, false);
  if (!lastRow) cell->pack_start(*kvDivider(), false, false);
  cell->show_all();
  return cell;
}

Gtk::Widget* MenuPage::stepperOrSpec(const models::Dish& d) {
  const int64_t q = state_->qtyOf(d);
  // A dish with options can't be added from the list, since its choices have to be picked first.
  // It gets a button that opens its page, with a badge for the portions already in the cart.
  if (d.hasOptions()) {
    auto* over = make<Gtk::Overlay>();
    auto* spec = tag("选规格", KvRole::accent);
    spec->set_margin_top(6);
    spec->set_margin_end(6);
    over->add(*tap(*spec, [this, d] { detach(openDish(d)); }, "dish-spec"));
    // The badge shows the count to the eye alone, so the accessible name repeats it in words.
    over->get_accessible()->set_name(q > 0 ? "选规格,已加 " + std::to_string(q) + " 份" : "选规格");
    auto* badgeSlot = make<Gtk::Box>();
    badgeSlot->pack_start(*countBadge(q), false, false);
    auto* badge = make<KvPopBadge>(q > 0, *badgeSlot);
    badge->set_halign(Gtk::ALIGN_END);
    badge->set_valign(Gtk::ALIGN_START);
    over->add_overlay(*badge);
    over->set_overlay_pass_through(*badge, true);
    return over;
  }
  auto* stepper = make<KvStepper>(
      static_cast<int>(q),
      [this, d] {
        // The limit is tested against the cart at the moment of the tap, not against the count the
        // stepper was built with.
        if (state_->qtyOf(d) < d.stock) state_->changeQuantity(d, 1);
      },
      [this, d] { state_->changeQuantity(d, -1); });
  stepper->get_style_context()->add_class("dish-stepper");
  return stepper;
}

Gtk::Widget* MenuPage::frequentRow() {
  auto* col = column(6);
  padded(*col, 12, 8);
  col->get_style_context()->add_class("shop-frequent");
  auto* head = row(4);
  head->pack_start(*make<KvIcon>("replay", 16, KvRole::secondary), false, false);
  head->pack_start(*text("我常买", 13, KvRole::ink, 600, 1), false, false);
  col->pack_start(*head, false, false);
  auto* tiles = row(10);
  for (const auto& d : state_->frequent()) {
    const auto off = shop_texts::offReason(d);
    auto* tile = column(4);
    auto* over = make<Gtk::Overlay>();
    auto* img = make<KvImage>(d.imageUrl.empty() ? "" : api_.resolveUrl(d.imageUrl), d.name, 72);
    if (off) img->set_opacity(0.45);
    over->add(*img);
    if (!off) {
      auto* plus = make<KvIcon>("add_circle", 22, KvRole::accent);
      auto* mini = tap(*plus, [this, d] {
        // When the state doesn't take the dish directly, the dish's page opens so the user can
        // settle it there.
        if (!state_->changeQuantity(d, 1)) detach(openDish(d));
      }, "mini-add");
      mini->get_accessible()->set_name("加一份");
      mini->set_halign(Gtk::ALIGN_END);
      mini->set_valign(Gtk::ALIGN_END);
      over->add_overlay(*mini);
    }
    tile->pack_start(*over, false, false);
    tile->pack_start(*text(d.name, 12, KvRole::ink, 400, 1), false, false);
    if (off) {
      tile->pack_start(*text(off->first, 11.5, KvRole::secondary, 400, 1), false, false);
    } else {
      tile->pack_start(*money(yuanOf(d.effectivePriceCents()), 12.5), false, false);
    }
    tile->set_size_request(76, -1);
    tiles->pack_start(*rowTap(*tile, [this, d] { detach(openDish(d)); }, "frequent-tile"), false, false);
  }
  auto* scroll = make<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  scroll->set_propagate_natural_height(true);
  scroll->add(*tiles);
  col->pack_start(*scroll, false, false);
  col->pack_start(*kvDivider(), false, false);
  return col;
}

Task<void> MenuPage::openDish(models::Dish dish) {
  const WeakGuard alive = life_.guard();
  navigator::Navigator* nav = navigator::of(*this);
  if (!nav) co_return;
  Returns<DishPick> result;
  // The page is told how many portions the cart holds. With a stock of 5 and 2 in the cart it
  // allows up to 3 more.
  auto* page = make<DishDetailPage>(api_, state_->merchant(), dish, state_->qtyOf(dish),
                                    [this, alive, dish] {
                                      // The dish page can still call this when the menu has gone,
                                      // hence the guard. The address is that of the handler's own
                                      // copy of the dish.
                                      if (alive) shareShop(&dish);
                                    },
                                    false, result);
  Task<std::optional<DishPick>> pushed = nav->push(page, result);
  auto pick = co_await pushed;
  if (!pick || !alive) co_return;
  // Reached only with a pick; leaving the page by its back button adds nothing. The pick's note is
  // not passed on: with group mode off, as here, it is always empty.
  state_->addPick(dish, pick->choices, pick->quantity);
}

// ---------- cart sheet and checkout ----------

void MenuPage::openCartSheet() {
  // cartSheet_ also serves as the mark that a sheet is open, so a second tap doesn't stack another
  // one.
  if (state_->cart().empty() || cartSheet_) return;
  auto* sheet = column(0);
  sheet->get_style_context()->add_class("shop-cart-sheet");
  cartSheet_ = sheet;
  fillCartSheet(*sheet);
  const WeakGuard alive = life_.guard();
  // The page, the guard and the sheet are parameters, not captures. A coroutine copies its
  // parameters into its frame, but the captures stay in the lambda object, which is destroyed at
  // the end of this statement while the sheet is still open.
  detach([](MenuPage* self, WeakGuard alive, Gtk::Box* sheet) -> Task<void> {
    Task<void> shown = responsive::kvShowSheet(*self, [sheet] { return sheet; });
    co_await shown;
    // Clearing the pointer allows the sheet to be opened again and keeps redraw() from filling a
    // closed one.
    if (alive) self->cartSheet_ = nullptr;
  }(this, alive, sheet));
}

void MenuPage::fillCartSheet(Gtk::Box& sheet) {
  // When the last line is removed the sheet closes instead of showing an empty list.
  // openCartSheet() then resets its pointer once the closing is through.
  if (state_->cart().empty()) {
    overlay::Host::close(sheet);
    return;
  }
  kvClear(sheet);
  auto* head = row(8);
  padded(*head, 16, 10);
  head->pack_start(*text("已选 " + std::to_string(state_->totalCount()) + " 件", 15, KvRole::ink, 700, 1), true, true);
  auto* clearRow = row(4);
  clearRow->pack_start(*make<KvIcon>("delete_outline", 16, KvRole::secondary), false, false);
  clearRow->pack_start(*text("清空", 13, KvRole::secondary, 400, 1), false, false);
  Gtk::Box* sheetPtr = &sheet;
  head->pack_end(*tap(*clearRow, [this, sheetPtr] {
    overlay::Host::close(*sheetPtr);
    state_->clearCart();
  }, "cart-clear"), false, false);
  sheet.pack_start(*head, false, false);
  sheet.pack_start(*kvDivider(), false, false);
  const auto& cart = state_->cart();
  for (size_t i = 0; i < cart.size(); ++i) {
    const auto& l = cart[i];
    std::string title = l.dish.name;
    if (!l.choices.empty()) {
      title += "(";
      // Two choices give 牛肉面(大份+加蛋); a line without choices keeps the bare name.
      for (size_t k = 0; k < l.choices.size(); ++k) title += (k ? "+" : "") + l.choices[k];
      title += ")";
    }
    auto* r = row(8);
    padded(*r, 16, 6);
    auto* c = column(2);
    c->pack_start(*text(title, 13.5, KvRole::ink, 500, 1), false, false);
    // The line's price covers its whole quantity: 1850 for one makes 3700 for two.
    c->pack_start(*money(yuanOf(l.unitCents() * l.quantity), 12.5, KvRole::secondary), false, false);
    r->pack_start(*c, true, true);
    KvIconButtonOpts minusOpts;
    minusOpts.tooltip = "减少";
    // The handlers name the line by its place in the cart, which holds only for the cart as it was
    // drawn. A change has to be followed by a refill, which redraw() does.
    r->pack_start(*make<KvIconButton>("remove_circle_outline", [this, i] { state_->changeLine(i, -1); }, minusOpts),
                  false, false);
    auto* q = text(std::to_string(l.quantity), 14, KvRole::ink, 600, 1);
    q->set_valign(Gtk::ALIGN_CENTER);
    r->pack_start(*q, false, false);
    KvIconButtonOpts plusOpts;
    plusOpts.tooltip = "增加";
    plusOpts.color = KvRole::accent;
    auto* plus = make<KvIconButton>("add_circle", [this, i] { state_->changeLine(i, 1); }, plusOpts);
    // The stock is compared with the dish's count in the cart, not with this line's quantity,
    // because the same dish with other choices can stand on another line.
    plus->set_sensitive(state_->qtyOf(l.dish) < l.dish.stock);
    r->pack_start(*plus, false, false);
    r->get_style_context()->add_class("cart-line");
    sheet.pack_start(*r, false, false);
  }
  sheet.show_all();
}

Task<void> MenuPage::checkout() {
  const WeakGuard alive = life_.guard();
  Task<bool> signIn = ctx_.dest().account.ensureSignedIn(ctx_);
  const bool ok = co_await signIn;
  if (!ok || !alive) co_return;
  // Shop and cart are read after the sign-in, so a change made during the wait goes along.
  ctx_.dest().checkout.open(ctx_, state_->merchant(), state_->cart(), "");
}

Task<void> MenuPage::toggleFavorite() {
  const WeakGuard alive = life_.guard();
  Task<bool> signIn = ctx_.dest().account.ensureSignedIn(ctx_);
  const bool ok = co_await signIn;
  if (!ok || !alive) co_return;
  Task<std::optional<std::string>> call = state_->toggleFavorite();
  auto couponText = co_await call;
  // A text comes back only when there is a coupon to tell of. Without one the method ends here;
  // the heart is drawn by redraw() and needs nothing from this place.
  if (!couponText || !alive) co_return;
  overlay::Host* host = overlay::of(*this);
  if (!host) co_return;
  overlay::SnackOptions o;
  o.persist = true;
  o.actionLabel = "看券包";
  // The bar belongs to the overlay host and may still be up when the page has gone. The handler
  // therefore has a copy of the context and asks the guard first.
  o.onAction = [ctx = ctx_, alive] {
    if (alive) ctx.dest().checkoutPages.coupons(ctx);
  };
  host->showSnackbar(*couponText, o);
}

// ---------- sharing, group cart, kitchen camera ----------

void MenuPage::shareShop(const models::Dish* lead) {
  // The dish a share was started from leads the list, if there is one. The pointer is used in this
  // call and not handed to the detached task, so it may point to a dish that lives no longer than
  // the call.
  const auto lines = state_->shareDishes(lead);
  std::vector<Destinations::ShareDish> dishes;
  for (const auto& l : lines) dishes.push_back({l.from, l.name, l.priceCents});
  detach(ctx_.dest().profile.shareShop(ctx_, state_->merchant(), std::move(dishes)));
}

Task<void> MenuPage::groupCart() {
  const WeakGuard alive = life_.guard();
  Task<bool> signIn = ctx_.dest().account.ensureSignedIn(ctx_);
  const bool ok = co_await signIn;
  if (!ok || !alive) co_return;
  // Both tiles close the sheet through the same handle, and the word they send says which one was
  // tapped. A dismissed sheet gives no word and ends the method.
  Returns<std::string> choice;
  auto* sheet = column(0);
  sheet->get_style_context()->add_class("group-cart-sheet");
  KvListTileOpts open;
  open.icon = "group_add";
  open.subtitle = "生成拼单码,大家各自加菜,你一次性支付";
  open.onTap = [choice] { choice.close("open"); };
  sheet->pack_start(*make<KvListTile>("发起拼单", open), false, false);
  KvListTileOpts join;
  join.icon = "pin";
  join.onTap = [choice] { choice.close("join"); };
  sheet->pack_start(*make<KvListTile>("输码加入拼单", join), false, false);
  sheet->show_all();
  Task<std::optional<std::string>> asked = responsive::kvShowSheet<std::string>(*this, choice, [sheet] { return sheet; });
  auto picked = co_await asked;
  if (!picked || !alive) co_return;
  // Stays empty when a group order is opened; only joining asks for a code.
  std::string code;
  if (*picked == "join") {
    Returns<std::string> typed;
    auto* field = make<KvField>("");
    field->set_max_length(6);
    // The purpose is a hint for the on-screen keyboard and doesn't limit what can be typed,
    // whereas the length is limited to 6.
    field->set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
    // Enter sends the text just as the join button does. The cancel button closes the dialog
    // without a value, which ends the method below.
    field->signal_activate().connect([typed, field] { typed.close(field->get_text()); });
    auto* dialog = make<KvDialog>(text("输入 6 位拼单码", 17, KvRole::ink, 700, 1), *field,
                                  std::vector<Gtk::Widget*>{
                                      kvButton("取消", "text", [field] { overlay::Host::close(*field); }),
                                      kvButton("加入", "filled", [typed, field] { typed.close(field->get_text()); })});
    dialog->get_style_context()->add_class("group-join-dialog");
    auto* host = overlay::of(*this);
    if (!host) co_return;
    field->grab_focus();
    Task<std::optional<std::string>> entered = host->showDialog(dialog, typed);
    auto raw = co_await entered;
    if (!raw || !alive) co_return;
    // Trimmed in place like the dish note, then copied and freed. A code of spaces alone counts as
    // none, and no request is made.
    gchar* t = g_strstrip(g_strdup(raw->c_str()));
    code = t;
    g_free(t);
    if (code.empty()) co_return;
  }
  Task<std::optional<GroupCartTarget>> call = state_->groupCart(*picked == "join", code);
  auto target = co_await call;
  if (!target || !alive) co_return;
  // Opens with the shop the answer names, which for a code typed in need not be the one on this
  // page.
  ctx_.dest().groupCart.open(ctx_, target->merchant, target->code);
}

void MenuPage::openKitchenCam() {
  const auto m = state_->merchant();
  // The loader keeps the client and the id instead of this page, so it doesn't depend on the
  // page's life. The client itself has to outlive the camera page.
  ApiClient* api = &api_;
  const int64_t id = m.id;
  detach(ctx_.push(KitchenCamPage(
                  m.name, [api, id]() { return api->kitchenCamOf(id); },
                  [](const std::string& url) -> Gtk::Widget* { return make<KitchenCamPlayer>(url); })));
}

Gtk::Widget* MenuPage::infoTab() {
  info_ = shop_info_tab::build(ctx_, state_->merchant(), state_->opener().distanceM, [this] { selectTab(1); });
  info_->signal_scroll_event().connect(
      [this](GdkEventScroll* e) {
        const double dy = scrollDelta(e);
        // The same rule as for the dish list: scrolling up moves the tab's own content until it is
        // at its top, and then brings the header back.
        if (dy < 0 && info_->get_vadjustment()->get_value() > 0) return false;
        return onScroll(dy);
      },
      false);
  return info_;
}
