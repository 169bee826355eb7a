// The stays area's model: hotels with rooms, stay bookings with their reviews and
// after-sale cases, voucher deals and the tickets bought.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "fake_platform.h"

namespace area_stays_vouchers {

using json = nlohmann::json;

struct Model {
  std::map<int64_t, json> hotels;          // id → detail with rooms
  std::map<std::string, json> stayOrders;  // order_no → booking (with user_id)
  std::map<std::string, json> stayReviews, stayAfterSales;
  std::map<int64_t, json> voucherDeals;
  std::map<std::string, json> voucherTickets;  // purchase_no → ticket (with user_id)
  int64_t seq = 0;                             // booking and purchase numbers
};

}  // namespace area_stays_vouchers
