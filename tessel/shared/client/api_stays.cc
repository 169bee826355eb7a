// Hotels and stay bookings.
#include "shared/client/api_args.h"
#include "shared/client/api_client.h"
#include "shared/client/api_shape.h"
#include "shared/models/stay_models.h"

using namespace models;

using api_shape::path;
using api_shape::send;
using Json = ApiClient::Json;

namespace {

// A form-style query component: the space as "+", everything else percent-encoded.
std::string formComponent(std::string_view text) {
  // The text is encoded first and the spaces are swapped afterwards: "a b" becomes "a%20b", then
  // "a+b". A literal "%20" in the text has its percent sign encoded to "%2520", which the search
  // does not match, so it survives unchanged.
  std::string out = url_build::encodeComponent(text);
  for (size_t at = out.find("%20"); at != std::string::npos; at = out.find("%20", at + 1)) out.replace(at, 3, 1, '+');  // a char: the literal form trips a GCC 12 false warning
  return out;
}

api_shape::Path stayOrderPath(const std::string& orderNo, std::string_view tail = {}) {
  // An empty tail has to leave the segment out rather than pass it on, so that the order itself is
  // addressed as stays, orders, orderNo.
  if (tail.empty()) return path({"stays", "orders", orderNo});
  return path({"stays", "orders", orderNo, tail});
}

}  // namespace

// Builds the query by hand from ordered pairs, because the optional filters must be missing when
// unset, while position, dates and sort are sent on each call.
Task<std::vector<HotelCard>> ApiClient::hotels(HotelQuery h) {
  std::vector<std::pair<std::string, std::string>> pairs{{"lat", url_build::number(h.lat)},
                                                         {"lng", url_build::number(h.lng)},
                                                         {"checkin", h.checkin},
                                                         {"checkout", h.checkout}};
  if (!h.keyword.empty()) pairs.emplace_back("q", h.keyword);
  pairs.emplace_back("sort", h.sort);
  // The three filters are tested for presence, not for value: a minimum price of 0 is still sent
  // as min_price_cents=0.
  if (h.tier) pairs.emplace_back("tier", *h.tier);
  if (h.minPriceCents) pairs.emplace_back("min_price_cents", std::to_string(*h.minPriceCents));
  if (h.maxPriceCents) pairs.emplace_back("max_price_cents", std::to_string(*h.maxPriceCents));
  api_shape::Path p = path({"stays", "hotels"});
  // The first pair is joined with "?" and the later ones with "&", as in
  // ?lat=..&lng=..&checkin=.., so leaving out a filter never leaves a stray separator.
  char sep = '?';
  for (const auto& [k, v] : pairs) {
    // Piece by piece: a char before a temporary string trips a GCC 12 false warning.
    p.text += sep;
    p.text += k;
    p.text += '=';
    // Just the value is encoded; the keys are literals from this method and need no escaping. A
    // new key must keep to plain query characters.
    p.text += formComponent(v);
    sep = '&';
  }
  return api_shape::listOf<HotelCard>(send(*this, "GET", std::move(p)), "hotels");
}

Task<HotelDetail> ApiClient::hotelDetail(int64_t hotelId, std::string checkin, std::string checkout) {
  api_shape::Path p = path({"stays", "hotels", hotelId});
  p.text += '?';  // appended apart: a literal before a temporary trips a GCC 12 false warning
  p.text += url_build::query({{"checkin", checkin}, {"checkout", checkout}});
  return api_shape::recordCall<HotelDetail>(*this, "GET", std::move(p));
}

Task<std::vector<StayReview>> ApiClient::hotelReviews(int64_t hotelId) {
  return api_shape::listCall<StayReview>(*this, path({"stays", "hotels", hotelId, "reviews"}));
}

// The body names the room type, dates, quantity and guest but carries no price.
Task<StayOrder> ApiClient::createStayOrder(StayBooking b) {
  Json body{{"room_type_id", b.roomTypeId}, {"checkin_date", b.checkinDate}, {"checkout_date", b.checkoutDate},
            {"rooms_qty", b.roomsQty},      {"guest_name", b.guestName},     {"guest_phone", b.guestPhone},
            {"arrival_note", b.arrivalNote}};
  return api_shape::recordCall<StayOrder>(*this, "POST", path({"stays", "orders"}), std::move(body));
}

Task<StayOrder> ApiClient::payStayMock(std::string orderNo) {
  // Spelled out in full because stayOrderPath takes a single tail segment and this path needs two
  // after the order number.
  return api_shape::recordCall<StayOrder>(*this, "POST", path({"stays", "orders", orderNo, "pay", "mock"}));
}

Task<std::vector<StayOrder>> ApiClient::myStayOrders() {
  // The fixed word "mine" stands where stayOrderPath puts an order number.
  return api_shape::listCall<StayOrder>(*this, path({"stays", "orders", "mine"}));
}

Task<StayOrder> ApiClient::stayOrderDetail(std::string orderNo) {
  return api_shape::recordCall<StayOrder>(*this, "GET", stayOrderPath(orderNo));
}

Task<StayCancelPreview> ApiClient::stayCancelPreview(std::string orderNo) {
  // A plain read at its own tail; the cancelling is the POST in cancelStayOrder, and nothing here
  // makes one wait for the other.
  return api_shape::recordCall<StayCancelPreview>(*this, "GET", stayOrderPath(orderNo, "cancel-preview"));
}

Task<StayOrder> ApiClient::cancelStayOrder(std::string orderNo) {
  return api_shape::recordCall<StayOrder>(*this, "POST", stayOrderPath(orderNo, "cancel"));
}

Task<StayAfterSale> ApiClient::myStayAftersale(std::string orderNo) {
  return api_shape::recordCall<StayAfterSale>(*this, "GET", stayOrderPath(orderNo, "aftersale"));
}

Task<StayAfterSale> ApiClient::createStayAftersale(std::string orderNo, std::string kind, std::string note) {
  // Same path as myStayAftersale; the verb alone separates creating from reading, as with the two
  // review calls below.
  return api_shape::recordCall<StayAfterSale>(*this, "POST", stayOrderPath(orderNo, "aftersale"),
                                              Json{{"kind", kind}, {"note", note}});
}

Task<StayReview> ApiClient::myStayReview(std::string orderNo) {
  return api_shape::recordCall<StayReview>(*this, "GET", stayOrderPath(orderNo, "review"));
}

Task<StayReview> ApiClient::createStayReview(std::string orderNo, int64_t rating, std::string comment,
                                             std::vector<std::string> tags, bool anonymous) {
  // A review sent from here has no pictures: image_urls goes out as an explicit empty array, since
  // the method takes none.
  Json body{{"rating", rating},
            {"comment", comment},
            {"tags", tags},
            {"image_urls", Json::array()},
            {"is_anonymous", anonymous}};
  return api_shape::recordCall<StayReview>(*this, "POST", stayOrderPath(orderNo, "review"), std::move(body));
}
