// The shop page's paths beyond the menu: claimable shop coupons, the dine-in queue and
// the kitchen camera, in the shapes the shop page reads. Their data lives in the shops
// area's model (coupons, tickets) and in this area's (queue settings, cameras).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "area_shops.h"

namespace area_storefront {

using json = nlohmann::json;

struct Model {
  std::map<int64_t, json> queues;  // shop id → {enabled, table_types, rules, no_priority, wait_basis}
  std::map<int64_t, json> cams;    // shop id → the kitchen-cam reply
};

// A coupon batch on offer: {batch_id, off_cents, threshold_cents}.
json makeBatch(int64_t batchId, int64_t offCents, int64_t thresholdCents);
// A shop's queue with these table types ({name, seats_min, seats_max, waiting, wait_upper_minutes[, cap]}).
json makeQueue(const json& tableTypes);
// A ticket of `userId` at shop `shopId`.
json makeTicket(int64_t id, int64_t shopId, int64_t userId, const std::string& ticketNo, const std::string& status,
                int64_t ahead);

}  // namespace area_storefront
