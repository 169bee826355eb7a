// The group cart's state: the server's cart as last read, kept current by a 3 s poll
// while the app is in front, the values the screen derives from it, the caller's line
// edits, unlock and the owner's checkout. No GTK here; the page draws it and opens the
// dish and checkout pages.
#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "runtime/timer.h"
#include "shared/client/api_client.h"
#include "shared/models/merchant_models.h"

struct DishPick;

namespace group_cart {

using Json = nlohmann::ordered_json;

inline constexpr auto kPollEvery = std::chrono::seconds(3);
inline constexpr const char* kEndedText = "这车拼单已结束(已下单或超 2 小时过期)";

// One person's lines, in their order.
struct PersonGroup {
  std::string uid;  // as text
  std::vector<const Json*> lines;
};

// What the cart map says beyond the lenient reader: ids compared as text, choices, notes.
namespace cart_map {
// An integer key as text ("" when missing); ids are compared as text.
std::string idText(const Json& obj, const char* key);
std::vector<std::string> choicesOf(const Json& line);
std::string noteOf(const Json& line);  // trimmed
}  // namespace cart_map

// Every member's lines as checkout lines: one per dish and choice set, quantities summed
// (notes stay behind); the names of lines whose dish is not on the menu.
struct Merged {
  std::vector<models::CartLine> lines;
  std::vector<std::string> missing;
};
Merged mergeForCheckout(const std::vector<const Json*>& items, const std::vector<models::Dish>& menu);

// The invitation "发给朋友" copies.
std::string invitation(const std::string& shopName, const std::string& code);

class GroupCartState : public ScreenState {
 public:
  static std::shared_ptr<GroupCartState> create(ApiClient& client, models::Merchant merchant, std::string code);
  ~GroupCartState() override;

  // Opening: follows the lifecycle, loads the menu then reads the cart, polls from 3 s on.
  void start();
  // The page has closed: no timer, call or change afterwards.
  void close();

  const models::Merchant& merchant() const { return merchant_; }
  const std::string& code() const { return code_; }
  const std::optional<Json>& cart() const { return cart_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::vector<models::Dish>& menu() const { return menu_; }
  bool busy() const { return busy_; }
  bool polling() const { return poll_.active(); }
  bool ended() const { return ended_; }

  // A short message for the page's snackbar (4 s).
  sigc::signal<void(const std::string&)> snack;
  // The cart has ended: the page closes (sent once).
  sigc::signal<void()> endedSignal;

  // ---- read from the stored cart at every use ----
  std::vector<const Json*> _items() const;
  static int64_t _sum(const std::vector<const Json*>& lines);
  std::vector<const Json*> _mine() const;
  int64_t _myQtyOf(int64_t dishId) const;
  int64_t _cartQtyOf(int64_t dishId) const;
  const Json* _myLine(int64_t dishId, const std::vector<std::string>& choices, const std::string& note) const;
  std::string _nameOf(const std::string& uid) const;
  std::vector<PersonGroup> _byPerson() const;
  std::optional<models::PromoRule> _promoHit() const;
  std::string me() const;
  bool isOwner() const;
  bool locked() const;
  // The cart's total_cents, else the sum of all lines.
  int64_t totalCents() const;
  // Members in the map's order: (uid, name).
  std::vector<std::pair<std::string, std::string>> members() const;
  // The first menu dish with that id, or none.
  const models::Dish* dishOf(int64_t dishId) const;
  // The dishes that can be added now, in menu order.
  std::vector<const models::Dish*> addable() const;

  // ---- operations ----
  Task<void> sync();
  // Keeps a read of the cart; one equal to what is shown changes nothing (the 3 s poll
  // mostly reads the same cart). True when it changed.
  bool take(Json reply);
  void retry();
  Task<void> _setLine(int64_t dishId, int64_t quantity, std::vector<std::string> choices, std::string note);
  // +1 or −1 on a line (or on the dish's plain line when `line` is none).
  void _bump(const Json* line, const models::Dish* dish, int delta, std::optional<int64_t> dishId = std::nullopt);
  // The dish page's pick: raises the caller's line of the same choices and note, or adds one.
  void addPick(int64_t dishId, const DishPick& pick);
  Task<void> _unlock();
  // The owner's checkout: locks first when needed and merges every member's lines into
  // checkout lines. None while busy, on a failure (its snackbar is sent), when a dish
  // left the menu or when there is nothing to order.
  Task<std::optional<std::vector<models::CartLine>>> _checkout();
  void _copy();
  void _sendToFriends();

 private:
  GroupCartState(ApiClient& client, models::Merchant merchant, std::string code);
  Task<void> _load();
  void startPolling();
  void onLifecycle();
  void end();
  void report(std::exception_ptr e);

  ApiClient api_;
  models::Merchant merchant_;
  std::string code_;
  std::optional<Json> cart_;
  std::optional<std::string> error_;
  std::vector<models::Dish> menu_;
  bool busy_ = false;
  bool ended_ = false;
  timer::Handle poll_;
  sigc::connection lifecycleConn_;
};

// Texts of the screen that depend on the numbers.
namespace group_cart_texts {
// The owner's checkout button and whether it is enabled.
struct CheckoutButton {
  std::string label;
  bool enabled = false;
};
CheckoutButton checkoutButton(bool hasLines, int64_t sumCents, int64_t minCents, bool locked, bool busy);
// The end of the "已点" head: "还差 ¥4.50 起送", "已够起送", or "" without a minimum.
std::string minimumNote(int64_t sumCents, int64_t minCents);
// The member's line of the locked card.
std::string companionLockedText(size_t members, int64_t totalCents, int64_t mineCents);
// "满 30 减 5 · 结算时按合计算".
std::string promoText(const models::PromoRule& rule);
// The spec button as announced: "选规格", or "选规格,已加 <n> 份".
std::string specLabel(int64_t mine);
}  // namespace group_cart_texts

}  // namespace group_cart
