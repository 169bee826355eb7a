/*
 * Keeps a shared cart in step with the server and derives from it what a screen shows and a
 * checkout needs. sync() reads the cart for the opening load, the poll, a resume and retry();
 * edits and locking get a whole cart back as their reply. Both routes end in take(), which stores
 * the JSON and emits changed only on a difference. Derived values are worked out from that JSON at
 * each call, so line pointers last only until take() replaces it. Once ended_ is set, reading and
 * polling stop for good.
 */
#include "app/group_cart/group_cart_state.h"

#include <glib.h>

#include <algorithm>
#include <map>
#include <set>

#include "shared/models/dish_pick.h"
#include "runtime/cancel_scope.h"
#include "runtime/clipboard.h"
#include "runtime/lifecycle.h"
#include "shared/client/api_errors.h"
#include "shared/kit/kv_format.h"
#include "shared/models/json_keys.h"
#include "shared/models/lenient.h"
#include "runtime/text.h"

namespace group_cart {

namespace cart_map {

// Lines carry integer ids while the members map has text keys, so both are compared as text: 42
// becomes "42".
std::string idText(const Json& obj, const char* key) {
  const auto id = lenient::integer(obj, key);
  return id ? std::to_string(*id) : "";
}

std::vector<std::string> choicesOf(const Json& line) {
  std::vector<std::string> out;
  for (const auto& c : lenient::list(line, "choices"))
    if (c.is_string()) out.push_back(c.get<std::string>());
  return out;
}

std::string noteOf(const Json& line) { return ::text::trimmedAscii(lenient::textOr(line, "note")); }

}  // namespace cart_map

using namespace cart_map;

std::string invitation(const std::string& shopName, const std::string& code) {
  return "来一起拼「" + shopName + "」:打开Corvane,进这家店,点右上角的「拼单」→「输码加入拼单」,拼单码 " + code +
         "(开车起 2 小时内有效)";
}

namespace {

// A value the cart shows whatever its type: a text as itself, anything else as its JSON
// text; nothing for null or a missing key.
std::string anyText(const Json& v) { return v.is_null() ? "" : json_keys::textForm(v); }

// The decision rests on the wording of the error: a message containing "过期" or "不存在" ends the
// cart, any other leaves it open.
bool endsCart(const std::string& message) {
  return message.find("过期") != std::string::npos || message.find("不存在") != std::string::npos;
}

// The line's choices equal `set` taken as a set: as many choices as the set has
// distinct names, each of them in the set.
bool sameChoiceSet(const std::vector<std::string>& lineChoices, const std::vector<std::string>& wanted) {
  // Repeats in the wanted names collapse first: {A, A, B} counts as two, so a line [B, A] matches
  // and [A] does not.
  const std::set<std::string> set(wanted.begin(), wanted.end());
  if (lineChoices.size() != set.size()) return false;
  return std::all_of(lineChoices.begin(), lineChoices.end(), [&](const std::string& c) { return set.count(c) > 0; });
}

}  // namespace

Merged mergeForCheckout(const std::vector<const Json*>& items, const std::vector<models::Dish>& menu) {
  std::map<int64_t, const models::Dish*> byId;
  // emplace keeps the first dish of a repeated id, the same one dishOf() finds. The map points
  // into `menu`, which must stay unchanged during the merge.
  for (const auto& d : menu) byId.emplace(d.id, &d);
  Merged out;
  for (const Json* l : items) {
    auto it = byId.find(lenient::integerOr(*l, "dish_id"));
    if (it == byId.end()) {
      out.missing.push_back(anyText(lenient::at(*l, "name")));
      continue;
    }
    const auto choices = choicesOf(*l);
    // Lines merge in order of first appearance: 2 and then 1 of the same dish and choices, from
    // two people, become one line of 3.
    auto same = std::find_if(out.lines.begin(), out.lines.end(),
                             [&](const models::CartLine& c) { return c.sameAs(*it->second, choices); });
    if (same != out.lines.end()) same->quantity += lenient::integerOr(*l, "quantity");
    else out.lines.push_back(models::CartLine{*it->second, choices, lenient::integerOr(*l, "quantity")});
  }
  return out;
}

// Requests and the poll timer share this state's cancel scope; report() and sync() keep
// cancellations away from the user.
GroupCartState::GroupCartState(ApiClient& client, models::Merchant merchant, std::string code)
    : api_(client.within(cancelScope())), merchant_(std::move(merchant)), code_(std::move(code)) {}

// The coroutines call shared_from_this(), so the object must be owned by a shared_ptr; the private
// constructor makes this the way in.
std::shared_ptr<GroupCartState> GroupCartState::create(ApiClient& client, models::Merchant merchant, std::string code) {
  return std::shared_ptr<GroupCartState>(new GroupCartState(client, std::move(merchant), std::move(code)));
}

GroupCartState::~GroupCartState() { close(); }

// The load is detached, so polling does not wait for it: with a slow menu, the first tick can read
// the cart before _load() does.
void GroupCartState::start() {
  lifecycleConn_ = lifecycle::state().listen([this] { onLifecycle(); });
  detach(_load());
  startPolling();
}

// The sources of new work stop first; after unmount(), coroutines still waiting find mounted()
// false and leave the state alone.
void GroupCartState::close() {
  lifecycleConn_.disconnect();
  poll_.cancel();
  unmount();
}

// The old timer is dropped before a new one is made, so repeated resumes leave one timer running,
// counting from the latest.
void GroupCartState::startPolling() {
  poll_.cancel();
  if (!mounted() || ended_) return;
  poll_ = timer::every(kPollEvery, [this] { detach(sync()); }, cancelScope());
}

void GroupCartState::onLifecycle() {
  if (!mounted() || ended_) return;
  switch (lifecycle::state().value()) {
    case lifecycle::State::resumed:
      // The cart may have gone stale while polling was off, so it is read at once instead of at
      // the next tick.
      detach(sync());
      startPolling();
      break;
    case lifecycle::State::hidden:
      poll_.cancel();
      break;
    default:  // inactive and detached change nothing
      break;
  }
}

void GroupCartState::end() {
  if (ended_) return;
  // Set before the signals go out, so a handler that calls back in finds the cart already ended
  // and nothing is sent twice.
  ended_ = true;
  poll_.cancel();
  lifecycleConn_.disconnect();
  snack.emit(kEndedText);
  endedSignal.emit();
}

// Unlike sync(), this does not end the cart: an edit refused because the cart is gone shows its
// message, and the next read does the ending.
void GroupCartState::report(std::exception_ptr e) {
  if (mounted() && !isCancelled(e)) snack.emit(api_errors::messageOf(e, "操作失败"));
}

bool GroupCartState::take(Json reply) {
  // ordered_json compares objects with their key order, so the same values in another order count
  // as a change.
  if (cart_ && *cart_ == reply) return false;
  cart_ = std::move(reply);
  changed.emit();
  return true;
}

// The menu comes first, but its failure is swallowed and the cart is read either way.
Task<void> GroupCartState::_load() {
  auto keep = shared_from_this();
  try {
    Task<std::vector<models::Dish>> call = api_.menu(merchant_.id);
    auto dishes = co_await call;
    if (mounted()) {
      menu_ = std::move(dishes);
      changed.emit();
    }
  } catch (...) {
    // The add list stays empty; the checkout asks for the menu again.
  }
  if (!mounted()) co_return;
  Task<void> first = sync();
  co_await first;
}

Task<void> GroupCartState::sync() {
  auto keep = shared_from_this();
  if (!mounted() || ended_) co_return;
  try {
    Task<Json> call = api_.getGroupCart(code_);
    Json reply = co_await call;
    if (!mounted() || ended_) co_return;
    // An edit's reply can store a cart while an earlier error is still set. A read equal to that
    // cart makes take() silent, so the cleared error needs its own signal.
    const bool hadError = error_.has_value();
    error_.reset();
    if (!take(std::move(reply)) && hadError) changed.emit();
  } catch (...) {
    auto e = std::current_exception();
    if (!mounted() || ended_ || isCancelled(e)) co_return;
    const std::string message = api_errors::messageOf(e, "操作失败");
    // With a cart on screen, other failures stay quiet: the old cart remains and the next tick
    // tries again. Only a screen with no cart yet shows the error.
    if (endsCart(message)) {
      end();
    } else if (!cart_) {
      error_ = message;
      changed.emit();
    }
  }
}

void GroupCartState::retry() {
  error_.reset();
  // Lets the page drop the error before the new read answers.
  changed.emit();
  detach(sync());
}

// ---------- derived values ----------

std::vector<const Json*> GroupCartState::_items() const {
  std::vector<const Json*> out;
  if (!cart_) return out;
  // Entries that are not objects are left out, so callers can look up keys on each pointer.
  for (const auto& l : lenient::list(*cart_, "items"))
    if (l.is_object()) out.push_back(&l);
  return out;
}

// In cents: 2 at 1250 and 1 at 800 give 3300.
int64_t GroupCartState::_sum(const std::vector<const Json*>& lines) {
  int64_t sum = 0;
  for (const Json* l : lines) sum += lenient::integerOr(*l, "price_cents") * lenient::integerOr(*l, "quantity");
  return sum;
}

std::string GroupCartState::me() const { return cart_ ? idText(*cart_, "me") : ""; }
bool GroupCartState::isOwner() const { return cart_ && lenient::flag(*cart_, "is_owner"); }
bool GroupCartState::locked() const { return cart_ && lenient::flag(*cart_, "locked"); }

int64_t GroupCartState::totalCents() const {
  // The server's figure wins even when it is 0; the sum serves only when the key gives no integer.
  if (cart_)
    if (auto total = lenient::integer(*cart_, "total_cents")) return *total;
  return _sum(_items());
}

std::vector<const Json*> GroupCartState::_mine() const {
  std::vector<const Json*> out;
  const std::string self = me();
  // Without the check for an empty id, lines lacking a uid would count as the caller's while "me"
  // is unknown.
  for (const Json* l : _items())
    if (!self.empty() && idText(*l, "uid") == self) out.push_back(l);
  return out;
}

int64_t GroupCartState::_myQtyOf(int64_t dishId) const {
  int64_t n = 0;
  for (const Json* l : _mine())
    if (lenient::integerOr(*l, "dish_id") == dishId) n += lenient::integerOr(*l, "quantity");
  return n;
}

// Counts everyone's units whatever their choices, which _bump() holds against the stock.
int64_t GroupCartState::_cartQtyOf(int64_t dishId) const {
  int64_t n = 0;
  for (const Json* l : _items())
    if (lenient::integerOr(*l, "dish_id") == dishId) n += lenient::integerOr(*l, "quantity");
  return n;
}

const Json* GroupCartState::_myLine(int64_t dishId, const std::vector<std::string>& choices,
                                    const std::string& note) const {
  // Trimmed as noteOf() trims the stored note, so spaces around the text do not split a line in
  // two.
  const std::string wantedNote = ::text::trimmedAscii(note);
  for (const Json* l : _mine())
    if (lenient::integerOr(*l, "dish_id") == dishId && sameChoiceSet(choicesOf(*l), choices) && noteOf(*l) == wantedNote) return l;
  return nullptr;
}

std::vector<std::pair<std::string, std::string>> GroupCartState::members() const {
  std::vector<std::pair<std::string, std::string>> out;
  if (!cart_) return out;
  for (const auto& [uid, name] : lenient::map(*cart_, "members").items()) out.emplace_back(uid, anyText(name));
  return out;
}

std::string GroupCartState::_nameOf(const std::string& uid) const {
  if (!uid.empty() && uid == me()) return "我";
  for (const auto& [id, name] : members())
    if (id == uid) return name;
  return "";
}

// Members come first in map order, then people missing from the map by first line; members without
// lines are left out. Lines by 9, 3, 9 with members 3 and 5 give 3, then 9 with two lines.
std::vector<PersonGroup> GroupCartState::_byPerson() const {
  std::vector<PersonGroup> strays;  // uids with lines and no members entry, by first line
  std::map<std::string, std::vector<const Json*>> byUid;
  for (const Json* l : _items()) {
    const std::string uid = idText(*l, "uid");
    auto& lines = byUid[uid];
    if (lines.empty()) strays.push_back(PersonGroup{uid, {}});
    lines.push_back(l);
  }
  std::vector<PersonGroup> out;
  std::set<std::string> listed;
  for (const auto& [uid, name] : members()) {
    auto it = byUid.find(uid);
    if (it == byUid.end() || !listed.insert(uid).second) continue;
    out.push_back(PersonGroup{uid, it->second});
  }
  for (auto& g : strays) {
    if (listed.count(g.uid)) continue;
    g.lines = byUid[g.uid];
    out.push_back(std::move(g));
  }
  return out;
}

// Picks the highest threshold reached by the line sum, not by total_cents: with rules at 3000 and
// 5000, a sum of 4200 gets the 3000 one. On equal thresholds the earlier rule stays.
std::optional<models::PromoRule> GroupCartState::_promoHit() const {
  const int64_t sum = _sum(_items());
  std::optional<models::PromoRule> hit;
  for (const auto& r : merchant_.promoRules)
    if (r.thresholdCents <= sum && (!hit || r.thresholdCents > hit->thresholdCents)) hit = r;
  return hit;
}

const models::Dish* GroupCartState::dishOf(int64_t dishId) const {
  for (const auto& d : menu_)
    if (d.id == dishId) return &d;
  return nullptr;
}

std::vector<const models::Dish*> GroupCartState::addable() const {
  std::vector<const models::Dish*> out;
  for (const auto& d : menu_)
    if (d.isOnSale && d.stock >= 1 && !d.soldOutToday && d.servableNow) out.push_back(&d);
  return out;
}

// ---------- edits ----------

Task<void> GroupCartState::_setLine(int64_t dishId, int64_t quantity, std::vector<std::string> choices,
                                    std::string note) {
  // Keeps the state alive while a detached call waits. `quantity` is the line's new count, not a
  // step.
  auto keep = shared_from_this();
  if (!mounted()) co_return;
  try {
    Task<Json> call = api_.setGroupCartItem(code_, dishId, quantity, std::move(choices), std::move(note));
    Json reply = co_await call;
    if (mounted()) take(std::move(reply));
  } catch (...) {
    report(std::current_exception());
  }
}

void GroupCartState::_bump(const Json* line, const models::Dish* dish, int delta, std::optional<int64_t> dishId) {
  // An explicit dishId goes before the line's own; with neither, the id is 0.
  const int64_t id = dishId ? *dishId : (line ? lenient::integerOr(*line, "dish_id") : 0);
  const int64_t current = line ? lenient::integerOr(*line, "quantity") : 0;
  // Going from 1 to 0 is still sent, as quantity 0; only a count below zero is dropped here.
  if (current + delta < 0) return;
  // The whole group's units count against the stock; the refusal is silent.
  if (delta > 0 && dish && _cartQtyOf(id) >= dish->stock) return;
  // Copied out because `line` points into cart_, which a reply may replace while the request is
  // under way.
  std::vector<std::string> choices = line ? choicesOf(*line) : std::vector<std::string>{};
  std::string note = line ? noteOf(*line) : "";
  detach(_setLine(id, current + delta, std::move(choices), std::move(note)));
}

void GroupCartState::addPick(int64_t dishId, const DishPick& pick) {
  if (!mounted()) return;
  const Json* line = _myLine(dishId, pick.choices, pick.note);
  // A pick of 3 on a matching line of 2 sends 5; without a match it sends 3.
  const int64_t base = line ? lenient::integerOr(*line, "quantity") : 0;
  detach(_setLine(dishId, base + pick.quantity, pick.choices, pick.note));
}

Task<void> GroupCartState::_unlock() {
  auto keep = shared_from_this();
  try {
    Task<Json> call = api_.lockGroupCart(code_, false);
    Json reply = co_await call;
    // locked() is not switched ahead of time; it follows the cart in the reply.
    if (mounted()) take(std::move(reply));
  } catch (...) {
    report(std::current_exception());
  }
}

Task<std::optional<std::vector<models::CartLine>>> GroupCartState::_checkout() {
  auto keep = shared_from_this();
  std::optional<std::vector<models::CartLine>> out;
  if (busy_ || !mounted()) co_return out;
  // Set before the first await, so a second tap meanwhile returns none and sends no second lock.
  busy_ = true;
  changed.emit();
  try {
    Json used;
    // locked() is true only with a cart stored, so reading *cart_ is valid and no request is
    // needed.
    if (locked()) {
      used = *cart_;
    } else {
      Task<Json> lock = api_.lockGroupCart(code_, true);
      used = co_await lock;
    }
    if (!mounted()) co_return out;
    // Stored before the merge, because _items() reads cart_: the checkout must use the lines as
    // they were locked.
    take(used);
    if (menu_.empty()) {
      try {
        Task<std::vector<models::Dish>> call = api_.menu(merchant_.id);
        auto dishes = co_await call;
        if (mounted()) menu_ = std::move(dishes);
      } catch (...) {
      }
      if (!mounted()) co_return out;
    }
    // No await separates _items() from the merge, so the line pointers cannot go stale in between.
    Merged merged = mergeForCheckout(_items(), menu_);
    busy_ = false;
    changed.emit();
    // One missing dish stops the whole checkout, even when other lines merged; only the first name
    // is shown.
    if (!merged.missing.empty()) {
      snack.emit("「" + merged.missing.front() + "」在菜单里找不到了(可能刚下架)。解锁后让点它的人删掉,再来结算");
    } else if (!merged.lines.empty()) {
      out = std::move(merged.lines);
    }
  } catch (...) {
    if (mounted()) {
      busy_ = false;
      changed.emit();
    }
    report(std::current_exception());
  }
  co_return out;
}

void GroupCartState::_copy() {
  clipboard::setText(code_);
  snack.emit("拼单码已复制");
}

void GroupCartState::_sendToFriends() {
  // No share sheet on this desktop: the invitation goes to the clipboard.
  clipboard::setText(invitation(merchant_.name, code_));
  snack.emit("已复制");
}

// ---------- texts ----------

namespace group_cart_texts {

using kv_widgets::yuanOf;

CheckoutButton checkoutButton(bool hasLines, int64_t sumCents, int64_t minCents, bool locked, bool busy) {
  CheckoutButton b;
  // With a minimum of 2000 and a sum of 1550, 450 is left and the button is off; at exactly 2000
  // it is on. An empty cart without a minimum gets the checkout label but stays off.
  const int64_t left = minCents - sumCents;
  if (!hasLines && minCents > 0) b.label = models::yuanShort(minCents) + " 起送";
  else if (left <= 0) b.label = locked ? "去结算" : "锁单并去结算";
  else b.label = "差 " + models::yuanShort(left) + " 起送";
  b.enabled = hasLines && !busy && left <= 0;
  return b;
}

std::string minimumNote(int64_t sumCents, int64_t minCents) {
  if (minCents < 1) return "";
  return sumCents < minCents ? "还差 " + yuanOf(minCents - sumCents) + " 起送" : "已够起送";
}

std::string companionLockedText(size_t members, int64_t totalCents, int64_t mineCents) {
  return "发起人正在结算。这一车共 " + std::to_string(members) + " 人、" + yuanOf(totalCents) + ";你点的 " +
         yuanOf(mineCents) + "。";
}

std::string promoText(const models::PromoRule& rule) {
  // The sign takes more than one byte in UTF-8, so its length is measured; this relies on
  // yuanShort() starting with it.
  auto bare = [](int64_t cents) { return models::yuanShort(cents).substr(std::string("¥").size()); };
  return "满 " + bare(rule.thresholdCents) + " 减 " + bare(rule.offCents) + " · 结算时按合计算";
}

std::string specLabel(int64_t mine) { return mine > 0 ? "选规格,已加 " + std::to_string(mine) + " 份" : "选规格"; }

}  // namespace group_cart_texts

}  // namespace group_cart
