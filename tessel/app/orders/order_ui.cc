#include "app/orders/order_ui.h"

#include "shared/kit/brand.h"

namespace order_ui {

KvLabel* text(const std::string& s, TextStyle style) {
  auto* l = Gtk::make_managed<KvLabel>(s, style);
  l->set_xalign(0);
  l->set_line_wrap(true);
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  return l;
}

KvLabel* small(const std::string& s, double size, KvInk color, int weight) {
  return text(s, brand::kvSans(size, {color, weight, {}}));
}

}  // namespace order_ui
