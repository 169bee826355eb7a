// Shops, menus, the server-side cart, favourites, group carts and the dine-in queue.
#include "shared/client/api_args.h"
#include "shared/client/api_client.h"
#include "shared/client/api_shape.h"
#include "shared/models/merchant_models.h"
#include "shared/models/order_models.h"

using namespace models;

using api_shape::path;
using api_shape::send;
using Json = ApiClient::Json;

namespace {

// One element that is not a text fails the whole list, with the key named in the error's detail;
// nothing is skipped or converted.
std::vector<std::string> textList(const Json& reply, const char* key, bool required) {
  std::vector<std::string> out;
  for (const auto& e : api_shape::listAt(reply, key, required, "reply")) {
    if (!e.is_string()) throw api_errors::badReply(std::string("reply.") + key + ": expected texts");
    out.push_back(e.get<std::string>());
  }
  return out;
}

}  // namespace

// Not a coroutine: query and path are built during the call itself, and the task returned is the
// one listCall() makes. Filters at their default are left out of the query, so a plain food
// listing sends just lat, lng and sort.
Task<std::vector<Merchant>> ApiClient::merchants(MerchantQuery m) {
  url_build::Query q{{"lat", url_build::number(m.lat)}, {"lng", url_build::number(m.lng)}, {"sort", m.sort}};
  if (m.bizType != "food") q.emplace_back("biz_type", m.bizType);
  if (m.category && !m.category->empty()) q.emplace_back("category", *m.category);
  if (m.radiusM) q.emplace_back("radius_m", std::to_string(*m.radiusM));
  if (m.minRating) q.emplace_back("min_rating", url_build::number(*m.minRating));
  if (m.promoOnly) q.emplace_back("has_promo", "true");
  // Tests for presence, not for value: a limit of 0 cents is still sent.
  if (m.maxMinOrderCents) q.emplace_back("max_min_order_cents", std::to_string(*m.maxMinOrderCents));
  if (m.offset > 0) q.emplace_back("offset", std::to_string(m.offset));
  return api_shape::listCall<Merchant>(*this, path({"merchants"}), std::move(q));
}

// The task from send() is handed on without being awaited here; recordOf() turns its reply into
// the Merchant.
Task<Merchant> ApiClient::merchantDetail(int64_t id) {
  return api_shape::recordOf<Merchant>(send(*this, "GET", path({"merchants", id})));
}

// The class header knows MerchantSearch by name only, and an incomplete type cannot have a default
// argument, so this overload supplies the empty filters.
Task<std::vector<Merchant>> ApiClient::searchMerchants(std::string text) {
  return searchMerchants(std::move(text), MerchantSearch{});
}

Task<std::vector<Merchant>> ApiClient::searchMerchants(std::string text, MerchantSearch s) {
  url_build::Query q{{"q", text}, {"sort", s.sort}};
  // A position needs both halves; a longitude alone is not sent.
  if (s.lat && s.lng) {
    q.emplace_back("lat", url_build::number(*s.lat));
    q.emplace_back("lng", url_build::number(*s.lng));
  }
  if (s.maxDistanceM) q.emplace_back("max_distance_m", std::to_string(*s.maxDistanceM));
  if (s.minRating) q.emplace_back("min_rating", url_build::number(*s.minRating));
  if (s.hasPromo) q.emplace_back("has_promo", "true");
  return api_shape::listCall<Merchant>(*this, path({"merchants", "search"}), std::move(q));
}

// A coroutine, so its frame holds a copy of the text but only a pointer to the client: a handle
// from within() must be alive whenever the body uses it.
Task<SearchSuggestions> ApiClient::searchSuggest(std::string text) {
  auto target = path({"merchants", "suggest"});
  url_build::Query q{{"q", text}};
  const Json reply = co_await send(*this, "GET", std::move(target), api_shape::withQuery(std::move(q)));
  // Both lists come from one reply, and a bad element in either fails the whole call. The order
  // here must match the order of the fields in SearchSuggestions.
  co_return SearchSuggestions{textList(reply, "dishes", false), textList(reply, "shops", false)};
}

Task<std::vector<std::string>> ApiClient::hotKeywords() {
  auto target = path({"merchants", "hot-keywords"});
  const Json reply = co_await send(*this, "GET", std::move(target));
  co_return textList(reply, "keywords", true);
}

// The filter "all" is expressed by sending no filter. The page size is fixed at 20, and without a
// before value that parameter is absent.
Task<std::vector<Review>> ApiClient::merchantReviews(int64_t id, std::string filter, std::optional<int64_t> before) {
  url_build::Query q;
  if (filter != "all") q.emplace_back("filter", filter);
  if (before) q.emplace_back("before", std::to_string(*before));
  q.emplace_back("limit", "20");
  return api_shape::listOf<Review>(send(*this, "GET", path({"merchants", id, "reviews"}), api_shape::withQuery(std::move(q))),
                                   "reviews");
}

Task<ReviewOverview> ApiClient::merchantReviewOverview(int64_t id) {
  return api_shape::recordOf<ReviewOverview>(send(*this, "GET", path({"merchants", id, "reviews", "overview"})));
}

Task<DishOrderReviews> ApiClient::dishOrderReviews(int64_t id, int64_t dishId) {
  return api_shape::recordOf<DishOrderReviews>(
      send(*this, "GET", path({"merchants", id, "dishes", dishId, "order-reviews"})));
}

// The entries are returned as raw JSON, so checking the fields of a licence is left to the caller.
Task<std::vector<Json>> ApiClient::merchantLicenses(int64_t id) {
  auto target = path({"merchants", id, "licenses"});
  const Json reply = co_await send(*this, "GET", std::move(target));
  co_return api_shape::listAt(reply, "items", true, "licences");
}

Task<Json> ApiClient::kitchenCamOf(int64_t id) { return api_shape::objectCall(*this, "GET", path({"merchants", id, "kitchen-cam"})); }

Task<std::vector<Dish>> ApiClient::menu(int64_t id) { return menu(id, MenuQuery{}); }

// An empty id list means no restriction and is not sent. Unlike in merchants(), a category that is
// present but empty is sent as it is.
Task<std::vector<Dish>> ApiClient::menu(int64_t id, MenuQuery m) {
  url_build::Query q;
  if (m.category) q.emplace_back("category", *m.category);
  if (!m.ids.empty()) {
    std::vector<std::string> ids;
    for (int64_t d : m.ids) ids.push_back(std::to_string(d));
    // The ids go in as one query entry holding a list of texts, not as a joined string; ids 4 and
    // 9 give the key "ids" with "4" and "9".
    q.emplace_back("ids", std::move(ids));
  }
  if (m.limit) q.emplace_back("limit", std::to_string(*m.limit));
  return api_shape::listOf<Dish>(send(*this, "GET", path({"merchants", id, "dishes"}), api_shape::withQuery(std::move(q))),
                                 "dishes");
}

Task<std::vector<DishCategory>> ApiClient::dishCategories(int64_t id) {
  auto target = path({"merchants", id, "dish-categories"});
  const Json reply = co_await send(*this, "GET", std::move(target));
  std::vector<DishCategory> out;
  // Keeps the order of the reply and adds one category for each element; equal names are not
  // merged.
  for (const auto& e : api_shape::elements(reply, "dish categories")) {
    json_keys::Reader r(e, "DishCategory");
    DishCategory c;
    r.integer("count", c.count, 0);
    r.text("name", c.name, "");
    out.push_back(std::move(c));
  }
  co_return out;
}

Task<std::vector<Dish>> ApiClient::frequentDishes(int64_t id) {
  return api_shape::listOf<Dish>(send(*this, "GET", path({"merchants", id, "frequent-dishes"})), "dishes");
}

Task<std::vector<Json>> ApiClient::claimableShopCoupons(int64_t id) {
  return api_shape::elementsCall(*this, path({"merchants", id, "coupons"}));
}

Task<Json> ApiClient::claimShopCoupon(int64_t id, int64_t couponId) {
  return api_shape::objectCall(*this, "POST", path({"merchants", id, "coupons", couponId, "claim"}));
}

// Asks for the items as not required, where merchantLicenses() requires its own.
Task<std::vector<Json>> ApiClient::getCart(int64_t id) {
  auto target = path({"cart", id});
  const Json reply = co_await send(*this, "GET", std::move(target));
  co_return api_shape::listAt(reply, "items", false, "cart");
}

Task<void> ApiClient::putCart(int64_t id, Json items) {
  // The double braces matter: a list of key and value pairs becomes a JSON object, while a single
  // pair in one set of braces would become a two-element array.
  Json body{{"items", std::move(items)}};
  return api_shape::ignored(send(*this, "PUT", path({"cart", id}), api_shape::withBody(std::move(body))));
}

Task<std::vector<Json>> ApiClient::favoriteIds() { return api_shape::elementsCall(*this, path({"favorites", "ids"})); }

// The offset counts shops, not pages: with the fixed limit of 20, the third page is offset 40. An
// offset of 0 or less is not sent.
Task<std::vector<Merchant>> ApiClient::favorites(int64_t offset) {
  url_build::Query q{{"limit", "20"}};
  if (offset > 0) q.emplace_back("offset", std::to_string(offset));
  return api_shape::listCall<Merchant>(*this, path({"favorites"}), std::move(q));
}

Task<Json> ApiClient::setFavorite(int64_t id, bool on) {
  auto target = path({"favorites", id});
  Json reply = co_await send(*this, on ? "POST" : "DELETE", std::move(target));
  // A reply that is not an object, such as null, becomes an empty object, so callers can look up
  // keys without checking the type first.
  co_return reply.is_object() ? std::move(reply) : Json::object();
}

Task<Json> ApiClient::openGroupCart(int64_t merchantId) {
  return api_shape::objectCall(*this, "POST", path({"group-carts"}), Json{{"merchant_id", merchantId}});
}

Task<Json> ApiClient::joinGroupCart(std::string code) {
  return api_shape::objectCall(*this, "POST", path({"group-carts", code, "join"}));
}

Task<Json> ApiClient::getGroupCart(std::string code) { return api_shape::objectCall(*this, "GET", path({"group-carts", code})); }

// The quantity is sent whatever its value, 0 included. Empty choices and an empty note are left
// out, so the request does not distinguish clearing them from not giving them: dish 5, quantity 2
// sends {"dish_id":5,"quantity":2}.
Task<Json> ApiClient::setGroupCartItem(std::string code, int64_t dishId, int64_t quantity,
                                       std::vector<std::string> choices, std::string note) {
  Json body{{"dish_id", dishId}, {"quantity", quantity}};
  if (!choices.empty()) body["choices"] = choices;
  if (!note.empty()) body["note"] = note;
  return api_shape::objectCall(*this, "POST", path({"group-carts", code, "items"}), std::move(body));
}

// One call serves both directions: the flag in the body says whether to lock or unlock, and the
// path stays the same.
Task<Json> ApiClient::lockGroupCart(std::string code, bool locked) {
  return api_shape::objectCall(*this, "POST", path({"group-carts", code, "lock"}), Json{{"locked", locked}});
}

Task<Json> ApiClient::shopQueue(int64_t id) { return api_shape::objectCall(*this, "GET", path({"queue", "merchants", id})); }

Task<std::vector<Json>> ApiClient::myQueueTickets() { return api_shape::elementsCall(*this, path({"queue", "tickets", "mine"})); }

// The party size is passed on unchecked by this method; a refusal by the server reaches the caller
// as an ApiException.
Task<Json> ApiClient::takeQueueTicket(int64_t id, int64_t partySize) {
  return api_shape::objectCall(*this, "POST", path({"queue", "merchants", id, "take"}), Json{{"party_size", partySize}});
}

Task<Json> ApiClient::cancelQueueTicket(std::string ticket) {
  return api_shape::objectCall(*this, "POST", path({"queue", "tickets", ticket, "cancel"}));
}

// The ticket is a text that becomes a path segment, unlike the numeric shop id in shopQueue(), and
// the events come back as raw JSON.
Task<std::vector<Json>> ApiClient::queueTicketEvents(std::string ticket) {
  return api_shape::elementsCall(*this, path({"queue", "tickets", ticket, "events"}));
}
