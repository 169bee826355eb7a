// The stays area's model: hotels with rooms, stay bookings with their reviews and
// after-sale cases, voucher deals and the tickets bought; and the hooks tests use to
// move things on as the hotel or the server would.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "fake_platform.h"

namespace area_stays_vouchers {

using json = nlohmann::json;

struct Model {
  std::map<int64_t, json> hotels;          // id → detail with rooms (each with its nightly price and stock)
  std::map<int64_t, json> hotelReviews;    // id → list of reviews
  std::map<std::string, json> stayOrders;  // order_no → booking (with user_id)
  std::map<std::string, json> stayReviews, stayAfterSales;
  std::map<int64_t, json> voucherDeals;
  std::map<std::string, json> voucherTickets;  // purchase_no → ticket (with user_id)
  int64_t seq = 0;                             // booking and purchase numbers
};

// A booking of the demo user (or of `userId`) in `status`, with every field filled.
std::string addStay(fake::FakePlatform& p, int64_t userId, const std::string& status, const std::string& checkin);
// The hotel's side: moves a booking to `status` (with its label and step time).
void setStayStatus(fake::FakePlatform& p, const std::string& orderNo, const std::string& status);

}  // namespace area_stays_vouchers
