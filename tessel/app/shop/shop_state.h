// The shop page's state, shared by its menu, frame, cart bar, coupons, queue, sharing
// and info tab: the load, the cart with its server copy, the paged categories, the
// favourite flag, the claimable coupons and the dine-in queue. No GTK here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "runtime/timer.h"
#include "shared/client/loadable.h"
#include "shared/models/merchant_models.h"

class ApiClient;

// One dish line of a share card.
struct ShareLine {
  bool from = false;  // a starting price: " 起" follows it
  std::string name;
  int64_t priceCents = 0;
  bool operator==(const ShareLine&) const = default;
};

// A group cart to open: its shop and its code.
struct GroupCartTarget {
  models::Merchant merchant;
  std::string code;
};

class ShopState : public ScreenState {
 public:
  using Json = nlohmann::ordered_json;
  // Dish id → quantity, in the opener's order.
  using Reorder = std::vector<std::pair<int64_t, int64_t>>;

  static constexpr auto kSaveDelay = std::chrono::milliseconds(800);
  static constexpr auto kQueuePoll = std::chrono::seconds(15);
  static constexpr int64_t kFirstPage = 50;
  static constexpr const char* kOther = "其他";

  // `api` is the run's client; it outlives the page and every save sent at its close.
  ShopState(ApiClient& api, models::Merchant merchant, std::optional<Reorder> reorder = std::nullopt);
  ~ShopState() override;

  // Starts the load and records "view_menu". Called once by the page.
  void start();
  // The error view's retry.
  void retry();
  // The page closes: a pending save goes at once, the queue poll ends, replies are dropped.
  void close();

  // ---- what the page shows ----
  const models::Merchant& opener() const { return merchant_; }
  // The fresh copy when loaded, else the opener's.
  const models::Merchant& merchant() const { return fresh_ ? *fresh_ : merchant_; }
  bool paged() const { return merchant_.bizType == "retail"; }
  // The shop's load has ended, in its data or its error.
  bool loaded() const { return !menu_.loading() && (menu_.data() || menu_.error()); }
  std::optional<std::string> error() const;
  const std::vector<models::Dish>& dishes() const { return dishes_; }
  const std::vector<models::Dish>& frequent() const;
  const std::string& category() const { return category_; }
  bool categoryLoading() const { return categoryPage_.loading(); }
  const std::set<std::string>& loadedCategories() const { return loadedCategories_; }
  bool isFavorite() const { return isFavorite_; }

  // The rail's names; the dishes of the selected category, in menu order.
  std::vector<std::string> categories() const;
  std::vector<const models::Dish*> dishesOf(const std::string& category) const;
  // The frequent row shows above the first category.
  bool showsFrequent() const;
  // Selects a category and, in paged mode, loads it.
  void selectCategory(const std::string& name);
  Task<void> ensureCategory(std::string name);

  // ---- the cart ----
  const std::vector<models::CartLine>& cart() const { return cart_; }
  int64_t qtyOf(const models::Dish& dish) const;
  int64_t totalCents() const;
  int64_t totalCount() const;
  Json cartItems() const;
  // The menu's plus and minus. A plus on a dish with options changes nothing and answers
  // false: the caller opens the dish page.
  bool changeQuantity(const models::Dish& dish, int delta);
  // The cart sheet's minus and plus on line `index`; a line below 1 goes.
  void changeLine(size_t index, int delta);
  // A pick of the dish page, limited to the stock not yet in the cart.
  void addPick(const models::Dish& dish, const std::vector<std::string>& choices, int64_t quantity);
  void clearCart();
  // True while a save waits for its timer.
  bool savePending() const { return saveTimer_.active(); }

  // ---- favourite ----
  // Flips the flag at once and tells the server; a failure flips it back. The snackbar
  // text of a coupon the shop gave, if any.
  Task<std::optional<std::string>> toggleFavorite();

  // ---- coupons ----
  const std::vector<Json>& claimable() const;
  bool couponsExpanded() const { return couponsExpanded_; }
  void toggleCoupons();
  void loadClaimable();
  Task<void> claimCoupon(Json batch);

  // ---- dine-in queue ----
  // The shop's queue as last loaded, or none.
  const Json* queue() const { return queue_.data() ? &queue_.data()->queue : nullptr; }
  const std::optional<Json>& myTicket() const { return myTicket_; }
  bool queuePolling() const { return queueTimer_.active(); }
  Task<void> loadQueue();
  Task<void> takeTicket(int64_t partySize);
  Task<void> cancelTicket(Json ticket);
  // The events of a ticket, or none after a failure (its snackbar is sent).
  Task<std::optional<std::vector<Json>>> ticketEvents(std::string ticketNo);
  Task<void> appealPass(Json ticket, std::string reason);

  // ---- sharing and group carts ----
  std::vector<ShareLine> shareDishes(const models::Dish* lead) const;
  // Opens a new group cart ("open") or joins one by code; none after a failure (its
  // snackbar is sent) or an empty code.
  Task<std::optional<GroupCartTarget>> groupCart(bool join, std::string code);

  // A short message for the page's snackbar (4 s).
  sigc::signal<void(const std::string&)> snack;

 private:
  // What the shop's load brings: the fresh record, the first dishes, the server's
  // categories (paged shops) and whether it is a favourite.
  struct Menu {
    models::Merchant merchant;
    std::vector<models::Dish> dishes;
    std::vector<std::string> categories;
    bool favorite = false;
  };
  // The shop's queue and the user's tickets (none when signed out or when they failed).
  struct QueueReply {
    Json queue;
    std::vector<Json> tickets;
  };

  Task<void> load();
  Task<Menu> fetchMenu(ApiClient client, bool favorite);
  Task<std::vector<models::CartLine>> fetchServerCart(ApiClient client, std::vector<models::Dish> dishes);
  Task<std::vector<Json>> fetchClaimable(ApiClient client);
  Task<QueueReply> fetchQueue(ApiClient client);
  Task<void> restoreServerCart();
  Task<void> loadFrequent();
  Task<void> loadClaimableTask();
  void applyReorder();
  void scheduleCartSave();
  void flushCart();
  Task<void> sendCart();
  void syncQueuePoll();
  // A handle on the client whose calls end when the page closes: loads only. Writes the
  // user started go on root_ and only their reply is dropped when the page has gone.
  ApiClient api() const;
  void report(std::exception_ptr e);

  ApiClient& root_;
  models::Merchant merchant_;
  std::optional<Reorder> reorder_;
  // The current refresh: the shop's load and the loads that follow it share its ticket.
  Ticket ticket_;
  Loadable<Menu> menu_;
  Loadable<std::vector<models::CartLine>> serverCart_;
  Loadable<std::vector<models::Dish>> frequent_;
  Loadable<std::vector<Json>> claimable_;
  Loadable<QueueReply> queue_;
  Loadable<std::vector<models::Dish>> categoryPage_;
  std::optional<models::Merchant> fresh_;
  std::vector<models::Dish> dishes_;
  std::string category_;
  std::vector<models::CartLine> cart_;
  timer::Handle saveTimer_;
  bool putInFlight_ = false, saveQueued_ = false;
  bool couponsExpanded_ = false;
  std::set<int64_t> claiming_;
  std::optional<Json> myTicket_;
  timer::Handle queueTimer_;
  bool isFavorite_ = false;
  std::set<std::string> loadedCategories_;
  std::vector<std::string> serverCategories_;
  bool started_ = false;
};
