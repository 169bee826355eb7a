// What the checkout asks of the orders area: fee quotes, the user's coupons and placing
// an order, priced from the shop's menu and checked the way the server checks them.
#pragma once

#include <cstdint>

#include "fake_platform.h"

namespace area_checkout {

using json = nlohmann::json;

// GET /orders/delivery-fee.
json deliveryFee(fake::FakePlatform& p, fake::Request& req);
// GET /orders/coupons/mine.
json myCoupons(fake::FakePlatform& p, fake::Request& req);
// POST /orders: the new order, pending payment; the shop's server cart is emptied.
json createOrder(fake::FakePlatform& p, fake::Request& req);
// The demo user's coupons, one of each kind the checkout tells apart.
void seedCoupons(fake::FakePlatform& p, int64_t userId);

}  // namespace area_checkout
