// The shop page: app bar with the group-cart, share and favourite actions; the shop
// header (facts, kitchen camera, dine-in, pledge, notices, queue, coupons) that scrolls
// away; the tabs 点餐 / 评价 / 商家, each scrolling its own list; and the cart bar with
// the cart sheet and checkout.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>

#include "app/shop/shop_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/tween.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvTabBar;
class KvPopBadge;
class ReviewsList;
namespace lazy_list {
class LazyList;
}

class MenuPage : public KvPageScaffold {
 public:
  MenuPage(const PageContext& ctx, const models::Merchant& merchant,
           std::optional<ShopState::Reorder> reorder = std::nullopt);
  ~MenuPage() override;

  ShopState& state() { return *state_; }
  std::shared_ptr<ShopState> stateRef() { return state_; }

  // ---- actions, as the page's controls run them ----
  void selectTab(int i);
  int tab() const { return tab_; }
  Task<void> openDish(models::Dish dish);
  void openCartSheet();
  Task<void> checkout();
  Task<void> toggleFavorite();
  Task<void> groupCart();
  void shareShop(const models::Dish* lead = nullptr);
  Task<void> takeTicket(nlohmann::ordered_json type);
  Task<void> cancelTicket(nlohmann::ordered_json ticket);
  Task<void> showTicketEvents(nlohmann::ordered_json ticket);
  Task<void> appealQueuePass(nlohmann::ordered_json ticket);
  void showQueueRules();
  void openKitchenCam();

  // ---- what tests read ----
  lazy_list::LazyList* dishList() { return dishList_; }
  Gtk::Widget* header() { return header_; }
  // The coupon block's clip, whose height glides when the block changes.
  Gtk::Widget* couponBlock() { return couponClip_; }
  // How far the header has scrolled away (0 … its height).
  double headerOffset() const { return headerOffset_; }
  void scrollHeaderBy(double dy);

 private:
  struct Parts;
  MenuPage(const PageContext& ctx, std::shared_ptr<ShopState> state, Parts& parts);
  void redraw();
  void redrawBody();
  void redrawCartBar();
  void redrawMenu();
  void redrawHeader();
  Gtk::Widget* buildHeader();
  Gtk::Widget* queueCard(const nlohmann::ordered_json& queue);
  Gtk::Widget* typeRow(const nlohmann::ordered_json& type);
  Gtk::Widget* myTicketRow(const nlohmann::ordered_json& ticket);
  Gtk::Widget* couponSection();
  Gtk::Widget* couponRow(const nlohmann::ordered_json& batch);
  Gtk::Widget* buildMenuTab();
  Gtk::Widget* railCell(size_t i);
  Gtk::Widget* dishRow(size_t index);
  std::string dishPrint(const models::Dish& d, bool last) const;
  static std::string dishFacts(const models::Dish& d);
  std::string frequentPrint() const;
  std::string headerPrint() const;
  Gtk::Widget* frequentRow();
  Gtk::Widget* stepperOrSpec(const models::Dish& d);
  Gtk::Widget* infoTab();
  void fillCartSheet(Gtk::Box& sheet);
  bool onScroll(double dy);
  void layoutHeader();
  Gtk::ScrolledWindow* clipOf(Gtk::Widget& child);
  void glideCoupons(double from, int width);

  PageContext ctx_;
  ApiClient& api_;
  std::shared_ptr<ShopState> state_;
  Parts& parts_;
  int tab_ = 0;
  // The body's parts, made once the shop has loaded.
  Gtk::Box* content_ = nullptr;
  Gtk::ScrolledWindow* headerClip_ = nullptr;
  Gtk::Widget* header_ = nullptr;
  Gtk::Box* headerBox_ = nullptr;
  KvTabBar* tabBar_ = nullptr;
  Gtk::Stack* tabs_ = nullptr;
  Gtk::Box* railBox_ = nullptr;
  lazy_list::LazyList* dishList_ = nullptr;
  ReviewsList* reviews_ = nullptr;
  Gtk::ScrolledWindow* info_ = nullptr;
  // What the rail, the dish list, the header and the cart bar were drawn from: a redraw
  // rebuilds only what moved.
  std::vector<std::string> railNames_;
  int railOn_ = -1;
  std::optional<std::string> listCategory_;
  std::string headerPrint_, cartBarPrint_;
  double headerOffset_ = 0;
  Gtk::ScrolledWindow* couponClip_ = nullptr;
  Tween couponGlide_;
  // The height the coupon block shows while it glides; -1 at its natural height.
  double couponHeight_ = -1;
  int bodyState_ = -1;
  Gtk::Box* cartSheet_ = nullptr;
  // Redraws wait for the main loop: a stepper's or a chip's tap changes the state, and a
  // redraw inside it would destroy the widget under its own handler.
  IdleRedraw redraw_{[this] { redraw(); }};
  // The header's share of the body follows the body's height once it is known.
  int bodyHeight_ = 0;
  IdleRedraw refit_{[this] { layoutHeader(); }};
  LifeToken life_;
};
