// Cart lines as one short text, for tables of expected carts.
#pragma once

#include <string>
#include <vector>

#include "shared/models/merchant_models.h"

// "[1001x2(微辣), 1002x1]": each line's dish id, quantity and choices joined by "+".
std::string cartText(const std::vector<models::CartLine>& lines);
