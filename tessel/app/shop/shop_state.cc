/*
 * Holds what the shop page shows and does: menu, cart, favourite, coupons, queue tickets and group
 * carts. load() takes a new ticket, and once the menu has landed it starts the secondary loads
 * under that same ticket. Page loads go through api(), which is bound to the page's cancel scope,
 * while changes go through root_ and are not tied to it. Cart edits change cart_ at once, emit
 * changed and schedule a save of the whole cart. close() sends a save that is still waiting, so it
 * has to run before the state is dropped.
 */
#include "app/shop/shop_state.h"

#include <algorithm>
#include <map>

#include "app/shop/shop_texts.h"
#include "shared/client/api_args.h"
#include "shared/client/api_client.h"
#include "shared/client/kv_gather.h"
#include "shared/models/lenient.h"
#include "shared/start/analytics.h"

using models::CartLine;
using models::Dish;

namespace {

// Stands in for the categories call when the menu is not paged, so fetchMenu can gather three
// results either way.
Task<std::vector<DishCategory>> noCategories() { co_return std::vector<DishCategory>{}; }

// Dishes without a category are grouped under kOther. That name is for display only;
// ensureCategory turns it back into an empty string for the server.
std::string categoryOf(const Dish& d) { return d.category.empty() ? ShopState::kOther : d.category; }

// What a list shows before its load has landed.
template <class T>
const std::vector<T>& listOf(const Loadable<std::vector<T>>& l) {
  // Static, because the function returns a reference and a local empty vector would be gone on
  // return.
  static const std::vector<T> none;
  return l.data() ? *l.data() : none;
}

}  // namespace

ShopState::ShopState(ApiClient& api, models::Merchant merchant, std::optional<Reorder> reorder)
    : root_(api), merchant_(std::move(merchant)), reorder_(std::move(reorder)) {}

ShopState::~ShopState() = default;

// The cast lets this const method reach the cancel scope.
ApiClient ShopState::api() const { return root_.within(const_cast<ShopState*>(this)->cancelScope()); }

void ShopState::report(std::exception_ptr e) {
  // A cancelled call is not a failure the user should read about, and after unmount there is no
  // page to show the message on.
  if (mounted() && !isCancelled(e)) snack.emit(shop_texts::messageOf(e));
}

void ShopState::start() {
  // Repeated calls load the menu and count the view once. retry() goes straight to load(), so a
  // retry is not counted as another view.
  if (started_) return;
  started_ = true;
  detach(load());
  Analytics::track("view_menu", Json{{"merchant_id", merchant_.id}});
}

void ShopState::retry() { detach(load()); }

void ShopState::close() {
  if (!mounted()) return;
  // The last change is not lost; the save runs on the run's client, outside the page's scope.
  if (saveTimer_.active()) flushCart();
  queueTimer_.cancel();
  unmount();
}

std::optional<std::string> ShopState::error() const {
  if (menu_.error()) return menu_.error()->message;
  return std::nullopt;
}

const std::vector<Dish>& ShopState::frequent() const { return listOf(frequent_); }

const std::vector<ShopState::Json>& ShopState::claimable() const { return listOf(claimable_); }

// ---------- loading ----------

Task<ShopState::Menu> ShopState::fetchMenu(ApiClient client, bool favorite) {
  const int64_t id = merchant_.id;
  MenuQuery first;
  if (paged()) first.limit = kFirstPage;
  // All three start now; the gather then takes them in the order their errors rank.
  Task<models::Merchant> merchantCall = client.merchantDetail(id);
  Task<std::vector<Dish>> dishesCall = client.menu(id, first);
  Task<std::vector<DishCategory>> categoriesCall = paged() ? client.dishCategories(id) : noCategories();
  KvGather gather;
  auto fresh = co_await gather.take(std::move(merchantCall));
  auto dishes = co_await gather.take(std::move(dishesCall));
  auto categories = co_await gather.take(std::move(categoriesCall));
  // The menu is all or nothing: if one of the three parts is missing, the whole load fails with
  // the message the gather collected.
  if (!fresh || !dishes || !categories) throw ApiException(0, gather.message());
  Menu menu{std::move(*fresh), std::move(*dishes), {}, favorite};
  for (const auto& c : *categories) menu.categories.push_back(c.name);
  if (client.signedIn()) {
    try {
      Task<std::vector<Json>> idsCall = client.favoriteIds();
      const auto ids = co_await idsCall;
      // The ids arrive as raw JSON. The type is tested first because get would throw on a string,
      // and the catch below would then discard the whole answer.
      menu.favorite = std::any_of(ids.begin(), ids.end(),
                                  [&](const Json& v) { return v.is_number_integer() && v.get<int64_t>() == id; });
    } catch (...) {
      // The flag stays as it was.
    }
  }
  co_return menu;
}

Task<void> ShopState::load() {
  auto self = shared_from_this();
  // The loads started further down read ticket_, so they belong to the same generation as this
  // menu.
  ticket_ = newGeneration();
  Task<bool> loading = menu_.load(*this, ticket_, fetchMenu(api(), isFavorite_));
  if (!co_await loading || menu_.error()) co_return;  // a failure brings nothing to read
  const Menu& menu = *menu_.data();
  fresh_ = menu.merchant;
  dishes_ = menu.dishes;
  serverCategories_ = menu.categories;
  isFavorite_ = menu.favorite;
  // Only an empty selection is filled in, so a retry keeps the category the user has chosen.
  if (category_.empty() && !dishes_.empty()) category_ = categoryOf(dishes_.front());
  if (paged())
    for (const auto& d : dishes_) loadedCategories_.insert(d.category);
  applyReorder();
  changed.emit();
  // A page opened to reorder does not fetch the server's cart, even when none of the reordered
  // dishes could be added.
  if (!reorder_) detach(restoreServerCart());
  detach(loadFrequent());
  loadClaimable();
  detach(loadQueue());
}

void ShopState::applyReorder() {
  // A cart with something in it is left alone, so a second load does not add the same dishes
  // again.
  if (!reorder_ || !cart_.empty()) return;
  for (const auto& [dishId, quantity] : *reorder_) {
    auto it = std::find_if(dishes_.begin(), dishes_.end(), [&](const Dish& d) { return d.id == dishId; });
    // A dish is taken in full or not at all: asking for 3 with a stock of 2 skips it. Dishes with
    // options are skipped because a reorder carries only ids and quantities, not choices.
    if (it == dishes_.end() || it->hasOptions() || it->stock < quantity || quantity < 1) continue;
    cart_.push_back(CartLine{*it, {}, quantity});
  }
}

Task<void> ShopState::loadFrequent() {
  auto self = shared_from_this();
  Task<bool> loading = frequent_.load(*this, ticket_, api().frequentDishes(merchant_.id));
  co_await loading;
}

// Rebuilds cart lines by matching the server's items to dishes. The client and the dishes are
// taken by value, since the coroutine goes on after the caller's expression has ended and dishes_
// may change while it waits.
Task<std::vector<CartLine>> ShopState::fetchServerCart(ApiClient client, std::vector<Dish> dishes) {
  Task<std::vector<Json>> cartCall = client.getCart(merchant_.id);
  const auto items = co_await cartCall;
  // A paged menu may not have loaded the cart's dishes yet, so they are fetched by id in place of
  // the list passed in.
  if (paged()) {
    MenuQuery q;
    for (const auto& item : items)
      if (auto id = lenient::integer(item, "dish_id")) q.ids.push_back(*id);
    if (q.ids.empty()) co_return std::vector<CartLine>{};
    Task<std::vector<Dish>> menuCall = client.menu(merchant_.id, q);
    dishes = co_await menuCall;
  }
  // Holds pointers into dishes, which must not be changed from here on.
  std::map<int64_t, const Dish*> byId;
  for (const auto& d : dishes) byId.emplace(d.id, &d);
  // Lines of one dish share its stock: each gets only what the earlier ones left.
  std::map<int64_t, int64_t> taken;
  std::vector<CartLine> lines;
  for (const auto& item : items) {
    const auto id = lenient::integer(item, "dish_id");
    auto it = id ? byId.find(*id) : byId.end();
    const int64_t quantity = lenient::integerOr(item, "quantity");
    if (it == byId.end() || quantity < 1) continue;
    const Dish& dish = *it->second;
    if (dish.soldOutToday || dish.stock < 1) continue;
    // With a stock of 5 and two lines of 3 and 4, the first gets 3 and the second min(4, 2) = 2; a
    // third line of that dish is dropped. An id not seen before starts at zero in taken.
    const int64_t left = dish.stock - taken[dish.id];
    if (left < 1) continue;
    std::vector<std::string> choices;
    for (const auto& c : lenient::list(item, "choices"))
      if (c.is_string()) choices.push_back(c.get<std::string>());
    const int64_t q = std::min(quantity, left);
    taken[dish.id] += q;
    lines.push_back(CartLine{dish, std::move(choices), q});
  }
  co_return lines;
}

Task<void> ShopState::restoreServerCart() {
  auto self = shared_from_this();
  Task<bool> loading = serverCart_.load(*this, ticket_, fetchServerCart(api(), dishes_));
  if (!co_await loading || serverCart_.error()) co_return;  // a failure brings nothing to read
  // The user's own changes meanwhile win over the server's copy.
  if (serverCart_.data()->empty() || !cart_.empty()) co_return;
  cart_ = *serverCart_.data();
  changed.emit();
}

// ---------- menu ----------

std::vector<std::string> ShopState::categories() const {
  std::vector<std::string> out;
  // When paged, the loaded dishes may not cover every category, so the server's list decides names
  // and order. Otherwise the order is that of first appearance in the menu.
  if (paged() && !serverCategories_.empty()) {
    for (const auto& c : serverCategories_) out.push_back(c.empty() ? kOther : c);
    return out;
  }
  for (const auto& d : dishes_) {
    const std::string c = categoryOf(d);
    if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  }
  return out;
}

std::vector<const Dish*> ShopState::dishesOf(const std::string& category) const {
  // The pointers lead into dishes_, which a reload replaces and ensureCategory may reallocate, so
  // callers must ask again after either.
  std::vector<const Dish*> out;
  for (const auto& d : dishes_)
    if (categoryOf(d) == category) out.push_back(&d);
  return out;
}

bool ShopState::showsFrequent() const {
  // Frequent dishes belong to the first category only, and an empty list hides them there too.
  if (frequent().empty()) return false;
  const auto cats = categories();
  return !cats.empty() && category_ == cats.front();
}

void ShopState::selectCategory(const std::string& name) {
  category_ = name;
  // The choice shows at once with the dishes already held; when more are fetched, ensureCategory
  // emits changed a second time.
  changed.emit();
  if (paged()) detach(ensureCategory(name));
}

Task<void> ShopState::ensureCategory(std::string name) {
  auto self = shared_from_this();
  if (!paged() || categoryPage_.loading()) co_return;
  const std::string raw = name == kOther ? "" : name;
  if (loadedCategories_.count(raw)) co_return;
  MenuQuery q;
  q.category = raw;
  q.limit = kFirstPage;
  Task<bool> loading = categoryPage_.load(*this, ticket_, api().menu(merchant_.id, q));
  if (!co_await loading || categoryPage_.error()) co_return;  // a failure brings nothing to read
  for (const auto& d : *categoryPage_.data()) {
    // Dishes already held are recognised by id and skipped, so none is listed twice.
    const bool known = std::any_of(dishes_.begin(), dishes_.end(), [&](const Dish& x) { return x.id == d.id; });
    if (!known) dishes_.push_back(d);
  }
  // Recorded only after a successful load, so a category that failed is fetched again when it is
  // next chosen.
  loadedCategories_.insert(raw);
  changed.emit();
}

// ---------- the cart ----------

int64_t ShopState::qtyOf(const Dish& dish) const {
  // One dish can fill several lines with different choices, and stock limits their sum. For that
  // reason the stock checks compare this total and not a single line's quantity.
  int64_t n = 0;
  for (const auto& l : cart_)
    if (l.dish.id == dish.id) n += l.quantity;
  return n;
}

int64_t ShopState::totalCents() const {
  int64_t n = 0;
  for (const auto& l : cart_) n += l.unitCents() * l.quantity;
  return n;
}

int64_t ShopState::totalCount() const {
  int64_t n = 0;
  for (const auto& l : cart_) n += l.quantity;
  return n;
}

ShopState::Json ShopState::cartItems() const {
  Json items = Json::array();
  for (const auto& l : cart_) items.push_back(l.toOrderItem());
  return items;
}

// Moves the dish by one whatever the size of delta. It returns false only when adding a dish with
// options, which needs its choices first and comes in through addPick. Reaching the stock limit
// returns true and changes nothing.
bool ShopState::changeQuantity(const Dish& dish, int delta) {
  if (delta < 1) {
    // Walks backwards, so the dish's last line shrinks first. The test comes before the decrement,
    // which lets the unsigned index reach 0 inside the loop without wrapping.
    for (size_t i = cart_.size(); i-- > 0;)
      if (cart_[i].dish.id == dish.id) {
        changeLine(i, -1);
        break;
      }
    return true;
  }
  if (dish.hasOptions()) return false;
  if (qtyOf(dish) >= dish.stock) return true;
  auto it = std::find_if(cart_.begin(), cart_.end(), [&](const CartLine& l) { return l.sameAs(dish, {}); });
  if (it != cart_.end()) {
    ++it->quantity;
  } else {
    cart_.push_back(CartLine{dish, {}, 1});
  }
  changed.emit();
  scheduleCartSave();
  return true;
}

void ShopState::changeLine(size_t index, int delta) {
  if (index >= cart_.size()) return;
  CartLine& line = cart_[index];
  // The limit counts the dish over its lines: with a stock of 5 and lines of 2 and 3, neither can
  // grow.
  if (delta > 0 && qtyOf(line.dish) >= line.dish.stock) return;
  line.quantity += delta;
  // The erase ends the life of the reference line, so it must not be used below.
  if (line.quantity < 1) cart_.erase(cart_.begin() + static_cast<std::ptrdiff_t>(index));
  changed.emit();
  scheduleCartSave();
}

void ShopState::addPick(const Dish& dish, const std::vector<std::string>& choices, int64_t quantity) {
  // With a stock of 5, 3 in the cart and 4 picked, min(4, 5 - 3) adds 2. The result is zero or
  // negative when the cart already holds the whole stock, and then nothing changes.
  const int64_t add = std::min(quantity, dish.stock - qtyOf(dish));
  if (add <= 0) return;
  auto it = std::find_if(cart_.begin(), cart_.end(), [&](const CartLine& l) { return l.sameAs(dish, choices); });
  if (it != cart_.end()) {
    it->quantity += add;
  } else {
    cart_.push_back(CartLine{dish, choices, add});
  }
  changed.emit();
  scheduleCartSave();
}

void ShopState::clearCart() {
  cart_.clear();
  changed.emit();
  // The empty cart is saved like any other edit, so the server's copy is emptied as well.
  scheduleCartSave();
}

void ShopState::scheduleCartSave() {
  // The timer holds only a weak pointer, so a waiting save does not keep the state alive.
  std::weak_ptr<ScreenState> weak = weak_from_this();
  saveTimer_ = timer::after(kSaveDelay, [weak] {
    if (auto self = std::static_pointer_cast<ShopState>(weak.lock())) self->flushCart();
  });
}

void ShopState::flushCart() {
  // The save may come before the timer is due, as it does from close(), so the timer is cancelled
  // to avoid sending the same cart again.
  saveTimer_.cancel();
  // One PUT at a time, so the server can never end with an older cart than the last one
  // sent; a save due meanwhile goes when it ends, with the cart as it is then.
  if (putInFlight_) {
    saveQueued_ = true;
    return;
  }
  detach(sendCart());
}

Task<void> ShopState::sendCart() {
  auto self = shared_from_this();
  putInFlight_ = true;
  do {
    // Cleared before the cart is read. An edit saved during the request sets it again, and the
    // loop then makes another round with fresh items.
    saveQueued_ = false;
    Json items = cartItems();
    // A failed save is passed over. An exception leaving this function would keep putInFlight_
    // set, and later saves would only be queued. cart_ is untouched, so the next save sends it
    // whole.
    try {
      Task<void> put = root_.putCart(merchant_.id, std::move(items));
      co_await put;
    } catch (...) {
    }
  } while (saveQueued_);
  putInFlight_ = false;
}

// ---------- favourite ----------

Task<std::optional<std::string>> ShopState::toggleFavorite() {
  auto self = shared_from_this();
  const bool before = isFavorite_;
  // Shown before the server answers, and put back below if the call fails. The result is the
  // coupon text from the reply; a failure or a closed page gives nullopt.
  isFavorite_ = !before;
  changed.emit();
  try {
    Task<Json> call = root_.setFavorite(merchant_.id, !before);
    const Json reply = co_await call;
    if (!mounted()) co_return std::nullopt;
    co_return shop_texts::favoriteCouponText(reply);
  } catch (...) {
  }
  if (mounted()) {
    isFavorite_ = before;
    changed.emit();
  }
  co_return std::nullopt;
}

// ---------- coupons ----------

void ShopState::toggleCoupons() {
  couponsExpanded_ = !couponsExpanded_;
  changed.emit();
}

void ShopState::loadClaimable() { detach(loadClaimableTask()); }

Task<std::vector<ShopState::Json>> ShopState::fetchClaimable(ApiClient client) {
  Task<std::vector<Json>> call = client.claimableShopCoupons(merchant_.id);
  std::vector<Json> list = co_await call;
  std::vector<Json> out;
  for (auto& b : list)
    if (lenient::flag(b, "can_claim")) out.push_back(std::move(b));
  co_return out;
}

Task<void> ShopState::loadClaimableTask() {
  auto self = shared_from_this();
  Task<bool> loading = claimable_.load(*this, ticket_, fetchClaimable(api()));
  co_await loading;
}

Task<void> ShopState::claimCoupon(Json batch) {
  auto self = shared_from_this();
  const auto batchId = lenient::integer(batch, "batch_id");
  // insert reports false for an id already in the set, so a second tap during a running claim does
  // nothing. The id is erased after success and failure alike, which allows another attempt.
  if (!batchId || !claiming_.insert(*batchId).second) co_return;
  try {
    Task<Json> call = root_.claimShopCoupon(merchant_.id, *batchId);
    co_await call;
    if (mounted()) {
      snack.emit("领取成功,下单时可用");
      // The list is read again, so whether the coupon can still be claimed is the server's answer.
      loadClaimable();
    }
  } catch (...) {
    report(std::current_exception());
  }
  claiming_.erase(*batchId);
}

// ---------- dine-in queue ----------

Task<ShopState::QueueReply> ShopState::fetchQueue(ApiClient client) {
  Task<Json> call = client.shopQueue(merchant_.id);
  // Each await's value lands in a named local first: GCC 12 mishandles an await inside a
  // braced initializer or a range-for head.
  Json queue = co_await call;
  QueueReply reply{std::move(queue), {}};
  if (client.signedIn()) {
    // Caught here on its own, so that a failed ticket call still leaves the queue itself to show.
    try {
      Task<std::vector<Json>> mine = client.myQueueTickets();
      reply.tickets = co_await mine;
    } catch (...) {
      reply.tickets.clear();  // counts as none
    }
  }
  co_return reply;
}

Task<void> ShopState::loadQueue() {
  auto self = shared_from_this();
  // A failure changes nothing: the queue, the live ticket and the poll stay as they were.
  Task<bool> loading = queue_.load(*this, ticket_, fetchQueue(api()));
  if (!co_await loading || queue_.error()) co_return;  // a failure brings nothing to read
  // Chosen anew from each answer: the first live ticket for this shop. A ticket without a merchant
  // id never matches, because an empty optional is unequal to any number.
  myTicket_.reset();
  for (const auto& t : queue_.data()->tickets)
    if (lenient::integer(t, "merchant_id") == merchant_.id &&
        shop_texts::liveTicketStatus(lenient::textOr(t, "status"))) {
      myTicket_ = t;
      break;
    }
  changed.emit();
  syncQueuePoll();
}

void ShopState::syncQueuePoll() {
  // The poll follows the ticket: it stops when there is none and starts when one appears. Each
  // successful loadQueue ends here, the poll's own included, so a running timer is left as it is.
  if (!myTicket_) {
    queueTimer_.cancel();
    return;
  }
  if (queueTimer_.active()) return;
  std::weak_ptr<ScreenState> weak = weak_from_this();
  queueTimer_ = timer::every(
      kQueuePoll,
      [weak] {
        if (auto self = std::static_pointer_cast<ShopState>(weak.lock())) detach(self->loadQueue());
      },
      cancelScope());
}

Task<void> ShopState::takeTicket(int64_t partySize) {
  auto self = shared_from_this();
  try {
    Task<Json> call = root_.takeQueueTicket(merchant_.id, partySize);
    Json t = co_await call;
    if (!mounted()) co_return;
    // The reply is shown at once; loadQueue then replaces it with the server's list and starts the
    // poll.
    myTicket_ = t;
    changed.emit();
    detach(loadQueue());
    snack.emit("取到 " + lenient::textOr(t, "ticket_no") + ",前面 " + std::to_string(lenient::integerOr(t, "ahead")) + " 桌");
  } catch (...) {
    report(std::current_exception());
  }
}

Task<void> ShopState::cancelTicket(Json ticket) {
  auto self = shared_from_this();
  try {
    Task<Json> call = root_.cancelQueueTicket(lenient::textOr(ticket, "ticket_no"));
    co_await call;
    if (!mounted()) co_return;
    // Removed without waiting for the reload. The loadQueue below stops the poll if no live ticket
    // is left.
    myTicket_.reset();
    changed.emit();
    detach(loadQueue());
  } catch (...) {
    report(std::current_exception());
  }
}

Task<std::optional<std::vector<ShopState::Json>>> ShopState::ticketEvents(std::string ticketNo) {
  auto self = shared_from_this();
  try {
    Task<std::vector<Json>> call = api().queueTicketEvents(std::move(ticketNo));
    auto events = co_await call;
    // An empty list means the ticket has no events, while nullopt stands for a failure or a closed
    // page.
    if (mounted()) co_return events;
  } catch (...) {
    report(std::current_exception());
  }
  co_return std::nullopt;
}

Task<void> ShopState::appealPass(Json ticket, std::string reason) {
  auto self = shared_from_this();
  try {
    Task<Json> call = root_.submitAppeal(std::move(reason), lenient::integerOr(ticket, "id"), "queue_pass");
    co_await call;
    if (mounted()) snack.emit("申诉已提交,平台会查这个号的流水");
  } catch (...) {
    report(std::current_exception());
  }
}

// ---------- sharing and group carts ----------

std::vector<ShareLine> ShopState::shareDishes(const Dish* lead) const {
  // Gives up to three lines: the lead dish if there is one, then dishes on sale with signature
  // dishes first, higher monthly sales next and menu order last. A signature dish selling 10 a
  // month comes before a plain one selling 500.
  struct Candidate {
    const Dish* dish;
    size_t pos;
    bool signature;
  };
  std::vector<Candidate> candidates;
  for (size_t i = 0; i < dishes_.size(); ++i) {
    const Dish& d = dishes_[i];
    if (!d.isOnSale || (lead && d.id == lead->id)) continue;
    candidates.push_back({&d, i, std::find(d.badges.begin(), d.badges.end(), "招牌") != d.badges.end()});
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.signature != b.signature) return a.signature;
    if (a.dish->monthlySales != b.dish->monthlySales) return a.dish->monthlySales > b.dish->monthlySales;
    return a.pos < b.pos;
  });
  std::vector<ShareLine> lines;
  auto lineOf = [](const Dish& d) { return ShareLine{d.hasOptions(), d.name, d.priceCents}; };
  if (lead) lines.push_back(lineOf(*lead));
  for (const auto& c : candidates) {
    if (lines.size() >= 3) break;
    lines.push_back(lineOf(*c.dish));
  }
  if (!lines.empty()) return lines;
  // The shop record's top dishes are used only when the menu gave no line at all, not to fill up a
  // short list.
  for (const auto& t : merchant().topDishes) {
    if (lines.size() >= 3) break;
    lines.push_back(ShareLine{false, t.name, t.priceCents});
  }
  return lines;
}

Task<std::optional<GroupCartTarget>> ShopState::groupCart(bool join, std::string code) {
  auto self = shared_from_this();
  // Joining needs a code, while opening a new group cart does not.
  if (join && code.empty()) co_return std::nullopt;
  try {
    Task<Json> call = join ? root_.joinGroupCart(code) : root_.openGroupCart(merchant_.id);
    const Json reply = co_await call;
    if (!mounted()) co_return std::nullopt;
    GroupCartTarget target{merchant(), lenient::textOr(reply, "code")};
    const auto shopId = lenient::integer(reply, "merchant_id");
    // The code may belong to a group at another shop, whose record is then fetched for the target.
    // A reply without a merchant id counts as this shop.
    if (shopId && *shopId != merchant_.id) {
      Task<models::Merchant> other = api().merchantDetail(*shopId);
      target.merchant = co_await other;
    }
    // Asked again because fetching the other shop is a second wait during which the page can
    // close.
    if (mounted()) co_return target;
  } catch (...) {
    report(std::current_exception());
  }
  co_return std::nullopt;
}
