/*
 * Does nothing yet; callers of creditChips must expect null and add no widget.
 */
#include "app/orders/orders_placeholders.h"

namespace orders_placeholders {

Gtk::Widget* creditChips(ApiClient&, const models::Order&) { return nullptr; }
void showOrderShareCard(Gtk::Widget&, const models::Order&) {}

}  // namespace orders_placeholders
