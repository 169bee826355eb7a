// The order screens' small texts: wrapping labels in the sans face.
#pragma once

#include <gtkmm.h>

#include <string>

#include "shared/kit/kv_style.h"

namespace order_ui {

// A left-aligned label that wraps anywhere: size, colour role and weight.
KvLabel* small(const std::string& s, double size = 12, KvInk color = KvRole::secondary, int weight = 400);

}  // namespace order_ui
