// What a dish page's add button hands back: to the shop's cart, or over the group cart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DishPick {
  std::vector<std::string> choices;  // in option order
  std::string note;                  // trimmed; "" outside the group cart
  int64_t quantity = 1;
};
