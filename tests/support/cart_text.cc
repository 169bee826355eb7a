/*
 * Appends the lines in cart order, so two carts match only when lines and choices are in the same
 * order.
 */
#include "support/cart_text.h"

std::string cartText(const std::vector<models::CartLine>& lines) {
  std::string out = "[";
  for (const auto& l : lines) {
    // Size 1 means only the bracket is there.
    if (out.size() > 1) out += ", ";
    out += std::to_string(l.dish.id) + "x" + std::to_string(l.quantity);
    if (!l.choices.empty()) {
      out += "(";
      for (size_t i = 0; i < l.choices.size(); ++i) out += (i ? "+" : "") + l.choices[i];
      out += ")";
    }
  }
  return out + "]";
}
