// Food and errand orders: reading, creating, paying and changing them.
#include "shared/client/api_args.h"
#include "shared/client/api_client.h"
#include "shared/client/api_shape.h"
#include "shared/models/order_models.h"
#include "shared/models/place_models.h"

using namespace models;

using api_shape::path;
using api_shape::send;
using Json = ApiClient::Json;

namespace {

// The delivery address's keys of a body, in the order the server lists them.
void putPosition(Json& body, const Address& a) {
  // Assigning by key adds to what the body already holds and replaces a key of the same name. The
  // callers, createOrder and changeAddress, set the address text themselves because it is not
  // written here.
  body["lat"] = a.lat;
  body["lng"] = a.lng;
  body["contact_name"] = a.contactName;
  body["contact_phone"] = a.contactPhone;
}

}  // namespace

Task<std::vector<Order>> ApiClient::myOrders(std::string before) {
  url_build::Query q{{"limit", "20"}};
  // An empty before sends no key, not a blank one. The page size stays at 20, so older orders are
  // reached by passing a new before.
  if (!before.empty()) q.emplace_back("before", before);
  return api_shape::listOf<Order>(send(*this, "GET", path({"orders"}), api_shape::withQuery(std::move(q))), "orders");
}

Task<Json> ApiClient::myOrderCounts() { return api_shape::objectCall(*this, "GET", path({"orders", "counts"})); }

Task<Order> ApiClient::getOrder(std::string orderNo) { return api_shape::recordCall<Order>(*this, "GET", path({"orders", orderNo})); }

Task<std::vector<OrderEvent>> ApiClient::orderEvents(std::string orderNo) {
  return api_shape::listOf<OrderEvent>(send(*this, "GET", path({"orders", orderNo, "events"})), "events");
}

Task<int64_t> ApiClient::orderUnread(std::string orderNo) {
  auto target = path({"orders", orderNo, "unread"});
  const Json reply = co_await send(*this, "GET", std::move(target));
  // o and the iterator below point into reply, which has to stay alive until the count has been
  // read.
  const Json& o = api_shape::object(reply, "unread reply");
  auto it = o.find("unread");
  // A missing count is an error here, unlike in miniAppClearData, so a malformed reply is not
  // shown as "nothing unread". A null value fails too, because countOf accepts only numbers.
  if (it == o.end()) throw api_errors::badReply("unread reply: `unread` is required");
  co_return api_shape::countOf(*it, "unread");
}

Task<std::vector<RefundRecord>> ApiClient::orderRefunds(std::string orderNo) {
  return api_shape::listOf<RefundRecord>(send(*this, "GET", path({"orders", orderNo, "refunds"})), "refunds");
}

Task<std::optional<AfterSale>> ApiClient::orderAfterSale(std::string orderNo) {
  // noneOn404 has to be the outer call: the 404 is thrown while recordOf awaits the send, passes
  // through it, and only then becomes an empty optional. A reply that arrives but cannot be read
  // as a record still fails.
  return api_shape::noneOn404(
      api_shape::recordOf<AfterSale>(send(*this, "GET", path({"orders", orderNo, "after-sale"}))));
}

Task<std::optional<Review>> ApiClient::orderReview(std::string orderNo) {
  return api_shape::noneOn404(api_shape::recordOf<Review>(send(*this, "GET", path({"orders", orderNo, "review"}))));
}

Task<std::optional<RiderLocation>> ApiClient::riderLocation(std::string orderNo) {
  return api_shape::noneOn404(
      api_shape::recordOf<RiderLocation>(send(*this, "GET", path({"orders", orderNo, "rider-location"}))));
}

Task<std::optional<Json>> ApiClient::foodSafetyOfOrder(std::string orderNo) {
  auto target = path({"food-safety", "order", orderNo});
  Json reply = co_await send(*this, "GET", std::move(target));
  // A null body is how this reply says there is no case. There is no noneOn404 around the call, so
  // a 404 stays a failure, unlike in orderReview.
  if (reply.is_null()) co_return std::nullopt;
  // Called only for its check, which throws on anything but an object; the reference it returns is
  // not needed, since reply itself is handed back.
  api_shape::object(reply, "food-safety case");
  co_return reply;
}

Task<Json> ApiClient::cancelQuote(std::string orderNo) {
  return api_shape::objectCall(*this, "GET", path({"orders", orderNo, "cancel-quote"}));
}

Task<Json> ApiClient::selfRefundCheck(std::string orderNo) {
  return api_shape::objectCall(*this, "GET", path({"orders", orderNo, "self-refund", "check"}));
}

Task<Json> ApiClient::previewDeliveryFee(DeliveryFeeQuery f) {
  url_build::Query q{{"merchant_id", std::to_string(f.merchantId)},
                     {"lat", url_build::number(f.lat)},
                     {"lng", url_build::number(f.lng)}};
  if (f.floor) q.emplace_back("floor", std::to_string(*f.floor));
  // Three states are kept apart: an unset value sends no key, while a known false sends "false".
  // Testing the optional alone would lose that difference, so the value inside is read separately.
  if (f.hasElevator) q.emplace_back("has_elevator", *f.hasElevator ? "true" : "false");
  // to_door is a plain bool and goes out in both cases, unlike the optional keys around it.
  q.emplace_back("to_door", f.toDoor ? "true" : "false");
  if (f.scheduledAt) q.emplace_back("scheduled_at", iso_time::utcMillis(*f.scheduledAt));
  return api_shape::objectOf(send(*this, "GET", path({"orders", "delivery-fee"}), api_shape::withQuery(std::move(q))),
                             "fee preview");
}

Task<Json> ApiClient::myCoupons() {
  auto target = path({"orders", "coupons", "mine"});
  Json reply = co_await send(*this, "GET", std::move(target));
  // The list is the whole reply here, not a value under a key, so listAt would not fit. It is
  // returned as one Json array, and its entries are not examined.
  if (!reply.is_array()) throw api_errors::badReply("coupons: expected a list");
  co_return reply;
}

Task<std::vector<Json>> ApiClient::orderChatThreads() {
  // The query is part of the path here, as the server documents it.
  api_shape::Path p{"/orders/chat-threads?limit=20", nullptr};
  // The Path was filled by hand because path() would encode the "?" as part of a segment. Its null
  // error is what lets send go ahead.
  const Json reply = co_await send(*this, "GET", std::move(p));
  // A reply without items, or with a null one, gives an empty list; the entries themselves are
  // passed on unread.
  co_return api_shape::listAt(reply, "items", false, "chat threads");
}

Task<Json> ApiClient::orderMessages(std::string orderNo) {
  return api_shape::objectCall(*this, "GET", path({"orders", orderNo, "messages"}));
}

Task<Order> ApiClient::createOrder(NewOrder o) {
  // These keys go out with every order. o.items is moved into the body, so nothing below may read
  // it again.
  Json body{{"merchant_id", o.merchantId}, {"items", std::move(o.items)}, {"pickup", o.pickup},
            {"append_to", o.appendTo},     {"tip_cents", o.tipCents}};
  // Optional parts of the order are left out when unset, not sent as null; an empty group code
  // counts as unset.
  if (o.couponId) body["coupon_id"] = *o.couponId;
  if (!o.groupCode.empty()) body["group_code"] = o.groupCode;
  // The presence of an address, not the pickup flag, decides whether the delivery keys are sent.
  // Without one, the body has no position, contact, floor or to_door at all.
  if (const auto& a = o.address) {
    body["address"] = a->fullAddress();
    putPosition(body, *a);
    // to_door is a choice made for this order, while floor and has_elevator below come from the
    // stored address and are sent only when known.
    body["to_door"] = o.toDoor;
    if (a->floor) body["floor"] = *a->floor;
    if (a->hasElevator) body["has_elevator"] = *a->hasElevator;
    // The flag is sent in both cases, but address_public only when it is true. That key carries
    // the shorter a->address, while address above holds the text from fullAddress().
    body["addr_protect"] = a->protect;
    // The rider sees only the estate and building while the address is protected.
    if (a->protect) body["address_public"] = a->address;
    body["salutation"] = a->salutation;
  }
  body["remark"] = o.remark;
  // The time is written through iso_time::utcMillis, the same form previewDeliveryFee sends, so a
  // preview and the order that follows it describe the same moment.
  if (o.scheduledAt) body["scheduled_at"] = iso_time::utcMillis(*o.scheduledAt);
  return api_shape::recordCall<Order>(*this, "POST", path({"orders"}), std::move(body));
}

Task<Json> ApiClient::wechatPrepay(std::string orderNo) {
  // No Order comes back here, unlike from mockPay: the reply is only checked to be an object, and
  // the caller reads the payment fields from it.
  return api_shape::objectCall(*this, "POST", path({"orders", orderNo, "pay", "wechat"}));
}

Task<Order> ApiClient::mockPay(std::string orderNo) {
  return api_shape::recordCall<Order>(*this, "POST", path({"orders", orderNo, "pay", "mock"}));
}

Task<Json> ApiClient::errandQuote(Json form) {
  // The form is sent exactly as the caller built it. No key is added or checked in this or the
  // other errand calls, so a missing field shows up only in the server's answer.
  return api_shape::objectCall(*this, "POST", path({"errands", "quote"}), std::move(form));
}
Task<Json> ApiClient::errandBuyQuote(Json form) {
  return api_shape::objectCall(*this, "POST", path({"errands", "buy", "quote"}), std::move(form));
}
Task<Order> ApiClient::createErrand(Json form) { return api_shape::recordCall<Order>(*this, "POST", path({"errands"}), std::move(form)); }
Task<Order> ApiClient::createErrandBuy(Json form) {
  return api_shape::recordCall<Order>(*this, "POST", path({"errands", "buy"}), std::move(form));
}

Task<Order> ApiClient::transition(std::string orderNo, OrderStatus to, std::string reason) {
  // The caller picks only the target status and the reason; the remaining keys have fixed values,
  // so this call cannot force a change. wireValue turns the enum into the server's text, and
  // std::string gives the body its own copy.
  Json body{{"to_status", std::string(models::wireValue(to))},
            {"reason", reason},
            {"verify_code", ""},
            {"force", false},
            {"handoff", "hand"}};
  return api_shape::recordCall<Order>(*this, "POST", path({"orders", orderNo, "transition"}), std::move(body));
}

Task<Order> ApiClient::cancelWithSplit(std::string orderNo, std::string agreedStage, int64_t agreedRefundCents) {
  // Both keys state what was agreed before the call; nothing here compares the amount with the
  // order's total.
  Json body{{"agreed_stage", agreedStage}, {"agreed_refund_cents", agreedRefundCents}};
  return api_shape::recordCall<Order>(*this, "POST", path({"orders", orderNo, "cancel-with-split"}), std::move(body));
}

Task<Order> ApiClient::changeAddress(std::string orderNo, Address a) {
  // Only the address text, position and contact are sent. Floor, elevator, protection and
  // salutation, which createOrder also sends, are not part of this body.
  Json body{{"address", a.fullAddress()}};
  putPosition(body, a);
  return api_shape::recordCall<Order>(*this, "POST", path({"orders", orderNo, "change-address"}), std::move(body));
}

Task<Order> ApiClient::boostTip(std::string orderNo, int64_t addCents) {
  // Each inner pair starts with a string, so the braces build an object and not a list: an
  // addCents of 200 is sent as {"add_cents": 200}.
  return api_shape::recordCall<Order>(*this, "POST", path({"orders", orderNo, "boost-tip"}), Json{{"add_cents", addCents}});
}

Task<Json> ApiClient::urgeOrder(std::string orderNo) {
  return api_shape::objectCall(*this, "POST", path({"orders", orderNo, "urge"}));
}

Task<Order> ApiClient::revealAddress(std::string orderNo) {
  return api_shape::recordCall<Order>(*this, "POST", path({"orders", orderNo, "reveal-address"}));
}

Task<Order> ApiClient::selfRefund(std::string orderNo) {
  return api_shape::recordCall<Order>(*this, "POST", path({"orders", orderNo, "self-refund"}));
}

Task<Order> ApiClient::decideRaise(std::string orderNo, bool agree) {
  // The raise lives under errands, although it takes the same order number and answers with an
  // Order. Both answers use this one call, so false is sent as an explicit refusal.
  return api_shape::recordCall<Order>(*this, "POST", path({"errands", orderNo, "raise", "decide"}), Json{{"agree", agree}});
}

Task<AfterSale> ApiClient::submitAfterSale(std::string orderNo, std::string reason, std::vector<std::string> images) {
  // The vector becomes a JSON list, and without images an empty list is sent, so the key is
  // present either way.
  Json body{{"reason", reason}, {"images", images}};
  return api_shape::recordOf<AfterSale>(
      send(*this, "POST", path({"orders", orderNo, "after-sale"}), api_shape::withBody(std::move(body))));
}

Task<Review> ApiClient::submitReview(std::string orderNo, ReviewForm f) {
  Json body{{"merchant_rating", f.merchantRating}};
  // No rider rating means no key, so an order whose rider was not rated does not look like one
  // rated 0. The keys below are sent even when empty.
  if (f.riderRating) body["rider_rating"] = *f.riderRating;
  body["comment"] = f.comment;
  body["image_urls"] = f.imageUrls;
  body["tags"] = f.tags;
  body["rider_tags"] = f.riderTags;
  body["is_anonymous"] = f.anonymous;
  return api_shape::recordOf<Review>(
      send(*this, "POST", path({"orders", orderNo, "review"}), api_shape::withBody(std::move(body))));
}

Task<Review> ApiClient::appendReview(int64_t reviewId, std::string text) {
  // Json::array() is spelled out because a default Json would be sent as null, not as an empty
  // list.
  Json body{{"content", text}, {"images", Json::array()}};
  // This path takes the review's own number, not the order number submitReview uses: a reviewId of
  // 42 gives /reviews/42/append.
  return api_shape::recordOf<Review>(
      send(*this, "POST", path({"reviews", reviewId, "append"}), api_shape::withBody(std::move(body))));
}

Task<Json> ApiClient::reportFoodSafety(std::string orderNo, std::string kind, std::string description,
                                       std::vector<std::string> images, std::vector<std::string> medicalUrls) {
  // The order number travels in the body here, not in the path as in foodSafetyOfOrder.
  Json body{{"order_no", orderNo},
            {"kind", kind},
            {"description", description},
            {"images", images},
            {"medical_urls", medicalUrls}};
  // The reply is handed over without a shape check, so the caller has to be ready for null or a
  // list as well as an object.
  return send(*this, "POST", path({"food-safety"}), api_shape::withBody(std::move(body)));
}

Task<Json> ApiClient::submitAppeal(std::string reason, int64_t targetId, std::string targetType) {
  // The parameters come in a different order from the keys: reason is first and targetType last.
  // Both are strings, so swapping them still compiles and sends a wrong appeal.
  Json body{{"target_type", targetType}, {"target_id", targetId}, {"reason", reason}, {"images", Json::array()}};
  return send(*this, "POST", path({"appeals"}), api_shape::withBody(std::move(body)));
}

Task<void> ApiClient::sendOrderMessage(std::string orderNo, std::string content, std::string kind) {
  // The recipient is fixed to "group"; a caller chooses only the kind and the content.
  Json body{{"to", "group"}, {"kind", kind}, {"content", content}};
  // The reply is dropped, so the caller learns only whether the send failed.
  return api_shape::ignored(send(*this, "POST", path({"orders", orderNo, "messages"}), api_shape::withBody(std::move(body))));
}
