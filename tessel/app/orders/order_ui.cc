/*
 * Builds wrapping sans labels; WRAP_WORD_CHAR breaks inside a word only when that word doesn't fit
 * a line.
 */
#include "app/orders/order_ui.h"

#include "shared/kit/brand.h"

namespace order_ui {

KvLabel* small(const std::string& s, double size, KvInk color, int weight) {
  auto* l = Gtk::make_managed<KvLabel>(s, brand::kvSans(size, {color, weight, {}}));
  l->set_line_wrap(true);
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  l->set_xalign(0);
  return l;
}

}  // namespace order_ui
