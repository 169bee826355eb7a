// Puts the orders area into the home: the 我的订单 page.
#pragma once

struct HomeHooks;

namespace orders {
void install(HomeHooks& hooks);
}  // namespace orders
